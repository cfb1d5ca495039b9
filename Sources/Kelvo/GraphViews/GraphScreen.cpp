/*
 * Builds the graph screen out of stacked layers (canvas, event layer, hover card, floating
 * controls) and keeps them in step with the layout model and the view state. Input from pointer,
 * keys and buttons is mostly written to `m_view`, whose change signals then update the canvas,
 * card and controls, so a change from elsewhere takes the same path. The camera has two owners:
 * the screen refits it as the layout changes until the reader moves it, after which
 * `cameraIsReaders` holds automatic fits back. `m_presentation` is shared with the canvas and
 * tells which camera is on screen during an animation. Node numbers here are positions in the
 * slice, not indices into the graph's data.
 */
#include "Kelvo/GraphViews/GraphScreen.h"

#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/GraphViews/CameraFade.h"
#include "Kelvo/GraphViews/GraphCanvas.h"
#include "Kelvo/GraphViews/GraphFilterPanel.h"
#include "Kelvo/GraphViews/GraphFloatingSurface.h"
#include "Kelvo/GraphViews/GraphNodeCard.h"
#include "Kelvo/GraphModels/GraphPictureSource.h"
#include "Kelvo/GraphViews/GraphTrace.h"
#include "Kelvo/GraphViews/GraphViewGeometry.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Localized.h>
#include <Editor/Tags/TagIndex.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

using Editor::Localized;

constexpr int cornerInset = 14;

// Sets the placeholder to the same colour as the text, so a caller that wants it paler must change
// it afterwards, as `applyStyle` does.
void setInk(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::PlaceholderText, colour);
    widget->setPalette(palette);
}

using ChromeText::setPixelFont;

} // namespace

// Creates the layers, brings them up to date once by hand, and only then connects the signals. The
// graph and the view state are used by reference and must outlive the screen.
GraphScreen::GraphScreen(const GraphParts& parts, GraphViewState& view, std::function<void()> openNote,
                         Platform::DisplayClockFactory clocks, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_openNote(std::move(openNote))
    , m_graph(parts.graph)
    , m_view(view)
    , m_drag(m_graph)
{
    setObjectName(QStringLiteral("GraphScreen"));
    m_picture = new GraphLayoutPicture(&m_graph, this);
    m_canvas = new GraphCanvas(m_picture, std::move(clocks), this);
    m_cameraFade = new CameraFade(m_canvas, this);
    m_canvas->setObjectName(QStringLiteral("graph.canvas"));
    // The canvas and this screen share the one object; `visibleCamera` reads from it where a
    // running animation has got to.
    m_canvas->setPresentation(m_presentation);
    m_canvas->setAnimatesAppearance(true);
    m_events = new GraphEventView(this);
    m_card = new GraphNodeCard(this);
    m_card->hide();
    // The controls must exist before `applyStyle` and the refresh calls, which use their pointers
    // without checking them.
    buildControls();
    wireCallbacks();
    applyStyle();
    refreshMatches();
    refreshSelected();
    refreshEmptyState();
    m_canvas->setCamera(m_view.camera());

    using Model = Editor::GraphLayoutModel;
    connect(&m_graph, &Model::revisionChanged, this, [this] {
        // With reduced motion the layout is settled before anything else, so that `refit` measures
        // the final extent and not one on the way there.
        if (reduceMotion())
            m_graph.settleNow();
        refreshMatches();
        refreshSelected();
        refreshEmptyState();
        refit();
        placeCard();
    });
    // Fits once more when the layout comes to rest, since its extent can have changed since the
    // last fit. `refit` itself declines if the reader holds the camera.
    connect(&m_graph, &Model::isSettlingChanged, this, [this] {
        if (!m_graph.isSettling())
            refit();
    });
    connect(&m_graph, &Model::dataChanged, this, [this] {
        // Colours are assigned from the folder list, so new data can change them without any
        // change of theme.
        m_colours = GraphColours::of(m_graph.data().folders, rootName(), m_parts.themes.current());
        m_canvas->setColours(m_colours);
        refreshEmptyState();
    });
    connect(&m_graph, &Model::isBuildingChanged, this, &GraphScreen::refreshEmptyState);
    connect(&m_graph, &Model::positionsChanged, this, &GraphScreen::placeCard);
    const auto label = [this] {
        m_canvas->setAccessibleName(
            Localized::string(QStringLiteral("Relationship graph: %@ nodes, %@ edges"),
                   {QString::number(m_graph.slice().count()), QString::number(m_graph.slice().edges.size())}));
    };
    connect(&m_graph, &Model::sliceChanged, this, label);
    label();

    connect(&m_view, &GraphViewState::cameraChanged, this, [this] {
        // Takes the pending animation and clears it in one step, so that it applies to this change
        // alone. `setCameraAnimated` leaves it here just before it sets the camera, which relies
        // on the signal arriving before that call returns.
        const auto animation = std::exchange(m_cameraAnimation, std::nullopt);
        if (animation)
            m_canvas->animateCamera(m_view.camera(), animation->first, animation->second);
        else
            m_canvas->setCamera(m_view.camera());
        placeCard();
    });
    connect(&m_view, &GraphViewState::hoveredChanged, this, [this] {
        m_canvas->setHovered(m_view.hovered());
        placeCard();
    });
    connect(&m_view, &GraphViewState::focusedChanged, this, [this] { m_canvas->setFocused(m_view.focused()); });
    connect(&m_view, &GraphViewState::queryChanged, this, [this] {
        // Setting a line edit's text moves the cursor to its end, so text the reader has just
        // typed must not be written back.
        if (m_search->text() != m_view.query())
            m_search->setText(m_view.query());
        m_clear->setVisible(!m_view.query().isEmpty());
        refreshMatches();
    });
    connect(&m_view, &GraphViewState::showsFiltersChanged, this, [this] {
        // Visibility comes before the layout, because `layoutLayers` places the panel only while
        // it is visible.
        m_filterPanel->setVisible(m_view.showsFilters());
        m_filtersButton->setChecked(m_view.showsFilters());
        layoutLayers();
    });
    connect(&m_view, &GraphViewState::wantsFitChanged, this, &GraphScreen::refit);
    connect(&m_view, &GraphViewState::wantsCentreOnMatchChanged, this, [this] {
        // Edge-triggered: cleared here, acted on once.
        if (!m_view.wantsCentreOnMatch())
            return;
        m_view.setWantsCentreOnMatch(false);
        const QList<int> matches = orderedMatches();
        if (!matches.isEmpty())
            centre(matches.first());
    });
    connect(&m_parts.open, &OpenDocuments::activeIDChanged, this, &GraphScreen::refreshSelected);
    connect(&m_parts.themes, &Editor::ThemeLibrary::changed, this, &GraphScreen::applyStyle);
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this,
            [this] { m_canvas->setReduceMotion(reduceMotion()); });
}

GraphScreen::~GraphScreen() = default;

bool GraphScreen::reduceMotion() const
{
    return Platform::Accessibility::shared().reduceMotion();
}

QString GraphScreen::rootName() const
{
    // Without an open workspace the name is empty; it serves as an input to the palette keys of
    // notes.
    const auto& root = m_parts.workspace.root();
    return root ? root->lastPathComponent() : QString();
}

// MARK: Building

QToolButton* GraphScreen::control(const QString& title, const QString& symbol, const QString& identifier)
{
    // Makes a square icon button as a child of the screen; callers then move it into their
    // surface. `title` is looked up for translation and serves as both tooltip and accessible
    // name. The size comes from `m_style`, which has to be set first.
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(Editor::KelvoSymbol::icon(symbol));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(int(m_style.controlSize), int(m_style.controlSize));
    button->setToolTip(Localized::string(title));
    button->setAccessibleName(button->toolTip());
    button->setObjectName(identifier);
    // A click must not take the keyboard focus away from the event layer, which handles the
    // graph's keys.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void GraphScreen::buildControls()
{
    // `control` reads its sizes from the style, so a standard one is needed already; `applyStyle`
    // adds the theme's palette later.
    m_style = Editor::GraphStyle::standard();

    // Search field with its clear button, and the filters button beside it.
    m_searchSurface = new GraphFloatingSurface(10, false, this);
    auto* search = new QHBoxLayout(m_searchSurface);
    search->setContentsMargins(8, 0, 8, 0);
    search->setSpacing(6);
    m_searchIcon = new QLabel(m_searchSurface);
    m_searchIcon->setPixmap(Editor::KelvoSymbol::icon(QStringLiteral("magnifyingglass")).pixmap(11, 11));
    m_search = new QLineEdit(m_searchSurface);
    m_search->setObjectName(QStringLiteral("graph.search"));
    m_search->setAccessibleName(m_search->objectName());
    m_search->setPlaceholderText(Localized::string(QStringLiteral("Search the graph")));
    m_search->setFrame(false);
    m_search->setFixedWidth(int(m_style.searchFieldWidth));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    setPixelFont(m_search, 12);
    // `textEdited` fires for typing but not for `setText`, so writing the query into the field
    // does not come back here as a new query.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_view.setQuery(text); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Marks the camera as the reader's first; otherwise the next layout change would refit the
        // graph and undo the centring asked for on the following line.
        m_view.cameraIsReaders = true;
        m_view.setWantsCentreOnMatch(true);
        // What the reader searched for is what Return opens, as a click on
        // it does.
        if (const QList<int> matches = orderedMatches(); !matches.isEmpty())
            activate(matches.first());
    });
    m_clear = new QToolButton(m_searchSurface);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(Editor::KelvoSymbol::icon(Editor::KelvoSymbol::clearField));
    m_clear->setIconSize(QSize(11, 11));
    m_clear->setAccessibleName(Localized::string(QStringLiteral("Clear the Search")));
    m_clear->setToolTip(m_clear->accessibleName());
    m_clear->setObjectName(QStringLiteral("graph.search.clear"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setVisible(!m_view.query().isEmpty());
    connect(m_clear, &QToolButton::clicked, this, [this] { m_view.setQuery(QString()); });
    search->addWidget(m_searchIcon);
    search->addWidget(m_search);
    search->addWidget(m_clear);
    m_search->setText(m_view.query());

    m_filtersSurface = new GraphFloatingSurface(10, false, this);
    auto* filters = new QHBoxLayout(m_filtersSurface);
    filters->setContentsMargins(0, 0, 0, 0);
    m_filtersButton = control(QStringLiteral("Graph Filters"), QStringLiteral("line.3.horizontal.decrease.circle"),
                              QStringLiteral("graph.filters"));
    m_filtersButton->setParent(m_filtersSurface);
    m_filtersButton->setCheckable(true);
    m_filtersButton->setChecked(m_view.showsFilters());
    // The button toggles its own check mark on a click. The signal from `m_view` sets it again,
    // which keeps it right when the panel is closed in some other way.
    connect(m_filtersButton, &QToolButton::clicked, this, [this] { m_view.setShowsFilters(!m_view.showsFilters()); });
    filters->addWidget(m_filtersButton);

    // Zoom out, zoom in, fit, open a note.
    m_zoomSurface = new GraphFloatingSurface(10, false, this);
    auto* zoom = new QHBoxLayout(m_zoomSurface);
    zoom->setContentsMargins(4, 4, 4, 4);
    zoom->setSpacing(2);
    // Creates a button, moves it into the zoom surface and appends it, so the order of the calls
    // below is the order on screen.
    auto add = [&](const QString& title, const QString& symbol, const QString& identifier, auto action) {
        QToolButton* button = control(title, symbol, identifier);
        button->setParent(m_zoomSurface);
        connect(button, &QToolButton::clicked, this, action);
        zoom->addWidget(button);
    };
    // The qualified name is needed because the local layout called `zoom` hides the method. The
    // two factors are inverses, so one step out and one step in cancel unless a limit stops one of
    // them.
    add(QStringLiteral("Zoom Out"), QStringLiteral("minus.magnifyingglass"), QStringLiteral("graph.zoomOut"),
        [this] { GraphScreen::zoom(1 / m_style.zoomStep, QPointF(width() / 2.0, height() / 2.0)); });
    add(QStringLiteral("Zoom In"), QStringLiteral("plus.magnifyingglass"), QStringLiteral("graph.zoomIn"),
        [this] { GraphScreen::zoom(m_style.zoomStep, QPointF(width() / 2.0, height() / 2.0)); });
    add(QStringLiteral("Fit to Window"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
        QStringLiteral("graph.fit"), [this] { fitCommand(); });
    add(QStringLiteral("Open a Note"), Editor::KelvoSymbol::quickOpen, QStringLiteral("graph.open"), [this] {
        // The callback is optional; without one the button does nothing.
        if (m_openNote)
            m_openNote();
    });

    // The panel's close action writes the view state and does not hide the panel, so that the
    // filters button is unchecked along with it.
    m_filterPanel = new GraphFilterPanel(
        m_graph, [this] { m_view.setShowsFilters(false); }, this);
    m_filterPanel->setVisible(m_view.showsFilters());

    // The empty state lets every click through to the event layer.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("graph.empty"));
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(8);
    m_emptyImage = new QLabel(m_empty);
    m_emptyImage->setAlignment(Qt::AlignCenter);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    setPixelFont(m_emptyText, 12);
    empty->addStretch(1);
    empty->addWidget(m_emptyImage);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);
}

// Rebuilds the style from the current theme and hands it to the layers. It runs once from the
// constructor and again on each theme change, so it must not depend on having run before.
void GraphScreen::applyStyle()
{
    const Editor::KelvoTheme theme = m_parts.themes.current();
    m_style = Editor::GraphStyle::standard();
    m_style.palette = Editor::GraphStyle::paletteFor(theme);
    m_colours = GraphColours::of(m_graph.data().folders, rootName(), theme);
    m_canvas->setStyle(m_style);
    m_canvas->setColours(m_colours);
    m_canvas->setRootName(rootName());
    m_canvas->setReduceMotion(reduceMotion());
    for (GraphFloatingSurface* surface : {m_searchSurface, m_filtersSurface, m_zoomSurface})
        surface->setColours(m_style.palette.surface, m_style.palette.hairline);
    setInk(m_search, m_style.palette.text);
    // Comes after `setInk`, which gave the placeholder the full text colour. The transparent base
    // lets the floating surface show through the field.
    QPalette fieldPalette = m_search->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, m_style.palette.secondaryText);
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(fieldPalette);
    setInk(m_emptyText, m_style.palette.secondaryText);
    m_filterPanel->setStyle(m_style);
    QPalette background = palette();
    background.setColor(QPalette::Window, m_style.palette.background);
    setPalette(background);
    setAutoFillBackground(true);
    refreshEmptyState();
}

// Places the layers for the present size and restores their stacking. It has to run after a resize
// and whenever the filter panel appears.
void GraphScreen::layoutLayers()
{
    const QRect area = rect();
    m_canvas->setGeometry(area);
    m_events->setGeometry(area);
    m_empty->setGeometry(area);
    const int searchHeight = int(m_style.controlSize);
    // Surfaces carry a margin for their shadow around what they show.
    auto place = [](GraphFloatingSurface* surface, QPoint visibleTopLeft, QSize visible) {
        // Callers give the rectangle that is to be seen, and the widget is made larger by its
        // margins. With margins of 12, a surface seen at (14, 14) gets a widget at (2, 2) that is
        // 24 wider and higher.
        const QMargins margins = surface->contentsMargins();
        surface->setGeometry(QRect(visibleTopLeft - QPoint(margins.left(), margins.top()), visible.grownBy(margins)));
    };
    const QSize searchSize(m_searchSurface->layout()->sizeHint().width(), searchHeight);
    place(m_searchSurface, QPoint(cornerInset, cornerInset), searchSize);
    const QSize controlSize(searchHeight, searchHeight);
    place(m_filtersSurface, QPoint(cornerInset + searchSize.width() + 8, cornerInset), controlSize);
    const QSize zoomSize = m_zoomSurface->layout()->sizeHint();
    // Measured back from the lower right corner: in an area 800 wide, a 120 wide bar starts at 800
    // - 14 - 120 = 666.
    place(m_zoomSurface,
          QPoint(area.width() - cornerInset - zoomSize.width(), area.height() - cornerInset - zoomSize.height()),
          zoomSize);
    if (m_filterPanel->isVisible()) {
        // The panel's position follows from its width, so it has to take its proper size before it
        // is moved.
        m_filterPanel->adjustSize();
        const QMargins margins = m_filterPanel->contentsMargins();
        const int visibleWidth = m_filterPanel->width() - margins.left() - margins.right();
        // Puts the right edge of the visible panel, not of its shadow margin, at the inset from
        // the screen's edge.
        m_filterPanel->move(area.width() - cornerInset - visibleWidth - margins.left(), cornerInset - margins.top());
    }
    // Stacking order, back to front.
    m_canvas->lower();
    // The event layer lies over the canvas and under the controls: higher up it would swallow
    // clicks meant for the buttons, lower down the canvas would cover it. The card is raised
    // before the controls so that it cannot hide them.
    m_events->raise();
    m_card->raise();
    m_searchSurface->raise();
    m_filtersSurface->raise();
    m_zoomSurface->raise();
    m_filterPanel->raise();
    m_empty->raise();
    placeCard();
}

// Does not refit. The camera's offset counts from the middle of the view, so what was centred
// stays centred at the new size.
void GraphScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view.canvasSize = drawingSize();
    layoutLayers();
}

// Settling, when motion is reduced, precedes the fit so that the final extent is measured. Focus
// then goes to the event layer, so the keys work without a click first.
void GraphScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_view.canvasSize = drawingSize();
    layoutLayers();
    if (reduceMotion())
        m_graph.settleNow();
    refit();
    m_events->setFocus(Qt::OtherFocusReason);
}

// When there is data the icon and text are left as they were, since the widget holding them is
// hidden. Otherwise they tell a graph still being built from one with nothing in it.
void GraphScreen::refreshEmptyState()
{
    const bool empty = m_graph.data().isEmpty();
    m_empty->setVisible(empty);
    if (!empty)
        return;
    const bool building = m_graph.isBuilding();
    const QString symbol = building ? QStringLiteral("hourglass") : Editor::KelvoSymbol::graph;
    m_emptyImage->setPixmap(Editor::KelvoSymbol::icon(symbol).pixmap(26, 26));
    m_emptyText->setText(building ? Localized::string(QStringLiteral("Reading the workspace…"))
                                  : Localized::string(QStringLiteral("There is nothing to draw yet.")));
}

// MARK: Camera

GraphCamera GraphScreen::visibleCamera() const
{
    // While the reader is moving the camera, the view state is what is shown. Otherwise the
    // presentation's camera is, if it has one, because during an animation the view state already
    // holds the target.
    if (m_presentation->isInteracting)
        return m_view.camera();
    return m_presentation->camera.value_or(m_view.camera());
}

void GraphScreen::takeCamera()
{
    // Has to be read before the flag is set, since the flag changes what `visibleCamera` returns.
    // Later calls in the same interaction find the flag set and leave the camera alone.
    const GraphCamera shown = visibleCamera();
    // A running fit or centring stops where it is on screen, without a jump.
    if (!m_presentation->isInteracting)
        m_view.setCamera(shown);
    m_presentation->isInteracting = true;
    m_view.cameraIsReaders = true;
}

void GraphScreen::zoom(double factor, QPointF anchor)
{
    // Starts from the camera on screen, so zooming during an animation carries on from what the
    // reader sees and not from the animation's target.
    const GraphCamera next = GraphViewGeometry::zoomed(visibleCamera(), factor, anchor, drawingSize(), m_style);
    // Zooming further at a limit changes nothing and takes nothing over.
    if (next == m_view.camera())
        return;
    takeCamera();
    m_view.setCamera(next);
}

// Leaves the response and damping in `m_cameraAnimation` for the `cameraChanged` handler to pick
// up. With reduced motion none is left and the camera jumps.
void GraphScreen::setCameraAnimated(const GraphCamera& camera, double response, double damping)
{
    if (reduceMotion())
        m_cameraAnimation.reset();
    else
        m_cameraAnimation = std::pair(response, damping);
    m_view.setCamera(camera);
    // If the camera already had this value and no signal came, the animation would still be
    // waiting and would be applied to the next pan.
    m_cameraAnimation.reset();
}

void GraphScreen::fit()
{
    const QSizeF size = drawingSize();
    // Before the first real layout there is no area to fit into.
    if (size.width() <= 1 || size.height() <= 1)
        return;
    // Gives the camera back to the presentation, so that `visibleCamera` follows the animation
    // that starts below.
    m_presentation->isInteracting = false;
    if (reduceMotion())
        m_cameraFade->start();
    setCameraAnimated(GraphCamera::fitted(m_graph.extent(), size, m_style), 0.48, 0.9);
}

// Moves the node at this slice position to the middle of the view and leaves the zoom as it is. It
// marks the camera as the reader's, so the next layout change does not refit it away. A position
// outside the layout is ignored.
void GraphScreen::centre(int position)
{
    if (position < 0 || position >= m_graph.positions().size())
        return;
    m_view.cameraIsReaders = true;
    m_presentation->isInteracting = false;
    if (reduceMotion())
        m_cameraFade->start();
    const Editor::GraphPoint p = m_graph.positions()[position];
    GraphCamera camera = m_view.camera();
    // Cancels the node's scaled position: at zoom 2 a node at (30, -10) needs the offset (-60,
    // 20), which brings it to zero, the middle of the view.
    camera.offset = QSizeF(-p.x * camera.zoom, -p.y * camera.zoom);
    setCameraAnimated(camera, 0.42, 0.88);
}

// Moves the focus by `delta` and brings the newly focused node to the middle; if there is no node
// to go to, focus and camera stay as they are.
void GraphScreen::step(int delta)
{
    const std::optional<int> next
        = GraphViewGeometry::stepped(m_view.focused(), delta, int(m_graph.positions().size()));
    if (!next)
        return;
    m_view.setFocused(next);
    centre(*next);
}

// Fits on request, or unasked as long as the reader has not taken the camera. The request is used
// up here, so one command does not go on forcing fits after the reader moves on.
void GraphScreen::refit()
{
    if (!m_view.wantsFit() && m_view.cameraIsReaders)
        return;
    m_view.setWantsFit(false);
    fit();
}

// Gives up the reader's hold before raising the request. The fit is done by `refit` through the
// signal, and later layout changes fit again until the reader next moves the camera.
void GraphScreen::fitCommand()
{
    m_view.cameraIsReaders = false;
    m_view.setWantsFit(true);
}

// MARK: Pointer and keys

std::optional<int> GraphScreen::nodeAt(QPointF point) const
{
    // Tests against the camera on screen, so a click during an animation hits the node seen under
    // the pointer.
    return GraphViewGeometry::nodeAt(*m_picture, point, drawingSize(), visibleCamera(), m_style);
}

// Connects the event layer's gestures to the view state, the drag and the camera methods. The
// callbacks capture this screen, which owns the event layer as its parent.
void GraphScreen::wireCallbacks()
{
    GraphEventView::Callbacks callbacks;
    callbacks.hitTest = [this](QPointF point) { return nodeAt(point); };
    callbacks.onHover = [this](std::optional<int> position) { m_view.setHovered(position); };
    callbacks.onActivate = [this](std::optional<int> position) {
        // A click on empty space clears the focus and opens nothing.
        if (!position) {
            m_view.setFocused(std::nullopt);
            return;
        }
        // The drag is ended first, so that a node is not still held while its activation runs.
        m_drag.endBeforeClick();
        activate(*position);
    };
    callbacks.onDrag = [this](int position, QPointF point) {
        // The drag works in layout units, so the pointer's place is converted before it is passed
        // on. Taking the camera and focusing the grabbed node are handed over as callbacks for the
        // drag to call.
        const Editor::GraphPoint target = m_view.camera().toLayout(point, drawingSize());
        GraphTrace::shared().pointerMoved(GraphTrace::NodeTarget{position, target});
        m_drag.move(
            position, target, [this] { takeCamera(); }, [this](int grabbed) { m_view.setFocused(grabbed); });
    };
    callbacks.onDragEnd = [this](int) { m_drag.end(); };
    callbacks.onPan = [this](QSizeF delta) {
        // Comes first so that the movement is added to the camera on screen; added to an
        // animation's target it would make the picture jump. The offset is in view units, so the
        // delta needs no scaling by the zoom.
        takeCamera();
        GraphCamera camera = m_view.camera();
        camera.offset += delta;
        m_view.setCamera(camera);
        GraphTrace::shared().pointerMoved(m_view.camera());
    };
    callbacks.onZoom = [this](double factor, QPointF point) { zoom(factor, point); };
    // Keys go through the same methods as the pointer, so both have the same effect on focus and
    // camera.
    callbacks.onKey = graphKeyCommands({
        .focused = [this] { return m_view.focused(); },
        .step = [this](int delta) { step(delta); },
        .activate = [this](int position) { activate(position); },
        .clearFocus = [this] { m_view.setFocused(std::nullopt); },
    });
    callbacks.onFit = [this] { fitCommand(); };
    m_events->setCallbacks(std::move(callbacks));
}

// The position may no longer belong to a node and the handler may be unset; in both cases nothing
// happens.
void GraphScreen::activate(int position)
{
    if (const std::optional<Editor::GraphNode> node = m_graph.node(position))
        if (m_parts.activate)
            m_parts.activate(*node);
}

// MARK: Search, selection, hover card

QList<int> GraphScreen::orderedMatches() const
{
    // Translates the matches from indices in the graph's data to slice positions and keeps their
    // order. With slice nodes 7, 3, 9 and matches 9, 5, 7 the result is 2, 0, as node 5 is not in
    // the slice.
    if (m_view.query().isEmpty())
        return {};
    QHash<int, int> positionOf;
    const QList<int>& nodes = m_graph.slice().nodes;
    positionOf.reserve(nodes.size());
    for (int i = 0; i < nodes.size(); ++i)
        positionOf.insert(nodes[i], i);
    QList<int> result;
    // The limit of 200 counts before the slice is considered, so fewer positions can come back
    // even when more nodes match.
    for (int index : m_graph.data().matches(m_view.query(), 200))
        if (const auto found = positionOf.constFind(index); found != positionOf.cend())
            result << *found;
    return result;
}

// Searching is reported even when nothing matches; the renderer then draws by the highlight alone
// and does not dim the graph.
void GraphScreen::refreshMatches()
{
    const QList<int> matches = orderedMatches();
    m_canvas->setMatches(QSet<int>(matches.begin(), matches.end()));
    m_canvas->setIsSearching(!m_view.query().isEmpty());
}

// Finds the active document by comparing its path within the workspace with the node ids. There is
// no selection without an active document, without such a path, or when its node is not in the
// slice.
std::optional<int> GraphScreen::selectedPosition() const
{
    const OpenDocument* active = m_parts.open.activeDocument();
    if (!active)
        return std::nullopt;
    const QString path = m_parts.workspace.relativePath(active->url());
    if (path.isEmpty())
        return std::nullopt;
    const QList<int>& nodes = m_graph.slice().nodes;
    // Relies on the slice and the data belonging together: each slice entry is used as an index
    // into the data without a check.
    for (int i = 0; i < nodes.size(); ++i)
        if (m_graph.data().nodes[nodes[i]].id == path)
            return i;
    return std::nullopt;
}

void GraphScreen::refreshSelected()
{
    m_canvas->setSelected(selectedPosition());
}

// The colour for the card. A note whose key has no colour falls back to the link colour, as its
// fill in the picture does.
QColor GraphScreen::colour(const Editor::GraphNode& node) const
{
    switch (node.kind) {
    case Editor::GraphNodeKind::note:
        return m_colours.value(node.paletteKey(rootName()), m_style.palette.link);
    case Editor::GraphNodeKind::tag:
        return m_style.palette.tag;
    case Editor::GraphNodeKind::missing:
        return m_style.palette.missing;
    }
    return m_style.palette.link;
}

std::optional<QPointF> GraphScreen::cardCentre() const
{
    const std::optional<int> hovered = m_view.hovered();
    // There is no card for a node being dragged, nor for a hover left over from a slice or layout
    // that no longer has that position. The first test also keeps an absent hover from comparing
    // equal to an absent drag.
    if (!hovered || hovered == m_drag.node() || !m_graph.node(*hovered) || *hovered >= m_graph.positions().size())
        return std::nullopt;
    // Uses the camera on screen so that the card stays with its node while the view is moving.
    const GraphCamera camera = visibleCamera();
    const QPointF anchor = camera.toView(m_graph.positions()[*hovered], drawingSize());
    return GraphViewGeometry::cardPosition(
        *m_picture, anchor, *hovered, GraphViewGeometry::cardPlacementHeight(m_style), drawingSize(), camera, m_style);
}

void GraphScreen::placeCard()
{
    // Runs on every change the picture follows: the trace counts it as one
    // evaluation of the screen.
    ++GraphTrace::shared().bodies;
    const std::optional<QPointF> centre = cardCentre();
    if (!centre) {
        m_card->hide();
        return;
    }
    // Both values exist at this point, because `cardCentre` gives a spot only after checking them.
    const Editor::GraphNode node = *m_graph.node(*m_view.hovered());
    // Tags are looked up by file, so other kinds of node, and notes without a file, show none.
    const QStringList tags
        = node.kind == Editor::GraphNodeKind::note && node.file ? m_parts.tags.tags(*node.file) : QStringList();
    // The property remembers the position the card was last filled for. This method runs on each
    // movement of the layout, and then only the card's place has to change.
    if (m_card->property("hovered") != *m_view.hovered() || !m_card->isVisible()) {
        m_card->show(node, m_style, colour(node), tags);
        m_card->setProperty("hovered", *m_view.hovered());
    }
    // The card's surface is centred on the spot; its shadow margin lies around it.
    const QMargins margins = m_card->contentsMargins();
    // Centres the part inside the shadow margin: for a centre at 200, a visible width of 120 and a
    // margin of 10, the widget goes to 200 - 60 - 10 = 130.
    const QSize visible = m_card->size().shrunkBy(margins);
    m_card->move(int(std::round(centre->x() - visible.width() / 2.0)) - margins.left(),
                 int(std::round(centre->y() - visible.height() / 2.0)) - margins.top());
    m_card->show();
    m_card->raise();
    // Raising the card put it above the controls too, so they are raised again to stay visible and
    // clickable where the card overlaps them.
    m_searchSurface->raise();
    m_filtersSurface->raise();
    m_zoomSurface->raise();
    m_filterPanel->raise();
}

} // namespace Kelvo
