/*
 * Shows the nested tag tree and, under it, the notes of the selected tag. Signals of the tag
 * index, the sidebar state and the theme library end in rebuild(), which flattens the tree into
 * m_rows, resets the tree's model and hands the selected tag's notes to TagNotesList::present().
 * The models store nothing: they and the painting delegates read the row lists of the widget that
 * owns them, so a list is replaced first and its model reset right after. A click changes the
 * sidebar state or the set of expanded tags, and the rows follow from that.
 */
#include "Kelvo/Sidebar/Tags/TagSidebarView.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/SidebarState.h"
#include "Kelvo/Storage/PlaceNames.h"

#include <Platform/Appearance/SystemColors.h>

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Model/DailyNotes.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

using Editor::Localized;

namespace {

QLabel* label(const QString& text, const QFont& font, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    made->setFont(font);
    return made;
}

// Selection and focus are off because the delegates paint the highlight themselves, from the
// owner's state and not from the view's.
QListView* plainList(QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMouseTracking(true);
    // The view may measure one row and use its height for the rest, so a delegate must return the
    // same size hint for every row.
    list->setUniformItemSizes(true);
    list->setFocusPolicy(Qt::NoFocus);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Neither the list nor its viewport fills its background, so whatever the sidebar paints
    // behind them stays visible.
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    return list;
}

// A list model whose rows the owner counts.
class CountedModel : public QAbstractListModel {
public:
    // Set by the owner before the model is given to a view. Until then the model has no rows and
    // returns empty values.
    std::function<int()> count;
    std::function<QVariant(int, int)> value;
    explicit CountedModel(QObject* parent)
        : QAbstractListModel(parent)
    {
    }
    // A valid parent means a row is asked for its children, and a flat list has none.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() || !count ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return value && index.isValid() ? value(index.row(), role) : QVariant();
    }
    // Call this after the owner has replaced its list. Nothing happens between begin and end
    // because the rows live outside the model; the pair only makes the view drop its old indexes
    // and count again.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
};

} // namespace

// Notes of a tag ----------------------------------------------------------------

class TagNotesList::Model final : public CountedModel {
public:
    using CountedModel::CountedModel;
};

// Paints a note's row straight from TagNotesList's members by row number, not through the model's
// roles, so the model's rows and m_notes must match whenever the view paints.
class TagNotesList::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(TagNotesList& list)
        : QStyledItemDelegate(&list)
        , m_list(list)
    {
    }
    // 15 for the name, 13 for the folder and 4 of padding above and below make 36. A note without
    // a folder keeps the same height, as the uniform row sizes demand.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 15 + 13 + 8}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const auto& file = m_list.m_notes[row];
        const Editor::KelvoTheme& theme = m_list.m_theme;
        const QColor ink = ChromeColors::primaryInk(&theme);
        const QColor secondary = Platform::systemColor(Platform::SystemColor::secondaryLabel);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF back = QRectF(option.rect).adjusted(5, 0, -5, 0);
        QPainterPath shape;
        shape.addRoundedRect(back, 7, 7);
        // The open note's tint takes precedence over the hover tint, so the two are not laid over
        // each other.
        if (m_list.isActive(row))
            painter->fillPath(shape, ChromeColors::withAlpha(ChromeColors::accent(&theme), 0.15));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillPath(shape, ChromeColors::withAlpha(ink, 0.06));
        const QRect inner = option.rect.adjusted(14, 4, -14, -4);
        ChromePainting::paintSymbol(*painter, QRectF(inner.left(), inner.center().y() - 5.5, 11, 11),
                                    Editor::KelvoSymbol::document, secondary);
        // The date is measured and drawn first, and the name gets what is left. In a row 200 wide
        // that starts at 0, `right` is 185; a date 60 wide starts at 125 and moves `right` to 121,
        // which leaves the name 90, from 31 on.
        int right = inner.right();
        const QString date = m_list.dateText(row);
        if (!date.isEmpty()) {
            painter->setFont(ChromeText::systemFont(10));
            painter->setPen(secondary);
            const int width = painter->fontMetrics().horizontalAdvance(date);
            painter->drawText(QRect(right - width, inner.top(), width, inner.height()),
                              Qt::AlignVCenter | Qt::AlignRight, date);
            right -= width + 4;
        }
        // 17 is the symbol's width of 11 and a gap of 6.
        const QRect text(inner.left() + 17, inner.top(), right - inner.left() - 17, inner.height());
        const bool hasFolder = !file.folder.isEmpty();
        painter->setFont(ChromeText::systemFont(12));
        painter->setPen(ink);
        // With a folder the name is centered in the upper 15 of the 28 inner pixels, and the
        // folder begins 15 down. Without one the name is centered in the full height.
        painter->drawText(
            hasFolder ? text.adjusted(0, 0, 0, -13) : text, Qt::AlignVCenter | Qt::AlignLeft,
            painter->fontMetrics().elidedText(Platform::DisplayNames::shown(file.name), Qt::ElideRight, text.width()));
        if (hasFolder) {
            painter->setFont(ChromeText::systemFont(10));
            painter->setPen(Platform::systemColor(Platform::SystemColor::tertiaryLabel));
            painter->drawText(text.adjusted(0, 15, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                              painter->fontMetrics().elidedText(Platform::DisplayNames::shown(file.folder),
                                                                Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

private:
    TagNotesList& m_list;
};

// The model and the delegate are children of this widget and reach back into it, so they do not
// outlive it. The theme and the notes arrive only with present().
TagNotesList::TagNotesList(const OpenDocuments& open, const SidebarActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_open(open)
    , m_actions(actions)
    , m_header(new QWidget(this))
    , m_empty(label(Localized::string(QStringLiteral("No notes with this tag.")), ChromeText::systemFont(11), this))
    , m_list(plainList(this))
    , m_model(new Model(this))
{
    setObjectName(QStringLiteral("tag-notes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(14, 6, 14, 6);
    header->setSpacing(4);
    auto* symbol = new QLabel(m_header);
    // present() finds the three header labels by these object names and uses the result without a
    // null check, so the names must be the same in both places.
    symbol->setObjectName(QStringLiteral("tag-symbol"));
    auto* name = label({}, ChromeText::systemFont(11, QFont::DemiBold), m_header);
    name->setObjectName(QStringLiteral("tag-name"));
    auto* count = label({}, ChromeText::systemFont(11), m_header);
    count->setObjectName(QStringLiteral("tag-count"));
    header->addWidget(symbol);
    header->addWidget(name);
    header->addStretch(1);
    header->addWidget(count);
    layout->addWidget(m_header);
    m_empty->setContentsMargins(14, 0, 14, 8);
    ChromeText::setInk(m_empty, Platform::systemColor(Platform::SystemColor::secondaryLabel));
    layout->addWidget(m_empty);
    layout->addWidget(m_list, 1);
    // Takes the spare height while the list is hidden, so that the header and the empty text stay
    // at the top.
    layout->addStretch(0);

    m_model->count = [this] { return int(m_notes.size()); };
    m_model->value = [this](int row, int role) -> QVariant {
        // The accessible text is the same shown name as the one painted. Other roles stay empty
        // because the delegate draws fonts, colors and symbols itself.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return Platform::DisplayNames::shown(m_notes[row].name);
        return {};
    };
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; the delegate's constructor makes this widget
    // its parent, which deletes it.
    m_list->setItemDelegate(new Delegate(*this));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { click(index.row()); });
    // The point is in the viewport's coordinates, which is why both the lookup of the row and the
    // mapping to the screen go through the viewport. A point below the last row opens no menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return;
        QMenu* menu = contextMenu(index.row());
        // popup() returns at once, so the menu has to outlive this handler and deletes itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(point));
    });
    // Another open document changes only which row is highlighted. isActive() is asked anew at
    // each paint, so a repaint is enough and the model is not reset.
    connect(&open, &OpenDocuments::activeIDChanged, m_list->viewport(), qOverload<>(&QWidget::update));
}

// Keeps its arguments in members because painting, clicks and menus need them after the call. The
// model is reset last, once m_notes holds the new rows.
void TagNotesList::present(const QString& tag, const QList<Editor::WorkspaceFile>& notes,
                           const Editor::TagIndex::Dates& dates, const Editor::KelvoTheme& theme)
{
    m_tag = tag;
    m_notes = notes;
    m_dates = dates;
    m_theme = theme;
    const QColor tagInk = ChromeColors::tagColor(&theme);
    QPixmap pixmap(10, 10);
    // A new pixmap has undefined contents, so it is cleared before the symbol is drawn on it.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter painter(&pixmap);
        ChromePainting::paintSymbol(painter, QRectF(0, 0, 10, 10), Editor::KelvoSymbol::tag, tagInk);
    }
    m_header->findChild<QLabel*>(QStringLiteral("tag-symbol"))->setPixmap(pixmap);
    m_header->findChild<QLabel*>(QStringLiteral("tag-name"))->setText(tag);
    m_header->findChild<QLabel*>(QStringLiteral("tag-count"))->setText(countText());
    ChromeText::setInk(m_header, ChromeColors::primaryInk(&theme));
    m_empty->setVisible(showsEmptyText());
    m_list->setVisible(!showsEmptyText());
    m_model->reset();
}

QString TagNotesList::countText() const
{
    // Grouped as the user's locale does it: 1234 becomes "1,234" in US English.
    return QLocale().toString(qlonglong(m_notes.size()));
}

bool TagNotesList::showsEmptyText() const
{
    return m_notes.isEmpty();
}

// Looks the date up by the note's URL. With an empty result paint() reserves no room for a date
// and the name takes the full width. The row must be a valid index into m_notes.
QString TagNotesList::dateText(int row) const
{
    const auto found = m_dates.constFind(m_notes[row].url);
    if (found == m_dates.constEnd())
        return {};
    return Localized::string(QStringLiteral("Modified %@"),
                             {Editor::formatted(Editor::KelvoDateFormat::short_, *found, QLocale())});
}

// Compares by URL, so the row is highlighted however the note was opened. Without an active
// document no row is.
bool TagNotesList::isActive(int row) const
{
    const auto* document = m_open.activeDocument();
    return document && document->url() == m_notes[row].url;
}

// Does nothing for a row outside the list or when no open action was supplied.
void TagNotesList::click(int row)
{
    if (row >= 0 && row < m_notes.size() && m_actions.openAny)
        m_actions.openAny(m_notes[row].url);
}

// The row must be valid; the handler in the constructor has checked it. The caller shows the menu
// and sees to its deletion.
QMenu* TagNotesList::contextMenu(int row)
{
    auto* menu = new QMenu(this);
    // The URL and the action are copied into the handler, so the menu still acts on the note it
    // was opened for if present() replaces the list meanwhile.
    const auto url = m_notes[row].url;
    QAction* show = menu->addAction(localizedText(QStringLiteral("Show in Finder")));
    // The object name stays untranslated, so the action can be found in any interface language.
    show->setObjectName(QStringLiteral("Show in Finder"));
    const auto reveal = m_actions.showInFileManager;
    connect(show, &QAction::triggered, menu, [reveal, url] {
        if (reveal)
            reveal(url);
    });
    return menu;
}

// Tag tree ----------------------------------------------------------------------

class TagSidebarView::Model final : public CountedModel {
public:
    using CountedModel::CountedModel;
};

// Paints a tag's row from the view's m_rows, expanded set and selection as they are at that
// moment. The row number indexes m_rows directly, so rebuild() must keep the model in step with
// it.
class TagSidebarView::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(TagSidebarView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
    {
    }
    // 22 for the tile behind the symbol and 3 of padding above and below.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 22 + 6}; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& entry = m_view.m_rows[index.row()];
        const Editor::KelvoTheme& theme = m_view.m_theme;
        const bool selected = m_view.selected() == entry.node.name;
        const bool expanded = m_view.m_expanded.contains(entry.node.name);
        const QColor ink = ChromeColors::primaryInk(&theme);
        const QColor accent = ChromeColors::accent(&theme);
        const QColor tagInk = ChromeColors::tagColor(&theme);
        const QColor secondary = Platform::systemColor(Platform::SystemColor::secondaryLabel);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath back;
        back.addRoundedRect(QRectF(option.rect).adjusted(4, 0, -4, 0), 7, 7);
        if (selected) {
            painter->fillPath(back, ChromeColors::withAlpha(accent, 0.15));
            QPainterPath marker;
            marker.addRoundedRect(QRectF(option.rect.left() + 6, option.rect.center().y() - 8, 2.5, 16), 1.25, 1.25);
            painter->fillPath(marker, accent);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillPath(back, ChromeColors::withAlpha(ink, 0.06));
        }
        // Each level indents by 14 after a margin of 8, so a row at depth 2 starts 36 from the
        // left. The press handler in TagSidebarView's constructor repeats this formula to find the
        // chevron; change both together.
        const QRect inner = option.rect.adjusted(int(entry.node.depth) * 14 + 8, 3, -10, -3);
        int x = inner.left();
        // Only a tag with nested tags gets a chevron, turned by 90 degrees when open. The column
        // of 12 and its gap of 4 are added either way, so tiles at one depth line up.
        if (!entry.node.children.isEmpty())
            ChromePainting::paintSymbol(*painter, QRectF(x + 1.5, inner.center().y() - 4.5, 9, 9),
                                        Editor::KelvoSymbol::chevronRight, secondary, expanded ? 90 : 0);
        x += 12 + 4;
        QPainterPath tile;
        tile.addRoundedRect(QRectF(x, inner.center().y() - 11, 22, 22), 6, 6);
        painter->fillPath(tile, ChromeColors::withAlpha(tagInk, 0.08));
        ChromePainting::paintSymbol(*painter, QRectF(x + 5.5, inner.center().y() - 5.5, 11, 11),
                                    Editor::KelvoSymbol::tag, tagInk);
        x += 22 + 4;
        painter->setFont(ChromeText::systemFont(11));
        const QString count = QLocale().toString(qlonglong(entry.node.count));
        // Measured while the count's smaller font is set, because the title below switches the
        // painter to another one.
        const int countWidth = painter->fontMetrics().horizontalAdvance(count);
        painter->setPen(secondary);
        painter->drawText(inner, Qt::AlignVCenter | Qt::AlignRight, count);
        painter->setFont(ChromeText::systemFont(12, selected ? QFont::Medium : QFont::Normal));
        painter->setPen(ink);
        // In a row 200 wide that starts at 0, at depth 0, `x` is 50 here and the inner right edge
        // 189; a count 10 wide leaves the title 189 - 10 - 4 - 50 = 125.
        const int width = inner.right() - countWidth - 4 - x;
        painter->drawText(QRect(x, inner.top(), width, inner.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(entry.node.title, Qt::ElideRight, width));
        painter->restore();
    }

private:
    TagSidebarView& m_view;
};

// The scanning row and the tree are created with m_treeRegion as their parent, so that member must
// stay declared before them. The rebuild at the end sets which parts are visible before the first
// show.
TagSidebarView::TagSidebarView(const OpenDocuments& open, SidebarState& sidebar, Editor::TagIndex& tags,
                               Editor::ThemeLibrary& themes, const SidebarActions& actions, QWidget* parent)
    : QWidget(parent)
    , m_sidebar(sidebar)
    , m_tags(tags)
    , m_themes(themes)
    , m_actions(actions)
    , m_theme(themes.current())
    , m_emptyState(new QWidget(this))
    , m_treeRegion(new QWidget(this))
    , m_scanning(new QWidget(m_treeRegion))
    , m_tree(plainList(m_treeRegion))
    , m_model(new Model(this))
    , m_divider(new QFrame(this))
    , m_notes(new TagNotesList(open, actions, this))
{
    setObjectName(QStringLiteral("tag-sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(14, 12, 14, 0);
    empty->setSpacing(6);
    empty->addWidget(label(Localized::string(QStringLiteral("No tags yet")), ChromeText::systemFont(12, QFont::Medium),
                           m_emptyState));
    auto* hint = label(Localized::string(QStringLiteral("Write #tag in a note and it appears here.")),
                       ChromeText::systemFont(11), m_emptyState);
    hint->setWordWrap(true);
    ChromeText::setInk(hint, Platform::systemColor(Platform::SystemColor::secondaryLabel));
    empty->addWidget(hint);
    empty->addStretch(1);
    layout->addWidget(m_emptyState, 1);

    auto* region = new QVBoxLayout(m_treeRegion);
    region->setContentsMargins(0, 4, 0, 4);
    region->setSpacing(0);
    auto* scanning = new QHBoxLayout(m_scanning);
    scanning->setContentsMargins(14, 4, 14, 4);
    scanning->setSpacing(6);
    auto* reading = label(Localized::string(QStringLiteral("Reading notes…")), ChromeText::systemFont(11), m_scanning);
    ChromeText::setInk(reading, Platform::systemColor(Platform::SystemColor::secondaryLabel));
    scanning->addWidget(reading);
    scanning->addStretch();
    region->addWidget(m_scanning);
    region->addWidget(m_tree, 1);
    layout->addWidget(m_treeRegion, 1);

    static_cast<QFrame*>(m_divider)->setFrameShape(QFrame::HLine);
    layout->addWidget(m_divider);
    layout->addWidget(m_notes, 1);

    m_model->count = [this] { return int(m_rows.size()); };
    m_model->value = [this](int row, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_rows[row].node.title;
        return {};
    };
    m_tree->setModel(m_model);
    m_tree->setItemDelegate(new Delegate(*this));
    // The signal carries only the index, so the position inside the row is taken from the cursor
    // and mapped into the viewport, where visualRect() is measured as well.
    connect(m_tree, &QListView::pressed, this, [this](const QModelIndex& index) {
        const QPoint point = m_tree->viewport()->mapFromGlobal(QCursor::pos());
        // The zone is the 12 wide column that paint() reserves: at depth 1 it covers 22 up to but
        // not including 34 from the row's left edge.
        const int chevronLeft = m_tree->visualRect(index).left() + int(m_rows[index.row()].node.depth) * 14 + 8;
        click(index.row(), point.x() >= chevronLeft && point.x() < chevronLeft + 12);
    });

    connect(&tags, &Editor::TagIndex::treeChanged, this, [this] { rebuild(); });
    connect(&tags, &Editor::TagIndex::isScanningChanged, this, [this] { rebuild(); });
    connect(&tags, &Editor::TagIndex::datesChanged, this, [this] { rebuild(); });
    connect(&tags, &Editor::TagIndex::namesChanged, this, [this] { namesChanged(); });
    connect(&sidebar, &SidebarState::selectedTagChanged, this, [this] {
        // Before the first show nothing is expanded here; showEvent() then reveals whichever tag
        // is selected by that time.
        if (m_shownOnce)
            TagTree::reveal(m_sidebar.selectedTag(), m_expanded);
        rebuild();
    });
    connect(&themes, &Editor::ThemeLibrary::changed, this, [this] {
        // The copy is renewed before the rebuild because the tree's delegate paints from m_theme
        // and rebuild() passes it on to the notes.
        m_theme = m_themes.current();
        rebuild();
    });
    rebuild();
}

// A remembered tag counts as selected only while the index lists its name. One that is not listed
// yet stays in the sidebar state but shows no highlight and no notes.
std::optional<QString> TagSidebarView::selected() const
{
    return TagTree::selected(m_sidebar.selectedTag(), m_tags.names());
}

bool TagSidebarView::showsEmptyState() const
{
    return m_tags.tree().isEmpty();
}

// Appears only above an existing tree. A scan that runs while there are no tags leaves the empty
// state in place.
bool TagSidebarView::showsScanningRow() const
{
    return !showsEmptyState() && m_tags.isScanning();
}

// Null without a selected tag, although the widget itself exists for the view's whole life.
TagNotesList* TagSidebarView::notesList() const
{
    return selected() ? m_notes : nullptr;
}

void TagSidebarView::toggle(const QString& tag)
{
    // `tag` may refer to a name inside m_rows, as it does when click() calls, and rebuild()
    // replaces those rows. It must not be used after this line.
    TagTree::toggle(tag, m_expanded);
    rebuild();
}

void TagSidebarView::select(const QString& tag)
{
    // No rebuild here: the sidebar state's selectedTagChanged signal brings it about.
    m_sidebar.setSelectedTag(tag);
}

// Rows outside the list are ignored. A press on the chevron column never selects, not even where
// no chevron is drawn.
void TagSidebarView::click(int row, bool onChevron)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const auto& node = m_rows[row].node;
    if (onChevron) {
        // A tag without nested tags keeps the room of its chevron but has none.
        if (!node.children.isEmpty())
            toggle(node.name);
        return;
    }
    select(node.name);
}

// The first show asks for a scan if there are no tags yet and opens the path to the selected tag.
// Later shows do neither, so tags the user has closed stay closed.
void TagSidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    // Set before the refresh, so that a signal raised during it is already handled as for a shown
    // view.
    m_shownOnce = true;
    if (m_tags.tree().isEmpty() && m_actions.refreshTags)
        m_actions.refreshTags();
    TagTree::reveal(m_sidebar.selectedTag(), m_expanded);
    rebuild();
}

// Drops a selection whose tag is gone, but only once the view has been shown; until then the
// remembered tag is left alone.
void TagSidebarView::namesChanged()
{
    if (m_shownOnce) {
        const auto kept = TagTree::keptSelection(m_sidebar.selectedTag(), m_tags.names());
        // Written only when it differs. The rebuild below is still needed for the usual case,
        // where the selection stays and only the names changed.
        if (kept != m_sidebar.selectedTag())
            m_sidebar.setSelectedTag(kept);
    }
    rebuild();
}

// Brings the whole view in line with the index, the selection and the expanded set. It only reads
// those, so it can be called after a change to any of them.
void TagSidebarView::rebuild()
{
    const auto& tags = m_tags;
    // The rows must be replaced before the reset, since the model counts them through m_rows.
    m_rows = TagTree::rows(tags.tree(), m_expanded);
    m_model->reset();
    const bool empty = showsEmptyState();
    m_emptyState->setVisible(empty);
    m_treeRegion->setVisible(!empty);
    m_scanning->setVisible(showsScanningRow());
    const auto tag = selected();
    m_divider->setVisible(tag.has_value());
    m_notes->setVisible(tag.has_value());
    // With a selected tag the tree is held to a height of 220 so that the notes get room below it;
    // without one the limit is lifted.
    m_treeRegion->setMaximumHeight(tag ? 220 : QWIDGETSIZE_MAX);
    if (tag)
        m_notes->present(*tag, tags.notes(*tag), tags.dates(), m_theme);
}

} // namespace Kelvo
