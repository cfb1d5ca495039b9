/*
 * Builds the small graph panel and keeps its picture, caption and camera in step with the model.
 * Data enters through updateModel, which hands the built graph and the centre note to the model;
 * the model's signals then refresh the picture and refit the camera. Pointer and key input arrives
 * through the callbacks set in wireCallbacks and ends in the camera, the drag or the focus. The
 * flag m_cameraIsReaders decides who owns the camera: while it is set, resizes and a resting
 * layout leave the view alone, and a new model revision or an explicit fit clears it.
 */
#include "Kelvo/GraphViews/LocalGraphPanel.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/GraphViews/CameraFade.h"
#include "Kelvo/GraphViews/GraphCanvas.h"
#include "Kelvo/GraphViews/GraphEventView.h"
#include "Kelvo/GraphViews/GraphFloatingSurface.h"
#include "Kelvo/GraphViews/GraphViewGeometry.h"
#include "Kelvo/GraphModels/LocalGraphModel.h"
#include "Kelvo/State/OpenDocuments.h"

#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Localized.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

namespace {

using Editor::Localized;

using ChromeText::setPixelFont;

// Asked afresh on every call, so each fit and each new revision goes by the setting of that
// moment.
bool reduceMotion()
{
    return Platform::Accessibility::shared().reduceMotion();
}

} // namespace

// Starts from the standard style, so whatever is not set here keeps its standard value. The
// palette is passed in because it changes with the theme while the sizes do not.
Editor::GraphStyle LocalGraphPanel::localStyle(const Editor::GraphStyle::Palette& palette)
{
    Editor::GraphStyle style = Editor::GraphStyle::standard();
    style.palette = palette;
    style.minimumRadius = 2;
    style.maximumRadius = 6;
    style.labelFontSize = 9;
    style.labelHubZoom = 0;
    style.labelAllZoom = 0.01;
    style.labelLimit = 4;
    style.labelSpacing = 3;
    style.labelOnlyCentreNeighbours = true;
    style.fitPadding = 30;
    return style;
}

// The model is held by reference, here and inside m_drag, so it must outlive the panel. The
// constructor does not feed the model; the first showEvent does that.
LocalGraphPanel::LocalGraphPanel(const GraphParts& parts, LocalGraphModel& model, std::function<void(bool)> setShown,
                                 Platform::DisplayClockFactory clocks, QWidget* parent)
    : QWidget(parent)
    , m_parts(parts)
    , m_setShown(std::move(setShown))
    , m_model(model)
    , m_drag(m_model)
{
    if (!m_setShown)
        m_setShown = [](bool) {};
    setObjectName(QStringLiteral("localGraph.panel"));
    setAccessibleName(objectName());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 6);
    header->setSpacing(6);
    m_title = new QLabel(Localized::string(QStringLiteral("Local Graph")), this);
    setPixelFont(m_title, 11, QFont::DemiBold);
    header->addWidget(m_title);
    header->addStretch(1);
    auto* depth = new QWidget(this);
    depth->setObjectName(QStringLiteral("localGraph.depth"));
    depth->setToolTip(Localized::string(QStringLiteral("How many links out the local graph looks")));
    depth->setAccessibleName(depth->toolTip());
    auto* segments = new QHBoxLayout(depth);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(depth);
    group->setExclusive(true);
    auto segment = [&](const QString& title, int value) {
        auto* button = new QToolButton(depth);
        button->setText(Localized::string(title));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        setPixelFont(button, 10);
        // The button's id is its depth, which lets group->button(depth) find the button to check.
        group->addButton(button, value);
        segments->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, value] { m_model.setDepth(value); });
        return button;
    };
    m_oneLayer = segment(QStringLiteral("1 layer"), 1);
    m_twoLayers = segment(QStringLiteral("2 layers"), 2);
    header->addWidget(depth);
    stack->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    stack->addWidget(divider);

    m_area = new QWidget(this);
    // The children of the area sit in no layout. The filter sees the area's resizes and gives them
    // their geometry.
    m_area->installEventFilter(this);
    stack->addWidget(m_area, 1);
    m_canvas = new GraphCanvas(&m_model, std::move(clocks), m_area);
    m_cameraFade = new CameraFade(m_canvas, this);
    m_canvas->setObjectName(QStringLiteral("localGraph.canvas"));
    m_canvas->setCentre(0);
    m_canvas->setAnimatesAppearance(true);
    // The panel and the canvas share this one object; visibleCamera reads the camera from it while
    // a fit is still moving.
    m_canvas->setPresentation(m_presentation);
    // Created after the canvas, so it is stacked above it in the same parent and gets the pointer
    // first.
    m_events = new GraphEventView(m_area);
    m_hoverLine = new GraphFloatingSurface(6, false, m_area);
    // The caption lies above the event view and would otherwise take the pointer away from the
    // nodes beneath it.
    m_hoverLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* line = new QHBoxLayout(m_hoverLine);
    line->setContentsMargins(6, 3, 6, 3);
    line->setSpacing(4);
    m_hoverTitle = new QLabel(m_hoverLine);
    setPixelFont(m_hoverTitle, 10, QFont::Medium);
    m_hoverFolder = new QLabel(m_hoverLine);
    setPixelFont(m_hoverFolder, 9);
    line->addWidget(m_hoverTitle);
    line->addWidget(m_hoverFolder);
    m_hoverLine->hide();
    m_empty = new QLabel(Localized::string(QStringLiteral("This note has no links yet.")), m_area);
    m_empty->setObjectName(QStringLiteral("localGraph.empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(12, 0, 12, 0);
    setPixelFont(m_empty, 11);
    // These three calls use the widgets made above, so they must stay after the last of them.
    wireCallbacks();
    applyStyle();
    refreshPicture();
    // A depth without a button gives null here, and then neither segment is checked.
    group->button(m_model.depth()) ? group->button(m_model.depth())->setChecked(true) : void();

    // Keeps the segments right when the depth is set by something other than a click on them.
    connect(&m_model, &LocalGraphModel::depthChanged, this, [this, group] {
        if (QAbstractButton* button = group->button(m_model.depth()))
            button->setChecked(true);
    });
    // A new revision takes the camera back from the reader, since a view chosen for the old
    // picture need not suit the new one. The flag is cleared before settling, so the fit that
    // follows a rest is not held back.
    connect(&m_model, &LocalGraphModel::revisionChanged, this, [this] {
        refreshPicture();
        m_cameraIsReaders = false;
        fit();
        if (reduceMotion())
            m_model.settleNow();
    });
    // The signal comes for both directions of the change; only the end of settling fits, when the
    // positions have come to rest.
    connect(&m_model, &LocalGraphModel::isSettlingChanged, this, [this] {
        if (!m_model.isSettling() && !m_cameraIsReaders)
            fit();
    });
    connect(&m_model, &LocalGraphModel::sliceChanged, this, &LocalGraphPanel::refreshPicture);
    connect(&m_parts.graph, &Editor::GraphLayoutModel::isBuildingChanged, this, &LocalGraphPanel::refreshPicture);
    // A hidden panel skips the update and loses nothing by it, because showEvent runs updateModel
    // itself.
    connect(&m_parts.graph, &Editor::GraphLayoutModel::revisionChanged, this, [this] {
        if (isVisible())
            updateModel();
    });
    connect(&m_parts.open, &OpenDocuments::activeIDChanged, this, [this] {
        if (isVisible())
            updateModel();
    });
    connect(&m_parts.themes, &Editor::ThemeLibrary::changed, this, &LocalGraphPanel::applyStyle);
}

LocalGraphPanel::~LocalGraphPanel()
{
    // Once this destructor has run, a hide event can no longer reach this class's override. The
    // false that pairs with the true from showEvent is therefore sent here.
    if (isVisible())
        m_setShown(false);
}

QString LocalGraphPanel::rootName() const
{
    const auto& root = m_parts.workspace.root();
    return root ? root->lastPathComponent() : QString();
}

QWidget& LocalGraphPanel::hoverLine() const
{
    return *m_hoverLine;
}
QString LocalGraphPanel::hoverTitle() const
{
    // Empty also while the panel itself is hidden, since isVisible takes the parents into account.
    return m_hoverLine->isVisible() ? m_hoverTitle->text() : QString();
}

void LocalGraphPanel::applyStyle()
{
    const Editor::KelvoTheme theme = m_parts.themes.current();
    // Fitting, zooming and hit testing read m_style later, so it must be the same style the canvas
    // draws with.
    m_style = localStyle(Editor::GraphStyle::paletteFor(theme));
    m_canvas->setStyle(m_style);
    m_canvas->setColours(GraphColours::of(m_parts.graph.data().folders, rootName(), theme));
    m_canvas->setRootName(rootName());
    m_canvas->setReduceMotion(reduceMotion());
    m_hoverLine->setColours(m_style.palette.surface, m_style.palette.hairline);
    const QColor secondary = ChromeColors::secondaryInk(&theme);
    for (QLabel* label : {m_title, m_hoverFolder, m_empty}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
    QPalette title = m_hoverTitle->palette();
    title.setColor(QPalette::WindowText, ChromeColors::primaryInk(&theme));
    m_hoverTitle->setPalette(title);
}

void LocalGraphPanel::updateModel()
{
    // The centre callback may be unset; the model then gets no centre.
    m_model.update(m_parts.graph.data(), m_parts.centreID ? m_parts.centreID() : std::nullopt);
    // The colours depend on the folder list as well as the theme, so they are worked out again
    // with each new graph.
    m_canvas->setColours(GraphColours::of(m_parts.graph.data().folders, rootName(), m_parts.themes.current()));
}

// MARK: Lifecycle

void LocalGraphPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The built graph feeds this panel: it is kept up to date while the
    // panel shows (the full layout still runs only on the graph screen).
    m_setShown(true);
    // The model is fed before start, which looks at the slice to decide whether there is anything
    // to settle. A camera the reader has set survives hiding and showing, unless this update
    // brings a new revision.
    updateModel();
    start();
    if (!m_cameraIsReaders)
        fit();
}

void LocalGraphPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model.pause();
    m_setShown(false);
}

bool LocalGraphPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && event->type() == QEvent::Resize) {
        const QRect area = m_area->rect();
        m_canvas->setGeometry(area);
        m_events->setGeometry(area);
        m_empty->setGeometry(area);
        // The caption is placed from the bottom edge and its title is cut to the width, so both
        // depend on the new size.
        refreshHover();
        if (!m_cameraIsReaders)
            fit();
    }
    return QWidget::eventFilter(watched, event);
}

void LocalGraphPanel::refreshPicture()
{
    const bool empty = m_model.slice().isEmpty();
    // An open note missing from a graph still being built is not known to
    // have no links yet.
    const Editor::GraphLayoutModel& graph = m_parts.graph;
    const bool loading = empty && m_parts.open.activeDocument() && (graph.isBuilding() || graph.revision() == 0);
    m_empty->setText(loading ? Localized::string(QStringLiteral("Loading…")) : Localized::string(QStringLiteral("This note has no links yet.")));
    m_empty->setVisible(empty);
    m_canvas->setVisible(!empty);
    // The event view goes away with the canvas, so an empty picture takes no hover, drag or zoom.
    m_events->setVisible(!empty);
    m_canvas->setAccessibleName(
        Localized::string(QStringLiteral("Local graph: %@ nodes, %@ edges"),
               {QString::number(m_model.slice().count()), QString::number(m_model.slice().edges.size())}));
    refreshHover();
}

void LocalGraphPanel::refreshHover()
{
    // m_hovered is a position and can outlast the slice it came from, so the node is looked up
    // anew each time.
    const std::optional<Editor::GraphNode> node = m_hovered ? m_model.node(*m_hovered) : std::nullopt;
    // Equality with the drag's node means the hovered node is being dragged, because an empty
    // m_hovered has already given no node. The caption stays away until the drag ends.
    if (!node || m_hovered == m_drag.node() || m_model.slice().isEmpty()) {
        m_hoverLine->hide();
        return;
    }
    // Only the title is shortened, and never to less than 40: an area 300 wide leaves 208, one 100
    // wide would leave 8 and gets 40.
    const int room = std::max(40, m_area->width() - 12 - 80);
    m_hoverTitle->setText(
        m_hoverTitle->fontMetrics().elidedText(Platform::DisplayNames::shown(node->title), Qt::ElideMiddle, room));
    // A note without a folder lies at the top, so the workspace's own name is shown.
    m_hoverFolder->setText(Platform::DisplayNames::shown(node->folder.isEmpty() ? rootName() : node->folder));
    m_hoverLine->adjustSize();
    const QMargins margins = m_hoverLine->contentsMargins();
    m_hoverLine->move(6 - margins.left(), m_area->height() - 6 - (m_hoverLine->height() - margins.bottom()));
    m_hoverLine->show();
    m_hoverLine->raise();
}

// MARK: Camera

QSizeF LocalGraphPanel::areaSize() const
{
    return QSizeF(m_area->size());
}

// During an animated fit m_camera already holds the target, so the shared presentation's camera is
// preferred. Once the reader interacts, m_camera is what counts.
GraphCamera LocalGraphPanel::visibleCamera() const
{
    if (!m_presentation->isInteracting && m_presentation->camera)
        return *m_presentation->camera;
    return m_camera;
}

void LocalGraphPanel::start()
{
    if (m_model.slice().count() > 0)
        m_model.settleNow();
}

// pan and zoom run takeCamera first, so the camera set here is also the one visibleCamera returns.
void LocalGraphPanel::setCamera(const GraphCamera& camera)
{
    m_camera = camera;
    m_canvas->setCamera(camera);
    refreshHover();
}

// Copies the camera on screen before raising isInteracting. In the other order visibleCamera would
// return m_camera, the target of a running fit, and the view would jump there. Later calls in the
// same interaction leave the camera as it is.
void LocalGraphPanel::takeCamera()
{
    if (!m_presentation->isInteracting)
        m_camera = visibleCamera();
    m_presentation->isInteracting = true;
    m_cameraIsReaders = true;
}

void LocalGraphPanel::pan(QSizeF delta)
{
    takeCamera();
    // Copied after takeCamera, so the delta is added to the camera on screen.
    GraphCamera camera = m_camera;
    camera.offset += delta;
    setCamera(camera);
}

void LocalGraphPanel::fit()
{
    const QSizeF size = areaSize();
    // Without a usable area or positions nothing changes, not even the interaction flag. The
    // resize or revision that supplies them asks for a fit again.
    if (size.width() <= 1 || size.height() <= 1 || m_model.positions().isEmpty())
        return;
    m_presentation->isInteracting = false;
    // Holds the target at once, even when the canvas is still moving towards it.
    m_camera = GraphCamera::fitted(Editor::GraphExtent::enclosing(m_model.positions()), size, m_style);
    // Under reduced motion the camera changes in one step, with a fade in place of the travel.
    if (reduceMotion()) {
        m_cameraFade->start();
        m_canvas->setCamera(m_camera);
    } else {
        m_canvas->animateCamera(m_camera, 0.48, 0.9);
    }
}

void LocalGraphPanel::zoom(double factor, QPointF point)
{
    // Starts from the camera on screen, so zooming in the middle of a fit goes on from there.
    const GraphCamera next = GraphViewGeometry::zoomed(visibleCamera(), factor, point, areaSize(), m_style);
    // At a zoom limit the camera comes back unchanged. Returning before takeCamera then leaves the
    // ownership alone, so a zoom without effect does not stop the automatic fits.
    if (next == m_camera)
        return;
    takeCamera();
    setCamera(next);
}

std::optional<int> LocalGraphPanel::nodeAt(QPointF point) const
{
    // Uses the camera on screen, so hits match the drawn nodes even during an animated fit.
    return GraphViewGeometry::nodeAt(m_model, point, areaSize(), visibleCamera(), m_style);
}

void LocalGraphPanel::step(int delta)
{
    // With no positions there is no next one, and the focus stays as it was.
    if (const auto next = GraphViewGeometry::stepped(m_focused, delta, int(m_model.positions().size()))) {
        m_focused = next;
        m_canvas->setFocused(m_focused);
    }
}

void LocalGraphPanel::activate(int position)
{
    // A position the model has no node for is ignored, and so is a panel without an activate
    // handler.
    if (const std::optional<Editor::GraphNode> node = m_model.node(position))
        if (m_parts.activate)
            m_parts.activate(*node);
}

void LocalGraphPanel::wireCallbacks()
{
    GraphEventView::Callbacks callbacks;
    callbacks.hitTest = [this](QPointF point) { return nodeAt(point); };
    callbacks.onHover = [this](std::optional<int> position) {
        m_hovered = position;
        m_canvas->setHovered(position);
        refreshHover();
    };
    callbacks.onActivate = [this](std::optional<int> position) {
        m_focused = position;
        m_canvas->setFocused(position);
        // An activation away from the nodes only clears the focus.
        if (!position)
            return;
        // Ended before the note is activated: a change of the active note runs updateModel, which
        // may replace the slice the held position belongs to.
        m_drag.endBeforeClick();
        activate(*position);
    };
    callbacks.onDrag = [this](int position, QPointF point) {
        // Taking the camera at the start of a drag keeps a later fit from moving the view under
        // the pointer when the layout rests.
        m_drag.move(
            position, m_camera.toLayout(point, areaSize()), [this] { takeCamera(); },
            [this](int grabbed) {
                m_focused = grabbed;
                m_canvas->setFocused(grabbed);
                refreshHover();
            });
    };
    callbacks.onDragEnd = [this](int) {
        // The drag must be over before the refresh, which hides the caption while the hovered node
        // is the held one.
        m_drag.end();
        refreshHover();
    };
    callbacks.onPan = [this](QSizeF delta) { pan(delta); };
    callbacks.onZoom = [this](double factor, QPointF point) { zoom(factor, point); };
    callbacks.onKey = graphKeyCommands({
        .focused = [this] { return m_focused; },
        .step = [this](int delta) { step(delta); },
        .activate = [this](int position) { activate(position); },
        .clearFocus =
            [this] {
                m_focused.reset();
                m_canvas->setFocused(std::nullopt);
            },
    });
    callbacks.onFit = [this] {
        // Gives the camera back to the model, so later resizes and rests fit again.
        m_cameraIsReaders = false;
        fit();
    };
    m_events->setCallbacks(std::move(callbacks));
}

} // namespace Kelvo
