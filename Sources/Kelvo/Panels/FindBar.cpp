/*
 * Builds the find strip and ties it to FindController: edits, buttons and keys call the
 * controller, and refresh() copies its state back into the widgets. Searches start from here
 * between appear() and disappear(), and the m_seen values record what the last one was for, so
 * that repeated signals don't start another. The bar also follows the shown editor's scrolling,
 * and after a replacement it routes Undo and Redo from its fields to the note.
 */
#include "Kelvo/Panels/FindBar.h"
#include "Kelvo/Find/FindController.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/WorkspaceIconButton.h"
#include "Kelvo/Panels/PanelPieces.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocuments.h"

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

using Editor::Localized;

// The rounded field ground behind the search and replace fields.
class FindFieldGround final : public QWidget {
public:
    FindFieldGround(Editor::ThemeLibrary& themes, QWidget* parent)
        : QWidget(parent)
        , m_themes(themes)
    {
        setFixedHeight(30);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(9, 0, 9, 0);
        row->setSpacing(7);
    }
    // The cast holds because the constructor installs a QHBoxLayout as this widget's layout.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so a changed theme shows with the next repaint.
        const Editor::KelvoTheme theme = m_themes.current();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, ChromeColors::field(&theme));
    }

private:
    Editor::ThemeLibrary& m_themes;
};

// A text field drawn on its ground: no frame, no fill of its own.
FindField* findField(const QString& placeholder, QWidget* parent)
{
    auto* field = new FindField(parent);
    field->setFrame(false);
    field->setPlaceholderText(Localized::string(placeholder));
    // On macOS the system focus ring would frame the bare text field instead of the rounded ground
    // around it.
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field->palette();
    // QLineEdit fills itself with the Base colour; transparent lets the rounded ground of the
    // parent show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setMinimumWidth(40);
    return field;
}

} // namespace

// The field's own undo runs when no hook is set or when the hook declines the step.
void FindField::undo()
{
    if (!noteUndo || !noteUndo(false))
        QLineEdit::undo();
}

void FindField::redo()
{
    if (!noteUndo || !noteUndo(true))
        QLineEdit::redo();
}

// QLineEdit handles these keys with its own undo, which is not virtual, so they must be caught
// here to reach the slots above.
void FindField::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Undo) {
        undo();
        event->accept();
        return;
    }
    if (event == QKeySequence::Redo) {
        redo();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The controller, documents, editor handle and themes are kept as references and must outlive the
// bar.
FindBarView::FindBarView(FindController& find, const OpenDocuments& open, EditorHandle& editor,
                         Editor::ThemeLibrary& themes, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_find(find)
    , m_open(open)
    , m_editor(editor)
    , m_themes(themes)
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("FindBarView"));
    setAccessibleName(objectName());
    setFont(ChromeText::systemFontInPoints(12));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    // The find row.
    auto* findRow = new QHBoxLayout;
    findRow->setSpacing(6);
    auto* searchGround = new FindFieldGround(themes, this);
    searchGround->setObjectName(QStringLiteral("FindFieldGroup"));
    auto* magnifier = new QLabel(searchGround);
    magnifier->setObjectName(QStringLiteral("FindSymbol"));
    m_query = findField(QStringLiteral("Find"), searchGround);
    m_query->setObjectName(QStringLiteral("FindQueryField"));
    // Lets eventFilter() take Return and Escape before the field or a window shortcut does.
    m_query->installEventFilter(this);
    m_counter = new QLabel(searchGround);
    m_counter->setObjectName(QStringLiteral("FindCounter"));
    m_counter->setFont(ChromeText::systemFontInPoints(11));
    m_counter->setTextFormat(Qt::PlainText);
    // The counter keeps the width of its text, and the query field, added with stretch 1, takes
    // the rest.
    m_counter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    searchGround->row()->addWidget(magnifier);
    searchGround->row()->addWidget(m_query, 1);
    searchGround->row()->addWidget(m_counter);
    findRow->addWidget(searchGround, 1);

    m_previous = new WorkspaceIconButton(
        QStringLiteral("chevron.up"), Localized::string(QStringLiteral("Find Previous")), [this] { m_find.step(-1); },
        this);
    m_next = new WorkspaceIconButton(
        Editor::KelvoSymbol::chevronDown, Localized::string(QStringLiteral("Find Next")), [this] { m_find.step(1); },
        this);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);

    m_options = new QToolButton(this);
    m_options->setObjectName(QStringLiteral("FindOptions"));
    m_options->setAutoRaise(true);
    // Opening the options leaves the keyboard in the field being typed in.
    m_options->setFocusPolicy(Qt::NoFocus);
    m_options->setFixedSize(24, 28);
    m_options->setPopupMode(QToolButton::InstantPopup);
    m_options->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_options->setToolTip(Localized::string(QStringLiteral("Search Options")));
    m_options->setAccessibleName(m_options->toolTip());
    auto* options = new QMenu(m_options);
    m_matchCase = options->addAction(Localized::string(QStringLiteral("Match case")));
    m_matchCase->setCheckable(true);
    // The comparison skips a value the controller already holds, so the action and the controller
    // can't set each other in turn.
    connect(m_matchCase, &QAction::toggled, this, [this](bool on) {
        if (m_find.findCaseSensitive() != on)
            m_find.setFindCaseSensitive(on);
    });
    m_wholeWord = options->addAction(Localized::string(QStringLiteral("Whole word")));
    m_wholeWord->setCheckable(true);
    connect(m_wholeWord, &QAction::toggled, this, [this](bool on) {
        if (m_find.findWholeWord() != on)
            m_find.setFindWholeWord(on);
    });
    m_options->setMenu(options);
    findRow->addWidget(m_options);

    // Made without a title, because refresh() sets "Show Replace" or "Hide Replace" to suit the
    // current state.
    m_replaceToggle = new WorkspaceIconButton(
        QStringLiteral("arrow.left.arrow.right"), QString(),
        [this] { m_find.setReplaceVisible(!m_find.isReplaceVisible()); }, this);
    m_replaceToggle->setObjectName(QStringLiteral("FindReplaceToggle"));
    m_close = new WorkspaceIconButton(
        QStringLiteral("xmark"), Localized::string(QStringLiteral("Close")), [this] { close(); }, this);
    findRow->addWidget(m_replaceToggle);
    findRow->addWidget(m_close);
    column->addLayout(findRow);

    // The replace row, at the small control size.
    m_replaceRow = new QWidget(this);
    m_replaceRow->setObjectName(QStringLiteral("FindReplaceRow"));
    m_replaceRow->setFont(ChromeText::systemFontInPoints(11));
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(8);
    auto* replaceGround = new FindFieldGround(themes, m_replaceRow);
    m_replacement = findField(QStringLiteral("Replace"), replaceGround);
    m_replacement->setObjectName(QStringLiteral("FindReplaceField"));
    m_replacement->setFont(ChromeText::systemFontInPoints(12));
    replaceGround->row()->addWidget(m_replacement, 1);
    m_replace = new QPushButton(Localized::string(QStringLiteral("Replace")), m_replaceRow);
    m_replace->setObjectName(QStringLiteral("FindReplaceButton"));
    m_replaceAll = new QPushButton(Localized::string(QStringLiteral("Replace All")), m_replaceRow);
    m_replaceAll->setObjectName(QStringLiteral("FindReplaceAllButton"));
    for (QPushButton* button : {m_replace, m_replaceAll}) {
        // A click on these buttons leaves the focus in the field, where Undo can then reach the
        // note; Tab still gets to them.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
    }
    connect(m_replace, &QPushButton::clicked, this, [this] { replaced(&FindController::replaceCurrentMatch); });
    connect(m_replaceAll, &QPushButton::clicked, this, [this] { replaced(&FindController::replaceAllMatches); });
    replaceRow->addWidget(replaceGround, 1);
    replaceRow->addWidget(m_replace);
    replaceRow->addWidget(m_replaceAll);
    column->addWidget(m_replaceRow);

    // textEdited fires for the user's edits but not for setText(), so refresh() can fill the field
    // without starting a search or ending the routing of Undo to the note. Typing does end it,
    // since the next Undo then belongs to the field.
    connect(m_query, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_undoReachesNote.reset();
        m_find.setFindQuery(text);
    });
    connect(m_replacement, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_undoReachesNote.reset();
        m_find.setFindReplacement(text);
    });
    for (FindField* field : {m_query, m_replacement})
        field->noteUndo = [this](bool redo) {
            // Looked up at each call, because the handle may point to another text view by then,
            // or to none.
            MarkdownEngine::MarkdownTextView* note = m_editor.textView.data();
            // Only in the note replaced in, still shown.
            if (!note || !m_undoReachesNote || m_open.activeID() != m_undoReachesNote)
                return false;
            if (redo)
                note->redo();
            else
                note->undo();
            return true;
        };
    // One slot serves all three signals, as it compares all three values with those last searched
    // for.
    connect(&find, &FindController::findQueryChanged, this, &FindBarView::searchAgainIfChanged);
    connect(&find, &FindController::findCaseSensitiveChanged, this, &FindBarView::searchAgainIfChanged);
    connect(&find, &FindController::findWholeWordChanged, this, &FindBarView::searchAgainIfChanged);
    connect(&find, &FindController::findFieldWanted, this, [this] {
        // Before the bar is shown the request can be dropped: appear() focuses the field and
        // selects its text itself.
        if (!m_appeared)
            return;
        m_query->setFocus(Qt::OtherFocusReason);
        m_query->selectAll();
    });
    // Fills the widgets at once; m_appeared is still false, so this starts no search.
    refresh();
}

FindBarView::~FindBarView() = default;

// The seen values are stored before refreshFind() and refresh(). With an old m_seenNote, refresh()
// would take the open note for a new one and search a second time.
void FindBarView::appear()
{
    m_appeared = true;
    m_seenQuery = m_find.findQuery();
    m_seenCaseSensitive = m_find.findCaseSensitive();
    m_seenWholeWord = m_find.findWholeWord();
    m_seenNote = m_open.activeID();
    followEditorScroll();
    m_find.refreshFind(false);
    refresh();
    m_query->setFocus(Qt::OtherFocusReason);
    m_query->selectAll();
}

void FindBarView::disappear()
{
    // Cleared first, so that signals arriving from here on start no search.
    m_appeared = false;
    QObject::disconnect(m_scrollConnection);
    // Forgetting the view makes the next appear() connect again, even when the same editor is
    // shown.
    m_scrolledView = nullptr;
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
        coordinator->clearFindHighlights();
    if (m_editor.view)
        m_editor.view->focusEditor();
}

void FindBarView::close()
{
    // The callback runs first because the focus moves on its result: if it leaves the bar visible,
    // the keyboard stays in the field.
    if (m_onClose)
        m_onClose();
    // The keyboard goes back to the note now, not when the window next
    // lays itself out: keys already typed after Escape belong to the note,
    // and must meet its caret as it is, never a field that is going away.
    if (!m_find.isFindVisible() && m_query->hasFocus() && m_editor.view)
        m_editor.view->focusEditor();
}

void FindBarView::followEditorScroll()
{
    MarkdownEngine::MarkdownTextView* view = m_editor.textView.data();
    // The same view keeps its one connection; a second would call followScroll() twice for each
    // scroll step.
    if (view == m_scrolledView)
        return;
    QObject::disconnect(m_scrollConnection);
    m_scrolledView = view;
    // With no view the old connection is gone and nothing is followed until a later call finds an
    // editor.
    if (view)
        m_scrollConnection
            = connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_find.followScroll(); });
}

void FindBarView::searchAgainIfChanged()
{
    if (!m_appeared)
        return;
    if (m_find.findQuery() == m_seenQuery && m_find.findCaseSensitive() == m_seenCaseSensitive
        && m_find.findWholeWord() == m_seenWholeWord)
        return;
    // Noted before the search, so that the same values announced again while it runs return at the
    // test above.
    m_seenQuery = m_find.findQuery();
    m_seenCaseSensitive = m_find.findCaseSensitive();
    m_seenWholeWord = m_find.findWholeWord();
    m_find.refreshFind(true);
}

void FindBarView::refresh()
{
    // Another note, its editor now in place: count and paint its matches
    // there, leave its selection.
    if (m_appeared && m_open.activeID() != m_seenNote) {
        // Stored before the search, so that a refresh() reached from it doesn't search this note
        // again. The scroll connection moves to the new editor first, too.
        m_seenNote = m_open.activeID();
        followEditorScroll();
        m_find.refreshFind(false);
    }
    const Editor::KelvoTheme theme = m_themes.current();
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    const QColor secondary = ChromeColors::secondaryInk(&theme, contrast);
    for (WorkspaceIconButton* button : {m_previous, m_next, m_replaceToggle, m_close})
        button->setTheme(theme);

    // setText() moves the cursor to the end and clears the field's undo history, so it must not
    // run while the text already agrees, for example when the user types in the middle of a word.
    if (m_query->text() != m_find.findQuery())
        m_query->setText(m_find.findQuery());
    if (m_replacement->text() != m_find.findReplacement())
        m_replacement->setText(m_find.findReplacement());
    {
        // Keeps setChecked() from firing toggled, which would send the state just read back to the
        // controller.
        const QSignalBlocker matchCase(m_matchCase), wholeWord(m_wholeWord);
        m_matchCase->setChecked(m_find.findCaseSensitive());
        m_wholeWord->setChecked(m_find.findWholeWord());
    }

    // While a long note is still being searched the count is not known:
    // the counter says how far it can, and fills in when the search is done.
    const std::optional<qsizetype> counted
        = m_find.findQuery().isEmpty() ? std::optional<qsizetype>(0) : m_find.countedMatches();
    // A known count decides. While it is unknown, a first match is enough to enable the buttons,
    // so stepping needn't wait for the search to end.
    const bool found = counted ? *counted > 0 : m_find.firstMatch().has_value();
    m_counter->setVisible(!m_find.findQuery().isEmpty());
    // The index counts from 0 and the text from 1: index 2 of 10 matches reads "3 / 10", or "3 /
    // …" while the total is unknown. The minimum below keeps the position within the total, so
    // index 5 with 4 matches reads "4 / 4".
    if (!counted)
        m_counter->setText(found ? QStringLiteral("%1 / …").arg(m_find.findIndex() + 1) : QStringLiteral("…"));
    else if (*counted == 0)
        m_counter->setText(QStringLiteral("0"));
    else
        m_counter->setText(
            QStringLiteral("%1 / %2").arg(std::min<qsizetype>(m_find.findIndex() + 1, *counted)).arg(*counted));
    // Left empty while the count is unknown, so the tooltip and the accessible name state no
    // number too early.
    const QString label = counted ? m_find.findCountLabel() : QString();
    m_counter->setToolTip(label);
    m_counter->setAccessibleName(label);
    PanelPieces::setInk(m_counter, secondary);
    for (QWidget* control : std::initializer_list<QWidget*>{m_previous, m_next, m_replace, m_replaceAll})
        control->setEnabled(found);

    const bool replacing = m_find.isReplaceVisible();
    m_replaceRow->setVisible(replacing);
    m_replaceToggle->setOn(replacing);
    const QString toggleTitle
        = Localized::string(replacing ? QStringLiteral("Hide Replace") : QStringLiteral("Show Replace"));
    m_replaceToggle->setToolTip(toggleTitle);
    m_replaceToggle->setAccessibleName(toggleTitle);

    // The magnifier has no member of its own and is found by the object name set in the
    // constructor. Its pixmap is drawn anew because the ink depends on the theme and on the
    // contrast setting.
    if (auto* magnifier = findChild<QLabel*>(QStringLiteral("FindSymbol")))
        magnifier->setPixmap(ChromePainting::symbolPixmap(Editor::KelvoSymbol::search, 12, secondary));
    m_options->setIcon(
        QIcon(ChromePainting::symbolPixmap(Editor::KelvoSymbol::searchOptions, 12, ChromeColors::primaryInk(&theme))));
    // Repaints the strip's own background, which paintEvent() takes from the current theme.
    update();
}

// Runs the given replace operation and compares the editor's character revision before and after.
// If the text did not change, the fields keep whatever Undo routing they had; without an editor
// there is no revision to compare.
void FindBarView::replaced(void (FindController::*replace)())
{
    // The editor's text changes at once; the note's once the edit settles.
    const auto revision = [this] {
        const MarkdownEngine::MarkdownTextView* editor = m_editor.textView.data();
        return editor ? std::optional(editor->textStorage().characterRevision()) : std::nullopt;
    };
    const auto before = revision();
    (m_find.*replace)();
    if (before && revision() != before)
        m_undoReachesNote = m_open.activeID();
}

// Handles plain Return and Escape in the query field: Return steps to the next match, Escape
// closes the bar. Other keys and other widgets go on to the base class.
bool FindBarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_query)
        return QWidget::eventFilter(watched, event);
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out so that Enter on the number pad counts as plain. Shift+Return
    // does not, and goes on to the field.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool escape = key->key() == Qt::Key_Escape && plain;
    const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && plain;
    if (!escape && !enter)
        return QWidget::eventFilter(watched, event);
    // Claimed before any shortcut of the window sees it; handled on the press.
    event->accept();
    // One key stroke can arrive first as ShortcutOverride and then as KeyPress. Acting on both
    // would step two matches at a time.
    if (event->type() == QEvent::KeyPress) {
        if (escape)
            close();
        else
            m_find.step(1);
    }
    // Stops the event here, so the field doesn't handle the key as well.
    return true;
}

void FindBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Editor::KelvoTheme theme = m_themes.current();
    painter.fillRect(rect(), ChromeColors::surface(&theme));
}

} // namespace Kelvo
