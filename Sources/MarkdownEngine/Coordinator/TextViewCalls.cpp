#include "MarkdownEngine/Coordinator/TextViewCalls.h"

#include <MarkdownEngine/TextView/MarkdownTextView.h>

namespace MarkdownEngine::TextViewCalls {

// TEMPORARY stand-ins until the text view has its own calls.

void revealCaret(MarkdownTextView& view, bool)
{
    view.scrollRangeToVisible(Platform::TextRange{view.caretPosition(), 0});
}

void refreshTypingAttributesAtCaret(MarkdownTextView&)
{
}

void refreshWritingModes(MarkdownTextView& view, bool, bool)
{
    view.viewport()->update();
}

} // namespace MarkdownEngine::TextViewCalls
