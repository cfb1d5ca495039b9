#pragma once

#include <Platform/Core/Scheduler.h>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtCore/QList>
#include <QtCore/QSize>
#include <QtGui/QColor>

#include <expected>
#include <functional>
#include <memory>

class QImage;
class QJsonArray;
class QPdfDocument;
class QWebEnginePage;
class QUrl;

namespace Render {

// The diagram page in a headless web engine page. "mermaid.html" and its
// script are served from the given folder by our own URL scheme, so the page
// reads no files; the arguments go in as one JSON literal, never spliced into
// script text. renderDiagram's promise is resolved into a page variable, and
// the page's title then names the call answered, so the answer is fetched as
// soon as it is there; a slow poll stands behind the title. The picture is
// the page printed to PDF (1 CSS pixel = 0.75 pt, no margins) and drawn at
// the pixel size asked, so no GPU is needed.
// Each callback is called at most once; none is called after the page's web
// process ends, which `processEnded` announces instead.
class MermaidPage final {
public:
    using Done = std::function<void(std::expected<QByteArray, QString>)>;

    // Call before the application object exists.
    static void registerScheme();
    // Pages go before the application object: the web engine crashes on a
    // profile released after it, or before its pages.
    static void releaseAll();
    // A page on the shared profile, with no file or remote access, released
    // by releaseAll (with the view that shows it, when given).
    static QWebEnginePage* makePage(QObject* view = nullptr);
    // Serves a page's text from memory at the URL given, until stopped
    // (setHtml refuses pages over 2 MB).
    static QUrl serveDocument(const QByteArray& html);
    static void stopServing(const QUrl& document);

    MermaidPage(QString folder, std::shared_ptr<Platform::Scheduler> scheduler);
    ~MermaidPage();
    MermaidPage(const MermaidPage&) = delete;
    MermaidPage& operator=(const MermaidPage&) = delete;

    // Replies empty when loaded.
    void load(Done done);
    // Replies with the page's answer text (UTF-8).
    void render(const QJsonObject& arguments, Done done);
    // Draws the diagrams in one go (each element as `render` takes its
    // arguments); replies with the page's answer text, a JSON array of
    // their answers in order.
    void renderMany(const QJsonArray& diagrams, Done done);
    // After renderMany: the top-left rectangle of each diagram's sheet, of
    // the size in points (an empty size: none) drawn as a picture of the
    // pixel size beside it, printed once; replies with each picture as PNG
    // (none: empty), each after its length in 4 bytes, big-endian.
    void snapshotMany(const QList<QSize>& sizes, const QList<QSize>& pixels, Done done);
    // Test builds: keeps the page's process in a script that never ends, as
    // a diagram that takes for ever to lay out does; `done` is never called.
    void keepBusy(Done done);
    // Replies with the top-left rectangle of the size in points, drawn as a
    // picture of `pixels`, as PNG.
    void snapshot(QSize size, QSize pixels, Done done);
    // The same picture, not encoded (for a caller in this process).
    void snapshotImage(QSize size, QSize pixels, std::function<void(std::expected<QImage, QString>)> done);

    std::function<void()> processEnded;
    // Off: answers come by the title alone (test builds, so that a title
    // that never reports fails their diagrams rather than slowing them).
    bool pollsBehindTitle = true;

    // The title reports each answer; the poll only guards against a report
    // that never comes.
    static constexpr double pollInterval = 0.25; // seconds

private:
    // Runs `expression` (over the argument `a`, a JSON text) and replies with
    // its promise's answer.
    void call(const QString& expression, const QByteArray& argument, Done done);
    // Prints the page on sheets of `sheet` CSS pixels (at least
    // smallestPaper a side; an empty sheet is not printed) and hands over
    // the PDF read back, or none when there is none with a page.
    void printed(QSize sheet, std::function<void(QPdfDocument*)> read);
    void poll(quint64 token);

    QString m_folder;
    // The opaque background each diagram of the last render was drawn on
    // (invalid: none), laid under its picture.
    QList<QColor> m_grounds;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    QPointer<QWebEnginePage> m_page;
    quint64 m_nextToken = 0;
    Done m_pending;
    Platform::Cancellable m_polling;
    bool m_polled = false; // a poll is in flight
    bool m_wake = false;   // the title reported the answer while a poll was in flight
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace Render
