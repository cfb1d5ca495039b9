#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>

#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QRectF>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <vector>

// The text view's geometry rules that need no widget: writing modes,
// overscroll, typewriter centring, the table caret correction, the drawn caret,
// and the typing attributes. The text view calls them with its own state.
namespace MarkdownEngine::MarkdownTextViewGeometry {

// Focus mode: the paragraph of each selected range (clamped to the text), in
// selection order; nothing when focus mode is off.
std::vector<Platform::TextRange>
focusedParagraphRanges(const QString& text, const std::vector<Platform::TextRange>& selectedRanges, bool focusMode);

// Space below the text so its last line can scroll up.
qreal overscroll(const OverscrollPolicy& policy, qreal visibleHeight);
qreal bottomSpace(const MarkdownEditorConfiguration& config, qreal visibleHeight);
// The bottom of the laid-out text, the extra line fragment included.
qreal contentBottom(Platform::LayoutManager& layout);
// The text view's height: at least the visible height.
qreal contentHeight(const MarkdownEditorConfiguration& config, qreal visibleHeight, qreal contentBottom);

// Typewriter mode: the line rectangle of the caret and the scroll offset that centres it.
QRectF caretLineRect(Platform::LayoutManager& layout, qsizetype caret, const MarkdownEditorConfiguration& config);
qreal typewriterScrollOffset(QRectF caretLine, qreal insetHeight, qreal visibleHeight, qreal frameHeight);

// Keeps the caret off the outer pipes of a table drawn as a grid.
qsizetype tableAdjustedCaret(const Platform::TextStorage* storage, qsizetype caret, qsizetype previous,
                             bool rawSourceMode);

// The drawn caret follows the font next to it, not the line height.
QRectF textAlignedCaretRect(QRectF rect, const std::optional<QFont>& font);
// The same from a font's point size, ascender and (negative) descender.
QRectF textAlignedCaretRect(QRectF rect, qreal pointSize, qreal ascender, qreal descender);
std::optional<QFont> visibleFont(const Platform::TextStorage& storage, qsizetype index);
std::optional<QFont> caretFont(const Platform::TextStorage* storage, qsizetype selectionLocation,
                               const std::optional<QFont>& typingFont);
// The caret rectangle when the platform gives no usable one.
QRectF fallbackCaretRect(QPointF inset, const std::optional<QFont>& font);

// Typing attributes. The base paragraph style comes from the styler.
using BaseParagraphStyle = std::function<Platform::TextParagraphStyle(const MarkdownEditorConfiguration&, qreal)>;
Platform::TextAttributes typingAttributes(const MarkdownEditorConfiguration& config,
                                          const std::optional<Platform::TextParagraphStyle>& paragraphStyle,
                                          const BaseParagraphStyle& baseStyle = {});
// The attributes typed text takes at the caret: copied from visible text
// next to it, else the base attributes.
Platform::TextAttributes inheritedTypingAttributes(const Platform::TextStorage* storage,
                                                   const MarkdownEditorFragmentStore& fragments,
                                                   qsizetype selectionLocation,
                                                   const MarkdownEditorConfiguration& config,
                                                   const BaseParagraphStyle& baseStyle = {});
// Whether the caret's line holds nothing but white space and line breaks.
bool caretLineIsBlank(const QString& text, qsizetype caret);

} // namespace MarkdownEngine::MarkdownTextViewGeometry
