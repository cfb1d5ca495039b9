/*
 * Flattens a note's backlinks and unlinked mentions into list rows, then measures, paints and
 * handles clicks on them. The rows hold only positions in the model's two result lists, so they
 * are rebuilt whole when the model signals a change or the mentions are expanded or collapsed, and
 * data() looks the content up afresh for each role. The delegate reads a row through those roles.
 * Measuring and painting share one two-line text layout, and painting, clicks and tooltips share
 * one button rectangle, so both sides have to change together. Clicks leave as row numbers through
 * the callbacks.
 */
#include "Kelvo/Panels/BacklinksList.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QHelpEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>

namespace Kelvo {

using Editor::WorkspaceSearch::FileResult;
using Editor::WorkspaceSearch::Hit;

// --- Rows ---

BacklinksListModel::BacklinksListModel(BacklinksModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
{
    // All three signals lead to a full rebuild, since stored positions mean nothing once the lists
    // behind them have changed.
    connect(&model, &BacklinksModel::resultsChanged, this, &BacklinksListModel::rebuild);
    connect(&model, &BacklinksModel::mentionsChanged, this, &BacklinksListModel::rebuild);
    connect(&model, &BacklinksModel::targetChanged, this, &BacklinksListModel::rebuild);
    // Results the model already holds at this point are not announced by a later signal.
    rebuild();
}

// One note with two hits and another with one mention give noteTitle, backlink, backlink, divider,
// mentionsToggle. Expanding adds a noteTitle and a mention, seven rows in all.
void BacklinksListModel::rebuild()
{
    // m_rows may change only between beginResetModel() and endResetModel(), so that attached views
    // drop their old indexes and ask for the rows again.
    beginResetModel();
    m_rows.clear();
    const auto add = [this](const QList<FileResult>& results, bool mention) {
        for (int entry = 0; entry < results.size(); ++entry) {
            // A title row leaves `hit` at -1 but has a valid `entry`, so file() works for it and
            // hit() does not.
            m_rows.append({Kind::noteTitle, mention, entry});
            for (int hit = 0; hit < results[entry].hits.size(); ++hit)
                m_rows.append({mention ? Kind::mention : Kind::backlink, mention, entry, hit});
        }
    };
    add(m_model.results(), false);
    // Without mentions there is neither divider nor toggle, yet m_showsMentions keeps its value:
    // an expanded list is expanded again when mentions return.
    if (!m_model.mentions().isEmpty()) {
        m_rows.append({Kind::divider});
        m_rows.append({Kind::mentionsToggle});
        if (m_showsMentions)
            add(m_model.mentions(), true);
    }
    endResetModel();
}

void BacklinksListModel::setShowsMentions(bool shows)
{
    // A reset makes the view lay out its rows anew, so an unchanged value stops here.
    if (shows == m_showsMentions)
        return;
    m_showsMentions = shows;
    rebuild();
}

int BacklinksListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// `mention` picks the list and `entry` the place in it. The row must not be a divider or the
// toggle, whose entry is -1.
const FileResult& BacklinksListModel::entry(const Row& row) const
{
    return (row.mention ? m_model.mentions() : m_model.results())[row.entry];
}

// There is no range check: `row` must be a current row, and a number kept from before a rebuild
// may mean another note or none.
const Editor::WorkspaceFile& BacklinksListModel::file(int row) const
{
    return entry(m_rows[row]).file;
}

const Hit& BacklinksListModel::hit(int row) const
{
    return entry(m_rows[row]).hits[m_rows[row].hit];
}

std::optional<Platform::TextRange> BacklinksListModel::shownMatch(const Hit& hit)
{
    // A length of zero or less leaves nothing to mark.
    if (hit.match.length <= 0)
        return std::nullopt;
    const std::optional<Platform::TextRange> match = Editor::WorkspaceSearch::positionRange(hit.preview, hit.match);
    if (!match)
        return std::nullopt;
    // Maps the range from the stored preview onto the text as shown. The kind has to be the one
    // data() uses for that text, or the bold would land on the wrong characters.
    return Platform::DisplayNames::shownRange(hit.preview, *match, Platform::DisplayNames::Kind::noteLine);
}

QVariant BacklinksListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case kindRole:
        return int(row.kind);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (row.kind) {
        case Kind::noteTitle:
            return Platform::DisplayNames::shown(entry(row).file.name);
        case Kind::backlink:
        case Kind::mention:
            // Written out, as in the folder search's lines: a direction
            // control would turn the rest of the line around.
            return Platform::DisplayNames::shown(hit(index.row()).preview, Platform::DisplayNames::Kind::noteLine);
        case Kind::mentionsToggle:
            return Editor::Localized::string(QStringLiteral("Unlinked Mentions"));
        case Kind::divider:
            return {};
        }
        return {};
    case folderRole:
        return row.kind == Kind::noteTitle ? Platform::DisplayNames::shown(entry(row).file.folder) : QString();
    // A QPoint carries the start in x and the length in y, so a match at 10 with length 4 goes out
    // as (10, 4). An invalid variant means that nothing is bold.
    case matchRole:
        if (row.kind == Kind::backlink || row.kind == Kind::mention) {
            if (const auto match = shownMatch(hit(index.row())))
                return QVariant::fromValue(QPoint(int(match->location), int(match->length)));
        }
        return {};
    // This role and expandedRole describe the whole list and ignore which row is asked.
    case countRole:
        return m_model.mentionCount();
    case expandedRole:
        return m_showsMentions;
    case Qt::ToolTipRole:
        if (row.kind == Kind::mentionsToggle)
            return Editor::Localized::string(QStringLiteral("Notes that mention this one without linking to it"));
        if (row.kind == Kind::mention)
            return Editor::Localized::string(QStringLiteral("Turn this mention into [[%@]]"), {m_model.name()});
        return {};
    default:
        return {};
    }
}

// --- Drawing ---

namespace {

constexpr int inset = 16;
constexpr int previewPadding = 7;

QFont titleFont()
{
    return ChromeText::systemFontInPoints(12, QFont::Medium);
}
QFont smallFont()
{
    return ChromeText::systemFontInPoints(10);
}
QFont previewFont()
{
    return ChromeText::systemFontInPoints(12);
}
QFont toggleFont()
{
    return ChromeText::systemFontInPoints(12, QFont::DemiBold);
}

QColor tertiary()
{
    return Platform::systemColor(Platform::SystemColor::tertiaryLabel);
}

// A missing value reads as 0, which is noteTitle, so the index has to come from a
// BacklinksListModel.
BacklinksListModel::Kind kindOf(const QModelIndex& index)
{
    return BacklinksListModel::Kind(index.data(BacklinksListModel::kindRole).toInt());
}

// The preview's text box inside a row.
QRect previewRect(const QRect& row, BacklinksListModel::Kind kind)
{
    // A row 300 wide starting at 0 gives a box from 16 to 283, since QRect's right edge is
    // inclusive: 268 pixels of text.
    QRect box = row.adjusted(inset, previewPadding, -inset, -previewPadding);
    if (kind == BacklinksListModel::Kind::mention)
        box.setRight(BacklinksDelegate::linkButtonRect(row).left() - 4);
    return box;
}

// At most two lines at the width; the second line is shortened with an
// ellipsis when text remains.
struct PreviewLines {
    // Lines taken from the layout with lineAt() can be used only while it lives, so the result has
    // to be kept until drawing is done.
    std::unique_ptr<QTextLayout> layout;
    int lines = 0;
    bool truncated = false;
    int height = 0;
    // How much of the text shows: all of the first line and, when the
    // second is shortened, the part before its ellipsis.
    qsizetype shownEnd = 0;
};

// `start` counts in the text of the layout that gets the format; a layout holding just the second
// line needs it shifted first.
QTextLayout::FormatRange boldMatch(int start, int length, const QColor& primary)
{
    QTextLayout::FormatRange bold;
    bold.start = start;
    bold.length = length;
    bold.format.setFontWeight(QFont::Bold);
    bold.format.setForeground(primary);
    return bold;
}

// The second line's text when more follows: the rest of the preview
// shortened to the width with an ellipsis.
QString shortenedRest(const QString& text, qsizetype from, int width)
{
    // Measured in previewFont() without the match's bold. Text that already fits comes back
    // unchanged, with no ellipsis.
    return QFontMetrics(previewFont()).elidedText(text.mid(from), Qt::ElideRight, width);
}

// Lays out the text for both sizeHint() and paint(). Callers that only measure pass an empty
// colour, which has no effect on the breaks.
PreviewLines layoutPreview(const QString& text, const std::optional<QPoint>& match, int width, const QColor& primary)
{
    PreviewLines result;
    result.layout = std::make_unique<QTextLayout>(text, previewFont());
    if (match)
        result.layout->setFormats({boldMatch(match->x(), match->y(), primary)});
    QTextOption option;
    // Words stay whole where possible; one that is longer than a line is broken inside instead of
    // running out of the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.layout->setTextOption(option);
    result.layout->beginLayout();
    qreal y = 0;
    while (result.lines < 2) {
        QTextLine line = result.layout->createLine();
        // An invalid line means the text is used up.
        if (!line.isValid())
            break;
        // The width has to be set before the next line is created, because it decides where that
        // one starts. A very narrow list can make the box width negative, hence the floor of 20.
        line.setLineWidth(std::max(width, 20));
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++result.lines;
    }
    // The extra line is created only as a test: it is valid when text remains after the second. It
    // is neither counted nor drawn, and must be asked for before endLayout().
    result.truncated = result.layout->createLine().isValid();
    result.layout->endLayout();
    result.height = int(std::ceil(y));
    if (result.lines == 0)
        result.height = QFontMetrics(previewFont()).height();
    result.shownEnd = text.size();
    if (result.truncated) {
        const qsizetype secondStart = result.layout->lineAt(1).textStart();
        const QString rest = shortenedRest(text, secondStart, std::max(width, 20));
        // With the second line starting at 40 and a shortened rest of 31 characters, the shown
        // part ends at 40 + 30 = 70.
        result.shownEnd = secondStart + std::max<qsizetype>(rest.size() - 1, 0); // without the ellipsis
    }
    return result;
}

} // namespace

BacklinksDelegate::Preview BacklinksDelegate::shownPreview(const QString& text, std::optional<QPoint> match, int width)
{
    Preview preview{text, match};
    // A match past the two lines: the text starts a few words before it
    // instead, after an ellipsis, so the link or mention is always in view.
    for (int lead : {24, 8, 0}) {
        // Each round first tests what the round before left: the whole text, then the cut with 24
        // characters of lead, then the one with 8. The cut without lead is taken untested.
        if (!preview.match)
            break;
        const PreviewLines lines = layoutPreview(preview.text, preview.match, width, {});
        if (preview.match->x() + preview.match->y() <= lines.shownEnd)
            break;
        // Counted in the original text and match, not in the last attempt, so the cuts don't add
        // up.
        qsizetype start = std::max<qsizetype>(match->x() - lead, 0);
        // From the start of the next whole word before the match.
        if (start > 0 && text[start - 1] != u' ') {
            // A space at or after the match is ignored, because starting behind it would cut into
            // the match; the text then begins in the middle of a word.
            const qsizetype space = text.indexOf(u' ', start);
            if (space >= 0 && space < match->x())
                start = space + 1;
        }
        // From 0 the text would be the same with a needless ellipsis in front.
        if (start <= 0)
            break;
        preview.text = QStringLiteral("…") + text.mid(start);
        // The 1 is the ellipsis. For a match at 200, a lead of 24 gives 176; if the next space is
        // at 179, the text starts at 180 and the match moves to 21.
        preview.match = QPoint(int(match->x() - start + 1), match->y());
    }
    return preview;
}

BacklinksDelegate::BacklinksDelegate(Actions actions, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_actions(std::move(actions))
{
}

QRect BacklinksDelegate::linkButtonRect(const QRect& row)
{
    const QFontMetrics metrics(ChromeText::systemFontInPoints(11));
    const int width = metrics.horizontalAdvance(Editor::Localized::string(QStringLiteral("Link"))) + 16;
    // Depends on the row's right and top edges but not on its height, so sizeHint() can ask before
    // the height is known. In a row 300 wide, a button of width 40 spans 248 to 287.
    return QRect(row.right() - 12 - width + 1, row.top() + 5, width, metrics.height() + 6);
}

QSize BacklinksDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The viewport's width leaves out a visible scroll bar. A widget given in the option must be
    // an item view, as the cast doesn't check.
    const int width = option.widget ? static_cast<const QAbstractItemView*>(option.widget)->viewport()->width()
                                    : option.rect.width();
    switch (kindOf(index)) {
    case BacklinksListModel::Kind::noteTitle:
        // The 10 is the gap above the title; paint() starts its line at the same offset.
        return {width, 10 + QFontMetrics(titleFont()).height()};
    case BacklinksListModel::Kind::divider:
        return {width, 9};
    case BacklinksListModel::Kind::mentionsToggle:
        return {width, 20 + QFontMetrics(toggleFont()).height()};
    case BacklinksListModel::Kind::backlink:
    case BacklinksListModel::Kind::mention: {
        // The height of 100 plays no part: only the box's width is read, and the button is placed
        // from the top.
        const QRect box = previewRect(QRect(0, 0, width, 100), kindOf(index));
        const auto lines = layoutPreview(index.data().toString(), std::nullopt, box.width(), {});
        const int height = lines.height + 2 * previewPadding;
        // A mention with one line of text still has to hold its button. At a font height of 14 the
        // button spans 5 to 24, so the row gets at least 29.
        return {width, kindOf(index) == BacklinksListModel::Kind::mention
                           ? std::max(height, linkButtonRect(QRect(0, 0, width, 100)).bottom() + 5)
                           : height};
    }
    }
    return {width, 20};
}

void BacklinksDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const QColor secondary = ChromeColors::secondaryInk(&m_theme, m_increasedContrast);
    const QColor primary = ChromeColors::primaryInk(&m_theme);
    // The view uses one painter for many rows, so the pen, font and clip set here must not reach
    // the next one.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const auto kind = kindOf(index);
    switch (kind) {
    case BacklinksListModel::Kind::noteTitle: {
        const QFontMetrics title(titleFont());
        const QRect line(row.left() + inset, row.top() + 10, row.width() - 2 * inset, title.height());
        ChromePainting::paintSymbol(*painter, QRectF(line.left(), line.center().y() - 5, 10, 10),
                                    Editor::KelvoSymbol::document, tertiary());
        int x = line.left() + 15;
        const QString name = title.elidedText(index.data().toString(), Qt::ElideRight, line.right() - x);
        painter->setFont(titleFont());
        painter->setPen(primary);
        painter->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name);
        // Moves past the name as drawn, after any shortening; the folder gets only what is left of
        // the line.
        x += title.horizontalAdvance(name) + 5;
        const QString folder = index.data(BacklinksListModel::folderRole).toString();
        if (!folder.isEmpty() && x < line.right()) {
            painter->setFont(smallFont());
            painter->setPen(tertiary());
            painter->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(smallFont()).elidedText(folder, Qt::ElideRight, line.right() - x));
        }
        break;
    }
    case BacklinksListModel::Kind::divider:
        painter->setPen(QPen(ChromeColors::hairline(&m_theme), 1));
        // With antialiasing on, a line of width 1 centred on a half coordinate fills one row of
        // pixels instead of blurring over two.
        painter->drawLine(QPointF(row.left(), row.bottom() - 0.5), QPointF(row.right(), row.bottom() - 0.5));
        break;
    case BacklinksListModel::Kind::mentionsToggle: {
        const QRect line = row.adjusted(inset, 10, -inset, -10);
        const bool expanded = index.data(BacklinksListModel::expandedRole).toBool();
        ChromePainting::paintSymbol(*painter, QRectF(line.left(), line.center().y() - 4.5, 9, 9),
                                    Editor::KelvoSymbol::chevronRight, secondary, expanded ? 90 : 0);
        int x = line.left() + 15;
        // The count always shows whole: the title gives way to it when the
        // row is narrow (a scroll bar beside the list, say).
        const QString count = QString::number(index.data(BacklinksListModel::countRole).toInt());
        const int countWidth = QFontMetrics(smallFont()).horizontalAdvance(count) + 1;
        const QFontMetrics toggleMetrics(toggleFont());
        // The title gets what the gap of 6 and the count leave over: from 31 to 200 with a count
        // 13 wide, that is 150.
        const QString title
            = toggleMetrics.elidedText(index.data().toString(), Qt::ElideRight, line.right() - x - 6 - countWidth);
        painter->setFont(toggleFont());
        painter->setPen(secondary);
        painter->drawText(QRect(x, line.top(), line.right() - x, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          title);
        x += toggleMetrics.horizontalAdvance(title) + 6;
        painter->setFont(smallFont());
        painter->setPen(tertiary());
        painter->drawText(QRect(x, line.top(), std::max(line.right() - x, countWidth), line.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, count);
        break;
    }
    case BacklinksListModel::Kind::backlink:
    case BacklinksListModel::Kind::mention: {
        ChromePainting::QuietRowLook look;
        look.isHovered = option.state & QStyle::State_MouseOver;
        look.increasedContrast = m_increasedContrast;
        ChromePainting::paintQuietRow(*painter, row, look, &m_theme, ChromeColors::accent(&m_theme));
        const QRect box = previewRect(row, kind);
        const QVariant match = index.data(BacklinksListModel::matchRole);
        // From here on the text and match of `preview` belong together; the index's own match
        // would point to the wrong place in a text that was cut.
        const Preview preview = shownPreview(
            index.data().toString(), match.isValid() ? std::optional(match.toPoint()) : std::nullopt, box.width());
        const auto lines = layoutPreview(preview.text, preview.match, box.width(), primary);
        painter->setPen(secondary);
        painter->setFont(previewFont());
        for (int number = 0; number < lines.lines; ++number) {
            const QTextLine line = lines.layout->lineAt(number);
            // The layout's own second line stops at its break with no ellipsis, so a separate
            // layout of the shortened rest is drawn in its place.
            if (number == 1 && lines.truncated) {
                // The rest of the text, shortened to the line, the match
                // still in bold where it reaches it.
                const QString rest = shortenedRest(preview.text, line.textStart(), box.width());
                QTextLayout second(rest, previewFont());
                if (preview.match) {
                    // Shifts the match to this line and leaves the ellipsis out. With the line
                    // starting at 40, a match from 35 to 45 is bold from 0 to 5 here, its first
                    // half being on the line above.
                    const int start = std::max(preview.match->x() - int(line.textStart()), 0);
                    const int end = std::min(preview.match->x() + preview.match->y() - int(line.textStart()),
                                             int(rest.size()) - 1);
                    if (end > start)
                        second.setFormats({boldMatch(start, end - start, primary)});
                }
                second.beginLayout();
                QTextLine only = second.createLine();
                // The bold part can be wider than the measured text; the extra 40 keep it from
                // wrapping to a second line that would not be drawn, and the clip below cuts what
                // passes the box.
                only.setLineWidth(box.width() + 40); // already shortened to the box
                only.setPosition(QPointF(0, 0));
                second.endLayout();
                painter->setClipRect(box.adjusted(0, 0, 0, 1));
                second.draw(painter, QPointF(box.left(), box.top() + line.y()));
                painter->setClipping(false);
                continue;
            }
            painter->setClipRect(box.adjusted(0, 0, 0, 1));
            line.draw(painter, box.topLeft());
            painter->setClipping(false);
        }
        if (kind == BacklinksListModel::Kind::mention) {
            // The button is only painted, not a widget; editorEvent() finds clicks on it through
            // the same linkButtonRect().
            QStyleOptionButton button;
            button.rect = linkButtonRect(row);
            button.text = Editor::Localized::string(QStringLiteral("Link"));
            button.state = QStyle::State_Enabled;
            button.fontMetrics = QFontMetrics(ChromeText::systemFontInPoints(11));
            painter->setFont(ChromeText::systemFontInPoints(11));
            const QWidget* widget = option.widget;
            (widget ? widget->style() : QApplication::style())
                ->drawControl(QStyle::CE_PushButton, &button, painter, widget);
        }
        break;
    }
    }
    painter->restore();
}

bool BacklinksDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    // Acts on the release alone. Returning false leaves other events to the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
        return false;
    switch (kindOf(index)) {
    case BacklinksListModel::Kind::backlink:
        // An empty std::function throws when called, so each action is checked first. The row
        // number holds only until the next rebuild.
        if (m_actions.open)
            m_actions.open(index.row());
        return true;
    // Two targets share this row: the button links, and the rest of it opens the note.
    case BacklinksListModel::Kind::mention:
        if (linkButtonRect(option.rect).contains(mouse->position().toPoint())) {
            if (m_actions.link)
                m_actions.link(index.row());
        } else if (m_actions.open) {
            m_actions.open(index.row());
        }
        return true;
    case BacklinksListModel::Kind::mentionsToggle:
        if (m_actions.toggle)
            m_actions.toggle();
        return true;
    default:
        return false;
    }
}

bool BacklinksDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    // A mention's tooltip belongs to its "Link" button alone.
    if (kindOf(index) == BacklinksListModel::Kind::mention && !linkButtonRect(option.rect).contains(event->pos())) {
        // Removes a tooltip still open from the button; returning true ends the request here.
        QToolTip::hideText();
        return true;
    }
    // The other kinds have no tooltip text in data(), so their requests are declined below.
    if (kindOf(index) == BacklinksListModel::Kind::mention || kindOf(index) == BacklinksListModel::Kind::mentionsToggle)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    return false;
}

} // namespace Kelvo
