/*
 * Draws the sidebar's file tree as a flat list of rows and turns mouse, keyboard and drag input
 * into workspace changes or calls on the supplied actions. The model supplies the rows and the
 * nested delegate paints them; painting and hit testing share one content rectangle and one
 * hovered row, so they must change together. Clicks and keys go through activateRow,
 * setFolderExpanded or openNote. Drags go through dropTarget, which finds the place, and
 * dropRequest, which describes it by URL. Hover, press and drop marker are held as row numbers,
 * which can go stale when rows change. Drops and reveals finish on a later turn of the main queue.
 */
#include "Kelvo/Sidebar/SidebarTreeView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/Sidebar/CloudStatusViews.h"
#include "Kelvo/Sidebar/SidebarTreeModel.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/SidebarState.h"
#include "Kelvo/Storage/PlaceNames.h"

#include <Platform/Appearance/SystemColors.h>

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Themes/FolderArtworkColor.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QMimeData>
#include <QtCore/QVariantAnimation>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>

namespace Kelvo {

using Editor::Localized;

namespace {

constexpr int rowHeight = 30;
constexpr int listInset = 8;    // left and right of the rows
constexpr int indentStep = 16;  // per depth
constexpr int stripHeight = 48; // the drop strip below the last row, plus 12 of padding

// The file name without its extension: "Plans.md" gives "Plans". Used for notes, not folders,
// whose names may hold a dot that is no extension.
QString noteName(const Platform::FileURL& url)
{
    return url.deletingPathExtension().lastPathComponent();
}

QFont rowFont(bool selected)
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    return font;
}

// The row's content rectangle: the list inset, the depth's inset, and one
// point above and below.
QRect contentRect(const QRect& rowRect, int depth)
{
    // The right edge stays put at each depth; only the left moves. A 240 wide row at depth 2 gives
    // left 8 + 32 = 40 and width 240 - 16 - 32 = 192, so the content spans x 40 to 231 and is 28
    // high.
    return QRect(rowRect.left() + listInset + depth * indentStep, rowRect.top() + 1,
                 rowRect.width() - 2 * listInset - depth * indentStep, rowRect.height() - 2);
}

void setPlainText(QClipboard* clipboard, const QString& text)
{
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// Paints one row from the model; keeps nothing of its own.
class SidebarTreeView::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(SidebarTreeView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
    {
    }

    // The height must not depend on the row: the view is set to uniform item sizes and takes one
    // row's size for them all.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& model = m_view.treeModel();
        const int rowIndex = index.row();
        const auto& row = model.row(rowIndex);
        const Editor::KelvoTheme& theme = m_view.m_theme;
        const QColor primary = ChromeColors::primaryInk(&theme);
        const QColor secondary = ChromeColors::secondaryInk(&theme);
        const QColor accent = ChromeColors::accent(&theme);
        // The same field partAt reads, so the new-note button is painted on exactly the row where
        // it can be clicked.
        const bool hovered = m_view.m_hoveredRow == rowIndex;

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        // Indent guides, one per level above the row.
        const QColor guide = ChromeColors::withAlpha(ChromeColors::hairline(&theme), 0.9);
        // Guides use the full row height rather than the content's, so they join up from row to
        // row. Level 0 draws at 8 + 9 = 17, the middle of a depth 0 chevron, which spans 13 to 21;
        // level 1 draws at 33.
        for (int level = 0; level < row.depth; ++level)
            painter->fillRect(QRectF(option.rect.left() + listInset + level * indentStep + 9, option.rect.top(), 1,
                                     option.rect.height()),
                              guide);

        const QRect content = contentRect(option.rect, row.depth);
        ChromePainting::QuietRowLook look;
        look.isSelected = row.isSelected;
        look.isHovered = hovered;
        look.increasedContrast = Platform::Accessibility::shared().increaseContrast();
        ChromePainting::paintQuietRow(*painter, content, look, &theme, accent);

        // The selected row's font is heavier and so may be wider; it is set on the painter before
        // the name is measured, so the elision fits what is drawn.
        const QFont font = rowFont(row.isSelected);
        painter->setFont(font);
        const double middle = content.center().y() + 0.5;
        int x = content.left();
        // QRect::right() is the last point inside, so one more gives the open end that the items
        // below are subtracted from.
        int right = content.right() + 1;

        if (row.node.isDirectory) {
            // Dimmed while a filter is on, because a click on the chevron does nothing then.
            const QColor chevronInk = model.isFiltering() ? ChromeColors::withAlpha(secondary, 0.45) : secondary;
            ChromePainting::paintSymbol(*painter, QRectF(x + 5, middle - 4, 8, 8), Editor::KelvoSymbol::chevronRight,
                                        chevronInk, row.isExpanded ? 90 : 0);
            x += 18;
            const QString name = row.node.url.lastPathComponent();
            ChromePainting::paintSymbol(*painter, QRectF(x + 2.5, middle - 6.5, 13, 13),
                                        row.isExpanded ? Editor::KelvoSymbol::openFolder : Editor::KelvoSymbol::folder,
                                        Editor::FolderArtworkColor::color(name, theme));
            // Folder names start 18 + 18 + 6 = 42 from the content's left. The note branch adds 12
            // + 6 and 18 + 6, also 42, so names at one depth line up.
            x += 18 + 6;
            right -= 4;
            // The accessory: the new-note button under the pointer, else the count of a collapsed folder.
            if (hovered) {
                ChromePainting::paintSymbol(*painter, QRectF(right - 15, middle - 5, 10, 10),
                                            Editor::KelvoSymbol::insert, secondary);
                // Takes off the button's 20 points plus a gap of 4. With content ending at 232,
                // right goes from 228 to 204, and the 10 point symbol sits at 213 to 223, in the
                // middle of the button.
                right -= 20 + 4;
            } else if (!row.isExpanded) {
                const qsizetype count = model.fileCount(rowIndex);
                // A folder whose count is zero shows no number, and its name gets the room.
                if (count >= 1) {
                    QFont small = QApplication::font();
                    small.setPixelSize(10);
                    small.setStyleHint(QFont::Monospace);
                    painter->setFont(small);
                    const QString text = QString::number(count);
                    const int width = painter->fontMetrics().horizontalAdvance(text);
                    painter->setPen(ChromeColors::withAlpha(secondary, 0.75));
                    painter->drawText(QRect(right - 4 - width, content.top(), width, content.height()),
                                      Qt::AlignVCenter | Qt::AlignRight, text);
                    // The name is measured and drawn with the painter's current font, so the row
                    // font has to come back before that.
                    painter->setFont(font);
                    // With right at 228 and a number 12 wide, the digits take 212 to 224 and the
                    // name must end by 208.
                    right -= width + 4 + 4;
                }
            }
            painter->setPen(primary);
            // A deep row in a narrow sidebar can leave less than no room; the clamp to 0 keeps the
            // width from going negative.
            const QString shown
                = painter->fontMetrics().elidedText(model.shownName(rowIndex), Qt::ElideMiddle, std::max(0, right - x));
            painter->drawText(QRect(x, content.top(), std::max(0, right - x), content.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, shown);
        } else {
            // Called from paint, so the view asks for this only for notes that get drawn, not for
            // the whole tree up front.
            model.probe(rowIndex);
            x += 12 + 6;
            ChromePainting::paintSymbol(*painter, QRectF(x + 3, middle - 6, 12, 12), model.noteSymbol(rowIndex),
                                        row.isSelected ? accent : secondary);
            x += 18 + 6;
            right -= 8;
            // From the right end: the iCloud badge, then the edited dot before it.
            if (const auto state = model.cloudState(rowIndex)) {
                const auto badge = CloudStateBadge::look(*state);
                ChromePainting::paintSymbol(*painter, QRectF(right - 12, middle - 6, 12, 12), badge.symbol,
                                            cloudInk(badge, secondary));
                // Each mark moves the right end, so the dot takes the badge's place when there is
                // no badge. From 224, a badge fills 212 to 224 and the dot 203 to 208; without a
                // badge the dot fills 219 to 224.
                right -= 12 + 4;
            }
            if (model.isEdited(rowIndex)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(accent);
                painter->drawEllipse(QRectF(right - 5, middle - 2.5, 5, 5));
                right -= 5 + 4;
            }
            painter->setPen(row.isSelected ? primary : ChromeColors::withAlpha(primary, 0.82));
            const QString shown
                = painter->fontMetrics().elidedText(model.shownName(rowIndex), Qt::ElideMiddle, std::max(0, right - x));
            painter->drawText(QRect(x, content.top(), std::max(0, right - x), content.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, shown);
        }
        painter->restore();
    }

private:
    // A plain reference is enough: the delegate is a child of the view and is deleted with it.
    SidebarTreeView& m_view;
};

// The workspace, open documents, sidebar state, theme library and editor handle are held by
// reference, so they must outlive the view. The actions and the theme are copies; the theme is
// renewed on each change signal. Model and delegate are children of the view, which deletes them.
SidebarTreeView::SidebarTreeView(Editor::Workspace& workspace, const OpenDocuments& open, SidebarState& sidebar,
                                 Editor::ThemeLibrary& themes, EditorHandle& editor, const SidebarActions& actions,
                                 QWidget* parent)
    : QListView(parent)
    , m_workspace(workspace)
    , m_open(open)
    , m_sidebar(sidebar)
    , m_themes(themes)
    , m_editor(editor)
    , m_actions(actions)
    , m_model(new SidebarTreeModel(workspace, open, this))
    , m_delegate(new Delegate(*this))
    , m_theme(themes.current())
{
    setObjectName(QStringLiteral("sidebar-tree"));
    setAccessibleName(Localized::string(QStringLiteral("Files")));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    // Moves with no button held must reach mouseMoveEvent, or the hover, and with it the new-note
    // button, would not follow the pointer.
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // paintEvent draws the drop marker itself, so Qt's own indicator stays off.
    setDropIndicatorShown(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);

    connect(&themes, &Editor::ThemeLibrary::changed, this, [this] {
        m_theme = m_themes.current();
        viewport()->update();
    });
    connect(&sidebar, &SidebarState::revealChanged, this, [this] { scrollToReveal(m_sidebar.reveal()); });
    // The delegate reads the contrast setting at each paint, so a repaint is all that a change
    // needs.
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, viewport(),
            qOverload<>(&QWidget::update));
    // Runs before the rows go, while the old row numbers still point at the right rows.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
        setHoveredRow(std::nullopt);
        clearDropFeedback();
    });
    // Runs after the rows have been replaced, so the old hovered row may lie past the new end;
    // setHoveredRow checks for that.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        setHoveredRow(std::nullopt);
        clearDropFeedback();
    });
    // A row number kept across a change of rows would mark another row, or
    // one past the end; the next move of the drag finds the target again.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SidebarTreeView::clearDropFeedback);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, &SidebarTreeView::clearDropFeedback);
}

SidebarTreeView::~SidebarTreeView() = default;

QString SidebarTreeView::emptyText() const
{
    return m_workspace.filter().isEmpty() ? Localized::string(QStringLiteral("No Notes Yet"))
                                          : Localized::string(QStringLiteral("No Results"));
}

// Tests x alone, in viewport coordinates; the caller supplies the row the point is on. At depth 2
// in a 240 wide row, x 39 is none (the indentation takes no clicks), 40 to 57 is a folder's
// chevron, 208 to 231 its accessory while hovered and label otherwise, and 232 is none again.
// Notes have neither chevron nor accessory.
SidebarTreeView::Part SidebarTreeView::partAt(int row, const QPoint& point) const
{
    if (row < 0 || row >= m_model->rows().size())
        return Part::none;
    const auto& item = m_model->row(row);
    const QRect content = contentRect(visualRect(m_model->index(row)), item.depth);
    if (point.x() < content.left() || point.x() > content.right())
        return Part::none;
    if (item.node.isDirectory) {
        if (point.x() < content.left() + 18)
            return Part::chevron;
        // The new-note button: 20 × 20 at the right end, shown while hovered.
        if (m_hoveredRow == row && point.x() >= content.right() + 1 - 4 - 20)
            return Part::accessory;
    }
    return Part::label;
}

// Repaints just the row that loses the hover and the one that gains it. The old row is checked
// against the current row count because it may be stale; the new one is not, so callers must pass
// a row that exists.
void SidebarTreeView::setHoveredRow(std::optional<int> row)
{
    if (m_hoveredRow == row)
        return;
    const auto old = m_hoveredRow;
    m_hoveredRow = row;
    if (old && *old < m_model->rows().size())
        update(m_model->index(*old));
    if (row)
        update(m_model->index(*row));
}

// The row must exist and be a note. The mark in the editor handle has to be set before the open
// action runs, and the editor is focused after it, when the note's editor may be there.
void SidebarTreeView::openNote(int row, bool focusesEditor)
{
    // A click keeps the keys in the tree, where Delete must not reach the
    // note: its editor, made once the note opens, leaves them here. A note
    // the editor already shows gets no new editor, so no mark is left to
    // hold back the next one.
    const Platform::FileURL note = m_model->row(row).node.url;
    const OpenDocument* active = m_open.activeDocument();
    const MarkdownEngine::MarkdownEditorCoordinator* editor = m_editor.coordinator();
    // The note counts as shown only if it is the active document and the editor at hand belongs to
    // that document. URLs are compared in standardized form, so two spellings of one path match.
    const bool shown = active && editor && editor->documentId() == active->id()
                       && active->url().standardized() == note.standardized();
    // The || binds tighter than the ?:, so either condition clears the mark, including one left by
    // an earlier click.
    m_editor.keysStayForNote = focusesEditor || shown ? std::nullopt : std::optional(note);
    if (m_actions.openNote)
        m_actions.openNote(note);
    if (focusesEditor)
        focusEditor();
}

// Does nothing while there is no editor view.
void SidebarTreeView::focusEditor()
{
    if (auto* editor = m_editor.view.data())
        editor->focusEditor();
}

// A folder is selected and toggled, or just selected while a filter is on; focusesEditor matters
// for notes alone. A row out of range is ignored.
void SidebarTreeView::activateRow(int row, bool focusesEditor)
{
    if (row < 0 || row >= m_model->rows().size())
        return;
    // Copied rather than referenced: select() may lead to new rows, and the toggle below still
    // needs the old URL and expansion.
    const auto item = m_model->row(row);
    if (!item.node.isDirectory) {
        openNote(row, focusesEditor);
        return;
    }
    m_workspace.select(item.node.url);
    if (!m_model->isFiltering())
        m_workspace.setExpanded(item.node.url, !item.isExpanded);
}

// Sets the state rather than toggling it, so a repeated Right arrow leaves an open folder open.
// Unlike activateRow it does not check the row, which must exist.
void SidebarTreeView::setFolderExpanded(int row, bool expanded)
{
    const auto url = m_model->row(row).node.url;
    m_workspace.select(url);
    if (!m_model->isFiltering())
        m_workspace.setExpanded(url, expanded);
}

// Acts on the press, not the release, and does not call the base class, so the list's own press
// handling stays out of it. The old press is forgotten first, and only a press on a label records
// a new one, so a drag can start from nowhere else.
void SidebarTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    m_pressPoint.reset();
    m_pressRow.reset();
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->accept();
        return;
    }
    const int row = index.row();
    switch (partAt(row, point)) {
    case Part::chevron:
        // The disclosure button: no focus change, and no drag starts here.
        if (!m_model->isFiltering())
            activateRow(row);
        break;
    case Part::accessory:
        if (m_actions.newNote)
            m_actions.newNote(QStringLiteral("Untitled"), m_model->row(row).node.url);
        break;
    case Part::label:
        m_pressPoint = point;
        m_pressRow = row;
        setFocus(Qt::MouseFocusReason);
        // Before activateRow, because the index is good only until the model changes, and
        // activating a folder can add or remove rows.
        setCurrentIndex(index);
        activateRow(row);
        break;
    case Part::none:
        break;
    }
    event->accept();
}

void SidebarTreeView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    setHoveredRow(index.isValid() ? std::optional(index.row()) : std::nullopt);
    // A drag needs the left button still held, a press recorded on a label, and enough distance
    // from it. The distance is the sum of both axes: 6 across and 4 down count as 10.
    if ((event->buttons() & Qt::LeftButton) && m_pressPoint && m_pressRow
        && (point - *m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = *m_pressRow;
        // Cleared before the drag starts, because the drag runs its own event loop and one press
        // must start no more than one drag.
        m_pressPoint.reset();
        m_pressRow.reset();
        // The row was recorded at the press and the list may have become shorter since.
        if (row < m_model->rows().size())
            startDrag(row);
    }
    event->accept();
}

void SidebarTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressPoint.reset();
    m_pressRow.reset();
    event->accept();
}

void SidebarTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On a note the second click hands the keys to the note (the first one
    // opened it); elsewhere it acts as a single click.
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::LeftButton && index.isValid() && !m_model->row(index.row()).node.isDirectory
        && partAt(index.row(), point) == Part::label) {
        setCurrentIndex(index);
        openNote(index.row(), true);
        event->accept();
        return;
    }
    // Qt sends this event in place of the second press, so it has to be handled as one.
    // Double-clicking a closed folder's label therefore opens it and closes it again.
    mousePressEvent(event);
}

void SidebarTreeView::leaveEvent(QEvent* event)
{
    setHoveredRow(std::nullopt);
    QListView::leaveEvent(event);
}

// Works on the list's current index, not on the workspace's selection. With no current row, and
// for keys not handled here, the list's own behaviour applies, such as moving with Up and Down.
void SidebarTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        QListView::keyPressEvent(event);
        return;
    }
    const int row = current.row();
    const bool isFolder = m_model->row(row).node.isDirectory;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activateRow(row, true);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Left:
        if (isFolder) {
            // Right opens and Left closes. Left on a closed folder just selects it and does not
            // move to the parent.
            setFolderExpanded(row, event->key() == Qt::Key_Right);
            event->accept();
            return;
        }
        // Left and Right mean nothing on a note, so the key is passed on to the parent widget.
        event->ignore();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

// The row must exist. The entries hold copies of the URL and the actions, not the row number, so
// they keep acting on the same item if rows move or setActions is called while the menu is open.
// The lambdas that capture the view cannot outlive it, because the menu is its child.
QMenu* SidebarTreeView::contextMenu(int row)
{
    const auto item = m_model->row(row);
    const Platform::FileURL url = item.node.url;
    auto* menu = new QMenu(this);
    const auto add = [menu](const QString& title, std::function<void()> action) {
        QAction* made = menu->addAction(localizedText(title));
        // The object name keeps the untranslated title, so an entry can be found by the same name
        // in each language.
        made->setObjectName(title);
        QObject::connect(made, &QAction::triggered, menu, [action] { action(); });
        return made;
    };
    const SidebarActions actions = m_actions;
    if (item.node.isDirectory) {
        add(QStringLiteral("New Document in Folder"), [actions, url] {
            if (actions.newNote)
                actions.newNote(QStringLiteral("Untitled"), url);
        });
        // The proposed name stays in English: it becomes a folder's name.
        add(QStringLiteral("New Folder"), [this, url] { emit newFolderRequested(url, QStringLiteral("New Folder")); });
        menu->addSeparator();
        add(QStringLiteral("Rename"), [this, url] { emit renameRequested(url, url.lastPathComponent()); });
        add(QStringLiteral("Show in Finder"), [actions, url] {
            if (actions.showInFileManager)
                actions.showInFileManager(url);
        });
        add(QStringLiteral("Copy Path"), [url] { setPlainText(QGuiApplication::clipboard(), url.path()); });
        menu->addSeparator();
        add(QStringLiteral("Move to Trash"), [actions, url] {
            if (actions.moveToTrash)
                actions.moveToTrash(url);
        });
    } else {
        add(QStringLiteral("Open"), [actions, url] {
            if (actions.openNote)
                actions.openNote(url);
        });
        add(QStringLiteral("Open in New Window"), [actions, url] {
            if (actions.openInDefaultApp)
                actions.openInDefaultApp(url);
        });
        menu->addSeparator();
        // A note is offered for renaming without its extension, a folder with its whole name.
        add(QStringLiteral("Rename"), [this, url] { emit renameRequested(url, noteName(url)); });
        add(QStringLiteral("Duplicate"), [actions, url] {
            if (actions.duplicate)
                actions.duplicate(url);
        });
        menu->addSeparator();
        add(QStringLiteral("Show in Finder"), [actions, url] {
            if (actions.showInFileManager)
                actions.showInFileManager(url);
        });
        add(QStringLiteral("Copy Path"), [url] { setPlainText(QGuiApplication::clipboard(), url.path()); });
        add(QStringLiteral("Copy Wiki Link"), [url] {
            // The link holds the bare name, with neither folder nor extension: Plans.md in any
            // folder gives [[Plans]].
            setPlainText(QGuiApplication::clipboard(), QStringLiteral("[[") + noteName(url) + QStringLiteral("]]"));
        });
        menu->addSeparator();
        add(QStringLiteral("Move to Trash"), [actions, url] {
            if (actions.moveToTrash)
                actions.moveToTrash(url);
        });
    }
    return menu;
}

void SidebarTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // The menu changes neither the selection nor the expansion.
    QMenu* menu = contextMenu(index.row());
    // popup() returns at once, so nothing here is left to delete the menu; it has to delete itself
    // when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Returns only when the drag is over. Rows may have changed by then, so the row number is not used
// after exec(). What exec() returns is ignored: the file is not removed here, even after a move.
void SidebarTreeView::startDrag(int row)
{
    const auto url = m_model->row(row).node.url;
    if (SidebarDropTrace::enabled())
        SidebarDropTrace::write(QStringLiteral("drag-begin directory=")
                                + (m_model->row(row).node.isDirectory ? QStringLiteral("1") : QStringLiteral("0"))
                                + QStringLiteral(" name=") + url.lastPathComponent());
    auto* data = new QMimeData();
    data->setUrls({url.toQUrl()});
    data->setData(SidebarDrop::fromTreeType, QByteArray());
    // The view is the drag's source, which is how dragMoveEvent and dropEvent tell a move within
    // the tree from a copy. The drag takes ownership of the mime data.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // However the drag ended (dropped, refused, cancelled, or let go outside
    // the window, where no leave may reach this view), no marker outlives it,
    // and the hover follows the pointer, which moved without mouse events.
    clearDropFeedback();
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    const QModelIndex under = viewport()->rect().contains(pointer) ? indexAt(pointer) : QModelIndex();
    setHoveredRow(under.isValid() ? std::optional(under.row()) : std::nullopt);
}

// A row yields its number and a zone that depends on the height within the row and on whether it
// is an open folder. The result has both row and zone, or, for the strip, neither; dropRequest and
// the painting rely on that.
std::optional<SidebarTreeView::DropTarget> SidebarTreeView::dropTarget(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (index.isValid()) {
        const auto& row = m_model->row(index.row());
        const QRect rect = visualRect(index);
        const double y = point.y() - rect.top();
        return DropTarget{index.row(), SidebarDrop::zone(y, row.node.isDirectory, row.isExpanded)};
    }
    // Below the last row lies the strip that stands for the listed tree's root.
    if (!m_workspace.filteredTree())
        return std::nullopt;
    const int bottom
        = m_model->rows().isEmpty() ? 0 : visualRect(m_model->index(int(m_model->rows().size()) - 1)).bottom();
    // QRect::bottom() is the last point inside: with a last row at 60 to 89, y 90 is the first
    // point of the strip. In an empty list everything from y 1 down belongs to it.
    if (point.y() > bottom)
        return DropTarget{std::nullopt, std::nullopt};
    return std::nullopt;
}

// Turns a row number into URLs, so the result stays usable after the rows change. A target with a
// row must have a zone, and the row must still exist. Without a row the drop goes to the root of
// the listed tree, or carries an empty URL if that tree has gone. The tracing code passes no URLs
// and reads just the destination.
SidebarDropRequest SidebarTreeView::dropRequest(const DropTarget& target, QList<Platform::FileURL> urls) const
{
    if (!target.row) {
        const auto tree = m_workspace.filteredTree();
        return {std::move(urls), tree ? tree->url : Platform::FileURL(), std::nullopt, true};
    }
    const auto& row = m_model->row(*target.row);
    return SidebarDrop::request(*target.zone, row.node.url, row.parent, row.next, std::move(urls));
}

// True means that the drop was taken on, not that it succeeded: the receiver's answer comes later
// and goes only to the trace.
bool SidebarTreeView::performDrop(const QPoint& point, const QMimeData& data)
{
    const auto target = dropTarget(point);
    clearDropFeedback();
    if (!target || !SidebarDrop::accepts(data))
        return false;
    const bool tracing = SidebarDropTrace::enabled();
    if (tracing) {
        if (target->row)
            SidebarDropTrace::write(QStringLiteral("row-drop zone=") + caseName(*target->zone) + QStringLiteral(" row=")
                                    + m_model->row(*target->row).node.url.lastPathComponent());
        else
            SidebarDropTrace::write(QStringLiteral("drop-perform target=")
                                    + dropRequest(*target, {}).into.lastPathComponent() + QStringLiteral(" providers=")
                                    + QString::number(data.urls().size()));
    }
    // Built now, while the mime data and the row number are still good; the queued work gets
    // nothing but this request.
    const auto request = dropRequest(*target, SidebarDrop::fileURLs(data));
    // The earlier trace counts the URLs offered, this one those that became part of the request,
    // so the two can be compared.
    if (tracing && !target->row)
        SidebarDropTrace::write(QStringLiteral("drop-loaded target=") + request.into.lastPathComponent()
                                + QStringLiteral(" urls=") + QString::number(request.urls.size()));
    // A copy, so a later setActions does not change who receives this drop.
    const SidebarDropReceiver receive = m_actions.receiveDrop;
    // The drop is accepted before it is carried out; the work runs on the
    // next turn, outside the platform's drag loop.
    Platform::MainQueue::async(this, [receive, request, tracing, strip = !target->row] {
        const bool handled = receive ? receive(request) : false;
        if (tracing && strip)
            SidebarDropTrace::write(QStringLiteral("drop-result handled=")
                                    + (handled ? QStringLiteral("true") : QStringLiteral("false")));
    });
    return true;
}

// Can be called at any time and does nothing when no marker stands, so the exit of the strip is
// traced once even though several handlers call this for one drag. The trace needs the target,
// hence it comes before the reset.
void SidebarTreeView::clearDropFeedback()
{
    if (m_dropFeedback) {
        if (SidebarDropTrace::enabled() && !m_dropFeedback->row)
            SidebarDropTrace::write(QStringLiteral("drop-exited target=")
                                    + dropRequest(*m_dropFeedback, {}).into.lastPathComponent());
        m_dropFeedback.reset();
        viewport()->update();
    }
}

void SidebarTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData() || !SidebarDrop::accepts(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The move handler sets the marker for the first position too, and has the last word: it may
    // still refuse what was accepted above.
    dragMoveEvent(event);
}

void SidebarTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData() || !SidebarDrop::accepts(*event->mimeData())) {
        clearDropFeedback();
        event->ignore();
        return;
    }
    const auto target = dropTarget(event->position().toPoint());
    if (!target) {
        clearDropFeedback();
        event->ignore();
        return;
    }
    // Moves arrive at a high rate; a repaint is asked for only when the row or the zone differs
    // from the marker shown.
    const bool changed = !m_dropFeedback || m_dropFeedback->row != target->row || m_dropFeedback->zone != target->zone;
    if (changed) {
        // Traced on entering the strip, from a row or from outside, not on each move within it.
        if (SidebarDropTrace::enabled() && !target->row && (!m_dropFeedback || m_dropFeedback->row))
            SidebarDropTrace::write(QStringLiteral("drop-entered target=")
                                    + dropRequest(*target, {}).into.lastPathComponent());
        m_dropFeedback = target;
        viewport()->update();
    }
    // A move within the tree; a copy from elsewhere, so the source never
    // deletes a file that has not been imported yet.
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void SidebarTreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    clearDropFeedback();
    event->accept();
}

void SidebarTreeView::dropEvent(QDropEvent* event)
{
    // Taken or refused, the drag is over here.
    clearDropFeedback();
    if (!event->mimeData() || !performDrop(event->position().toPoint(), *event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

// The base class paints the rows first; the empty-list text and the drop marker go on top, with a
// painter of their own. The marker uses the system's accent colour, not the theme's accent that
// the rows use.
void SidebarTreeView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const Editor::KelvoTheme& theme = m_theme;
    if (m_model->rows().isEmpty()) {
        const QColor secondary = ChromeColors::secondaryInk(&theme);
        const QRectF symbol(viewport()->width() / 2.0 - 10, 28, 20, 20);
        ChromePainting::paintSymbol(painter, symbol, Editor::KelvoSymbol::document, secondary);
        QFont font = QApplication::font();
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(secondary);
        painter.drawText(QRect(0, 28 + 20 + 6, viewport()->width(), 20), Qt::AlignHCenter | Qt::AlignTop, emptyText());
    }
    if (!m_dropFeedback)
        return;
    const QColor accent = Platform::systemColor(Platform::SystemColor::controlAccent);
    QRect rect;
    if (m_dropFeedback->row) {
        rect = visualRect(m_model->index(*m_dropFeedback->row));
    } else {
        // One past the last row, the same edge dropTarget tests. With rows ending at 299 in a
        // viewport 400 high, the strip is drawn from 300 and 100 high; once rows fill the view it
        // keeps its 48.
        const int top
            = m_model->rows().isEmpty() ? 0 : visualRect(m_model->index(int(m_model->rows().size()) - 1)).bottom() + 1;
        rect = QRect(0, top, viewport()->width(), std::max(stripHeight, viewport()->height() - top));
    }
    const auto zone = m_dropFeedback->zone;
    // Dropping into something, be it a folder or the root, tints the whole target; the other zones
    // get a line between rows.
    if (!m_dropFeedback->row || zone == SidebarDropZone::inside) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect).adjusted(listInset, 0, -listInset, 0), 6, 6);
        painter.fillPath(path, ChromeColors::withAlpha(accent, 0.14));
        return;
    }
    // The insertion marker: a ring, then a bar to the right edge.
    const int depth = m_model->row(*m_dropFeedback->row).depth;
    // Starts after the chevron column of the row's depth, so the marker shows at which level the
    // item will land.
    const double left = rect.left() + listInset + depth * indentStep + 18;
    // For a row at 60 to 89, before gives y 58 and after gives y 92, two points outside the row on
    // either side.
    const double y = zone == SidebarDropZone::before ? rect.top() - 2 : rect.bottom() + 1 + 2;
    painter.setPen(QPen(accent, 1.5));
    painter.setBrush(Qt::NoBrush);
    // With a pen of 1.5, the ring's outer edge runs from left to left + 6, which is where the bar
    // begins.
    painter.drawEllipse(QRectF(left + 0.75, y - 3 + 0.75, 4.5, 4.5));
    painter.fillRect(QRectF(left + 6, y - 1, rect.right() - listInset - left - 6, 2), accent);
}

// The base class must run first: it sets the range afresh from the rows, so the extra is added
// once and does not pile up. A maximum of 200 becomes 200 + 48 + 12 = 260.
void SidebarTreeView::updateGeometries()
{
    QListView::updateGeometries();
    // Room below the last row for the strip that takes drops into the root.
    // Only a list that scrolls already needs it (a short one has the room),
    // and only then can it not make the scroll bar come and go in a loop.
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() > 0)
        bar->setRange(bar->minimum(), bar->maximum() + stripHeight + 12);
}

// A reveal published before the view was built never reached the signal connection, so the first
// showing fetches it. Later showings keep the scroll position.
void SidebarTreeView::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        scrollToReveal(m_sidebar.reveal());
    }
}

void SidebarTreeView::scrollToReveal(const std::optional<SidebarReveal>& reveal)
{
    if (!reveal)
        return;
    // The standardized path is the identity the rows are looked up by. The row number is not fixed
    // here, because it may differ by the time the queued call runs.
    const QString id = reveal->url.standardized().path();
    // Never inside the change that asked: the rows follow the selection first.
    Platform::MainQueue::async(this, [this, id] { scrollNow(id); });
}

// Lets scrollTo work out the centred position by jumping there, reads it off the scroll bar, goes
// back, and then animates between the two values.
void SidebarTreeView::scrollNow(const QString& id)
{
    const auto row = m_model->indexOf(id);
    if (!row)
        return;
    // A running animation would go on setting the bar and fight the new one. Stopped first, it
    // leaves the bar where it is, and the new scroll starts from there.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    QScrollBar* bar = verticalScrollBar();
    const int from = bar->value();
    scrollTo(m_model->index(*row), QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    // The bar already stands at the target here, so returning is all it takes to scroll without
    // motion.
    if (Platform::Accessibility::shared().reduceMotion() || from == to)
        return;
    bar->setValue(from);
    // Made once and reused, so valueChanged is connected a single time; later calls just change
    // its start and end.
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        m_scrollAnimation->setDuration(200);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
                [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    }
    m_scrollAnimation->setStartValue(from);
    m_scrollAnimation->setEndValue(to);
    m_scrollAnimation->start();
}

} // namespace Kelvo
