// Pointer runs on the live graph: a node drag and a camera pan replayed at a
// steady pace, telling the frame trace about every synthesised move.

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/GraphReports.h"
#include "Kelvo/Automation/PendingWork.h"
#include "Automation/GraphBenchCommands.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphTrace.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphLayoutModel.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace Kelvo {

namespace {

constexpr qint64 defaultFrames = 30;
constexpr int releaseSamples = 6;
constexpr double releaseSampleInterval = 8; // milliseconds

// Frames of a run: none given gives 30, a count below 1 gives 1, a piece
// that is no integer 30.
qint64 frameCount(const QStringList& pieces, qsizetype at)
{
    if (pieces.size() <= at)
        return defaultFrames;
    const std::optional<qint64> given = AutomationNumbers::readInteger(pieces[at]);
    return given ? std::max<qint64>(*given, 1) : defaultFrames;
}

// The reply shows dx and dy cut toward zero; a number too large for 64 bits
// has no whole form, so it is refused like a text that is no number.
std::optional<qint64> whole(double value)
{
    if (!(value >= -0x1p63 && value < 0x1p63))
        return std::nullopt;
    return qint64(value);
}

// Pauses between the moves of a run on the state's scheduler, so the main
// thread never sleeps: layout frames and paints come in between. Below the
// timers' grain of one millisecond, zero timers are re-armed until a
// deadline passes. Lives with the state, not with its pending work: a run
// whose work was replaced still ends as it began; it finishes the work, if
// anyone still holds it, when done.
class PointerRun : public QObject {
public:
    PointerRun(AppState& state, PendingWork& work)
        : QObject(&state)
        , m_state(&state)
        , m_work(&work)
    {
    }

    AppState* state() const { return m_state; }

    void after(double milliseconds, std::function<void()> next)
    {
        if (!m_state) {
            end();
            return;
        }
        if (milliseconds >= 1) {
            m_timer = m_state->scheduler().schedule(Platform::Scheduler::seconds(milliseconds / 1000),
                                                    [this, next] { resume(next); });
            return;
        }
        const QDeadlineTimer deadline(std::chrono::nanoseconds(qint64(milliseconds * 1e6)), Qt::PreciseTimer);
        spin(deadline, std::move(next));
    }

    void end()
    {
        m_timer.cancel();
        if (m_work)
            m_work->finish();
        deleteLater();
    }

private:
    void spin(const QDeadlineTimer& deadline, std::function<void()> next)
    {
        m_timer = m_state->scheduler().schedule(Platform::Scheduler::Duration::zero(), [this, deadline, next] {
            if (!m_state)
                end();
            else if (deadline.hasExpired())
                next();
            else
                spin(deadline, next);
        });
    }
    void resume(const std::function<void()>& next)
    {
        if (m_state)
            next();
        else
            end();
    }

    QPointer<AppState> m_state;
    QPointer<PendingWork> m_work;
    Platform::Cancellable m_timer;
};

struct DragPlan {
    int index = 0;
    double dx = 0, dy = 0;
    qint64 frames = defaultFrames;
    QPointF start;
    GraphCamera camera;
    QSizeF size;

    // The move k of the run in layout coordinates; the last lands exactly
    // dx, dy away from the start on screen.
    Editor::GraphPoint point(qint64 k) const
    {
        const double fraction = double(k) / double(frames);
        return camera.toLayout(start + QPointF(dx * fraction, dy * fraction), size);
    }
};

class DragRun final : public PointerRun {
public:
    DragRun(AppState& state, PendingWork& work, const DragPlan& plan)
        : PointerRun(state, work)
        , m_plan(plan)
    {
    }

    void begin()
    {
        Editor::GraphLayoutModel& graph = state()->graph();
        m_framesBefore = graph.framesReceived();
        if (!graph.beginDrag(m_plan.index)) {
            end();
            return;
        }
        state()->graphView().setFocused(m_plan.index);
        move(1);
    }

private:
    void move(qint64 k)
    {
        const Editor::GraphPoint point = m_plan.point(k);
        GraphTrace::shared().pointerMoved(GraphTrace::NodeTarget{m_plan.index, point});
        state()->graph().drag(m_plan.index, point);
        after(GraphBenchCommands::pointerInterval(), [this, k] {
            if (k < m_plan.frames)
                move(k + 1);
            else
                release();
        });
    }
    void release()
    {
        state()->graph().endDrag();
        m_previous = GraphBenchCommands::drawnPosition(m_plan.index, *state());
        sample(1);
    }
    void sample(int number)
    {
        after(releaseSampleInterval, [this, number] {
            const std::optional<Editor::GraphPoint> current = GraphBenchCommands::drawnPosition(m_plan.index, *state());
            if (!current) {
                finishRelease();
                return;
            }
            if (m_previous)
                m_steps.push_back((*current - *m_previous).length());
            m_previous = current;
            if (number < releaseSamples)
                sample(number + 1);
            else
                finishRelease();
        });
    }
    void finishRelease()
    {
        const Editor::GraphLayoutModel& graph = state()->graph();
        GraphTrace::shared().releaseSteps = m_steps;
        GraphTrace::shared().handoverNote
            = QString::asprintf("layout published %d frames, handover gap %.1f px",
                                int(graph.framesReceived() - m_framesBefore), graph.lastHandoverGap());
        end();
    }

    DragPlan m_plan;
    qint64 m_framesBefore = 0;
    std::optional<Editor::GraphPoint> m_previous;
    std::vector<double> m_steps;
};

class PanRun final : public PointerRun {
public:
    PanRun(AppState& state, PendingWork& work, double dx, double dy, qint64 frames)
        : PointerRun(state, work)
        , m_dx(dx)
        , m_dy(dy)
        , m_frames(frames)
    {
    }

    void begin()
    {
        m_framesBefore = state()->graph().framesReceived();
        move(1);
    }

private:
    void move(qint64 k)
    {
        GraphViewState& view = state()->graphView();
        view.cameraIsReaders = true;
        // Two published changes, as a pointer's horizontal and vertical
        // deltas arrive.
        GraphCamera camera = view.camera();
        camera.offset.rwidth() += m_dx / double(m_frames);
        view.setCamera(camera);
        camera.offset.rheight() += m_dy / double(m_frames);
        view.setCamera(camera);
        GraphTrace::shared().pointerMoved(view.camera());
        after(GraphBenchCommands::pointerInterval(), [this, k] {
            if (k < m_frames) {
                move(k + 1);
                return;
            }
            GraphTrace::shared().handoverNote
                = QString::asprintf("layout published %d frames during the gesture",
                                    int(state()->graph().framesReceived() - m_framesBefore));
            end();
        });
    }

    double m_dx, m_dy;
    qint64 m_frames;
    qint64 m_framesBefore = 0;
};

} // namespace

double GraphBenchCommands::pointerInterval()
{
    const double given = AutomationNumbers::readDouble(qEnvironmentVariable("KELVO_UI_FRAME_MS")).value_or(8);
    return std::max(given, 0.5);
}

std::optional<Editor::GraphPoint> GraphBenchCommands::drawnPosition(int index, AppState& state)
{
    const Editor::GraphLayoutModel& graph = state.graph();
    if (const auto& dragPoint = graph.dragPoint(); dragPoint && dragPoint->index == index)
        return dragPoint->point;
    if (index >= 0 && index < graph.positions().size())
        return graph.positions()[index];
    return std::nullopt;
}

QString GraphBenchCommands::dragFrames(const QStringList& pieces, AppState& state)
{
    const QString usage = QStringLiteral("graphdrag needs index:dx:dy[:frames]");
    if (pieces.size() < 3)
        return usage;
    const std::optional<qint64> index = AutomationNumbers::readInteger(pieces[0]);
    const std::optional<double> dx = AutomationNumbers::readDouble(pieces[1]);
    const std::optional<double> dy = AutomationNumbers::readDouble(pieces[2]);
    const std::optional<qint64> wholeDx = dx ? whole(*dx) : std::nullopt;
    const std::optional<qint64> wholeDy = dy ? whole(*dy) : std::nullopt;
    if (!index || !wholeDx || !wholeDy)
        return usage;

    const QString noPicture = QStringLiteral("graphdrag: no picture to drag in");
    const GraphViewState& view = state.graphView();
    const Editor::GraphPositions& positions = state.graph().positions();
    if (!(view.canvasSize.width() > 1 && view.canvasSize.height() > 1) || *index < 0 || *index >= positions.size())
        return noPicture;
    DragPlan plan{int(*index), *dx, *dy, frameCount(pieces, 3), {}, view.camera(), view.canvasSize};
    plan.start = plan.camera.toView(positions[plan.index], plan.size);
    // A zero zoom, or a broken position, maps the pointer to no layout
    // point: the run would pin the node at infinity or NaN. Moves lie on a
    // line, so the two ends tell for all of them.
    if (plan.camera.zoom == 0 || !GraphReports::isFinite(plan.point(0))
        || !GraphReports::isFinite(plan.point(plan.frames)))
        return noPicture;

    GraphTrace::shared().reset();
    UIDriver::waitFor([&state, plan](PendingWork& work) { (new DragRun(state, work, plan))->begin(); });
    return QStringLiteral("graph drag of node %1 over %2 frames, %3,%4 points")
        .arg(plan.index)
        .arg(plan.frames)
        .arg(*wholeDx)
        .arg(*wholeDy);
}

QString GraphBenchCommands::panFrames(const QStringList& pieces, AppState& state)
{
    const QString usage = QStringLiteral("graphpanrun needs dx:dy[:frames]");
    if (pieces.size() < 2)
        return usage;
    const std::optional<double> dx = AutomationNumbers::readDouble(pieces[0]);
    const std::optional<double> dy = AutomationNumbers::readDouble(pieces[1]);
    const std::optional<qint64> wholeDx = dx ? whole(*dx) : std::nullopt;
    const std::optional<qint64> wholeDy = dy ? whole(*dy) : std::nullopt;
    if (!wholeDx || !wholeDy)
        return usage;
    if (!(state.graphView().canvasSize.width() > 1))
        return QStringLiteral("graphpanrun: no picture to pan in");
    const qint64 frames = frameCount(pieces, 2);

    GraphTrace::shared().reset();
    UIDriver::waitFor([&state, dx = *dx, dy = *dy, frames](PendingWork& work) {
        (new PanRun(state, work, dx, dy, frames))->begin();
    });
    return QStringLiteral("graph pan of %1 frames, %2,%3 points").arg(frames).arg(*wholeDx).arg(*wholeDy);
}

} // namespace Kelvo
