#pragma once

#include <Platform/Core/TextRange.h>
#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtGui/QRegion>
#include <QtWidgets/QAbstractScrollArea>

#include <memory>
#include <optional>

class QMenu;
class QPainter;
class QMimeData;
class QUndoStack;

namespace Platform {

class SpellChecker;
class TextEditUndoCommand;
struct TextViewSpelling;

// A plain text view over our own text system: a TextStorage laid out by a
// LayoutManager, with caret and selection, keyboard and mouse selection,
// undo, the clipboard, a context menu and input methods.
//
// Positions are note positions (UTF-16 units); the text container sits inside
// the viewport at textContainerInset(). The caret never rests inside a
// collapsed (hidden) run: movement clips with a bias that follows it, and
// arrow keys step over a whole run at once.
//
// Subclasses plug in through the virtual entry points: every text change of
// an input goes through insertText / setMarkedText / unmarkText, keys through
// the insert…/delete… actions, and each change of characters ends in
// didChangeText(). Nothing here knows Markdown.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // The view keeps the layout manager; a subclass may pass its own. Shared
    // ownership keeps the deleter of the concrete type (LayoutManager has no
    // virtual destructor).
    explicit TextView(QWidget* parent = nullptr);
    explicit TextView(std::shared_ptr<LayoutManager> layoutManager, QWidget* parent = nullptr);
    ~TextView() override;

    TextStorage& textStorage() { return m_storage; }
    const TextStorage& textStorage() const { return m_storage; }
    LayoutManager& layoutManager() { return *m_layoutManager; }
    const QString& text() const { return m_storage.string(); }
    // Replaces the whole text without an undo step; the caret goes to the start.
    void setText(const QString& text);

    // --- Selection ---
    TextRange selectedRange() const;
    // The end that stays put while the selection is extended.
    qsizetype selectionAnchor() const { return m_anchor; }
    qsizetype caretPosition() const { return m_caret; }
    // Clamps to the text and to positions outside hidden runs. stillSelecting
    // is true while a mouse drag goes on.
    virtual void setSelectedRange(TextRange range, bool stillSelecting = false);
    void selectAll();
    // Scrolls so that the range is on screen.
    virtual void scrollRangeToVisible(TextRange range);
    // The text position at the start of the first whole line at the top of
    // the view, and the scroll that brings that line to the top again: a
    // scroll position that outlives a relaunch, whatever the heights laid
    // out by then.
    qsizetype topPosition();
    void scrollToTop(qsizetype position);

    // --- Input ---
    // Inserts text replacing the replacement range; a not-found range means
    // the marked text when there is some, else the selection. Committing
    // marked text ends the composition.
    virtual void insertText(const QString& text, TextRange replacementRange = {TextRange::notFound, 0});
    // The input method's uncommitted text. selectedRange is relative to it.
    virtual void setMarkedText(const QString& text, TextRange selectedRange,
                               TextRange replacementRange = {TextRange::notFound, 0});
    // Keeps the marked text as ordinary text and ends the composition.
    virtual void unmarkText();
    bool hasMarkedText() const { return !m_markedRange.isNotFound(); }
    TextRange markedRange() const { return m_markedRange; }

    // Key actions.
    virtual void insertNewline();
    virtual void insertTab();
    virtual void insertBacktab();
    virtual void deleteBackward();
    virtual void deleteForward();

    // Clipboard.
    virtual void copy();
    virtual void cut();
    virtual void paste();

    // --- Undo ---
    QUndoStack* undoStack() const { return m_undoStack; }
    virtual void undo();
    virtual void redo();
    // Ends the current typing run: the next typed text starts a new undo step.
    void breakUndoCoalescing();

    // --- Typing attributes ---
    // What typed and composed text receives (font, colours, paragraph style).
    // Empty: typed text takes the attributes of the text it joins. They also
    // measure the empty last line. The view never changes them on its own.
    const TextAttributes& typingAttributes() const { return m_layoutManager->typingAttributes(); }
    void setTypingAttributes(const TextAttributes& attributes);

    // --- Geometry ---
    // Three spaces: viewport coordinates (what is on screen), document
    // coordinates (the whole scrollable page, origin at its top left) and text
    // container coordinates (document minus the inset).
    // The padding around the text column: width on the left and right, height
    // above and below. It narrows the layout width and moves drawing and hit tests.
    QSizeF textContainerInset() const { return m_inset; }
    void setTextContainerInset(QSizeF inset);
    // The container's origin in viewport coordinates (scrolling included).
    QPointF textContainerOrigin() const;
    QPointF viewportToDocument(QPointF viewportPoint) const;
    QPointF documentToViewport(QPointF documentPoint) const;
    // The caret's rectangle for a position, in container coordinates.
    QRectF caretRect(qsizetype position);
    // The caret position nearest a viewport point.
    qsizetype positionAt(QPointF viewportPoint);
    // The scrollable height: the laid-out text with the inset above and
    // below, at least the minimum document height.
    qreal documentHeight() const;
    qreal minimumDocumentHeight() const { return m_minimumDocumentHeight; }
    void setMinimumDocumentHeight(qreal height);
    qreal visibleHeight() const;
    // The paragraphs that meet the viewport, laid out if they were not.
    TextRange visibleCharacterRange();

    // --- Colours ---
    // Invalid colours mean the palette's Base and Text.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor insertionPointColor() const { return m_insertionPointColor; }
    void setInsertionPointColor(const QColor& color);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }

    // A position moved off any hidden run: forward to its end, else to its start.
    qsizetype clippedPosition(qsizetype position, bool forward) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // --- Spelling and substitutions (TextViewSpelling.cpp) ---
    // Continuous checking marks the misspelled words of the paragraphs on
    // screen, on a later turn of the main queue: after an edit only the
    // paragraphs it touched are read again, and a word is left alone while
    // the caret is in it. Words the subclass excludes are never read.
    void setSpellChecker(std::shared_ptr<SpellChecker> checker);
    const std::shared_ptr<SpellChecker>& spellChecker() const;
    bool isContinuousSpellCheckingEnabled() const;
    // Turning it off removes every mark at once.
    void setContinuousSpellCheckingEnabled(bool enabled);
    // Typed straight quotes become the checker's language's typographic ones
    // (outside excluded ranges); Backspace right after gives the straight one back.
    bool isAutomaticQuoteSubstitutionEnabled() const;
    void setAutomaticQuoteSubstitutionEnabled(bool enabled);
    // The marked words, sorted.
    const std::vector<TextRange>& misspelledRanges() const { return m_layoutManager->misspelledRanges(); }
    // The marked word holding the character, if any.
    std::optional<TextRange> misspelledWordAt(qsizetype characterIndex) const;
    // Up to five spellings for the word in the range.
    QStringList spellingSuggestions(TextRange word) const;
    // Replaces the word with a spelling, as one undo step.
    void correctSpelling(TextRange word, const QString& spelling);
    // The word in the range passes in every view until the application quits.
    void ignoreSpelling(TextRange word);
    // The word in the range passes from now on (the checker keeps it).
    void learnSpelling(TextRange word);
    // Grammar rides on continuous spell checking: the sentences of the same
    // paragraphs go to the spell checker's grammar checker, and the words
    // its verdicts name get a wave of their own. A sentence is left alone
    // while the caret is in it. Turning it off removes every grammar mark.
    bool isGrammarCheckingEnabled() const;
    void setGrammarCheckingEnabled(bool enabled);
    const std::vector<TextRange>& grammarRanges() const { return m_layoutManager->grammarRanges(); }
    // A check is waiting for its turn of the main queue.
    bool isSpellCheckScheduled() const;
    // The context menu for a character (the caret's when it is negative):
    // the spelling items for a marked word, then the editing items. The
    // caller owns it.
    QMenu* contextMenu(qsizetype characterIndex);
    // What rangesExcludedFromChecking and isReadyForSpellChecking answer may
    // be different now (a styling pass ended): checks what waited for them.
    void spellingContextDidChange();

signals:
    void selectionChanged();
    void textChanged();

protected:
    // --- Hooks for subclasses ---
    // Asked before every change of characters made for an input.
    virtual bool shouldChangeText(TextRange range, const QString& replacement);
    // Called after every change of characters (typing, deletion, undo, paste).
    virtual void didChangeText();
    // The storage's characters in `range` are about to be replaced by
    // `insertedLength` others: called for every change the storage takes
    // (typing, deletion, undo, composition), and for no edit left undone.
    virtual void willReplaceCharacters(TextRange /*range*/, qsizetype /*insertedLength*/) { }
    // The mouse press once its click count is known (1, 2, 3); the default
    // places the caret or selects a word or paragraph.
    virtual void mouseDown(QMouseEvent* event, int clickCount);
    virtual void fillContextMenu(QMenu* menu);
    // The parts of the range that spell checking and quote substitution
    // leave alone (code, addresses, markup); none by default.
    virtual std::vector<TextRange> rangesExcludedFromChecking(TextRange range);
    // False while the exclusions of the range are about to change (its
    // styling is pending): its words wait for spellingContextDidChange().
    virtual bool isReadyForSpellChecking(TextRange range);
    // True where a quote typed at the position is syntax being written (the
    // exclusions above come from text already styled and may not cover it
    // yet); false by default.
    virtual bool keepsStraightQuote(qsizetype /*position*/) { return false; }
    // How grammar reads a paragraph: not at all, as prose, or as a fragment
    // (a heading, list item or table cell) whose sentences are judged only
    // when they hold a verb. Prose by default.
    enum class GrammarReading { none, prose, fragment };
    virtual GrammarReading grammarReading(TextRange paragraph);
    // Writes the selection for the clipboard; the default writes plain text.
    virtual QMimeData* mimeDataForSelection();
    // Applies one step of undo or redo; subclasses may bracket it.
    virtual void applyUndoReplacement(TextRange range, const QString& replacement, TextRange selection);

    // Replaces characters as one undoable change (coalesced while typing). No
    // didChangeText: callers send it once the whole change is made.
    void replaceCharacters(TextRange range, const QString& replacement);
    // True while a key press is handled by keyPressEvent.
    bool isHandlingKeyPress() const { return m_keyPressDepth > 0; }
    // Draws the caret into rect (viewport coordinates); turnedOn is the blink state.
    // A blink repaints no more than the rect's band and two pixels beside its
    // left edge: draw inside that.
    virtual void drawInsertionPoint(QPainter* painter, QRectF rect, const QColor& color, bool turnedOn);
    // Shows the caret at once and starts its blink over.
    void restartCaretBlink();
    // The blink step, normally run by the caret timer.
    void blinkCaret();
    // The caret timer runs only while a caret shows: focused, editable, no
    // selection, in sight.
    bool isCaretBlinking() const { return m_caretTimer.isActive(); }
    // The drag auto-scroll step, normally run by a timer while a drag is outside the view.
    void autoScroll();
    bool isAutoScrolling() const { return m_autoScrollTimer.isActive(); }
    // Fits the scroll range to documentHeight().
    void updateScrollBars();
    // Measures the paragraphs on screen, as painting would.
    void layoutVisibleText();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TextEditUndoCommand;
    enum class Granularity { character, word, paragraph };
    enum class Movement {
        left,
        right,
        up,
        down,
        lineStart,
        lineEnd,
        wordLeft,
        wordRight,
        documentStart,
        documentEnd,
        pageUp,
        pageDown
    };

    void setUp();
    void move(Movement movement, bool extend);
    qsizetype movedPosition(qsizetype from, Movement movement);
    void setCaret(qsizetype caret, qsizetype anchor, bool stillSelecting = false);
    TextRange rangeForGranularity(qsizetype position, Granularity granularity) const;
    void extendDrag(QPointF viewportPoint);
    void storeCharacters(TextRange range, const QString& replacement);
    // Keeps what the lines about to change draw beyond themselves, which the
    // change may take away.
    void noteInkBeforeChange(TextRange range);
    QPointF containerPoint(QPointF viewportPoint) const;
    void deleteRange(TextRange range);
    bool handleShortcut(QKeyEvent* event);
    // Repaints only what a change can have touched: the stale text's lines
    // (down to the view's bottom when their height changed) and the caret's
    // old and new places, worked out on a later turn, once the storage and
    // the layout manager have both taken the change.
    void invalidateText(TextRange range);
    void invalidateCaret();
    void repaintInvalidated();
    QRegion staleTextArea(TextRange range);
    // Where the glyphs of a changed last line may differ: from the word the
    // change starts in to the line's right end, when the words before keep
    // their places; nothing when they may not.
    std::optional<qreal> unchangedLineLeft(const LineFragment& line, qsizetype start);
    // Whether the line before line (one of the same paragraph) draws as it
    // did before the changes in changed.
    bool lineBeforeKept(const LineFragment& line, TextRange changed);
    void notePaintedLines();
    qreal staleBottom(TextRange range) const;
    // The paragraph holding the range's last character.
    qsizetype lastStaleParagraph(TextRange range) const;
    // Spelling (TextViewSpelling.cpp).
    void setUpSpelling();
    void spellingTextEdited(const TextStorageEdit& edit);
    void spellingSelectionDidChange();
    void scheduleSpellCheck();
    void checkSpelling();
    TextRange shownParagraphs() const;
    void checkParagraphSpelling(TextRange paragraph);
    void checkParagraphGrammar(TextRange paragraph, const std::vector<TextRange>& excluded);
    void forgetSpelling();
    void dropCorrectedMarks();
    // The quote a typed straight quote becomes at the position, or the text itself.
    QString substitutedQuote(const QString& text, qsizetype position);
    bool revertQuoteSubstitution();

    TextStorage m_storage;
    std::shared_ptr<LayoutManager> m_layoutManager;
    QUndoStack* m_undoStack = nullptr;
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    // Horizontal position kept across up/down moves; negative when unset.
    qreal m_desiredX = -1;
    // Set after a change of characters so that the next selection change is
    // announced even when the caret's number stays the same.
    bool m_selectionChangeForced = false;
    TextRange m_markedRange{TextRange::notFound, 0};
    TextRange m_markedSelection;
    // What composition replaced and where the selection was when it began.
    QString m_compositionOriginal;
    TextRange m_compositionSelection;
    QSizeF m_inset{0, 8};
    qreal m_minimumDocumentHeight = 0;
    QColor m_backgroundColor;
    QColor m_insertionPointColor;
    // Set while typed or composed text is stored: it takes the typing attributes.
    bool m_storingTypedText = false;
    bool m_editable = true;
    bool m_caretVisible = true;
    std::optional<TextRange> m_staleText;
    qreal m_staleBottom = 0; // container coordinates
    // What the changed lines drew above or below themselves before the
    // change (container coordinates): repainted with them.
    std::optional<QRectF> m_staleInk;
    // Where the caret's line began at the last repaint, and the line before
    // it (in the same paragraph).
    struct PaintedLines {
        qsizetype lineStart;
        qsizetype lineBeforeStart;
    };
    std::optional<PaintedLines> m_paintedLines;
    qsizetype m_paragraphsSeen = -1; // at the last change
    bool m_caretStale = false;
    bool m_repaintPosted = false;
    QRect m_paintedCaret;     // viewport coordinates: the pixels a blink changes
    QTimer m_caretTimer;
    QTimer m_autoScrollTimer;
    // Mouse state. Clicks are counted by the events' own times (milliseconds
    // from the window system), never the wall clock: a busy moment between
    // two presses must not turn a triple click into single clicks.
    qint64 m_lastClickTimestamp = -1;
    QPointF m_lastClickPoint;
    int m_clickCount = 0;
    bool m_dragging = false;
    Granularity m_dragGranularity = Granularity::character;
    TextRange m_dragOrigin;
    QPointF m_lastDragPoint;
    // Undo bookkeeping.
    int m_keyPressDepth = 0;
    int m_undoSuppression = 0;
    bool m_breakCoalescing = true;
    TextEditUndoCommand* m_openCommand = nullptr;
    bool m_applyingUndo = false;
    bool m_committingInput = false; // an input method's commit is being inserted
    std::unique_ptr<TextViewSpelling> m_spelling;
};

} // namespace Platform
