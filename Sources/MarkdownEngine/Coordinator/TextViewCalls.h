#pragma once

namespace MarkdownEngine {
class MarkdownTextView;
}

// The text view's caret, typing-attribute and writing-mode refreshes, as the
// coordinator calls them.
// TEMPORARY: the text view does not offer these calls yet; until it does they
// do the least that keeps the editor correct (see TextViewCalls.cpp).
namespace MarkdownEngine::TextViewCalls {

void revealCaret(MarkdownTextView& view, bool updateGeometry);
void refreshTypingAttributesAtCaret(MarkdownTextView& view);
void refreshWritingModes(MarkdownTextView& view, bool reveal, bool updateGeometry);

} // namespace MarkdownEngine::TextViewCalls
