#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>
#include <MarkdownEngine/TextView/MarkdownTextViewDelegate.h>
#include <Platform/TextView/TextView.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace MarkdownEngine {

class MarkdownTextViewLayoutManager;

// The live editor's text view. Every change of text, selection or
// input-method state for one input runs inside an input transaction; the
// delegate hears of it once, when the outermost transaction ends, and never
// while an input method holds marked text.
class MarkdownTextView : public Platform::TextView {
    Q_OBJECT
public:
    using TextRange = Platform::TextRange;

    explicit MarkdownTextView(QWidget* parent = nullptr);
    ~MarkdownTextView() override;

    MarkdownTextViewLayoutManager& markdownLayoutManager();

    void setEditorDelegate(std::weak_ptr<MarkdownTextViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const MarkdownEditorConfiguration& config() const { return m_config; }
    // Deferred while composing; applied by the next publication without marked text.
    void setConfig(MarkdownEditorConfiguration config);
    // Takes over config(): colours, typing attributes, spell checking and
    // quote substitution, the vertical inset and the writing modes.
    // Deferred while composing.
    void applyConfiguration();
    bool isConfigurationPending() const { return m_configurationPending; }
    // The configuration's spell-checking flags as last applied. Continuous
    // checking, grammar checking and quote substitution are the text view's;
    // automatic correction has no engine here and stays off.
    const SpellCheckingPolicy& spellChecking() const { return m_spellChecking; }
    // What spell checking and quote substitution leave alone: code, maths,
    // link destinations and markers, wiki links, tags, footnote references,
    // front matter, HTML, pictures, markup and every hidden marker.
    static bool isExcludedFromChecking(MarkdownEditorFragmentRole role);
    const MarkdownEditorFragmentStore& fragments() const { return m_fragments; }
    void setFragments(MarkdownEditorFragmentStore fragments);
    quint64 fragmentRevision() const { return m_fragmentRevision; }
    bool isApplyingStyle() const { return m_isApplyingStyle; }
    void setApplyingStyle(bool applying) { m_isApplyingStyle = applying; }

    // True inside an input transaction or while an input method holds marked text.
    bool isComposingText() const { return m_inputTransactionDepth > 0 || hasMarkedText(); }
    // The coordinator's transactions (checkbox toggle, pop-up replacement).
    void beginInputTransaction() { ++m_inputTransactionDepth; }
    void endInputTransaction();

    void apply(const MarkdownEditingCommands::Edit& edit);
    // Refused (false) inside a transaction or while composing.
    bool replace(TextRange range, const QString& text, std::optional<TextRange> selecting = std::nullopt);
    void resetInputNotifications();
    void perform(const MarkdownEditorCommand& command);

    // The monotonic clock of the Return echo guard, in seconds (tests set their own).
    void setUptimeSource(std::function<double()> uptime) { m_uptime = std::move(uptime); }
    bool isInputMethodListEcho(const QString& text, TextRange replacementRange);
    void armReturnGuard();
    static bool isBareListMarker(const QString& text);

    // Paste and copy.
    bool paste(const QMimeData* data);
    bool pasteImageIfPossible(const QMimeData* data);
    QString insertionText(const QString& imageMarkdown, qsizetype location) const;
    std::pair<QString, QString> pasteIndentation() const;
    static QString plainText(const QMimeData* data);

    // Clicks.
    std::optional<QUrl> webLinkURL(QPointF viewportPoint);
    bool handleClick(qsizetype characterIndex);
    static std::pair<QString, std::optional<QString>> wikiTarget(const QString& target);
    static bool isSourceMarker(const Platform::AttributeValue* value);

    // --- Typing attributes ---
    using Platform::TextView::typingAttributes;
    // The base attributes for a configuration: body (or, in raw source mode,
    // monospaced) font, body colour, and the given paragraph style or the base one.
    static Platform::TextAttributes typingAttributes(const MarkdownEditorConfiguration& config,
                                                     const std::optional<Platform::TextParagraphStyle>& paragraphStyle);
    // Copies the typing attributes from visible text next to the caret.
    void inheritTypingStyleAtCaret();
    // On a blank line: re-derives them and lets the empty last line take the
    // new height at once.
    void refreshTypingAttributesAtCaret();

    // --- Writing modes and geometry ---
    // Focus-mode ranges, then optionally the overscroll and the typewriter centring.
    void refreshWritingModes(bool reveal, bool updateGeometry);
    // The space below the text and the scrollable document height.
    void updateOverscrollInsets();
    // Typewriter mode: scrolls the caret's line to the middle of the view.
    void revealCaret(bool updateGeometry);
    bool scrollsCaretToCenter() const { return m_config.typewriterMode; }
    bool isSelectingContinuously() const { return m_isSelectingContinuously; }
    // Keeps the caret off the outer pipes of a table row drawn as a grid.
    qsizetype tableAdjustedCaret(qsizetype caret, qsizetype previous);
    // The caret rectangle in document coordinates (the scrollable page, origin
    // at its top left, inset included; documentToViewport() gives the on-screen
    // place). The fallback (inset origin, width 0, height the font size) when
    // the view has no window yet or no usable rectangle.
    using Platform::TextView::caretRect;
    QRectF caretRect() const;
    // The drawn caret: as tall as the font next to it, centred on the line.
    QRectF textAlignedCaretRect(QRectF rect) const;
    std::optional<QFont> caretFont() const;

    // Changed span between two texts, never splitting a surrogate pair:
    // the replaced range of the old text and the inserted range of the new.
    static std::pair<TextRange, TextRange> changedSourceRange(const QString& oldText, const QString& newText);

    // Platform::TextView
    void insertText(const QString& text, TextRange replacementRange = {TextRange::notFound, 0}) override;
    void setMarkedText(const QString& text, TextRange selectedRange,
                       TextRange replacementRange = {TextRange::notFound, 0}) override;
    void unmarkText() override;
    void setSelectedRange(TextRange range, bool stillSelecting = false) override;
    // In typewriter mode centres the caret instead (the range is not used).
    void scrollRangeToVisible(TextRange range) override;
    void insertNewline() override;
    void insertTab() override;
    void insertBacktab() override;
    void copy() override;
    void cut() override;
    void paste() override;
    void undo() override;
    void redo() override;

protected:
    void didChangeText() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDown(QMouseEvent* event, int clickCount) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void willReplaceCharacters(TextRange range, qsizetype insertedLength) override;
    void deleteBackward() override;
    void deleteForward() override;
    void drawInsertionPoint(QPainter* painter, QRectF rect, const QColor& color, bool turnedOn) override;
    void resizeEvent(QResizeEvent* event) override;
    std::vector<TextRange> rangesExcludedFromChecking(TextRange range) override;
    bool isReadyForSpellChecking(TextRange range) override;
    bool keepsStraightQuote(qsizetype position) override;
    GrammarReading grammarReading(TextRange paragraph) override;

private:
    // Tab and Shift+Tab inside a table: to the next or previous cell.
    bool stepTableCell(bool forward);
    std::shared_ptr<MarkdownTextViewDelegate> delegate() const { return m_delegate.lock(); }
    void publishInputChanges();
    bool textChangedSinceNotified() const;
    void noteTextNotified();
    void applyEdit(const MarkdownEditingCommands::Edit& edit);
    bool replaceText(TextRange range, const QString& text, std::optional<TextRange> selecting);
    void traceInput(const char* event) const;
    void transaction(const std::function<void()>& body);

    std::weak_ptr<MarkdownTextViewDelegate> m_delegate;
    MarkdownEditorConfiguration m_config;
    MarkdownEditorFragmentStore m_fragments;
    quint64 m_fragmentRevision = 0;
    bool m_isApplyingStyle = false;
    int m_inputTransactionDepth = 0;
    int m_keyboardInputDepth = 0;
    bool m_pendingTextNotification = false;
    bool m_pendingSelectionNotification = false;
    bool m_configurationPending = false;
    // The text last notified, told by its length and by how much of both
    // ends every character edit since has left alone: a copy of it would
    // make the storage copy the whole note on the next keystroke instead of
    // editing it in place. Edits that put back what they replaced inside
    // those ends (one letter for another and back) count as a change.
    qsizetype m_notifiedLength = 0;
    qsizetype m_untouchedPrefix = std::numeric_limits<qsizetype>::max();
    qsizetype m_untouchedSuffix = std::numeric_limits<qsizetype>::max();
    TextRange m_lastNotifiedSelection;
    bool m_lastNotifiedMarkedText = false;
    bool m_isSelectingContinuously = false;
    bool m_isUpdatingOverscroll = false;
    bool m_isCenteringCaret = false;
    SpellCheckingPolicy m_spellChecking;
    int m_selectionTransactionDepth = 0;
    struct ReturnGuard {
        qsizetype location;
        double time;
    };
    std::optional<ReturnGuard> m_returnGuard;
    std::function<double()> m_uptime;
};

} // namespace MarkdownEngine
