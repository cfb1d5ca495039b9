#include "Render/Diagrams/MermaidPage.h"

#include "Render/Policy/ContentPolicy.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

namespace Render {

namespace {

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

QString failedToDraw()
{
    return QStringLiteral("Could not draw the diagram.");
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
    call(u"renderDiagram(a.code, a.theme, a.variables, a.background)"_qs,
         QJsonDocument(arguments).toJson(QJsonDocument::Compact), std::move(done));
}

void MermaidPage::renderMany(const QJsonArray& diagrams, Done done)
{
    call(u"renderDiagrams(a)"_qs, QJsonDocument(diagrams).toJson(QJsonDocument::Compact), std::move(done));
}

void MermaidPage::call(const QString& expression, const QByteArray& argument, Done done)
{
    const quint64 token = ++m_nextToken;
    m_pending = std::move(done);
    // JSON is a JavaScript expression; U+2028 and U+2029 are escaped anyway
    // so no engine can read them as line ends inside the literal.
    QString literal = QString::fromUtf8(argument);
    literal.replace(QChar(0x2028), u"\\u2028"_qs).replace(QChar(0x2029), u"\\u2029"_qs);
    const QString script = QStringLiteral("(function (a) {\n"
                                          "  const answers = window.__kelvoAnswers || (window.__kelvoAnswers = {});\n"
                                          "  Promise.resolve().then(() => %3)\n"
                                          "    .then(value => { answers[%1] = { value: value }; },\n"
                                          "          error => { answers[%1] = { error: String((error && error.message) "
                                          "|| error) }; });\n"
                                          "  return true;\n"
                                          "})(%2);")
                               .arg(token)
                               .arg(literal, expression);
    m_page->runJavaScript(script);
    m_polled = false;
    m_polling
        = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(pollInterval), [this, token] { poll(token); });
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
        if (result.typeId() != QMetaType::QString)
            return; // not answered yet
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

void MermaidPage::snapshotMany(const QList<QSize>& sizes, Done done)
{
    QJsonArray list;
    for (const QSize& size : sizes)
        list.append(QJsonArray{size.width(), size.height()});
    call(u"takePictures(a)"_qs, QJsonDocument(list).toJson(QJsonDocument::Compact),
         [count = sizes.size(), done = std::move(done)](std::expected<QByteArray, QString> answer) {
             const QJsonArray encoded = answer ? QJsonDocument::fromJson(*answer).array() : QJsonArray();
             if (encoded.size() != count) {
                 done(std::unexpected(failedToDraw()));
                 return;
             }
             // Each picture after its length; an empty one is none.
             QByteArray pictures;
             for (const QJsonValue& one : encoded) {
                 const auto png = QByteArray::fromBase64Encoding(one.toString().toLatin1(),
                                                                 QByteArray::AbortOnBase64DecodingErrors);
                 if (!png) {
                     done(std::unexpected(failedToDraw()));
                     return;
                 }
                 char length[4];
                 qToBigEndian<quint32>(quint32(png.decoded.size()), length);
                 pictures.append(length, 4);
                 pictures.append(png.decoded);
             }
             done(pictures);
         });
}

void MermaidPage::snapshot(QSize size, Done done)
{
    snapshotMany({size}, [done = std::move(done)](std::expected<QByteArray, QString> pictures) {
        // One picture after its length.
        if (!pictures || pictures->size() <= 4) {
            done(std::unexpected(failedToDraw()));
            return;
        }
        done(pictures->sliced(4));
    });
}

void MermaidPage::snapshotImage(QSize size, std::function<void(std::expected<QImage, QString>)> done)
{
    snapshot(size, [done = std::move(done)](std::expected<QByteArray, QString> png) {
        const QImage image = png ? QImage::fromData(*png, "PNG") : QImage();
        if (image.isNull())
            done(std::unexpected(failedToDraw()));
        else
            done(image);
    });
}

} // namespace Render
