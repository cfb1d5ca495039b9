/*
 * Shows a floating picker in which typing filters a model's templates and one of them is
 * committed. Control runs in a loop: the search field's signals call the model, and the model's
 * signals come back to set the title, refill the rows and move the highlight. A change of theme or
 * contrast only recolours, while new matches or a new folder also measure the panel again. The
 * overlay follows the model's visibility and gives the panel its theme and folder before
 * presenting it, since construction leaves it without a measured size.
 */
#include "Kelvo/TemplatePicker/TemplatePickerPanel.h"

#include "Kelvo/Chrome/AccessibleChoice.h"
#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Panels/PanelPieces.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

constexpr int templateRowInsetX = 10;
constexpr int templateRowInsetY = 8;
constexpr int templateIconCell = 28;

QString titleFor(TemplatePickerModel::Purpose purpose)
{
    return Editor::Localized::string(purpose == TemplatePickerModel::Purpose::insert
                                         ? QStringLiteral("Insert Template…")
                                         : QStringLiteral("New Note from Template…"));
}

// One template: the icon cell, then its name over its folder.
class TemplateRowDelegate final : public QStyledItemDelegate {
public:
    // The theme is held by reference to the panel's own copy, which setTheme overwrites in place,
    // so the delegate paints in new colours without being made again.
    TemplateRowDelegate(const Editor::KelvoTheme& theme, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_theme(theme)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return {TemplatePickerPanel::surfaceWidth,
                2 * templateRowInsetY + std::max(templateIconCell, textHeight(index))};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect content
            = option.rect.adjusted(templateRowInsetX, templateRowInsetY, -templateRowInsetX, -templateRowInsetY);
        painter->save();
        ChromePainting::paintMenuIcon(*painter,
                                      QPointF(content.left(), content.center().y() - templateIconCell / 2.0 + 0.5),
                                      QStringLiteral("square.on.square"), m_theme);
        const QString folder = index.data(MatchRows::folderRole).toString();
        const QFontMetrics name(nameFont());
        const QFontMetrics small(folderFont());
        const int left = content.left() + templateIconCell + 8;
        // right() is the last pixel inside the rectangle, so the text ends one pixel short of the
        // inset. For a row 420 wide from x 0, left is 10 + 28 + 8 = 46, right() is 409 and the
        // width 363; both lines are elided to it.
        const int width = content.right() - left;
        const int top = content.center().y() - textHeight(index) / 2 + 1;
        painter->setFont(nameFont());
        painter->setPen(ChromeColors::primaryInk(&m_theme));
        painter->drawText(QRect(left, top, width, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          name.elidedText(index.data().toString(), Qt::ElideRight, width));
        if (!folder.isEmpty()) {
            painter->setFont(folderFont());
            painter->setPen(ChromeColors::secondaryInk(&m_theme));
            painter->drawText(QRect(left, top + name.height() + 1, width, small.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, small.elidedText(folder, Qt::ElideRight, width));
        }
        painter->restore();
    }

private:
    static QFont nameFont() { return ChromeText::systemFontInPoints(12); }
    static QFont folderFont() { return ChromeText::systemFontInPoints(10); }
    // Must allow for what paint draws: the name and, only with a folder, the one-pixel gap and the
    // smaller line. If the two disagreed, the row's height and the centring of its text would be
    // off.
    static int textHeight(const QModelIndex& index)
    {
        const bool folder = !index.data(MatchRows::folderRole).toString().isEmpty();
        return QFontMetrics(nameFont()).height() + (folder ? 1 + QFontMetrics(folderFont()).height() : 0);
    }

    const Editor::KelvoTheme& m_theme;
};

} // namespace

// Members are initialised in the header's order, which has to keep each row widget ahead of the
// labels and field parented to it. The rows read the matches through a reference, so the model
// must outlive the panel.
TemplatePickerPanel::TemplatePickerPanel(TemplatePickerModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_titleRow(new QWidget(this))
    , m_title(new QLabel(m_titleRow))
    , m_count(new QLabel(m_titleRow))
    , m_searchRow(new QWidget(this))
    , m_icon(new QLabel(m_searchRow))
    , m_field(new SearchField(m_searchRow))
    , m_rows(new MatchRows(
          [&model]() -> const auto& { return model.matches(); }, this))
    , m_list(new SearchResultList(listHeight, this))
    , m_empty(new QLabel(this))
    , m_hint(new QLabel(this))
{
    setObjectName(QStringLiteral("TemplatePickerPanel"));
    setAttribute(Qt::WA_TranslucentBackground);

    m_title->setObjectName(QStringLiteral("TemplatePickerTitle"));
    QFont titleFont = ChromeText::systemFontInPoints(12, QFont::DemiBold);
    m_title->setFont(titleFont);
    m_count->setObjectName(QStringLiteral("TemplatePickerCount"));
    m_count->setFont(ChromeText::systemFontInPoints(11));
    auto* titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(12, 10, 12, 0);
    titleLayout->addWidget(m_title);
    titleLayout->addStretch(1);
    titleLayout->addWidget(m_count);

    m_field->setObjectName(QStringLiteral("TemplatePickerField"));
    m_field->setPlaceholderText(Editor::Localized::string(QStringLiteral("Search Templates")));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->setFont(ChromeText::systemFontInPoints(13));
    auto* searchLayout = new QHBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(10, 10, 10, 10);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(m_icon);
    searchLayout->addWidget(m_field, 1);

    m_list->setObjectName(QStringLiteral("TemplatePickerList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new TemplateRowDelegate(m_theme, this));
    // An index that is negative or past the current matches is dropped. The selection is set first
    // because commit takes no index.
    AccessibleChoice::attach(*m_list, [this](int index) {
        if (index < 0 || index >= m_model.matches().size())
            return;
        m_model.setSelection(index);
        m_model.commit();
    });
    m_empty->setObjectName(QStringLiteral("TemplatePickerEmpty"));
    m_empty->setText(Editor::Localized::string(QStringLiteral("No Templates")));
    m_empty->setFont(ChromeText::systemFontInPoints(12));
    m_empty->setContentsMargins(12, 10, 12, 10);
    m_hint->setObjectName(QStringLiteral("TemplatePickerHint"));
    m_hint->setFont(ChromeText::systemFontInPoints(11));
    m_hint->setWordWrap(true);
    m_hint->setContentsMargins(12, 0, 12, 12);
    m_hint->setFixedWidth(surfaceWidth);

    auto* column = new QVBoxLayout(this);
    const int margin = SearchOverlay::shadowMargin;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    column->addWidget(m_titleRow);
    column->addWidget(m_searchRow);
    column->addSpacing(1); // the divider, drawn by the panel
    column->addWidget(m_list);
    column->addWidget(m_empty);
    column->addWidget(m_hint);

    // textEdited reports only the user's typing, not setText, so writing the model's query back
    // below does not come round again as a new query.
    connect(m_field, &QLineEdit::textEdited, &m_model, &TemplatePickerModel::setQuery);
    connect(m_field, &SearchField::submitted, &m_model, &TemplatePickerModel::commit);
    connect(m_field, &SearchField::stepped, &m_model, &TemplatePickerModel::move);
    connect(m_field, &SearchField::cancelled, &m_model, &TemplatePickerModel::close);
    // Text that already matches is left alone: setText puts the cursor at the end, which would
    // disturb someone typing in the middle of a word.
    connect(&m_model, &TemplatePickerModel::queryChanged, this, [this] {
        if (m_field->text() != m_model.query())
            m_field->setText(m_model.query());
    });
    connect(&m_model, &TemplatePickerModel::purposeChanged, this,
            [this] { m_title->setText(titleFor(m_model.purpose())); });
    connect(&m_model, &TemplatePickerModel::matchesChanged, this, &TemplatePickerPanel::reload);
    connect(&m_model, &TemplatePickerModel::selectionChanged, this, [this] {
        m_list->setHighlight(m_model.selection(), true);
        AccessibleChoice::setHighlightedRow(*m_list, m_model.selection());
        if (m_model.highlighted())
            m_list->scrollTo(m_rows->index(m_model.selection()), QAbstractItemView::EnsureVisible);
    });
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this,
            &TemplatePickerPanel::applyTheme);
    // The signals above tell only of later changes, so the present purpose and query are copied in
    // once here.
    m_title->setText(titleFor(m_model.purpose()));
    m_field->setText(m_model.query());
    applyTheme();
    // The rows and the panel's size come with the templates folder, given
    // each time the panel is presented: laying out the wrapped hint here
    // cost every launch as much as a screen of the note.
}

void TemplatePickerPanel::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    applyTheme();
}

void TemplatePickerPanel::applyTheme()
{
    const QColor primary = ChromeColors::primaryInk(&m_theme);
    const QColor secondary = ChromeColors::secondaryInk(&m_theme);
    PanelPieces::setInk(m_title, primary);
    PanelPieces::setInk(m_count, secondary);
    PanelPieces::setInk(m_empty, secondary);
    PanelPieces::setInk(m_hint, secondary);
    PanelPieces::setInk(m_field, primary);
    // Taken after setInk and changed in one role only, so the ink set above is kept.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, Platform::systemColor(Platform::SystemColor::tertiaryLabel));
    m_field->setPalette(palette);
    m_icon->setPixmap(ChromePainting::symbolPixmap(Editor::KelvoSymbol::template_, 14, secondary));
    m_list->setTheme(m_theme);
    update();
}

void TemplatePickerPanel::setTemplatesFolder(const QString& folder)
{
    // A setting of nothing but spaces counts as no folder, which makes the hint point to the
    // settings instead.
    m_templatesFolder = folder.trimmed();
    reload();
}

QRect TemplatePickerPanel::surfaceRect() const
{
    const int margin = SearchOverlay::shadowMargin;
    return rect().adjusted(margin, margin, -margin, -margin);
}

void TemplatePickerPanel::reload()
{
    m_rows->reload();
    const auto count = m_model.matches().size();
    m_count->setText(Editor::Localized::string(QStringLiteral("%lld"), {qlonglong(count)}));
    // No rows, whether there are no templates or the query matches none: the
    // empty-list text in the list's place.
    const bool empty = count == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    // No templates at all (an empty query lists every one): where they
    // live and how to make one.
    const bool none = empty && m_model.query().isEmpty();
    // Set even when the hint will stay hidden, and before its height is asked for below, which
    // depends on the text.
    m_hint->setText(
        m_templatesFolder.isEmpty()
            ? Editor::Localized::string(QStringLiteral("Templates are notes kept in a templates folder; name one in "
                                                       "Settings \u25B8 Editing."))
            : Editor::Localized::string(
                  QStringLiteral("Templates are the notes in the folder \u201C%@\u201D of this workspace. To make one, "
                                 "put a note there: {{title}}, {{date}} and {{time}} in it are filled in."),
                  {m_templatesFolder}));
    m_hint->setVisible(none);
    m_list->setFixedHeight(m_list->fittingHeight());
    m_list->setHighlight(m_model.selection(), false);
    AccessibleChoice::setHighlightedRow(*m_list, m_model.selection());
    const int margin = SearchOverlay::shadowMargin;
    // Three cases: matches give the list's height, a query that matches nothing gives the empty
    // text alone, and no templates at all gives the empty text plus the hint. A wrapped label's
    // height depends on its width, so the hint is asked for its height at 420.
    const int below = empty ? m_empty->sizeHint().height() + (none ? m_hint->heightForWidth(surfaceWidth) : 0)
                            : m_list->fittingHeight();
    // The sum repeats the column's layout, divider pixel included, so a widget added to the column
    // must be added here too. With a title row of 27, a search row of 41 and a list of 88, the
    // surface is 27 + 41 + 1 + 88 = 157 high, and the margin comes on top twice.
    setFixedSize(surfaceWidth + 2 * margin,
                 2 * margin + m_titleRow->sizeHint().height() + m_searchRow->sizeHint().height() + 1 + below);
}

void TemplatePickerPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect surface = surfaceRect();
    ChromePainting::paintFloatingSurface(painter, QRectF(surface), m_theme, 14, true,
                                         Platform::Accessibility::shared().increaseContrast());
    // bottom() is the row's last pixel, so one below it is the pixel the layout left free. A
    // search row from y 40, 41 high, has bottom() 80 and the line lies at 81.
    painter.fillRect(QRect(surface.left(), m_searchRow->geometry().bottom() + 1, surface.width(), 1),
                     ChromeColors::hairline(&m_theme));
}

// --- Overlay ---

TemplatePickerOverlay::TemplatePickerOverlay(TemplatePickerModel& model, const Editor::ThemeLibrary& themes,
                                             const Editor::EditorSettings& settings, QWidget& content)
    : SearchOverlay(content, new TemplatePickerPanel(model))
    , m_model(model)
    , m_themes(themes)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("TemplatePickerOverlay"));
    // The base was given this very type in the initialiser, which is what makes the cast hold. It
    // must come before follow, which uses the pointer.
    m_picker = static_cast<TemplatePickerPanel*>(&panel());
    closeRequested = [this] { m_model.close(); };
    connect(&model, &TemplatePickerModel::isVisibleChanged, this, &TemplatePickerOverlay::follow);
    connect(&themes, &Editor::ThemeLibrary::changed, this, [this] { m_picker->setTheme(m_themes.current()); });
    // The model may be visible already, and then no signal would announce it.
    follow();
}

void TemplatePickerOverlay::follow()
{
    if (m_model.isVisible()) {
        // Theme and folder are read afresh at each showing, so a folder changed in the settings is
        // picked up then. setTemplatesFolder also gives the panel its size, so it has to come
        // before present.
        m_picker->setTheme(m_themes.current());
        m_picker->setTemplatesFolder(m_settings.templatesFolder());
        present(&m_picker->field());
    } else {
        dismiss();
    }
}

} // namespace Kelvo
