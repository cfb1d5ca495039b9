#include "Kelvo/Automation/ConfigurationDump.h"

namespace Kelvo {

QString ConfigurationDump::describe(const MarkdownEngine::MarkdownEditorConfiguration&) { return {}; }

} // namespace Kelvo
