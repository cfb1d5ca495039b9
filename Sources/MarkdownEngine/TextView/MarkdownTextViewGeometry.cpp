// The text view's configuration, typing attributes, writing modes and caret
// geometry: the widget side of the rules in Layout/MarkdownTextViewGeometry.
#include "MarkdownEngine/TextView/MarkdownTextView.h"

#include "MarkdownEngine/Layout/MarkdownTextViewGeometry.h"
#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"
#include "MarkdownEngine/Styling/MarkdownASTStyler.h"

#include <QtGui/QWindow>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace MarkdownEngine {

using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;
namespace Geometry = MarkdownTextViewGeometry;

namespace {

// Centring lays out the paragraphs it scrolls onto the screen, which may
// replace estimated heights above the caret; a few rounds settle it.
constexpr int centringRounds = 3;

} // namespace

// --- Configuration ---

void MarkdownTextView::applyConfiguration()
{
    // An open input transaction defers this as well as marked text. Only the flag is stored: the
    // later call reads m_config as it stands then, so several deferred changes end in one
    // application.
    if (isComposingText()) {
        m_configurationPending = true;
        return;
    }
    m_configurationPending = false;
    markdownLayoutManager().setConfig(m_config);
    setBackgroundColor(m_config.theme.background);
    setInsertionPointColor(m_config.theme.link);
    // The current paragraph style is handed through, so a new configuration changes the font and
    // colour of the text typed next but keeps the paragraph shape at the caret.
    setTypingAttributes(typingAttributes(
        m_config, typingAttributes().get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle)));
    m_spellChecking = m_config.spellChecking;
    setSpellChecker(m_config.services.spellChecker);
    setContinuousSpellCheckingEnabled(m_spellChecking.continuousSpellChecking);
    setGrammarCheckingEnabled(m_spellChecking.grammarChecking);
    setAutomaticQuoteSubstitutionEnabled(m_spellChecking.automaticQuoteSubstitution);
    layoutManager().setMisspellingColor(m_config.theme.color(MarkdownCallout::caution));
    layoutManager().setGrammarColor(m_config.theme.color(MarkdownCallout::tip));
    // The horizontal inset belongs to the editor view, which centres the
    // reading width on layout; a configuration applied later must not undo it.
    setTextContainerInset(QSizeF(textContainerInset().width(), m_config.textInsets.vertical));
    // Comes last because the overscroll and the centring are computed from the configuration and
    // inset set above.
    refreshWritingModes(true, true);
}

// --- Typing attributes ---

Platform::TextAttributes
MarkdownTextView::typingAttributes(const MarkdownEditorConfiguration& config,
                                   const std::optional<Platform::TextParagraphStyle>& paragraphStyle)
{
    return Geometry::typingAttributes(config, paragraphStyle, &MarkdownASTStyler::baseParagraphStyle);
}

void MarkdownTextView::inheritTypingStyleAtCaret()
{
    setTypingAttributes(Geometry::inheritedTypingAttributes(&textStorage(), m_fragments, selectedRange().location,
                                                            m_config, &MarkdownASTStyler::baseParagraphStyle));
}

void MarkdownTextView::refreshTypingAttributesAtCaret()
{
    // A selection has no single caret line to derive from, and restyling during composition would
    // interfere with the marked text.
    if (isComposingText() || !selectedRange().isEmpty())
        return;
    const QString& string = text();
    const qsizetype caret = std::min(selectedRange().location, string.size());
    if (!Geometry::caretLineIsBlank(string, caret))
        return;
    // The font and paragraph style decide the height of the empty line. They are remembered so
    // that a change in colour alone costs no layout.
    const auto paragraphBefore = typingAttributes().get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle);
    const auto fontBefore = typingAttributes().get<QFont>(TextAttribute::font);
    inheritTypingStyleAtCaret();
    if (paragraphBefore == typingAttributes().get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle)
        && fontBefore == typingAttributes().get<QFont>(TextAttribute::font))
        return;
    // A blank line before the end of the text has at least its own line break in the storage, so
    // the typing attributes do not set its height.
    if (caret < string.size())
        return;
    // Text ending in spaces is no empty last line either: in "a\n  " the caret's line is blank,
    // but its two spaces are stored characters with attributes of their own.
    if (!string.isEmpty() && string.back() != u'\n' && string.back() != u'\r')
        return;
    // The empty last line is measured with the typing font: show its new height now.
    if (!string.isEmpty())
        layoutManager().invalidateLayout(TextRange{string.size() - 1, 1});
    // For "ab\n" this is the range {2, 1}, the final line break. For an empty text it is {0, 0},
    // since there is no character to name.
    layoutManager().ensureLayout(TextRange{std::max<qsizetype>(string.size() - 1, 0), string.isEmpty() ? 0 : 1});
    updateScrollBars();
    viewport()->update();
    restartCaretBlink();
}

// --- Writing modes ---

void MarkdownTextView::refreshWritingModes(bool reveal, bool updateGeometry)
{
    markdownLayoutManager().setFocusedParagraphRanges(
        Geometry::focusedParagraphRanges(text(), {selectedRange()}, m_config.focusMode));
    // The overscroll comes before the reveal because it sets the document height the reveal
    // scrolls within. revealCaret() then gets false, as the geometry is either fresh or was not
    // wanted by the caller.
    if (updateGeometry)
        updateOverscrollInsets();
    if (reveal)
        revealCaret(false);
}

void MarkdownTextView::updateOverscrollInsets()
{
    const qreal visible = visibleHeight();
    // The flag stops a second run from inside the first, should the setters below cause a resize
    // and so bring resizeEvent() back here. A view without visible height has nothing to compute
    // from.
    if (m_isUpdatingOverscroll || visible <= 0)
        return;
    m_isUpdatingOverscroll = true;
    setTextContainerInset(QSizeF(textContainerInset().width(), m_config.textInsets.vertical));
    // Paragraphs not laid out yet count with their estimated heights: laying
    // out a long note in full on every keystroke would cost far too much.
    const qreal bottom = Geometry::contentBottom(layoutManager());
    const qreal height = Geometry::contentHeight(m_config, visible, bottom);
    // Differences up to half a unit are ignored: 1200.3 after 1200 changes nothing, 1200.6 does.
    // Rounding noise therefore does not set off another change of the document height.
    if (std::abs(minimumDocumentHeight() - height) > 0.5)
        setMinimumDocumentHeight(height);
    m_isUpdatingOverscroll = false;
}

void MarkdownTextView::revealCaret(bool updateGeometry)
{
    // Centring during a drag selection would move the text under the pointer. The centring flag
    // keeps the scrolling and layout below from starting a nested run.
    if (!m_config.typewriterMode || m_isCenteringCaret || m_isSelectingContinuously)
        return;
    m_isCenteringCaret = true;
    if (updateGeometry)
        updateOverscrollInsets();
    const qsizetype caret = std::clamp<qsizetype>(selectedRange().location, 0, text().size());
    QScrollBar* bar = verticalScrollBar();
    for (int round = 0; round < centringRounds; ++round) {
        // The scroll bar clamps what it is given to its range, so the range must follow the latest
        // heights before the new value is set.
        updateScrollBars();
        const QRectF line = Geometry::caretLineRect(layoutManager(), caret, m_config);
        const qreal y
            = Geometry::typewriterScrollOffset(line, textContainerInset().height(), visibleHeight(), documentHeight());
        const int value = int(std::lround(y));
        // The first round never stops here, even if the bar already stands right, because the text
        // on screen still has to be measured. From the second round on, an unchanged value means
        // the position has settled.
        if (round > 0 && value == bar->value())
            break;
        bar->setValue(value);
        // What is now on screen gets measured (as painting would); estimates above may change.
        const qreal top = bar->value() - textContainerInset().height();
        // The rectangle is in container coordinates, hence the inset taken off the scroll
        // position: a bar at 300 with an inset of 20 starts at 280.
        layoutManager().ensureLayout(QRectF(0, top, layoutManager().containerWidth(), visibleHeight()));
    }
    m_isCenteringCaret = false;
}

void MarkdownTextView::scrollRangeToVisible(TextRange range)
{
    // Skipped while styling is applied, because the delegate may style in answer to this call and
    // would otherwise be asked again in the middle of that work.
    if (!m_isApplyingStyle)
        if (const auto receiver = delegate())
            receiver->textViewWillReveal(*this, range);
    // In the excluded cases the range is scrolled in the plain way, since revealCaret() would
    // return at once when centring or selecting and nothing would move.
    if (m_config.typewriterMode && !m_isApplyingStyle && !m_isCenteringCaret && !m_isSelectingContinuously)
        return revealCaret(true);
    Platform::TextView::scrollRangeToVisible(range);
}

void MarkdownTextView::resizeEvent(QResizeEvent* event)
{
    Platform::TextView::resizeEvent(event);
    // The overscroll follows the visible height.
    updateOverscrollInsets();
}

// --- Tables ---

qsizetype MarkdownTextView::tableAdjustedCaret(qsizetype caret, qsizetype previous)
{
    return Geometry::tableAdjustedCaret(&textStorage(), caret, previous, m_config.rawSourceMode);
}

// --- Caret geometry ---

std::optional<QFont> MarkdownTextView::caretFont() const
{
    return Geometry::caretFont(&textStorage(), selectedRange().location,
                               typingAttributes().get<QFont>(TextAttribute::font));
}

QRectF MarkdownTextView::textAlignedCaretRect(QRectF rect) const
{
    return Geometry::textAlignedCaretRect(rect, caretFont());
}

void MarkdownTextView::drawInsertionPoint(QPainter* painter, QRectF rect, const QColor& color, bool turnedOn)
{
    // Only the painting uses the aligned rectangle; caretRect() keeps reporting the height the
    // layout gave.
    Platform::TextView::drawInsertionPoint(painter, textAlignedCaretRect(rect), color, turnedOn);
}

QRectF MarkdownTextView::caretRect() const
{
    // The view's font: that of the first character, else the typing font.
    std::optional<QFont> font = typingAttributes().get<QFont>(TextAttribute::font);
    if (!text().isEmpty())
        if (auto first = textStorage().attributedText().attributes(0).get<QFont>(TextAttribute::font))
            font = first;
    const QSizeF inset = textContainerInset();
    const QRectF fallback = Geometry::fallbackCaretRect(QPointF(inset.width(), inset.height()), font);
    if (!window()->windowHandle())
        return fallback;
    auto* self = const_cast<MarkdownTextView*>(this);
    const QRectF rect = self->Platform::TextView::caretRect(selectedRange().location);
    // isNull() is true only when width and height are both zero, so a caret of zero width with a
    // real height still passes.
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()) || !std::isfinite(rect.x())
        || !std::isfinite(rect.y()) || rect.isNull())
        return fallback;
    const QPointF origin = QPointF(rect.left() + inset.width(), rect.top() + inset.height());
    // Adding the inset turns container coordinates into document ones: a rectangle at (30, 100) of
    // height 18 with an inset of (20, 10) becomes (50, 110), width 0, height 18.
    if (rect.height() > 0)
        return QRectF(origin, QSizeF(0, rect.height()));
    // A rectangle without height keeps its place and borrows the font's point size, or 14 when no
    // font is known.
    return QRectF(origin, QSizeF(0, font ? font->pointSizeF() : 14.0));
}

} // namespace MarkdownEngine
