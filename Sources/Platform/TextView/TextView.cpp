#include "Platform/TextView/TextView.h"

#include "Platform/Core/Strings.h"
#include "Platform/TextView/TextEditUndoCommand.h"

#include <QtCore/QMimeData>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtGui/QStyleHints>

namespace Platform {

namespace {

constexpr int autoScrollInterval = 50; // ms between steps while a drag is outside the view

TextRange clampedRange(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    return TextRange::fromBounds(start, std::clamp<qsizetype>(range.end(), start, length));
}

} // namespace

TextView::TextView(QWidget* parent)
    : TextView(std::make_shared<LayoutManager>(), parent)
{
}

TextView::TextView(std::shared_ptr<LayoutManager> layoutManager, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_layoutManager(std::move(layoutManager))
{
    setUp();
}

TextView::~TextView()
{
    // Undo commands point back at the view: drop them before the storage goes.
    delete m_undoStack;
    m_undoStack = nullptr;
    m_layoutManager->setTextStorage(nullptr);
}

void TextView::setUp()
{
    m_undoStack = new QUndoStack();
    m_layoutManager->setTextStorage(&m_storage);
    m_layoutManager->setDisplayInvalidationHandler([this](TextRange range) { invalidateText(range); });
    // The layout manager announces what an edit made stale.
    m_storage.addObserver([this](const TextStorageEdit&) { updateScrollBars(); });
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_caretTimer.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&m_caretTimer, &QTimer::timeout, this, [this] {
        m_caretVisible = !m_caretVisible;
        invalidateCaret();
    });
    m_autoScrollTimer.setInterval(autoScrollInterval);
    connect(&m_autoScrollTimer, &QTimer::timeout, this, &TextView::autoScroll);
}

void TextView::setText(const QString& text)
{
    if (hasMarkedText()) {
        m_markedRange = {TextRange::notFound, 0};
        QGuiApplication::inputMethod()->reset();
    }
    m_storage.setAttributedText(AttributedText(text));
    m_undoStack->clear();
    m_openCommand = nullptr;
    m_anchor = m_caret = 0;
    updateScrollBars();
    viewport()->update();
}

// --- Selection ---

TextRange TextView::selectedRange() const
{
    return TextRange::fromBounds(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
}

qsizetype TextView::clippedPosition(qsizetype position, bool forward) const
{
    position = std::clamp<qsizetype>(position, 0, m_storage.length());
    for (const TextRange& run : m_layoutManager->collapsedRanges()) {
        if (run.location >= position)
            break;
        if (position < run.end())
            return forward ? run.end() : run.location;
    }
    return position;
}

void TextView::setSelectedRange(TextRange range, bool stillSelecting)
{
    Q_UNUSED(stillSelecting)
    const qsizetype length = m_storage.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    // A caret that lands inside a hidden run keeps to its start; a selection
    // grows to cover the runs its ends fall into.
    const qsizetype anchor = clippedPosition(start, false);
    const qsizetype caret = start == end ? anchor : clippedPosition(end, true);
    const bool changed = m_selectionChangeForced || anchor != m_anchor || caret != m_caret;
    const bool selectedBefore = m_anchor != m_caret;
    m_selectionChangeForced = false;
    m_anchor = anchor;
    m_caret = caret;
    if (m_openCommand && !m_applyingUndo)
        m_openCommand->setSelectionAfter(selectedRange());
    if (changed) {
        m_desiredX = -1;
        restartCaretBlink();
        if (selectedBefore || anchor != caret)
            viewport()->update();
        else
            invalidateCaret();
        emit selectionChanged();
    }
}

void TextView::setCaret(qsizetype caret, qsizetype anchor, bool stillSelecting)
{
    const qreal desiredX = m_desiredX;
    setSelectedRange(TextRange::fromBounds(std::min(anchor, caret), std::max(anchor, caret)), stillSelecting);
    const TextRange selection = selectedRange();
    m_anchor = caret < anchor ? selection.end() : selection.location;
    m_caret = caret < anchor ? selection.location : selection.end();
    m_desiredX = desiredX;
}

void TextView::selectAll()
{
    setSelectedRange(TextRange{0, m_storage.length()});
}

void TextView::breakUndoCoalescing()
{
    m_breakCoalescing = true;
    if (m_openCommand)
        m_openCommand->close();
    m_openCommand = nullptr;
}

// --- Geometry ---

void TextView::setTypingAttributes(const TextAttributes& attributes)
{
    m_layoutManager->setTypingAttributes(attributes);
}

void TextView::setTextContainerInset(QSizeF inset)
{
    if (inset == m_inset)
        return;
    m_inset = inset;
    m_layoutManager->setContainerWidth(std::max<qreal>(viewport()->width() - 2 * m_inset.width(), 1));
    updateScrollBars();
    viewport()->update();
}

QPointF TextView::textContainerOrigin() const
{
    return QPointF(m_inset.width() - horizontalScrollBar()->value(), m_inset.height() - verticalScrollBar()->value());
}

QPointF TextView::viewportToDocument(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPointF TextView::documentToViewport(QPointF documentPoint) const
{
    return documentPoint - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

qreal TextView::documentHeight() const
{
    return std::max(m_minimumDocumentHeight, m_layoutManager->documentHeight() + 2 * m_inset.height());
}

void TextView::setMinimumDocumentHeight(qreal height)
{
    if (height == m_minimumDocumentHeight)
        return;
    m_minimumDocumentHeight = height;
    updateScrollBars();
}

qreal TextView::visibleHeight() const
{
    return viewport()->height();
}

void TextView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

void TextView::setInsertionPointColor(const QColor& color)
{
    m_insertionPointColor = color;
    viewport()->update();
}

QPointF TextView::containerPoint(QPointF viewportPoint) const
{
    return viewportPoint - textContainerOrigin();
}

QRectF TextView::caretRect(qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, m_storage.length());
    const QString& string = m_storage.string();
    const bool onExtraLine = m_layoutManager->hasExtraLineFragment()
        && (string.isEmpty() || (position == string.size() && isLineTerminator(string.back().unicode())));
    if (onExtraLine) {
        const QRectF line = m_layoutManager->extraLineFragmentRect();
        return QRectF(line.left() + m_layoutManager->lineFragmentPadding(), line.top(), 1, line.height());
    }
    const LineFragment line = m_layoutManager->lineFragment(position);
    const QPointF location = m_layoutManager->locationInLine(position);
    return QRectF(location.x(), line.rect.top(), 1, line.rect.height());
}

qsizetype TextView::positionAt(QPointF viewportPoint)
{
    return clippedPosition(m_layoutManager->insertionIndex(containerPoint(viewportPoint)), false);
}

void TextView::updateScrollBars()
{
    const qreal height = documentHeight();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void TextView::scrollRangeToVisible(TextRange range)
{
    QRectF rect = caretRect(range.location);
    if (!range.isEmpty())
        rect = rect.united(caretRect(range.end()));
    rect.translate(m_inset.width(), m_inset.height());
    QScrollBar* bar = verticalScrollBar();
    updateScrollBars();
    const int top = bar->value();
    const int bottom = top + viewport()->height();
    if (rect.top() < top)
        bar->setValue(int(std::floor(rect.top())) - int(m_inset.height()));
    else if (rect.bottom() > bottom)
        bar->setValue(int(std::ceil(rect.bottom() - viewport()->height() + m_inset.height())));
}

// --- Editing ---

bool TextView::shouldChangeText(TextRange, const QString&)
{
    return m_editable;
}

void TextView::didChangeText()
{
    emit textChanged();
}

void TextView::replaceCharacters(TextRange range, const QString& replacement)
{
    range = clampedRange(range, m_storage.length());
    const QString old = m_storage.string().mid(range.location, range.length);
    if (old == replacement && range.length > 0)
        return;
    const TextRange before = selectedRange();
    storeCharacters(range, replacement);
    if (m_undoSuppression > 0 || m_applyingUndo)
        return;
    TextEditUndoCommand::Kind kind = TextEditUndoCommand::Kind::other;
    if (isHandlingKeyPress())
        kind = replacement.isEmpty() ? TextEditUndoCommand::Kind::deleting : TextEditUndoCommand::Kind::typing;
    if (m_breakCoalescing && m_openCommand)
        m_openCommand->close();
    auto* command = new TextEditUndoCommand(this, range.location, old, replacement, before, kind);
    if (kind == TextEditUndoCommand::Kind::other)
        command->close();
    m_undoStack->push(command);
    m_openCommand = m_undoStack->count() > 0
        ? static_cast<TextEditUndoCommand*>(const_cast<QUndoCommand*>(m_undoStack->command(m_undoStack->count() - 1)))
        : nullptr;
    m_breakCoalescing = kind == TextEditUndoCommand::Kind::other;
}

void TextView::storeCharacters(TextRange range, const QString& replacement)
{
    const TextAttributes& typing = typingAttributes();
    if (m_storingTypedText && !typing.isEmpty() && !replacement.isEmpty())
        m_storage.replaceCharacters(range, AttributedText(replacement, typing));
    else
        m_storage.replaceCharacters(range, replacement);
}

void TextView::applyUndoReplacement(TextRange range, const QString& replacement, TextRange selection)
{
    m_applyingUndo = true;
    m_storage.replaceCharacters(range, replacement);
    didChangeText();
    setSelectedRange(selection);
    m_applyingUndo = false;
    scrollRangeToVisible(selectedRange());
}

void TextView::undo()
{
    if (hasMarkedText())
        return;
    breakUndoCoalescing();
    m_undoStack->undo();
}

void TextView::redo()
{
    if (hasMarkedText())
        return;
    breakUndoCoalescing();
    m_undoStack->redo();
}

void TextView::insertText(const QString& text, TextRange replacementRange)
{
    TextRange range = replacementRange.isNotFound() ? (hasMarkedText() ? m_markedRange : selectedRange())
                                                    : clampedRange(replacementRange, m_storage.length());
    if (hasMarkedText()) {
        // Commit: the preedit leaves without an undo step; the composition as a
        // whole becomes one change from what it replaced to the committed text.
        const TextRange marked = m_markedRange;
        if (!replacementRange.isNotFound())
            range = TextRange::fromBounds(std::min(range.location, marked.location), std::max(range.end(), marked.end()));
        ++m_undoSuppression;
        m_storingTypedText = true;
        storeCharacters(range, text);
        m_storingTypedText = false;
        --m_undoSuppression;
        m_markedRange = {TextRange::notFound, 0};
        if (text != m_compositionOriginal) {
            breakUndoCoalescing();
            auto* command = new TextEditUndoCommand(this, range.location, m_compositionOriginal, text,
                                                    m_compositionSelection, TextEditUndoCommand::Kind::other);
            command->close();
            m_undoStack->push(command);
        }
        m_anchor = m_caret = range.location + text.size();
        didChangeText();
        setSelectedRange(TextRange{range.location + text.size(), 0});
        viewport()->update();
        return;
    }
    if (!shouldChangeText(range, text))
        return;
    m_storingTypedText = true;
    replaceCharacters(range, text);
    m_storingTypedText = false;
    didChangeText();
    m_selectionChangeForced = true; // the text moved under the caret: notify even when the numbers match
    setSelectedRange(TextRange{range.location + text.size(), 0});
    scrollRangeToVisible(selectedRange());
}

void TextView::setMarkedText(const QString& text, TextRange selectedRange, TextRange replacementRange)
{
    TextRange range;
    if (hasMarkedText()) {
        range = m_markedRange;
    } else {
        range = replacementRange.isNotFound() ? this->selectedRange() : clampedRange(replacementRange, m_storage.length());
        m_compositionOriginal = m_storage.string().mid(range.location, range.length);
        m_compositionSelection = this->selectedRange();
        breakUndoCoalescing();
    }
    ++m_undoSuppression;
    m_storingTypedText = true;
    storeCharacters(range, text);
    m_storingTypedText = false;
    --m_undoSuppression;
    if (text.isEmpty()) {
        m_markedRange = {TextRange::notFound, 0};
    } else {
        m_markedRange = TextRange{range.location, text.size()};
        m_markedSelection = selectedRange;
    }
    didChangeText();
    const qsizetype caret = range.location + std::clamp<qsizetype>(selectedRange.location, 0, text.size());
    m_selectionChangeForced = true;
    setSelectedRange(TextRange{caret, std::clamp<qsizetype>(selectedRange.length, 0, text.size())});
    scrollRangeToVisible(this->selectedRange());
}

void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    const QString committed = m_storage.string().mid(m_markedRange.location, m_markedRange.length);
    insertText(committed);
}

void TextView::deleteRange(TextRange range)
{
    if (range.isEmpty() || !shouldChangeText(range, QString()))
        return;
    willDeleteCharacters(clampedRange(range, m_storage.length()));
    replaceCharacters(range, QString());
    didChangeText();
    m_selectionChangeForced = true;
    setSelectedRange(TextRange{range.location, 0});
    scrollRangeToVisible(selectedRange());
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab() {}

void TextView::deleteBackward()
{
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return deleteRange(selection);
    // A hidden run right before the caret stays: the visible character before it goes.
    qsizetype visibleEnd = selection.location;
    for (const TextRange& run : m_layoutManager->collapsedRanges())
        if (run.end() == visibleEnd && run.length > 0)
            visibleEnd = run.location;
    if (visibleEnd == 0)
        return;
    const qsizetype start = previousGraphemeBoundary(m_storage.string(), visibleEnd);
    deleteRange(TextRange::fromBounds(start, visibleEnd));
}

void TextView::deleteForward()
{
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return deleteRange(selection);
    qsizetype start = selection.location;
    for (const TextRange& run : m_layoutManager->collapsedRanges())
        if (run.location == start && run.length > 0)
            start = run.end();
    if (start >= m_storage.length())
        return;
    deleteRange(TextRange::fromBounds(start, nextGraphemeBoundary(m_storage.string(), start)));
}

// --- Clipboard ---

QMimeData* TextView::mimeDataForSelection()
{
    auto* data = new QMimeData();
    const TextRange selection = selectedRange();
    data->setText(m_storage.string().mid(selection.location, selection.length));
    return data;
}

void TextView::copy()
{
    if (selectedRange().isEmpty())
        return;
    QGuiApplication::clipboard()->setMimeData(mimeDataForSelection());
}

void TextView::cut()
{
    if (selectedRange().isEmpty())
        return;
    copy();
    breakUndoCoalescing();
    insertText(QString());
}

void TextView::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    breakUndoCoalescing();
    insertText(data->text());
}

// --- Movement ---

qsizetype TextView::movedPosition(qsizetype from, Movement movement)
{
    const QString& string = m_storage.string();
    const qsizetype length = string.size();
    const auto& runs = m_layoutManager->collapsedRanges();
    auto runStartingAt = [&](qsizetype position) -> std::optional<TextRange> {
        for (const TextRange& run : runs)
            if (run.location == position && run.length > 0)
                return run;
        return std::nullopt;
    };
    auto runEndingAt = [&](qsizetype position) -> std::optional<TextRange> {
        for (const TextRange& run : runs)
            if (run.end() == position && run.length > 0)
                return run;
        return std::nullopt;
    };
    switch (movement) {
    case Movement::right: {
        qsizetype position = from;
        if (auto run = runStartingAt(position))
            position = run->end(); // the run takes no room: step over it and one character more
        if (position < length)
            position = nextGraphemeBoundary(string, position);
        return clippedPosition(position, true);
    }
    case Movement::left: {
        qsizetype position = from;
        if (auto run = runEndingAt(position))
            position = run->location;
        if (position > 0)
            position = previousGraphemeBoundary(string, position);
        return clippedPosition(position, false);
    }
    case Movement::up:
    case Movement::down:
    case Movement::pageUp:
    case Movement::pageDown: {
        const QRectF caret = caretRect(from);
        if (m_desiredX < 0)
            m_desiredX = caret.left();
        qreal y;
        if (movement == Movement::up)
            y = caret.top() - 1;
        else if (movement == Movement::down)
            y = caret.bottom() + 1;
        else if (movement == Movement::pageUp)
            y = caret.top() - viewport()->height();
        else
            y = caret.bottom() + viewport()->height();
        if (y < 0)
            return 0;
        if (y >= m_layoutManager->documentHeight())
            return length;
        const qsizetype position = m_layoutManager->insertionIndex(QPointF(m_desiredX, y));
        const bool forward = movement == Movement::down || movement == Movement::pageDown;
        return clippedPosition(position, forward);
    }
    case Movement::lineStart: {
        if (length == 0)
            return 0;
        if (from == length && isLineTerminator(string.back().unicode()))
            return from;
        const LineFragment line = m_layoutManager->lineFragment(from);
        return clippedPosition(line.characters.location, true);
    }
    case Movement::lineEnd: {
        if (length == 0 || (from == length && isLineTerminator(string.back().unicode())))
            return from;
        const LineFragment line = m_layoutManager->lineFragment(from);
        qsizetype end = line.characters.end();
        while (end > line.characters.location && isLineTerminator(string.at(end - 1).unicode()))
            --end;
        // A soft-wrapped line ends before the blank it broke at.
        if (end == line.characters.end() && end < length && end > line.characters.location)
            end = end - (string.at(end - 1).isSpace() ? 1 : 0);
        return clippedPosition(end, false);
    }
    case Movement::wordLeft:
    case Movement::wordRight: {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
        finder.setPosition(from);
        const bool right = movement == Movement::wordRight;
        qsizetype position = from;
        while (true) {
            position = right ? finder.toNextBoundary() : finder.toPreviousBoundary();
            if (position < 0)
                return right ? length : 0;
            const auto reasons = finder.boundaryReasons();
            if (right ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                      : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
                return clippedPosition(position, right);
        }
    }
    case Movement::documentStart:
        return 0;
    case Movement::documentEnd:
        return length;
    }
    return from;
}

void TextView::move(Movement movement, bool extend)
{
    breakUndoCoalescing();
    const TextRange selection = selectedRange();
    const bool vertical = movement == Movement::up || movement == Movement::down || movement == Movement::pageUp
        || movement == Movement::pageDown;
    qsizetype caret;
    if (!extend && !selection.isEmpty() && (movement == Movement::left || movement == Movement::right))
        caret = movement == Movement::left ? selection.location : selection.end();
    else
        caret = movedPosition(m_caret, movement);
    if (!vertical)
        m_desiredX = -1;
    setCaret(caret, extend ? m_anchor : caret);
    scrollRangeToVisible(TextRange{m_caret, 0});
}

// --- Painting ---

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Said outright so that drawing which cuts tall shapes to the painted
    // area (a long code box) strokes only the lines being repainted.
    painter.setClipRect(event->rect());
    painter.fillRect(event->rect(), m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Base));
    const QPointF origin = textContainerOrigin();
    const QRectF clip = QRectF(event->rect()).translated(-origin);

    const TextRange selection = selectedRange();
    if (!selection.isEmpty()) {
        const QColor color = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        for (const QRectF& rect : m_layoutManager->rangeRects(selection))
            painter.fillRect(rect.translated(origin), color);
    }
    m_layoutManager->draw(&painter, clip, origin);

    if (hasMarkedText()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1));
        for (const QRectF& rect : m_layoutManager->rangeRects(m_markedRange)) {
            const QRectF shifted = rect.translated(origin);
            painter.drawLine(QPointF(shifted.left(), shifted.bottom() - 1), QPointF(shifted.right(), shifted.bottom() - 1));
        }
    }
    if (selection.isEmpty() && hasFocus() && m_editable) {
        const QColor color = m_insertionPointColor.isValid() ? m_insertionPointColor : palette().color(QPalette::Text);
        const QRectF caret = caretRect(m_caret).translated(origin);
        drawInsertionPoint(&painter, caret, color, m_caretVisible);
        m_paintedCaretLine = QRectF(0, caret.top(), viewport()->width(), caret.height()).toAlignedRect();
    }
}

void TextView::invalidateText(TextRange range)
{
    // The changed lines' bottom as it was before anything lays them out
    // again (a reveal of the caret may do so before the repaint is worked out).
    const qreal bottom = staleBottom(range);
    m_staleBottom = m_staleText ? std::max(m_staleBottom, bottom) : bottom;
    m_staleText = m_staleText ? m_staleText->united(range) : range;
    if (!std::exchange(m_repaintPosted, true))
        QMetaObject::invokeMethod(this, &TextView::repaintInvalidated, Qt::QueuedConnection);
}

void TextView::invalidateCaret()
{
    m_caretStale = true;
    if (!std::exchange(m_repaintPosted, true))
        QMetaObject::invokeMethod(this, &TextView::repaintInvalidated, Qt::QueuedConnection);
}

void TextView::repaintInvalidated()
{
    m_repaintPosted = false;
    QRect area;
    if (const std::optional<TextRange> stale = std::exchange(m_staleText, std::nullopt))
        area = staleTextArea(*stale);
    if (std::exchange(m_caretStale, false)) {
        area |= m_paintedCaretLine;
        area |= caretLineArea(m_caret);
    }
    if (!area.isEmpty())
        viewport()->update(area);
}

// The lines of the changed paragraphs that show, laid out now so that a
// change of their height repaints everything below them too. Changed
// paragraphs above the view are laid out as well, since their height moves
// all that shows; past a bound the whole view is repainted instead.
QRect TextView::staleTextArea(TextRange range)
{
    constexpr qsizetype maximumLaidOutAbove = 64;
    const QRect all = viewport()->rect();
    LayoutManager& layout = *m_layoutManager;
    if (layout.paragraphCount() == 0)
        return all;
    const QPointF origin = textContainerOrigin();
    const QRectF visible = QRectF(all).translated(-origin);
    const qsizetype length = m_storage.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    const qsizetype first = layout.paragraphIndex(start);
    const qsizetype last = layout.paragraphIndex(std::max(end - 1, start));
    const qreal top = layout.paragraphTop(first);
    if (top >= visible.bottom())
        return {};
    qsizetype lastShown = first;
    while (lastShown < last && layout.paragraphTop(lastShown + 1) < visible.bottom())
        ++lastShown;
    qsizetype firstShown = first;
    while (firstShown < lastShown && layout.paragraphTop(firstShown + 1) <= visible.top())
        ++firstShown;
    if (firstShown - first > maximumLaidOutAbove)
        return all;
    layout.ensureLayout(TextRange::fromBounds(layout.paragraphRange(first).location,
                                              layout.paragraphRange(lastShown).end()));
    const qreal bottomAfter = staleBottom(range);
    const bool movesBelow = lastShown == last && end < length && bottomAfter != m_staleBottom;
    const qreal areaTop = std::max(top, visible.top());
    const qreal areaBottom
        = movesBelow ? visible.bottom() : std::min(std::max(bottomAfter, m_staleBottom), visible.bottom());
    if (areaBottom <= areaTop)
        return {};
    return QRectF(visible.left(), areaTop, visible.width(), areaBottom - areaTop).translated(origin).toAlignedRect()
        & all;
}

// Where the range's last paragraph ends; at the text's end, where the empty
// line after a final line break ends, since an edit can make or remove it.
qreal TextView::staleBottom(TextRange range) const
{
    const LayoutManager& layout = *m_layoutManager;
    const qsizetype length = m_storage.length();
    if (layout.paragraphCount() == 0 || range.end() >= length)
        return layout.documentHeight();
    const qsizetype last = layout.paragraphIndex(std::clamp<qsizetype>(range.end() - 1, 0, length));
    return layout.paragraphTop(last) + layout.paragraphHeight(last);
}

QRect TextView::caretLineArea(qsizetype position)
{
    const QRectF caret = caretRect(position).translated(textContainerOrigin());
    return QRectF(0, caret.top(), viewport()->width(), caret.height()).toAlignedRect();
}

void TextView::drawInsertionPoint(QPainter* painter, QRectF rect, const QColor& color, bool turnedOn)
{
    if (turnedOn)
        painter->fillRect(QRectF(std::floor(rect.left()), rect.top(), 1.5, rect.height()), color);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_layoutManager->setContainerWidth(std::max<qreal>(viewport()->width() - 2 * m_inset.width(), 1));
    updateScrollBars();
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TextView::restartCaretBlink()
{
    m_caretVisible = true;
    if (hasFocus())
        m_caretTimer.start();
    if (QWidget::inputMethodHints() != Qt::ImhNone || hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition
                                               | Qt::ImSurroundingText);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_caretTimer.stop();
    viewport()->update();
}

bool TextView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the text
}

// --- Keys ---

bool TextView::handleShortcut(QKeyEvent* event)
{
    struct Binding {
        QKeySequence::StandardKey key;
        void (TextView::*action)();
    };
    static const Binding bindings[] = {
        {QKeySequence::Undo, &TextView::undo},   {QKeySequence::Redo, &TextView::redo},
        {QKeySequence::Copy, &TextView::copy},   {QKeySequence::Cut, &TextView::cut},
        {QKeySequence::Paste, &TextView::paste}, {QKeySequence::SelectAll, &TextView::selectAll},
    };
    for (const Binding& binding : bindings) {
        if (event->matches(binding.key)) {
            if (hasMarkedText())
                return true; // the input method owns the keyboard while composing
            (this->*binding.action)();
            return true;
        }
    }
    struct MoveBinding {
        QKeySequence::StandardKey key;
        Movement movement;
        bool extend;
    };
    static const MoveBinding moves[] = {
        {QKeySequence::MoveToNextChar, Movement::right, false},
        {QKeySequence::MoveToPreviousChar, Movement::left, false},
        {QKeySequence::SelectNextChar, Movement::right, true},
        {QKeySequence::SelectPreviousChar, Movement::left, true},
        {QKeySequence::MoveToNextLine, Movement::down, false},
        {QKeySequence::MoveToPreviousLine, Movement::up, false},
        {QKeySequence::SelectNextLine, Movement::down, true},
        {QKeySequence::SelectPreviousLine, Movement::up, true},
        {QKeySequence::MoveToNextWord, Movement::wordRight, false},
        {QKeySequence::MoveToPreviousWord, Movement::wordLeft, false},
        {QKeySequence::SelectNextWord, Movement::wordRight, true},
        {QKeySequence::SelectPreviousWord, Movement::wordLeft, true},
        {QKeySequence::MoveToStartOfLine, Movement::lineStart, false},
        {QKeySequence::MoveToEndOfLine, Movement::lineEnd, false},
        {QKeySequence::SelectStartOfLine, Movement::lineStart, true},
        {QKeySequence::SelectEndOfLine, Movement::lineEnd, true},
        {QKeySequence::MoveToStartOfDocument, Movement::documentStart, false},
        {QKeySequence::MoveToEndOfDocument, Movement::documentEnd, false},
        {QKeySequence::SelectStartOfDocument, Movement::documentStart, true},
        {QKeySequence::SelectEndOfDocument, Movement::documentEnd, true},
        {QKeySequence::MoveToNextPage, Movement::pageDown, false},
        {QKeySequence::MoveToPreviousPage, Movement::pageUp, false},
        {QKeySequence::SelectNextPage, Movement::pageDown, true},
        {QKeySequence::SelectPreviousPage, Movement::pageUp, true},
    };
    for (const MoveBinding& binding : moves) {
        if (event->matches(binding.key)) {
            move(binding.movement, binding.extend);
            return true;
        }
    }
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        const qsizetype start = movedPosition(m_caret, Movement::wordLeft);
        deleteRange(TextRange::fromBounds(std::min(start, m_caret), m_caret));
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        const qsizetype end = movedPosition(m_caret, Movement::wordRight);
        deleteRange(TextRange::fromBounds(m_caret, std::max(end, m_caret)));
        return true;
    }
    return false;
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    ++m_keyPressDepth;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_keyPressDepth};

    if (handleShortcut(event))
        return event->accept();
    // Keypad and group-switch flags do not change what these keys mean.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool plain = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            breakUndoCoalescing();
            insertNewline();
            breakUndoCoalescing();
            return event->accept();
        }
        break;
    case Qt::Key_Tab:
        if (modifiers == Qt::NoModifier) {
            insertTab();
            return event->accept();
        }
        break;
    case Qt::Key_Backtab:
        insertBacktab();
        return event->accept();
    case Qt::Key_Backspace:
        if (plain) {
            deleteBackward();
            return event->accept();
        }
        break;
    case Qt::Key_Delete:
        if (plain) {
            deleteForward();
            return event->accept();
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isPrint() || c.category() == QChar::Other_Format || c == QLatin1Char('\t');
    });
    if (printable && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        insertText(text);
        return event->accept();
    }
    event->ignore();
}

// --- Mouse ---

TextRange TextView::rangeForGranularity(qsizetype position, Granularity granularity) const
{
    const QString& string = m_storage.string();
    switch (granularity) {
    case Granularity::character:
        return TextRange{position, 0};
    case Granularity::paragraph:
        return lineRange(string, position);
    case Granularity::word: {
        if (string.isEmpty())
            return TextRange{0, 0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
        qsizetype at = std::min(position, string.size() - 1);
        finder.setPosition(at);
        qsizetype start = finder.isAtBoundary() ? at : finder.toPreviousBoundary();
        finder.setPosition(at);
        qsizetype end = finder.toNextBoundary();
        if (start < 0)
            start = 0;
        if (end < 0)
            end = string.size();
        return TextRange::fromBounds(start, end);
    }
    }
    return TextRange{position, 0};
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const qint64 timestamp = qint64(event->timestamp());
    const qint64 sinceLast = timestamp - m_lastClickTimestamp;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const bool near = (point - m_lastClickPoint).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
    if (event->type() == QEvent::MouseButtonDblClick)
        m_clickCount = 2; // the window system has judged it the second click
    else if (m_lastClickTimestamp >= 0 && sinceLast >= 0 && sinceLast < interval && near)
        m_clickCount = m_clickCount >= 3 ? 1 : m_clickCount + 1;
    else
        m_clickCount = 1;
    m_lastClickTimestamp = timestamp;
    m_lastClickPoint = point;
    mouseDown(event, m_clickCount);
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press of a double click here; counting happens in one place.
    mousePressEvent(event);
}

void TextView::mouseDown(QMouseEvent* event, int clickCount)
{
    if (hasMarkedText()) {
        unmarkText();
        QGuiApplication::inputMethod()->commit();
    }
    breakUndoCoalescing();
    setFocus(Qt::MouseFocusReason);
    const qsizetype position = positionAt(event->position());
    m_dragGranularity = clickCount >= 3 ? Granularity::paragraph
        : clickCount == 2                ? Granularity::word
                                         : Granularity::character;
    if ((event->modifiers() & Qt::ShiftModifier) && clickCount == 1) {
        m_dragOrigin = TextRange{m_anchor, 0};
        setCaret(position, m_anchor, true);
    } else {
        m_dragOrigin = rangeForGranularity(position, m_dragGranularity);
        setSelectedRange(m_dragOrigin, true);
    }
    m_dragging = true;
    m_lastDragPoint = event->position();
    viewport()->update();
    event->accept();
}

void TextView::extendDrag(QPointF viewportPoint)
{
    const qsizetype position = positionAt(viewportPoint);
    const TextRange here = rangeForGranularity(position, m_dragGranularity);
    const qsizetype start = std::min(here.location, m_dragOrigin.location);
    const qsizetype end = std::max(here.end(), m_dragOrigin.end());
    if (here.location < m_dragOrigin.location)
        setCaret(start, end, true);
    else
        setCaret(end, start, true);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastDragPoint = event->position();
    extendDrag(m_lastDragPoint);
    if (viewport()->rect().contains(m_lastDragPoint.toPoint()))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start();
    event->accept();
}

void TextView::autoScroll()
{
    if (!m_dragging) {
        m_autoScrollTimer.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (m_lastDragPoint.y() < 0)
        bar->setValue(bar->value() - std::max(4, int(-m_lastDragPoint.y())));
    else if (m_lastDragPoint.y() > viewport()->height())
        bar->setValue(bar->value() + std::max(4, int(m_lastDragPoint.y() - viewport()->height())));
    extendDrag(m_lastDragPoint);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScrollTimer.stop();
        setCaret(m_caret, m_anchor, false);
    }
    // The press was ours (a subclass may have consumed it as a click).
    if (event->button() == Qt::LeftButton)
        return event->accept();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// --- Context menu ---

void TextView::fillContextMenu(QMenu* menu)
{
    const bool hasSelection = !selectedRange().isEmpty();
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    auto add = [&](const QString& title, QKeySequence::StandardKey key, bool enabled, void (TextView::*action)()) {
        QAction* item = menu->addAction(title, this, action);
        item->setShortcut(key);
        item->setEnabled(enabled);
    };
    add(tr("Undo"), QKeySequence::Undo, m_undoStack->canUndo() && m_editable, &TextView::undo);
    add(tr("Redo"), QKeySequence::Redo, m_undoStack->canRedo() && m_editable, &TextView::redo);
    menu->addSeparator();
    add(tr("Cut"), QKeySequence::Cut, hasSelection && m_editable, &TextView::cut);
    add(tr("Copy"), QKeySequence::Copy, hasSelection, &TextView::copy);
    add(tr("Paste"), QKeySequence::Paste, m_editable && clipboard && !clipboard->formats().isEmpty(), &TextView::paste);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_storage.length() > 0, &TextView::selectAll);
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    fillContextMenu(&menu);
    menu.exec(event->globalPos());
}

// --- Input methods ---

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    TextRange replacement{TextRange::notFound, 0};
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype base = hasMarkedText() ? m_markedRange.location : selectedRange().location;
        replacement = clampedRange(TextRange{base + event->replacementStart(), event->replacementLength()},
                                   m_storage.length());
    }
    if (!commit.isEmpty() || !replacement.isNotFound() || (hasMarkedText() && event->preeditString().isEmpty()))
        insertText(commit, replacement);
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        TextRange selection{preedit.size(), 0};
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                selection = TextRange{attribute.start, 0};
        }
        setMarkedText(preedit, selection);
    }
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<TextView*>(this);
    const QString& string = m_storage.string();
    // Surrounding text is the caret's line without the preedit, as Qt expects.
    const TextRange line = lineContentsRange(string, std::min(m_caret, string.size()));
    auto withoutPreedit = [&](qsizetype position) {
        if (hasMarkedText() && position > m_markedRange.location)
            return std::max(m_markedRange.location, position - m_markedRange.length);
        return position;
    };
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        QRectF rect = self->caretRect(hasMarkedText() ? m_markedRange.location : m_caret);
        rect.translate(textContainerOrigin() + QPointF(viewport()->pos()));
        return rect.toAlignedRect();
    }
    case Qt::ImFont:
        return m_layoutManager->defaultFont();
    case Qt::ImSurroundingText: {
        QString surrounding = string.mid(line.location, line.length);
        if (hasMarkedText()) {
            const auto marked = m_markedRange.intersection(line);
            if (marked)
                surrounding.remove(marked->location - line.location, marked->length);
        }
        return surrounding;
    }
    case Qt::ImCursorPosition:
        return int(withoutPreedit(m_caret) - line.location);
    case Qt::ImAnchorPosition:
        return int(withoutPreedit(m_anchor) - line.location);
    case Qt::ImCurrentSelection: {
        const TextRange selection = selectedRange();
        return hasMarkedText() ? QString() : string.mid(selection.location, selection.length);
    }
    case Qt::ImAbsolutePosition:
        return int(withoutPreedit(m_caret));
    case Qt::ImTextBeforeCursor:
        return string.mid(line.location, withoutPreedit(m_caret) - line.location);
    case Qt::ImTextAfterCursor:
        return string.mid(m_caret, line.end() - m_caret);
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace Platform
