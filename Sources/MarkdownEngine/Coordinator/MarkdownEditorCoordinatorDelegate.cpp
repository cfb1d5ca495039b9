/*
 * Gives the host interface its virtual destructor, defined out of line.
 */
#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h"

namespace MarkdownEngine {

MarkdownEditorCoordinatorDelegate::~MarkdownEditorCoordinatorDelegate() = default;

} // namespace MarkdownEngine
