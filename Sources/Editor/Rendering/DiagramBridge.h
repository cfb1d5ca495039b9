#pragma once

#include "Editor/Rendering/DiagramPalette.h"

#include <Platform/Core/Scheduler.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Editor {

struct DiagramError {
    enum class Kind {
        message,     // the page's message, or one of the renderer's own
        unavailable, // the page is not among the resources
        stopped,     // the renderer's process ended during the render
        notDrawn,    // the renderer would not start, or gave no answer in time
    };
    Kind kind = Kind::message;
    QString text;

    static DiagramError message(QString text) { return {Kind::message, std::move(text)}; }
    static DiagramError unavailable() { return {Kind::unavailable, {}}; }
    static DiagramError stopped() { return {Kind::stopped, {}}; }
    static DiagramError notDrawn(QString text = {}) { return {Kind::notDrawn, std::move(text)}; }
    QString localizedDescription() const;
    // The renderer, not the diagram, failed: the note shows an error box in
    // the diagram's place, since nothing else would tell the user.
    bool isRendererFailure() const { return kind == Kind::stopped || kind == Kind::notDrawn; }
    static QString notDrawnMessage() { return QStringLiteral("The diagram could not be drawn."); }
    friend bool operator==(const DiagramError&, const DiagramError&) = default;
};

// A diagram's picture at DiagramBridge::pixelRatio() pixels per point, with
// the PNG it was read from when it came as one (empty otherwise): the disk
// cache keeps those bytes rather than encode the picture again.
struct DiagramPicture {
    DiagramPicture(QImage image = {}, QByteArray png = {})
        : image(std::move(image))
        , png(std::move(png))
    {
    }
    QImage image;
    QByteArray png;
};

struct RenderedDiagram {
    QString svg;
    QSize size;     // points, whole, each side at least 1
    QImage image;   // pictureSize(size, ratio), its device pixel ratio the pixels per point drawn
    QByteArray png; // the picture as the renderer encoded it; may be empty
};

// The diagram page as the bridge drives it: load it once, run its
// renderDiagram with one JSON argument object, take a picture of what it drew.
// Each callback is called once; a page may call none of them when its render
// process ends, which it announces through processEnded instead.
class DiagramPage {
public:
    virtual ~DiagramPage() = default;
    virtual void load(std::function<void(std::optional<DiagramError>)> done) = 0;
    // The page's answer text; an error when the script call itself failed.
    virtual void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done)
        = 0;
    // The top-left rectangle of the given size in points, as a picture of
    // `pixels` (DiagramBridge::pictureSize).
    virtual void snapshot(QSize size, QSize pixels,
                          std::function<void(std::expected<DiagramPicture, DiagramError>)> done)
        = 0;

    // A page that draws several diagrams in one go: renderMany runs
    // renderDiagrams with the arguments of each (its answer text is a JSON
    // array of their answers), snapshotMany then takes each one's picture
    // of the pixels beside its size (an empty size: none, a null image) in
    // one print.
    virtual bool drawsMany() const { return false; }
    virtual void renderMany(const QJsonArray& arguments, std::function<void(std::expected<QString, DiagramError>)> done)
    {
        (void)arguments;
        done(std::unexpected(DiagramError::notDrawn()));
    }
    virtual void snapshotMany(const std::vector<QSize>& sizes, const std::vector<QSize>& pixels,
                              std::function<void(std::expected<std::vector<DiagramPicture>, DiagramError>)> done)
    {
        (void)sizes;
        (void)pixels;
        done(std::unexpected(DiagramError::notDrawn()));
    }

    std::function<void()> processEnded;
};

// Makes the page; none when "Mermaid/mermaid.html" is not among the resources.
using DiagramPageFactory = std::function<std::unique_ptr<DiagramPage>()>;

// Runs one render at a time on one page, in arrival order. A render fails
// when the page's process ends or nothing answers within `timeout`; the page
// is then dropped and the next render makes a fresh one, so one hung render
// never holds up later diagrams. On a page that draws several at once, the
// renders waiting when one finishes go together (up to maximumBatch), each
// answered with its own outcome; when such a batch as a whole fails (the
// process ended, no answer in time, a page error), each of its renders runs
// again alone, so that only the diagram at fault fails; after a process
// ended or a time-out, renders go alone until one draws, so that a diagram
// tried again after a crash takes down no batch. Main thread only.
class DiagramBridge {
public:
    using Completion = std::function<void(std::expected<RenderedDiagram, DiagramError>)>;

    static constexpr double timeout = 20;    // seconds
    static constexpr int maximumSide = 4000; // points
    static constexpr int maximumBatch = 12;

    DiagramBridge(DiagramPageFactory factory, std::shared_ptr<Platform::Scheduler> scheduler);
    ~DiagramBridge();

    void render(const QString& code, const DiagramAppearance& appearance, Completion completion);
    // While held, renders asked for only wait, so that those asked for in
    // one go reach a page that draws several in one batch (one print)
    // rather than the first alone; the last release starts them. Holds nest.
    void hold();
    void release();

    // The page in use, if any (tests reach the real page's process through it).
    DiagramPage* page() const { return m_page.get(); }
    bool isBusy() const { return !m_current.empty(); }

    // The size of the page's answer: "width" (400 when missing) and "height"
    // (200 when missing) rounded half away from zero, each at least 1.
    static QSize size(const QJsonObject& answer);
    // The pixels of the picture of a diagram of `size` points (at most
    // maximumSide a side): `ratio` a point of the size a note shows it at,
    // fitted into the column (EditorServiceFactory::diagramWidth by
    // MermaidDiagramProvider::maximumHeight). Pixels beyond those are never
    // seen, and a large diagram's would cost more to draw, move and decode
    // than all the rest.
    static QSize pictureSize(QSize size, int ratio);
    // Pixels per point of the pictures drawn now: the largest device pixel
    // ratio among the screens, rounded up, 1 or 2 (2 without a GUI
    // application). A picture at 2 on a screen at 1 draws, moves and decodes
    // four times the pixels for nothing to see; one at 1 on a screen at 2 is
    // blurred, so the ratio is a part of every cache key and a new screen's
    // pictures are drawn for it.
    static int pixelRatio();
    // Tests: a fixed ratio (0: the screens' again).
    static void setPixelRatio(int ratio);

private:
    struct Request {
        QString code;
        DiagramAppearance appearance;
        Completion completion;
        int ratio = 2;      // pixelRatio() when asked for, as its cache key has it
        bool alone = false; // its batch failed: never batched again
    };
    using Outcome = std::expected<RenderedDiagram, DiagramError>;

    void startNext();
    void run();
    void callPage();
    void callPageMany();
    // The page's answer to one diagram, without its picture: the SVG text
    // and the size, or the diagram's error.
    static Outcome answered(const QJsonObject& answer);
    // Ends the render in flight (one request) with its outcome.
    void finish(Outcome result, bool dropPage = false);
    // Ends the batch in flight, each request with its outcome.
    void finishMany(std::vector<Outcome> results);
    // The batch in flight failed as a whole: its requests go back to the
    // front of the queue, each to run alone.
    void retryAlone(bool dropPage);
    void pageProcessEnded();
    static QJsonObject arguments(const Request& request);

    DiagramPageFactory m_factory;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    std::unique_ptr<DiagramPage> m_page;
    enum class PageState { loading, ready, failed } m_pageState = PageState::loading;
    std::optional<DiagramError> m_loadError;
    std::deque<Request> m_waiting;
    std::vector<Request> m_current; // the render or batch in flight
    bool m_drawsMany = false;       // whether the last page made could batch
    bool m_afterFailure = false;    // a process ended or timed out since the last drawing
    int m_holds = 0;
    std::uint64_t m_generation = 0; // callbacks of an abandoned render carry an older one
    Platform::Cancellable m_deadline;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Editor
