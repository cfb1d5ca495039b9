#include "Render/Diagrams/MermaidPage.h"

#include "Render/Paper/PaperPage.h"
#include "Render/Policy/ContentPolicy.h"

#include <KelvoPrint/Picture/PNGStream.h>
#include <Platform/Core/Hex.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

#include <unistd.h>

namespace Render {

namespace {

// KELVO_RENDER_TRACE: what each script call and print costs the page's own
// process (CPU and pages first touched), and each picture the helper.
bool tracing()
{
    static const bool on = Platform::Trace::enabled("KELVO_RENDER_TRACE");
    return on;
}

struct ProcessUsage {
    double cpu = 0;     // ms
    qint64 faults = 0;  // minor page faults: first touches of memory

    static ProcessUsage of(qint64 pid)
    {
        QFile stat(u"/proc/"_qs + QString::number(pid) + u"/stat"_qs);
        if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
            return {};
        const QByteArray line = stat.readAll();
        // The fields after the command name's closing parenthesis, the state first.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return {};
        static const double msPerTick = 1e3 / double(::sysconf(_SC_CLK_TCK));
        return {(fields[11].toDouble() + fields[12].toDouble()) * msPerTick, fields[7].toLongLong()};
    }
};

// A stage's wall time and the page process's usage since the stage began.
class StageClock {
public:
    explicit StageClock(qint64 pid)
        : m_pid(pid)
        , m_start(ProcessUsage::of(pid))
    {
        m_wall.start();
    }
    void report(const QString& stage) const
    {
        const ProcessUsage now = ProcessUsage::of(m_pid);
        Platform::Trace::write(u"[render] "_qs, u"%1: %2 ms, page process %3 ms CPU, %4 page faults"_qs.arg(stage)
                                                    .arg(m_wall.elapsed())
                                                    .arg(now.cpu - m_start.cpu)
                                                    .arg(now.faults - m_start.faults));
    }

private:
    qint64 m_pid;
    ProcessUsage m_start;
    QElapsedTimer m_wall;
};

// `done` with the stage's cost reported first, when tracing.
MermaidPage::Done traced(QWebEnginePage* page, QString stage, MermaidPage::Done done)
{
    if (!tracing())
        return done;
    return [clock = StageClock(page->renderProcessPid()), stage = std::move(stage),
            done = std::move(done)](std::expected<QByteArray, QString> result) {
        clock.report(stage);
        done(std::move(result));
    };
}

const QByteArray schemeName = QByteArray(ContentPolicy::schemeName.data(), ContentPolicy::schemeName.size());

// Serves the diagram page and its scripts from the pages' folders, and the
// export pages held in memory, and nothing else: every other path is
// refused, so neither a diagram nor a note's page can read any file. The
// host names the page whose folder or text is meant. Every page goes out
// under its content policy.
class ResourceSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QHash<QString, QString> folders;      // host to folder
    QHash<QString, QByteArray> documents; // host to an export page, served as "/index.html"
    quint64 lastDocument = 0;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto document = documents.constFind(job->requestUrl().host());
        if (document != documents.cend() && job->requestUrl().path() == u"/index.html") {
            auto* buffer = new QBuffer(job);
            buffer->setData(ContentPolicy::withPolicy(*document, ContentPolicy::exportPage));
            buffer->open(QIODevice::ReadOnly);
            job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
            return;
        }
        static const std::pair<QString, QByteArray> served[] = {
            {QStringLiteral("/mermaid.html"), QByteArrayLiteral("text/html;charset=utf-8")},
            {QStringLiteral("/mermaid.min.js"), QByteArrayLiteral("text/javascript")},
            {QStringLiteral("/diagram.js"), QByteArrayLiteral("text/javascript")},
        };
        const QUrl url = job->requestUrl();
        const auto folder = folders.constFind(url.host());
        for (const auto& [path, mimeType] : served) {
            if (folder == folders.cend() || url.path() != path)
                continue;
            QFile reader(*folder + path);
            if (!reader.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            auto* buffer = new QBuffer(job);
            const QByteArray bytes = reader.readAll();
            buffer->setData(mimeType.startsWith("text/html")
                                ? ContentPolicy::withPolicy(bytes, ContentPolicy::diagramPage)
                                : bytes);
            buffer->open(QIODevice::ReadOnly);
            job->reply(mimeType, buffer);
            return;
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
};

struct Shared {
    QWebEngineProfile* profile = nullptr;
    ResourceSchemeHandler* handler = nullptr;
    QList<QPointer<QWebEnginePage>> pages;
    QList<QPointer<QObject>> views; // go before the pages they show
};

Shared& shared()
{
    static Shared state;
    return state;
}

QWebEngineProfile* profile()
{
    Shared& state = shared();
    if (!state.profile) {
        state.profile = new QWebEngineProfile(); // off the record: nothing is written to disk
        state.handler = new ResourceSchemeHandler(state.profile);
        state.profile->installUrlSchemeHandler(schemeName, state.handler);
        state.profile->setUrlRequestInterceptor(new ContentPolicy::RequestGuard(state.profile));
    }
    return state.profile;
}

QString hostFor(const QString& folder)
{
    Shared& state = shared();
    for (auto it = state.handler->folders.cbegin(); it != state.handler->folders.cend(); ++it)
        if (it.value() == folder)
            return it.key();
    const QString host = u"bundle"_qs + QString::number(state.handler->folders.size());
    state.handler->folders.insert(host, folder);
    return host;
}

QString answeredTitle(quint64 token)
{
    return u"kelvo-answered-"_qs + QString::number(token);
}

QString failedToDraw()
{
    return QStringLiteral("Could not draw the diagram.");
}

// The top-left rectangle of `size` CSS pixels of a printed page, drawn as a
// picture of `pixels` (1 CSS pixel prints as 0.75 pt). The paper is whole
// points: the page is drawn at its own size, not stretched to the rectangle.
QImage topLeft(QPdfDocument& document, int page, QSize size, QSize pixels)
{
    const QSizeF paper = document.pagePointSize(page) / 0.75;
    const double scaleX = double(pixels.width()) / size.width();
    const double scaleY = double(pixels.height()) / size.height();
    QPdfDocumentRenderOptions options;
    options.setScaledSize(QSize(qRound(paper.width() * scaleX), qRound(paper.height() * scaleY)));
    // QtPdf scales by the clip's width less one: a clip one pixel larger
    // keeps the scale.
    options.setScaledClipRect(QRect(QPoint(0, 0), pixels + QSize(1, 1)));
    return document.render(page, pixels, options);
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// The page's background as the diagram was drawn on it, when it is an
// opaque colour ("#RRGGBB"); none otherwise.
QColor opaqueGround(const QJsonValue& background)
{
    const QString text = background.toString();
    const std::optional<Platform::HexColor> color
        = text.size() == 7 && text.startsWith(u'#') ? Platform::hexColor(QStringView(text).sliced(1)) : std::nullopt;
    return color ? QColor(color->red, color->green, color->blue) : QColor();
}

std::optional<QByteArray> encoded(const QImage& image, const QColor& ground)
{
    // On an opaque background a diagram is an opaque picture: RGB rows
    // filtered "Up" and deflated at zlib's fastest level take a third of the
    // time of Qt's writer (which tries every filter on every row) and decode
    // faster in Kelvo. The printed page leaves a few pixels uncovered (seams
    // between its backgrounds, paper rounded down to whole points): they
    // take the background the diagram was drawn on, as the sheets of a batch
    // give it, rather than make the whole picture one with alpha.
    if (ground.isValid() || isOpaque(image)) {
        KelvoPrint::PNGStream png(image.size(), ground.isValid() ? ground : QColor(Qt::black));
        png.append(image);
        return png.finish();
    }
    // Any other keeps its alpha as it is. zlib's fastest level (Qt maps
    // quality 89 to it): flat diagram colours compress well anyway.
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    writer.setQuality(89);
    if (!writer.write(image))
        return std::nullopt;
    return png;
}

} // namespace

void MermaidPage::registerScheme()
{
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void MermaidPage::releaseAll()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Shared& state = shared();
    for (const QPointer<QObject>& view : std::exchange(state.views, {}))
        delete view.data();
    for (const QPointer<QWebEnginePage>& page : std::exchange(state.pages, {}))
        delete page.data();
    delete std::exchange(state.profile, nullptr);
    state.handler = nullptr;
}

QWebEnginePage* MermaidPage::makePage(QObject* view)
{
    auto* page = new ContentPolicy::GuardedPage(profile());
    Shared& state = shared();
    state.pages.removeAll(nullptr);
    state.pages.append(page);
    if (view) {
        state.views.removeAll(nullptr);
        state.views.append(view);
    }
    QWebEngineSettings* settings = page->settings();
    // The page holds note content: no file or remote access, and only what
    // the content policy allows.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    return page;
}

QUrl MermaidPage::serveDocument(const QByteArray& html)
{
    profile();
    ResourceSchemeHandler* handler = shared().handler;
    const QString host = u"document"_qs + QString::number(++handler->lastDocument);
    handler->documents.insert(host, html);
    return QUrl(QString(ContentPolicy::schemeName) + u"://"_qs + host + u"/index.html"_qs);
}

void MermaidPage::stopServing(const QUrl& document)
{
    if (ResourceSchemeHandler* handler = shared().handler)
        handler->documents.remove(document.host());
}

MermaidPage::MermaidPage(QString folder, std::shared_ptr<Platform::Scheduler> scheduler)
    : m_folder(QDir::cleanPath(std::move(folder)))
    , m_scheduler(std::move(scheduler))
{
    m_page = makePage();
    // The page names the call it has answered in its title: the answer is
    // fetched then, not found by polling (see call).
    QObject::connect(m_page, &QWebEnginePage::titleChanged, m_page,
                     [this, alive = std::weak_ptr<bool>(m_alive)](const QString& title) {
                         if (!alive.lock() || !m_pending || title != answeredTitle(m_nextToken))
                             return;
                         if (m_polled)
                             m_wake = true; // the poll in flight may have looked too early
                         else
                             poll(m_nextToken);
                     });
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this, alive = std::weak_ptr<bool>(m_alive)] {
                         if (!alive.lock())
                             return;
                         m_polling.cancel();
                         m_pending = nullptr;
                         if (processEnded)
                             processEnded();
                     });
}

MermaidPage::~MermaidPage()
{
    *m_alive = false;
    m_polling.cancel();
    if (!m_page)
        return;
    QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    // Often reached from one of the page's own signals: deleted once it returns.
    if (QCoreApplication::closingDown())
        delete m_page;
    else
        m_page->deleteLater();
}

void MermaidPage::load(Done done)
{
    auto once = std::make_shared<Done>(std::move(done));
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [once](bool ok) {
        if (auto callback = std::exchange(*once, nullptr))
            callback(ok ? std::expected<QByteArray, QString>(QByteArray())
                        : std::unexpected(QStringLiteral("The diagram page could not be loaded.")));
    });
    m_page->load(QUrl(QString(ContentPolicy::schemeName) + u"://"_qs + hostFor(m_folder) + u"/mermaid.html"_qs));
}

void MermaidPage::render(const QJsonObject& arguments, Done done)
{
    m_grounds = {opaqueGround(arguments.value(u"background"))};
    call(u"renderDiagram(a.code, a.theme, a.variables, a.background)"_qs,
         QJsonDocument(arguments).toJson(QJsonDocument::Compact), traced(m_page, u"render"_qs, std::move(done)));
}

void MermaidPage::renderMany(const QJsonArray& diagrams, Done done)
{
    m_grounds.clear();
    for (const QJsonValue& diagram : diagrams)
        m_grounds.append(opaqueGround(diagram.toObject().value(u"background")));
    call(u"renderDiagrams(a)"_qs, QJsonDocument(diagrams).toJson(QJsonDocument::Compact),
         traced(m_page, u"render %1 together"_qs.arg(diagrams.size()), std::move(done)));
}

void MermaidPage::call(const QString& expression, const QByteArray& argument, Done done)
{
    const quint64 token = ++m_nextToken;
    m_pending = std::move(done);
    // JSON is a JavaScript expression; U+2028 and U+2029 are escaped anyway
    // so no engine can read them as line ends inside the literal.
    QString literal = QString::fromUtf8(argument);
    literal.replace(QChar(0x2028), u"\\u2028"_qs).replace(QChar(0x2029), u"\\u2029"_qs);
    // runJavaScript does not wait for a promise: the answer is kept in the
    // page and the title set to say so, which the engine reports at once.
    const QString script = QStringLiteral("(function (a) {\n"
                                          "  const answers = window.__kelvoAnswers || (window.__kelvoAnswers = {});\n"
                                          "  Promise.resolve().then(() => %3)\n"
                                          "    .then(value => ({ value: value }),\n"
                                          "          error => ({ error: String((error && error.message) || error) }))\n"
                                          "    .then(answer => { answers[%1] = answer; document.title = '%4'; });\n"
                                          "  return true;\n"
                                          "})(%2);")
                               .arg(token)
                               .arg(literal, expression, answeredTitle(token));
    m_page->runJavaScript(script);
    m_polled = false;
    m_wake = false;
    if (pollsBehindTitle)
        m_polling = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(pollInterval),
                                                   [this, token] { poll(token); });
}

void MermaidPage::keepBusy(Done done)
{
    m_pending = std::move(done);
    m_page->runJavaScript(u"for (;;) {}"_qs);
}

void MermaidPage::poll(quint64 token)
{
    if (m_polled || !m_page)
        return;
    m_polled = true;
    const QString script = QStringLiteral("(function () {\n"
                                          "  const answers = window.__kelvoAnswers;\n"
                                          "  if (!answers || !(%1 in answers)) return null;\n"
                                          "  const answer = answers[%1];\n"
                                          "  delete answers[%1];\n"
                                          "  return JSON.stringify(answer);\n"
                                          "})();")
                               .arg(token);
    m_page->runJavaScript(script, [this, token, alive = std::weak_ptr<bool>(m_alive)](const QVariant& result) {
        if (!alive.lock() || token != m_nextToken)
            return;
        m_polled = false;
        if (result.typeId() != QMetaType::QString) {
            // Not answered when it looked; the title may have said so since.
            if (std::exchange(m_wake, false))
                poll(token);
            return;
        }
        m_polling.cancel();
        auto done = std::exchange(m_pending, nullptr);
        if (!done)
            return;
        const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
        if (answer.value(u"error").isString())
            done(std::unexpected(answer.value(u"error").toString()));
        else
            done(answer.value(u"value").toString().toUtf8());
    });
}

void MermaidPage::printed(QSize sheet, std::function<void(QPdfDocument*)> read)
{
    if (sheet.isEmpty()) {
        read(nullptr);
        return;
    }
    // A sliver of a diagram is printed on paper the engine can print, and
    // read from its top left as any other.
    const QSizeF paper = QSizeF(sheet).expandedTo(QSizeF(smallestPaper, smallestPaper));
    // 1 CSS pixel prints as 0.75 pt.
    const QPageLayout layout(QPageSize(paper * 0.75, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    std::optional<StageClock> clock;
    if (tracing())
        clock.emplace(m_page->renderProcessPid());
    m_page->printToPdf(
        [read = std::move(read), clock, alive = std::weak_ptr<bool>(m_alive)](const QByteArray& pdf) {
            if (clock)
                clock->report(u"print, %1 bytes of PDF"_qs.arg(pdf.size()));
            if (!alive.lock())
                return;
            QBuffer buffer;
            buffer.setData(pdf);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument document;
            if (!pdf.isEmpty())
                document.load(&buffer);
            const bool readable = document.status() == QPdfDocument::Status::Ready && document.pageCount() > 0;
            read(readable ? &document : nullptr);
        },
        layout);
}

void MermaidPage::snapshotImage(QSize size, QSize pixels, std::function<void(std::expected<QImage, QString>)> done)
{
    printed(size, [size, pixels, done = std::move(done)](QPdfDocument* document) {
        const QImage image = document ? topLeft(*document, 0, size, pixels) : QImage();
        if (image.isNull())
            done(std::unexpected(failedToDraw()));
        else
            done(image);
    });
}

void MermaidPage::snapshotMany(const QList<QSize>& sizes, const QList<QSize>& pixels, Done done)
{
    // One sheet as large as the largest diagram: each diagram sits at the
    // top left of its own page and is drawn alone from it.
    QSize sheet(1, 1);
    for (const QSize& size : sizes)
        sheet = sheet.expandedTo(size);
    // Paper a little larger than the largest sheet: the engine rounds the
    // paper's size, and a sheet a fraction taller than its page spills onto
    // a page of its own.
    sheet += QSize(2, 2);
    printed(sheet, [sizes, pixels, grounds = m_grounds, done = std::move(done)](QPdfDocument* document) {
        // A sheet spilling onto a page of its own would hand every later
        // diagram the page before its own: such a print fails whole.
        if (!document || document->pageCount() != sizes.size() || pixels.size() != sizes.size()) {
            done(std::unexpected(failedToDraw()));
            return;
        }
        QByteArray pictures;
        for (int index = 0; index < sizes.size(); ++index) {
            std::optional<QByteArray> png = QByteArray();
            if (!sizes[index].isEmpty()) {
                QElapsedTimer clock;
                clock.start();
                const QImage image = topLeft(*document, index, sizes[index], pixels[index]);
                const qint64 drawn = clock.elapsed();
                png = image.isNull() ? std::nullopt
                                     : encoded(image, index < grounds.size() ? grounds[index] : QColor());
                if (tracing())
                    Platform::Trace::write(u"[render] "_qs, u"picture %1 by %2: drawn %3 ms, encoded %4 ms, %5 bytes"_qs
                                                                .arg(pixels[index].width())
                                                                .arg(pixels[index].height())
                                                                .arg(drawn)
                                                                .arg(clock.elapsed() - drawn)
                                                                .arg(png ? png->size() : -1));
                if (!png) {
                    done(std::unexpected(failedToDraw()));
                    return;
                }
            }
            char length[4];
            qToBigEndian<quint32>(quint32(png->size()), length);
            pictures.append(length, 4);
            pictures.append(*png);
        }
        done(pictures);
    });
}

void MermaidPage::snapshot(QSize size, QSize pixels, Done done)
{
    snapshotImage(size, pixels, [ground = m_grounds.value(0), done = std::move(done)](std::expected<QImage, QString> image) {
        if (!image) {
            done(std::unexpected(image.error()));
            return;
        }
        const std::optional<QByteArray> png = encoded(*image, ground);
        if (!png) {
            done(std::unexpected(failedToDraw()));
            return;
        }
        done(*png);
    });
}

} // namespace Render
