/*
 * Shows the outline and backlinks of the open note in a column of fixed width, and slides that
 * column in and out beside the editor. The outer widget works out from the settings and the open
 * note whether the column is wanted, then changes its own width, to which the inner column is
 * clipped. Theme, note and backlink signals lead to a refresh that reads the whole state again.
 * Outline and document changes that arrive while the column is hidden only set a flag, which the
 * next show event redeems.
 */
#include "Kelvo/SideColumn/SideColumn.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/Panels/BacklinksPanel.h"
#include "Kelvo/Panels/OutlinePanel.h"
#include "Kelvo/State/OpenDocuments.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

// --- The column ---

SideColumn::SideColumn(EditorSidePlacement side, const QString& toolbarID, const OpenDocuments& open,
                       Editor::ThemeLibrary& themes, EditorSide& model, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_open(open)
    , m_themes(themes)
    , m_model(model)
{
    setObjectName(QStringLiteral("sideColumn-") + toolbarID);
    setAccessibleName(objectName());
    // Stays the same during a slide, so the panels are not laid out again at each step.
    setFixedWidth(columnWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_outline = new OutlinePanelView(
        [this](const MarkdownEngine::OutlineEntry& entry) { m_model.reveal(entry, m_open.activeDocument()); }, this);
    // Both handlers read the model's callback when they run, so it may be set after the column is
    // made; while it is empty they do nothing.
    m_backlinks = new BacklinksPanel(
        model.backlinks(),
        [&model](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
            if (model.openHit)
                model.openHit(file, hit);
        },
        [&model](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
            if (model.linkMention)
                model.linkMention(file, hit);
        },
        this);
    m_layout->addWidget(m_outline, 1);
    m_layout->addWidget(divider());
    m_layout->addWidget(m_backlinks, 0);

    // The outline moves on every keystroke: a hidden column takes it when shown.
    connect(&model, &EditorSide::outlineChanged, this, [this] {
        if (isHidden())
            m_refreshWhenShown = true;
        else
            m_outline->setEntries(m_model.outline());
    });
    for (const auto signal : {&BacklinksModel::resultsChanged, &BacklinksModel::mentionsChanged})
        connect(&model.backlinks(), signal, this, &SideColumn::refresh);
    // The placeholder follows whether a note is open.
    connect(&open, &OpenDocuments::documentsChanged, this, &SideColumn::scheduleRefresh);
    connect(&open, &OpenDocuments::activeIDChanged, this, &SideColumn::refresh);
    connect(&themes, &Editor::ThemeLibrary::changed, this, &SideColumn::refresh);
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, &SideColumn::refresh);
    refresh();
}

SideColumn::~SideColumn() = default;

void SideColumn::scheduleRefresh()
{
    // A hidden column catches up once when it shows again.
    if (isHidden()) {
        m_refreshWhenShown = true;
        // A call scheduled while the column was still shown would otherwise run while it is
        // hidden.
        m_refreshCall.cancel();
        return;
    }
    m_refreshCall.schedule();
}

// The type is tested first, so the flag is taken only by the show event; other events leave it
// set.
bool SideColumn::event(QEvent* event)
{
    // Sent when the column itself is shown, whether or not its window is yet.
    if (event->type() == QEvent::ShowToParent && std::exchange(m_refreshWhenShown, false))
        refresh();
    return QWidget::event(event);
}

QWidget* SideColumn::divider()
{
    // Gets its colour in refresh, so code that adds a divider later must also reset m_inked.
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    m_dividers << line;
    return line;
}

void SideColumn::addSection(QWidget* section)
{
    m_layout->addWidget(divider());
    section->setParent(this);
    section->setFixedHeight(sectionHeight);
    m_layout->addWidget(section, 0);
    m_sections << section;
    // Its divider takes the ink.
    m_inked.reset();
    refresh();
}

void SideColumn::refresh()
{
    // This call does the pending work itself, so neither a scheduled call nor the next show needs
    // to repeat it.
    m_refreshCall.cancel();
    m_refreshWhenShown = false;
    const Editor::KelvoTheme theme = m_themes.current();
    const bool contrast = Platform::Accessibility::shared().increaseContrast();
    // Inks and palettes are set again only for another theme or contrast:
    // each setting relays the panels out.
    if (!m_inked || m_inked->first != theme || m_inked->second != contrast) {
        m_outline->setTheme(theme);
        m_backlinks->setTheme(theme);
        for (QWidget* line : m_dividers) {
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, ChromeColors::hairline(&theme));
            line->setPalette(palette);
        }
        m_inked = std::pair(theme, contrast);
    }
    m_outline->setPlaceholder(m_open.activeDocument() == nullptr);
    m_outline->setEntries(m_model.outline());
    // The backlinks grow into the room left while they have something to
    // list, and take only their header and hint otherwise.
    const BacklinksModel& backlinks = m_model.backlinks();
    // With no backlinks and 2 mentions, listing is true: the stretch becomes 1, equal to the
    // outline's, and the two share the height. With neither, the stretch is 0 and the Maximum
    // policy keeps the panel to its size hint, leaving the rest to the outline.
    const bool listing = !backlinks.results().isEmpty() || !backlinks.mentions().isEmpty();
    m_backlinks->list()->setVisible(listing);
    m_backlinks->setSizePolicy(QSizePolicy::Preferred, listing ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    m_layout->setStretchFactor(m_backlinks, listing ? 1 : 0);
    update();
}

void SideColumn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Editor::KelvoTheme theme = m_themes.current();
    ChromePainting::paintNavigationSurface(painter, rect(), &theme);
}

// --- Its place beside the editor ---

OwnSideColumn::OwnSideColumn(EditorSidePlacement side, const OpenDocuments& open, Editor::ThemeLibrary& themes,
                             Editor::EditorSettings& settings, EditorSide& model, const QString& toolbarID,
                             QWidget* parent)
    : QWidget(parent)
    , m_open(open)
    , m_themes(themes)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("OwnSideColumn"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_column = new SideColumn(side, toolbarID, open, themes, model, this);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(WorkspaceMotion::curve());
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setShownWidth(value.toInt()); });

    connect(&settings, &Editor::EditorSettings::outlineVisibleChanged, this, &OwnSideColumn::follow);
    connect(&settings, &Editor::EditorSettings::focusModeChanged, this, &OwnSideColumn::follow);
    connect(&open, &OpenDocuments::activeIDChanged, this, &OwnSideColumn::follow);
    connect(&open, &OpenDocuments::documentsChanged, this, &OwnSideColumn::follow);
    // Closed matches the initial m_shown of false, so follow acts only if the column should be
    // open. By the end of the constructor the width is final and no slide plays.
    setShownWidth(0);
    follow();
    finishAnimation();
}

OwnSideColumn::~OwnSideColumn() = default;

bool OwnSideColumn::isPresented() const
{
    const Editor::EditorSettings& settings = m_settings;
    return settings.outlineVisible() && !settings.focusMode();
}

void OwnSideColumn::setPresented(bool presented)
{
    // Focus mode hides the column without forgetting the user's choice.
    if (!m_settings.focusMode())
        m_settings.setOutlineVisible(presented);
}

void OwnSideColumn::follow()
{
    // Closing the last note hides the column; the setting stays.
    const bool shown = isPresented() && m_open.activeDocument() != nullptr;
    // Document changes that leave the answer the same must not restart a slide in progress.
    if (shown == m_shown)
        return;
    m_shown = shown;
    const int target = shown ? 1 + SideColumn::columnWidth : 0;
    // m_width keeps the width reached so far, so a reversed slide continues from there: closing at
    // 120 runs from 120 to 0.
    m_animation->stop();
    const int duration = WorkspaceMotion::navigation();
    if (duration <= 0 || !isVisible()) {
        setShownWidth(target);
        return;
    }
    m_animation->setDuration(duration);
    m_animation->setStartValue(m_width);
    m_animation->setEndValue(target);
    m_animation->start();
}

void OwnSideColumn::finishAnimation()
{
    if (m_animation->state() == QAbstractAnimation::Running) {
        m_animation->stop();
    }
    // Stopping leaves the width wherever the slide was, so it is set to the end that m_shown
    // names.
    setShownWidth(m_shown ? 1 + SideColumn::columnWidth : 0);
}

// Slide steps and jumps both change the width here. Fully open is 211, the hairline's 1 and the
// column's 210. At 100, the hairline and the first 99 points of the column show and this widget
// clips the rest. At 0 the column is hidden, which makes it put off its outline updates.
void OwnSideColumn::setShownWidth(int width)
{
    m_width = width;
    setFixedWidth(width);
    m_column->setVisible(width > 0);
    // The column keeps its width and slides in from the trailing edge.
    m_column->setGeometry(1, 0, SideColumn::columnWidth, height());
}

void OwnSideColumn::resizeEvent(QResizeEvent*)
{
    // No layout manages the column, so a new height has to be passed on here.
    m_column->setGeometry(1, 0, SideColumn::columnWidth, height());
}

QSize OwnSideColumn::sizeHint() const
{
    return {m_width, 0};
}

void OwnSideColumn::paintEvent(QPaintEvent*)
{
    if (m_width <= 0)
        return;
    QPainter painter(this);
    const Editor::KelvoTheme theme = m_themes.current();
    // Paints only the first point of the width; the column covers everything from 1 on.
    painter.fillRect(QRect(0, 0, 1, height()), ChromeColors::hairline(&theme));
}

} // namespace Kelvo
