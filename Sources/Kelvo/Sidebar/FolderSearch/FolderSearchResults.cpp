/*
 * Shows a folder search's outcome as scope chips above either a message or a list of rows. The
 * search model owns the result; the list model keeps flat rows holding indices into it, and the
 * delegate paints each row by following those indices. Signals from the search lead to `refresh`,
 * which updates the chips and then picks the message page or rebuilds the rows and shows the list.
 * Clicks and menu choices go back to the search, whose signals bring the view up to date. Row
 * heights, paint insets and the chevron's hit area are separate numbers that have to agree.
 */
#include "Kelvo/Sidebar/FolderSearch/FolderSearchResults.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

using Editor::Localized;
using Kind = FolderSearchRow::Kind;

namespace {

// Heights that the delegate's insets are cut from, so both must change together: a folder or file
// row is 34, a hit 23, a header 21 and a footer 24. The extra room above a spaced row is added in
// `data`.
int resultRowHeight(Kind kind)
{
    switch (kind) {
    case Kind::header:
        return 10 + 4 + 3 + 4;
    case Kind::folder:
    case Kind::file:
        return 30 + 4;
    case Kind::hit:
        return 15 + 8;
    case Kind::showMore:
        return 22;
    case Kind::footer:
        return 10 + 14;
    }
    return 20;
}

// A text with its marked ranges drawn bold on the accent: one layout per
// call, cut first so the marks stay on the characters shown (a hit's line
// around its match, a name in its middle, marked only when whole).
void drawMarked(QPainter& painter, const QRectF& rect, const QString& found, const QList<Platform::TextRange>& marked,
                const QFont& base, const QColor& ink, const QColor& markInk, const QColor& accent,
                Qt::TextElideMode elide)
{
    // Names and lines alike show their direction controls written out: one
    // would turn the rest of the row around. A name shows its other hidden
    // characters too; a line keeps its tabs and spaces as written.
    const auto kind
        = elide == Qt::ElideRight ? Platform::DisplayNames::Kind::noteLine : Platform::DisplayNames::Kind::name;
    // Writing out a hidden character can lengthen the text, and the marks were counted in the
    // original. They are moved to the new positions when the lengths differ and used as they are
    // when the lengths match.
    const QString text = Platform::DisplayNames::shown(found, kind);
    QList<Platform::TextRange> ranges = marked;
    if (text.size() != found.size())
        for (Platform::TextRange& range : ranges)
            range = Platform::DisplayNames::shownRange(found, range, kind);
    const QFontMetricsF metrics(base);
    FolderSearchRows::Snippet shown;
    // The elide mode doubles as the switch between the two uses: `ElideRight` means a hit's line,
    // any other mode a name.
    if (elide == Qt::ElideRight) {
        // A hit's line: the part that shows its match.
        shown = FolderSearchRows::snippet(
            text, ranges, [&](QStringView part) { return metrics.horizontalAdvance(part.toString()); }, rect.width());
    } else {
        // Eliding moves the characters, so the marks are kept only if the name came through
        // unchanged.
        shown.text = metrics.elidedText(text, elide, rect.width());
        if (shown.text == text)
            shown.marks = FolderSearchRows::markable(text, ranges);
    }
    QTextLayout layout(shown.text, base);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& range : shown.marks) {
        QTextLayout::FormatRange format;
        format.start = int(range.location);
        format.length = int(range.length);
        // A format's own foreground wins over the painter's pen, so the marked parts take
        // `markInk` and the rest `ink`.
        format.format.setForeground(markInk);
        format.format.setBackground(ChromeColors::withAlpha(accent, 0.22));
        format.format.setFontWeight(QFont::Bold);
        formats.append(format);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The text was fitted with the regular font, but its marks are bold and may run wider. With
    // exactly the rectangle's width the last word could wrap to a second line, which is never
    // created, and vanish; the extra 200 keeps it on this one.
    if (line.isValid())
        line.setLineWidth(rect.width() + 200);
    layout.endLayout();
    painter.setPen(ink);
    // Centres the line by the height of the regular font.
    const double y = rect.top() + (rect.height() - metrics.height()) / 2;
    layout.draw(&painter, QPointF(rect.left(), y));
}

// A scope chip: the title in a capsule, accent-filled while chosen.
class ScopeChip final : public QAbstractButton {
public:
    ScopeChip(const QString& title, QWidget* parent)
        : QAbstractButton(parent)
    {
        // The title comes in untranslated: it is looked up for display and kept as it is for the
        // object name, which then does not depend on the language.
        setText(Localized::string(title));
        setObjectName(title);
        setAccessibleName(text());
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedHeight(20);
    }
    QColor accent;
    QColor secondary;
    QSize sizeHint() const override
    {
        // Measured in the bolder font even while the chip is not chosen, so choosing it changes no
        // width and the row does not reflow. The 16 are 8 of padding on each side.
        return {QFontMetrics(ChromeText::systemFont(11, QFont::DemiBold)).horizontalAdvance(text()) + 16, 20};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath capsule;
            // A radius of 10 is half the fixed height of 20, which makes the ends round.
            capsule.addRoundedRect(QRectF(rect()), 10, 10);
            painter.fillPath(capsule, ChromeColors::withAlpha(accent, 0.14));
        }
        painter.setFont(ChromeText::systemFont(11, isChecked() ? QFont::DemiBold : QFont::Normal));
        painter.setPen(isChecked() ? accent : secondary);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The scope chips in a row that wraps: in a narrow sidebar a chip goes to
// the next line whole rather than losing the ends of its title.
class ChipRow final : public QWidget {
public:
    static constexpr int spacing = 4;
    using QWidget::QWidget;

    void add(QWidget* chip)
    {
        chip->setParent(this);
        m_chips << chip;
        // The size hints depend on the chips, so the surrounding layout has to ask for them again.
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // The same walk as in `resizeEvent` but without moving anything, so the height promised to the
    // layout is the height used.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        // The width with all chips on one line, the gap counted from the second chip on: widths of
        // 100, 50 and 60 give 100 + 54 + 64 = 218.
        int width = 0;
        for (const QWidget* chip : m_chips)
            width += chip->sizeHint().width() + (width > 0 ? spacing : 0);
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override
    {
        // The row may shrink until its widest chip just fits; the height is then that of the
        // wrapped lines.
        int widest = 0;
        for (const QWidget* chip : m_chips)
            widest = std::max(widest, chip->sizeHint().width());
        return {widest, heightForWidth(widest)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    // Lays the chips out at their own widths, left to right, wrapping; the
    // height used.
    int place(int width, bool move) const
    {
        // With chips of 100, 50 and 60, each 20 high, and a width of 200: the first goes to x 0,
        // the second to 104, and the third would end at 218, so it starts a new line at y 24. The
        // height returned is 44.
        int x = 0, y = 0, rowHeight = 0;
        for (QWidget* chip : m_chips) {
            const QSize size = chip->sizeHint();
            // The test on `x` keeps a chip wider than the whole row on the line it starts, instead
            // of leaving an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + spacing;
                rowHeight = 0;
            }
            if (move)
                chip->setGeometry(x, y, size.width(), size.height());
            x += size.width() + spacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> m_chips;
};

} // namespace

// Model ------------------------------------------------------------------------

FolderSearchListModel::FolderSearchListModel(Editor::FolderSearchModel& search, QObject* parent)
    : QAbstractListModel(parent)
    , m_search(search)
{
    rebuild();
}

// The rows hold indices into the search's current result, so they are good only for the result
// they were built from and must be rebuilt when it changes. The reset tells the list to drop what
// it knew of the old rows.
void FolderSearchListModel::rebuild()
{
    beginResetModel();
    m_rows = FolderSearchRows::rows(m_search);
    endResetModel();
}

std::optional<int> FolderSearchListModel::indexOf(const QString& rowID) const
{
    // A plain search from the top; an unknown ID gives no row, and of equal IDs the first would
    // win.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].rowID == rowID)
            return i;
    return std::nullopt;
}

int FolderSearchListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FolderSearchListModel::data(const QModelIndex& index, int role) const
{
    // Views may ask with an invalid index, and a row number past the end must not reach the
    // lookups below.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto& row = m_rows[index.row()];
    const auto& result = m_search.result();
    switch (role) {
    case Qt::SizeHintRole:
        // The delegate takes the same 8 off again when it paints a spaced header. The width is
        // nominal, as rows are painted to the width the list gives them.
        return QSize(200, resultRowHeight(row.kind) + (row.spacedAbove ? 8 : 0));
    case Qt::ToolTipRole:
        if (row.kind == Kind::folder)
            return Platform::DisplayNames::shown(result.folders[row.folderIndex].folder.relativePath);
        if (row.kind == Kind::file)
            return Platform::DisplayNames::shown(result.files[row.fileIndex].file.relativePath);
        if (row.kind == Kind::hit)
            return Localized::string(QStringLiteral("Line %lld"),
                                     {qlonglong(result.files[row.fileIndex].hits[row.hitIndex].line)});
        return {};
    // The delegate paints from the rows directly, so this text serves accessibility and other
    // readers of the model, not the drawing.
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
        if (row.kind == Kind::folder)
            return Localized::string(QStringLiteral("Folder")) + QLatin1Char(' ')
                   + Platform::DisplayNames::shown(result.folders[row.folderIndex].folder.relativePath);
        if (row.kind == Kind::file)
            return Platform::DisplayNames::shown(result.files[row.fileIndex].file.name);
        if (row.kind == Kind::hit)
            return result.files[row.fileIndex].hits[row.hitIndex].preview;
        // Headers, the "show more" row and the footer describe themselves; they stand for no
        // single folder, note or hit.
        return FolderSearchRows::describe(row);
    default:
        return {};
    }
}

// Delegate ---------------------------------------------------------------------

class FolderSearchResults::Delegate final : public QStyledItemDelegate {
public:
    // Keeps a reference to the view rather than copies, so the theme, rows and highlight are the
    // current ones at each paint. The view is also the parent and deletes the delegate.
    explicit Delegate(FolderSearchResults& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& row = m_view.m_model->rows()[index.row()];
        const auto& search = m_view.m_search;
        const auto& result = search.result();
        const Editor::KelvoTheme& theme = m_view.m_theme;
        const QColor primary = ChromeColors::primaryInk(&theme);
        const QColor secondary = ChromeColors::secondaryInk(&theme);
        const QColor accent = ChromeColors::accent(&theme);
        // A row without an ID can never be the highlighted one; the first test keeps an empty
        // highlight from matching it.
        const bool highlighted = !row.rowID.isEmpty() && search.highlightedID() == row.rowID;
        QRect rect = option.rect.adjusted(8, 0, -8, 0);
        // Paired with the `restore` at the end. The cases leave by `break` and not by `return`, so
        // the painter's state is put back for the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The background shared by folder, file and hit rows. The highlight comes from the search,
        // as the list itself has no selection.
        const auto quiet = [&](const QRect& area) {
            ChromePainting::QuietRowLook look;
            look.isSelected = highlighted;
            look.isHovered = option.state & QStyle::State_MouseOver;
            look.increasedContrast = Platform::Accessibility::shared().increaseContrast();
            ChromePainting::paintQuietRow(*painter, area, look, &theme, accent);
        };
        switch (row.kind) {
        case Kind::header: {
            // Takes off the 8 that `data` added: a spaced header of 29 becomes 21 again, and the
            // insets leave 14 for its text.
            if (row.spacedAbove)
                rect.setTop(rect.top() + 8);
            const QRect text = rect.adjusted(8, 4, -8, -3);
            painter->setFont(ChromeText::systemFont(10, QFont::DemiBold));
            painter->setPen(secondary);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, row.title);
            // Must be measured while the bolder title font is still set, as the count is placed 5
            // after the title's end.
            const int width = painter->fontMetrics().horizontalAdvance(row.title);
            painter->setFont(ChromeText::systemFont(10));
            painter->setPen(ChromeColors::withAlpha(secondary, 0.7));
            painter->drawText(text.adjusted(width + 5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              QString::number(row.count));
            break;
        }
        case Kind::folder: {
            const auto& folder = result.folders[row.folderIndex];
            // Leaves 2 free above and below, so neighbouring backgrounds stand 4 apart and the
            // row's 34 become 30.
            const QRect content = rect.adjusted(0, 2, 0, -2);
            quiet(content);
            const QRect inner = content.adjusted(8, 0, -8, 0);
            ChromePainting::paintSymbol(*painter, QRectF(inner.left() + 2, inner.center().y() - 6.5, 13, 13),
                                        Editor::KelvoSymbol::openFolder, ChromeColors::withAlpha(accent, 0.85));
            // Set before measuring, since the count's width in this font decides how much room the
            // name gets.
            painter->setFont(ChromeText::systemFont(10));
            const QString count = QString::number(folder.folder.noteCount);
            const int countWidth = painter->fontMetrics().horizontalAdvance(count);
            painter->setPen(ChromeColors::withAlpha(secondary, 0.8));
            painter->drawText(inner, Qt::AlignVCenter | Qt::AlignRight, count);
            // The name keeps clear of the symbol on the left and the count on the right: with 200
            // inside and a count 12 wide it gets 200 - 26 - 12 - 4 = 158.
            const QRectF textRect(inner.left() + 26, inner.top(), inner.width() - 26 - countWidth - 4, inner.height());
            const bool hasParent = !folder.folder.parent.isEmpty();
            // With a parent the name is centred in the upper 18 of the 30 and the parent's path
            // starts at 18. Without one the name is centred in the full height.
            drawMarked(*painter, hasParent ? textRect.adjusted(0, 0, 0, -12) : textRect, folder.folder.name,
                       folder.nameMatches, ChromeText::systemFont(13), primary, primary, accent, Qt::ElideMiddle);
            if (hasParent) {
                painter->setFont(ChromeText::systemFont(10));
                painter->setPen(secondary);
                // Elided on the left, so the end of the path, nearest to the folder, stays
                // readable.
                painter->drawText(
                    textRect.adjusted(0, 18, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                    painter->fontMetrics().elidedText(Platform::DisplayNames::shown(folder.folder.parent), Qt::ElideLeft,
                                                      int(textRect.width())));
            }
            break;
        }
        case Kind::file: {
            const auto& file = result.files[row.fileIndex];
            const QRect content = rect.adjusted(0, 2, 0, -2);
            quiet(content);
            // Hits with a line above zero are the ones inside the note's text. They alone decide
            // on the chevron and the badge, as they do for a chevron press in `click`.
            int contentHits = 0;
            for (const auto& hit : file.hits)
                if (hit.line > 0)
                    ++contentHits;
            const bool folded = search.collapsed().contains(file.id());
            // The symbol points right at 0 degrees for a folded note and is turned to point down
            // for an open one.
            if (contentHits > 0)
                ChromePainting::paintSymbol(*painter, QRectF(content.left() + 4, content.center().y() - 4, 8, 8),
                                            Editor::KelvoSymbol::chevronRight, secondary, folded ? 0 : 90);
            const QRect inner = content.adjusted(16, 0, -8, 0);
            ChromePainting::paintSymbol(*painter, QRectF(inner.left() + 3, inner.center().y() - 6, 12, 12),
                                        Editor::KelvoSymbol::document, secondary);
            // The right edge left for the name; the badge moves it inwards when there is one.
            int right = inner.right();
            if (contentHits > 0) {
                painter->setFont(ChromeText::systemFont(10, QFont::Medium));
                const QString count = QString::number(contentHits);
                // The least width keeps a short count in a proper capsule: 6 wide digits would
                // need 16 and get 18, while 12 wide ones get 22.
                const int width = std::max(18, painter->fontMetrics().horizontalAdvance(count) + 10);
                const QRectF badge(right - width, inner.center().y() - 7.5, width, 15);
                QPainterPath capsule;
                capsule.addRoundedRect(badge, 7.5, 7.5);
                painter->fillPath(capsule, ChromeColors::withAlpha(secondary, 0.12));
                painter->setPen(secondary);
                painter->drawText(badge, Qt::AlignCenter, count);
                right -= width + 4;
            }
            const QRectF textRect(inner.left() + 26, inner.top(), right - inner.left() - 26, inner.height());
            const bool hasFolder = !file.file.folder.isEmpty();
            drawMarked(*painter, hasFolder ? textRect.adjusted(0, 0, 0, -12) : textRect, file.file.name,
                       file.nameMatches, ChromeText::systemFont(13, QFont::Medium), primary, primary, accent,
                       Qt::ElideMiddle);
            if (hasFolder) {
                painter->setFont(ChromeText::systemFont(10));
                painter->setPen(secondary);
                painter->drawText(
                    textRect.adjusted(0, 18, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                    painter->fontMetrics().elidedText(Platform::DisplayNames::shown(file.file.folder), Qt::ElideLeft,
                                                      int(textRect.width())));
            }
            break;
        }
        case Kind::hit: {
            const auto& hit = result.files[row.fileIndex].hits[row.hitIndex];
            // Uses the whole row height without the gap of folder and file rows, so the
            // backgrounds of neighbouring hits touch.
            quiet(rect);
            const QRect inner = rect.adjusted(20, 4, -8, -4);
            painter->setFont(ChromeText::systemFont(10));
            painter->setPen(ChromeColors::withAlpha(secondary, 0.7));
            // Line numbers end at a common edge, 26 from the left, and the preview starts at 32,
            // leaving a gap of 6.
            painter->drawText(QRect(inner.left(), inner.top(), 26, inner.height()), Qt::AlignVCenter | Qt::AlignRight,
                              QString::number(hit.line));
            // `ElideRight` makes `drawMarked` cut the line around its match, so a match far along
            // a long line still shows.
            drawMarked(*painter, QRectF(inner.left() + 32, inner.top(), inner.width() - 32, inner.height()),
                       hit.preview, hit.matches, ChromeText::systemFont(12), secondary, primary, accent,
                       Qt::ElideRight);
            break;
        }
        case Kind::showMore:
            painter->setFont(ChromeText::systemFont(11));
            painter->setPen(accent);
            painter->drawText(rect.adjusted(56, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              Localized::string(QStringLiteral("Show %lld more"), {row.count}));
            break;
        case Kind::footer:
            painter->setFont(ChromeText::systemFont(10));
            painter->setPen(ChromeColors::withAlpha(secondary, 0.8));
            // The upper 10 of the row are kept as space above, leaving 14 for the text.
            painter->drawText(rect.adjusted(0, 10, 0, 0), Qt::AlignCenter,
                              Localized::string(QStringLiteral("Showing the first %lld results"), {row.count}));
            break;
        }
        painter->restore();
    }

private:
    FolderSearchResults& m_view;
};

// View -------------------------------------------------------------------------

FolderSearchResults::FolderSearchResults(Editor::FolderSearchModel& search, const Editor::KelvoTheme& theme,
                                         QWidget* parent)
    : QWidget(parent)
    , m_search(search)
    , m_theme(theme)
    , m_model(new FolderSearchListModel(search, this))
    , m_list(new QListView(this))
    , m_body(new QStackedWidget(this))
    , m_messageTitle(new QLabel(this))
    , m_messageHint(new QLabel(this))
{
    setObjectName(QStringLiteral("folder-search-results"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(12, 0, 12, 6);
    auto* chips = new ChipRow(this);
    chips->setObjectName(QStringLiteral("scope-chips"));
    QSizePolicy chipsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    chipsPolicy.setHeightForWidth(true);
    chips->setSizePolicy(chipsPolicy);
    // The order matters: `chip` finds a scope's button by its position in this table.
    const std::pair<const char*, Editor::WorkspaceSearchScope> scopes[] = {
        {"Names and Contents", Editor::WorkspaceSearchScope::all},
        {"Names", Editor::WorkspaceSearchScope::names},
        {"Contents", Editor::WorkspaceSearchScope::contents},
    };
    for (const auto& [title, scope] : scopes) {
        auto* chip = new ScopeChip(QString::fromUtf8(title), chips);
        connect(chip, &QAbstractButton::clicked, this, [this, scope] { m_search.setScope(scope); });
        chips->add(chip);
        m_chips.append(chip);
    }
    bar->addWidget(chips, 1);
    layout->addLayout(bar);

    auto* message = new QWidget(this);
    auto* messageLayout = new QVBoxLayout(message);
    messageLayout->setContentsMargins(16, 28, 16, 0);
    messageLayout->setSpacing(6);
    auto* symbol = new QLabel(message);
    symbol->setAlignment(Qt::AlignHCenter);
    symbol->setPixmap(Editor::KelvoSymbol::icon(Editor::KelvoSymbol::search).pixmap(20, 20));
    symbol->setObjectName(QStringLiteral("message-symbol"));
    m_messageTitle->setAlignment(Qt::AlignHCenter);
    m_messageTitle->setFont(ChromeText::systemFont(12));
    m_messageHint->setAlignment(Qt::AlignHCenter);
    m_messageHint->setWordWrap(true);
    m_messageHint->setFont(ChromeText::systemFont(10));
    messageLayout->addWidget(symbol);
    messageLayout->addWidget(m_messageTitle);
    messageLayout->addWidget(m_messageHint);
    messageLayout->addStretch();
    // Added first, so the message is page 0 and the list, added below, page 1. `refresh` switches
    // by these numbers.
    m_body->addWidget(message);

    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; the delegate's parent, this widget, deletes
    // it.
    m_list->setItemDelegate(new Delegate(*this));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlight belongs to the search, where the keys in the search field move it. A selection
    // of the list's own would be a second one beside it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    // A click on a row leaves the keyboard focus where it is, so the arrow keys keep working from
    // the search field.
    m_list->setFocusPolicy(Qt::NoFocus);
    // Without this policy `customContextMenuRequested` is never emitted.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setSpacing(0);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    // The signal carries no position, so it is taken from the cursor. The chevron's area is the
    // row's inset of 8 and the 16 before the note's symbol: a press 23 from the row's left counts
    // as the chevron, one at 24 does not.
    connect(m_list, &QListView::pressed, this, [this](const QModelIndex& index) {
        const QPoint point = m_list->viewport()->mapFromGlobal(QCursor::pos());
        const bool onChevron = point.x() - m_list->visualRect(index).left() < 8 + 16;
        click(index.row(), onChevron);
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return;
        // `popup` returns while the menu is still open, so it cannot be deleted here; the
        // attribute does so on closing. Rows without a menu give null.
        if (QMenu* menu = contextMenu(index.row())) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_list->viewport()->mapToGlobal(point));
        }
    });

    const auto refreshNow = [this] { refresh(); };
    connect(&search, &Editor::FolderSearchModel::resultChanged, this, refreshNow);
    connect(&search, &Editor::FolderSearchModel::isSearchingChanged, this, refreshNow);
    connect(&search, &Editor::FolderSearchModel::scopeChanged, this, refreshNow);
    connect(&search, &Editor::FolderSearchModel::collapsedChanged, this, refreshNow);
    connect(&search, &Editor::FolderSearchModel::expandedChanged, this, refreshNow);
    // Kept apart from the refreshing signals: a moved highlight changes no rows, so a repaint is
    // enough and the list need not be reset.
    connect(&search, &Editor::FolderSearchModel::highlightedIDChanged, this, [this] {
        m_list->viewport()->update();
        // The least scrolling that shows the row; a cleared highlight moves nothing.
        if (const auto& id = m_search.highlightedID())
            if (const auto row = m_model->indexOf(*id))
                m_list->scrollTo(m_model->index(*row), QAbstractItemView::EnsureVisible);
    });
    // The signals tell of later changes; this shows the state the search is in already.
    refresh();
}

void FolderSearchResults::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    refresh();
}

QAbstractButton* FolderSearchResults::chip(Editor::WorkspaceSearchScope scope) const
{
    // The positions are those of the `scopes` table in the constructor, which must have filled
    // `m_chips` before this is called.
    switch (scope) {
    case Editor::WorkspaceSearchScope::all:
        return m_chips[0];
    case Editor::WorkspaceSearchScope::names:
        return m_chips[1];
    case Editor::WorkspaceSearchScope::contents:
        return m_chips[2];
    }
    return nullptr;
}

std::optional<FolderSearchMessage> FolderSearchResults::shownMessage() const
{
    return FolderSearchRows::message(m_search);
}

// The one place that brings the view in line with the search and the theme. The chips are updated
// before the message is looked at, because they stay visible above both pages.
void FolderSearchResults::refresh()
{
    const QColor accent = ChromeColors::accent(&m_theme);
    const QColor secondary = ChromeColors::secondaryInk(&m_theme);
    for (auto* button : m_chips) {
        auto* chip = static_cast<ScopeChip*>(button);
        chip->accent = accent;
        chip->secondary = secondary;
    }
    // No button group ties the chips together, so the current scope's chip is checked and the
    // others are unchecked by hand.
    chip(m_search.scope())->setChecked(true);
    for (auto* button : m_chips)
        if (button != chip(m_search.scope()))
            button->setChecked(false);

    if (const auto message = shownMessage()) {
        m_messageTitle->setText(message->title);
        // A message may come without a hint; the label is then hidden so that it takes no room.
        m_messageHint->setText(message->hint.value_or(QString()));
        m_messageHint->setVisible(message->hint.has_value());
        // One palette serves both labels: the title gets its copy before the colour is made
        // fainter for the hint.
        QPalette palette = m_messageTitle->palette();
        palette.setColor(QPalette::WindowText, secondary);
        m_messageTitle->setPalette(palette);
        palette.setColor(QPalette::WindowText, ChromeColors::withAlpha(secondary, 0.75));
        m_messageHint->setPalette(palette);
        m_body->setCurrentIndex(0);
        return;
    }
    // Rebuilt before the page is switched, so the list comes up with the rows of the current
    // result.
    m_model->rebuild();
    m_body->setCurrentIndex(1);
}

// Does what a press on the row means. The constructor calls it with the row under the cursor; a
// number outside the rows, such as the -1 of an invalid index, does nothing.
void FolderSearchResults::click(int rowIndex, bool onChevron)
{
    if (rowIndex < 0 || rowIndex >= m_model->rows().size())
        return;
    // Copies of the row and the result, not references: the calls below make the search emit
    // signals, and `refresh` may replace the rows while this method is still running.
    const auto row = m_model->rows()[rowIndex];
    const auto result = m_search.result();
    switch (row.kind) {
    case Kind::folder: {
        const auto& folder = result.folders[row.folderIndex].folder;
        // The highlight moves first, so the row clicked is also where the arrow keys go on from.
        m_search.setHighlightedID(row.rowID);
        m_search.activate(Editor::FolderSearchModel::Target{Editor::FolderSearchModel::FolderTarget{folder}});
        break;
    }
    case Kind::file: {
        const auto& file = result.files[row.fileIndex];
        // A press in the chevron's area never opens the note. It folds or unfolds the hits, and
        // for a note matched by name alone, which shows no chevron, it does nothing.
        if (onChevron) {
            bool hasContentHit = false;
            for (const auto& hit : file.hits)
                hasContentHit = hasContentHit || hit.line > 0;
            if (hasContentHit)
                m_search.toggleCollapsed(file);
            break;
        }
        m_search.setHighlightedID(row.rowID);
        // Opens the note at its first hit, or without a hit when the list is empty.
        m_search.activate(Editor::FolderSearchModel::Target{Editor::FolderSearchModel::FileTarget{
            file.file, file.hits.isEmpty() ? std::nullopt : std::optional(file.hits.first())}});
        break;
    }
    case Kind::hit: {
        const auto& file = result.files[row.fileIndex];
        m_search.setHighlightedID(row.rowID);
        m_search.activate(Editor::FolderSearchModel::Target{
            Editor::FolderSearchModel::HitTarget{file.file, file.hits[row.hitIndex]}});
        break;
    }
    case Kind::showMore:
        // Lifts the limit for this one note; the search's `expandedChanged` then rebuilds the
        // rows.
        m_search.showAllHits(result.files[row.fileIndex]);
        break;
    // Plain labels, which do nothing when pressed.
    case Kind::header:
    case Kind::footer:
        break;
    }
}

// Builds a new menu on each call, for file rows only; other rows and numbers out of range give
// null. The menu is a child of this view, so it goes with the view at the latest, but whoever
// shows it should have it deleted on closing, or menus pile up.
QMenu* FolderSearchResults::contextMenu(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= m_model->rows().size() || m_model->rows()[rowIndex].kind != Kind::file)
        return nullptr;
    // A copy, which the actions below capture by value. They run later, when the search may
    // already hold another result and the row's index would point elsewhere.
    const auto file = m_search.result().files[m_model->rows()[rowIndex].fileIndex];
    auto* menu = new QMenu(this);
    QAction* open = menu->addAction(Localized::string(QStringLiteral("Open")));
    open->setObjectName(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, [this, file] {
        m_search.activate(Editor::FolderSearchModel::Target{Editor::FolderSearchModel::FileTarget{
            file.file, file.hits.isEmpty() ? std::nullopt : std::optional(file.hits.first())}});
    });
    QAction* reveal = menu->addAction(Localized::string(QStringLiteral("Show in Folder Tree")));
    reveal->setObjectName(QStringLiteral("Show in Folder Tree"));
    connect(reveal, &QAction::triggered, this, [this, file] {
        // The callback is optional; with none set the action does nothing.
        if (m_search.revealInTree)
            m_search.revealInTree(file.file.url);
    });
    return menu;
}

} // namespace Kelvo
