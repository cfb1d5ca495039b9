/*
 * Lays out and paints the quick-open panel and ties it to its model in both directions. Typing,
 * Return, the arrows and Escape in the field call the model; its matchesChanged signal rebuilds
 * rows, count and size through reload(), while selectionChanged slides the highlight. The overlay
 * watches the model's visibility and presents or dismisses the panel, so closing goes through the
 * model too. Theme changes reach the panel from the overlay, accessibility changes directly, and
 * both end in applyTheme().
 */
#include "Kelvo/QuickOpen/QuickOpenPanel.h"

#include "Kelvo/Chrome/AccessibleChoice.h"
#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Panels/PanelPieces.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/Strings.h>

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

constexpr int quickOpenRowInsetX = 10;
constexpr int quickOpenRowInsetY = 5;
constexpr int quickOpenIconSize = 11;

QColor tertiaryInk()
{
    return Platform::systemColor(Platform::SystemColor::tertiaryLabel);
}

// One note: the document symbol, then its name (matched characters bold)
// over its folder when it has one.
class QuickOpenRowDelegate final : public QStyledItemDelegate {
public:
    // The theme is held by reference to the panel's own copy. The panel assigns a new theme into
    // that same object, so the next paint picks it up without a call here.
    QuickOpenRowDelegate(const Editor::KelvoTheme& theme, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_theme(theme)
        , m_nameFont(ChromeText::systemFontInPoints(12))
        , m_folderFont(ChromeText::systemFontInPoints(10))
        , m_nameHeight(QFontMetrics(m_nameFont).height())
        , m_folderHeight(QFontMetrics(m_folderFont).height())
    {
    }

    // Asked of every row at each keystroke: from measures taken once.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const bool folder = !index.data(MatchRows::folderRole).toString().isEmpty();
        // A name 15 high gives 2 × 5 + 15 = 25; a folder 12 high adds 1 + 12, making 38.
        return {QuickOpenPanel::surfaceWidth,
                2 * quickOpenRowInsetY + m_nameHeight + (folder ? 1 + m_folderHeight : 0)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The highlight is the list's, drawn beneath the rows.
        const QRect content
            = option.rect.adjusted(quickOpenRowInsetX, quickOpenRowInsetY, -quickOpenRowInsetX, -quickOpenRowInsetY);
        // The raw name, not the shown one, because the hits count its characters; emphasis()
        // carries them over to the shown text.
        const QString name = index.data(MatchRows::nameRole).toString();
        const QString folder = index.data(MatchRows::folderRole).toString();
        const auto hits = index.data(MatchRows::hitsRole).value<QList<qint64>>();
        // The clip, pen and font set below would otherwise carry over to whatever the list paints
        // next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        ChromePainting::paintSymbol(*painter,
                                    QRectF(content.left(), content.center().y() - quickOpenIconSize / 2.0,
                                           quickOpenIconSize, quickOpenIconSize),
                                    Editor::KelvoSymbol::document, ChromeColors::secondaryInk(&m_theme));
        // The text starts after the symbol and a gap of 8. In a row 460 wide the content is 440,
        // leaving 440 - 11 - 8 = 421 for the text.
        const QRect text(content.left() + quickOpenIconSize + 8, content.top(), content.width() - quickOpenIconSize - 8,
                         content.height());
        painter->setClipRect(text);

        QTextLayout layout(Platform::DisplayNames::shown(name), m_nameFont);
        QList<QTextLayout::FormatRange> formats;
        // These ranges count UTF-16 units of the shown name, the same string the layout holds, so
        // they can be used as formats unchanged.
        for (const Platform::TextRange& range : QuickOpenPanel::emphasis(name, hits)) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            formats.append({int(range.location), int(range.length), bold});
        }
        layout.setFormats(formats);
        // One unbroken line: a name too long for the row is cut by the clip above, while the
        // folder below is shortened with an ellipsis.
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(noWrap);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        layout.endLayout();
        painter->setPen(ChromeColors::primaryInk(&m_theme));
        layout.draw(painter, QPointF(text.left(), text.top()));
        if (!folder.isEmpty()) {
            const QFontMetrics folderMetrics(m_folderFont);
            painter->setFont(m_folderFont);
            painter->setPen(tertiaryInk());
            painter->drawText(QRect(text.left(), text.top() + m_nameHeight + 1, text.width(), m_folderHeight),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              folderMetrics.elidedText(folder, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }

private:
    const Editor::KelvoTheme& m_theme;
    // The constructor measures the heights from these fonts, and members are initialised in the
    // order of declaration, so the fonts must stay ahead of the heights.
    QFont m_nameFont;
    QFont m_folderFont;
    int m_nameHeight;
    int m_folderHeight;
};

// The close symbol alone, its whole square clickable, no frame or fill.
class QuickOpenCloseButton final : public QAbstractButton {
public:
    explicit QuickOpenCloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        // A click must not take the keyboard from the search field.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        ChromePainting::paintSymbol(painter, QRectF(1.5, 1.5, 13, 13), Editor::KelvoSymbol::clearField, tertiaryInk());
    }
};

} // namespace

// The signals report later changes only, so the constructor ends by taking over the query and rows
// the model already has. The header is created before the icon, field, count and button because
// they take it as their parent.
QuickOpenPanel::QuickOpenPanel(QuickOpenModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_header(new QWidget(this))
    , m_icon(new QLabel(m_header))
    , m_field(new SearchField(m_header))
    , m_count(new QLabel(m_header))
    , m_close(new QuickOpenCloseButton(m_header))
    , m_rows(new MatchRows(
          [&model]() -> const auto& { return model.matches(); }, this))
    , m_list(new SearchResultList(listHeight, this))
{
    setObjectName(QStringLiteral("QuickOpenPanel"));
    setAccessibleName(Editor::Localized::string(QStringLiteral("Open Quickly…")));
    setAttribute(Qt::WA_TranslucentBackground);

    m_field->setObjectName(QStringLiteral("QuickOpenField"));
    m_field->setPlaceholderText(Editor::Localized::string(QStringLiteral("Open Quickly…")));
    m_field->setAccessibleName(m_field->placeholderText());
    m_field->setFont(ChromeText::systemFontInPoints(13));
    m_count->setObjectName(QStringLiteral("QuickOpenCount"));
    m_count->setFont(ChromeText::systemFontInPoints(11));
    m_close->setObjectName(QStringLiteral("QuickOpenClose"));
    m_close->setToolTip(Editor::Localized::string(QStringLiteral("Close (Esc)")));
    m_close->setAccessibleName(Editor::Localized::string(QStringLiteral("Close")));
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    row->addWidget(m_icon);
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    row->addWidget(m_close);

    m_list->setObjectName(QStringLiteral("QuickOpenList"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new QuickOpenRowDelegate(m_theme, this));
    AccessibleChoice::attach(*m_list, [this](int index) {
        // The row's note, exactly as Return would open it.
        if (index < 0 || index >= m_model.matches().size())
            return;
        // open() takes no row, so the choice has to be made through the selection first.
        m_model.setSelection(index);
        m_model.open();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(SearchOverlay::shadowMargin, SearchOverlay::shadowMargin, SearchOverlay::shadowMargin,
                               SearchOverlay::shadowMargin);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addSpacing(1); // the divider, drawn by the panel
    column->addWidget(m_list);

    // textEdited comes from the user's typing and not from setText(), so the field following
    // queryChanged below does not call setQuery() again.
    connect(m_field, &QLineEdit::textEdited, &m_model, &QuickOpenModel::setQuery);
    connect(m_field, &SearchField::submitted, &m_model, &QuickOpenModel::open);
    connect(m_field, &SearchField::stepped, &m_model, &QuickOpenModel::move);
    connect(m_field, &SearchField::cancelled, &m_model, &QuickOpenModel::close);
    connect(m_close, &QAbstractButton::clicked, &m_model, &QuickOpenModel::close);
    // Text that already agrees is left alone, since setText() would move the caret to the end in
    // the middle of an edit.
    connect(&m_model, &QuickOpenModel::queryChanged, this, [this] {
        // Set from elsewhere (the automation channel): the field follows.
        if (m_field->text() != m_model.query())
            m_field->setText(m_model.query());
    });
    connect(&m_model, &QuickOpenModel::matchesChanged, this, &QuickOpenPanel::reload);
    connect(&m_model, &QuickOpenModel::selectionChanged, this, [this] {
        m_list->setHighlight(m_model.selection(), true);
        AccessibleChoice::setHighlightedRow(*m_list, m_model.selection());
        if (m_model.highlighted())
            m_list->scrollTo(m_rows->index(m_model.selection()), QAbstractItemView::EnsureVisible);
    });
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, &QuickOpenPanel::applyTheme);
    m_field->setText(m_model.query());
    applyTheme();
    reload();
}

void QuickOpenPanel::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    applyTheme();
}

void QuickOpenPanel::applyTheme()
{
    const QColor primary = ChromeColors::primaryInk(&m_theme);
    PanelPieces::setInk(m_field, primary);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, tertiaryInk());
    m_field->setPalette(palette);
    PanelPieces::setInk(m_count, tertiaryInk());
    m_icon->setPixmap(ChromePainting::symbolPixmap(QStringLiteral("bolt"), 14, ChromeColors::secondaryInk(&m_theme)));
    m_list->setTheme(m_theme);
    update();
}

QRect QuickOpenPanel::surfaceRect() const
{
    const int margin = SearchOverlay::shadowMargin;
    return rect().adjusted(margin, margin, -margin, -margin);
}

// The rows are reset before anything is measured, because fittingHeight() adds up the heights of
// the rows the list now has. That height is capped at listHeight; beyond it the list scrolls.
void QuickOpenPanel::reload()
{
    m_rows->reload();
    const auto count = m_model.matches().size();
    m_count->setText(Editor::Localized::string(QStringLiteral("%lld"), {qlonglong(count)}));
    const int height = m_list->fittingHeight();
    m_list->setFixedHeight(height);
    // A fresh list shows its highlight in place; the list keeps its scroll.
    m_list->setHighlight(m_model.selection(), false);
    AccessibleChoice::setHighlightedRow(*m_list, m_model.selection());
    const int margin = SearchOverlay::shadowMargin;
    // The + 1 is the divider's gap in the column. The width is the same whatever the results, so
    // the overlay's centring holds while the height follows the rows.
    setFixedSize(surfaceWidth + 2 * margin, 2 * margin + m_header->sizeHint().height() + 1 + height);
}

// Hits are indexes into the name's grapheme clusters; those outside the name are skipped. Each is
// mapped to the shown text and joined to the last range when it starts where that one ends. For a
// plain "notes" the hits 0, 1, 4 give (0,1), widened to (0,2), then (4,1). Since only the last
// range is looked at, neighbouring hits must come in ascending order to be joined.
QList<Platform::TextRange> QuickOpenPanel::emphasis(const QString& name, const QList<qint64>& hits)
{
    QList<Platform::TextRange> ranges;
    if (hits.isEmpty())
        return ranges;
    const QList<Platform::TextRange> characters = Platform::graphemeClusters(name);
    for (const qint64 hit : hits) {
        if (hit < 0 || hit >= characters.size())
            continue;
        const Platform::TextRange character = Platform::DisplayNames::shownRange(name, characters[hit]);
        // Neighbouring characters make one run.
        if (!ranges.isEmpty() && ranges.last().location + ranges.last().length == character.location)
            ranges.last().length += character.length;
        else
            ranges.append(character);
    }
    return ranges;
}

void QuickOpenPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect surface = surfaceRect();
    ChromePainting::paintFloatingSurface(painter, QRectF(surface), m_theme, 10, true,
                                         Platform::Accessibility::shared().increaseContrast());
    // QRect::bottom() is the last pixel row inside the header, so + 1 is the gap left in the
    // column: a header at 20 with a height of 40 ends at 59, and the line is at 60.
    painter.fillRect(QRect(surface.left(), m_header->geometry().bottom() + 1, surface.width(), 1),
                     ChromeColors::hairline(&m_theme));
}

// --- Overlay ---

QuickOpenOverlay::QuickOpenOverlay(QuickOpenModel& model, const Editor::ThemeLibrary& themes, QWidget& content)
    : SearchOverlay(content, new QuickOpenPanel(model))
    , m_model(model)
    , m_themes(themes)
{
    setObjectName(QStringLiteral("QuickOpenOverlay"));
    m_quickOpen = static_cast<QuickOpenPanel*>(&panel());
    // The base calls this for Escape outside the panel and for a click on the backdrop. Only the
    // model is closed here; its visibility signal brings follow() round to dismiss().
    closeRequested = [this] { m_model.close(); };
    connect(&model, &QuickOpenModel::isVisibleChanged, this, &QuickOpenOverlay::follow);
    connect(&themes, &Editor::ThemeLibrary::changed, this, [this] { m_quickOpen->setTheme(m_themes.current()); });
    // Catches a model that is already visible; otherwise dismiss() returns at once, as nothing is
    // presented yet.
    follow();
}

void QuickOpenOverlay::follow()
{
    if (m_model.isVisible()) {
        m_quickOpen->setTheme(m_themes.current());
        present(&m_quickOpen->field());
    } else {
        dismiss();
    }
}

} // namespace Kelvo
