/*
 * Renders diagrams by running a page in a headless web engine and reading back what its script
 * answers. A page is loaded through a private URL scheme, render() starts the page's script and
 * leaves its answer in a page variable, and poll() fetches that answer under the token of the
 * latest render. snapshot() is separate: it prints the page to PDF and turns that into an image.
 * All pages share one lazily made profile, which is torn down with the application object.
 * Callbacks from the engine check m_alive before they touch the object.
 */
#include "Editor/Rendering/WebDiagramPage.h"

#include "Editor/Localized.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtPdf/QPdfDocument>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

#include <unistd.h>

namespace Editor {

namespace {

// The scheme's registration, the handler's installation and pageURL must agree on this name.
// pageURL's host and path must also match what requestStarted() compares against.
const QByteArray schemeName = QByteArrayLiteral("kelvo-resource");
const QString pageURL = QStringLiteral("kelvo-resource://bundle/Mermaid/mermaid.html");

// Serves the diagram page and its script from the resources, and nothing
// else: every other path is refused, so a diagram cannot read any file.
class ResourceSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Paths as they appear in a URL, with the leading slash that is cut off again for the
        // resource lookup: "/Mermaid/mermaid.html" is looked up as "Mermaid/mermaid.html".
        static const std::pair<QString, QByteArray> served[] = {
            {QStringLiteral("/Mermaid/mermaid.html"), QByteArrayLiteral("text/html")},
            {QStringLiteral("/Mermaid/mermaid.min.js"), QByteArrayLiteral("text/javascript")},
        };
        const QUrl url = job->requestUrl();
        for (const auto& [path, mimeType] : served) {
            if (url.host() != u"bundle" || url.path() != path)
                continue;
            const std::optional<QString> file = Localized::url(path.mid(1));
            QFile reader(file.value_or(QString()));
            if (!file || !reader.open(QIODevice::ReadOnly)) {
                job->fail(QWebEngineUrlRequestJob::UrlNotFound);
                return;
            }
            // The engine reads the reply after this method has returned, so the buffer lives on
            // the heap and belongs to the job, which deletes it.
            auto* buffer = new QBuffer(job);
            buffer->setData(reader.readAll());
            buffer->open(QIODevice::ReadOnly);
            job->reply(mimeType, buffer);
            return;
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
};

QWebEngineProfile*& sharedProfile()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}

// A QPointer turns null when its page is deleted elsewhere, so releaseProfile() can delete
// whatever is left without deleting a page twice.
QList<QPointer<QWebEnginePage>>& livePages()
{
    static QList<QPointer<QWebEnginePage>> pages;
    return pages;
}

// Pages and then the profile go before the application object: the web
// engine crashes on a profile released after it, or before its pages.
void releaseProfile()
{
    // Pages already given to deleteLater() are deleted here, as no event loop will do it any more;
    // their entries in the list become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWebEnginePage>& page : std::exchange(livePages(), {}))
        delete page.data();
    delete std::exchange(sharedProfile(), nullptr);
}

// Makes the profile on first use and registers its release with it. Registered this way,
// releaseProfile() runs while the application object is being destroyed.
QWebEngineProfile* profile()
{
    QWebEngineProfile*& profile = sharedProfile();
    if (!profile) {
        profile = new QWebEngineProfile(); // off the record: nothing is written to disk
        // Installing a handler does not pass on ownership; the profile as parent is what deletes
        // it.
        profile->installUrlSchemeHandler(schemeName, new ResourceSchemeHandler(profile));
        qAddPostRoutine(releaseProfile);
    }
    return profile;
}

} // namespace

// The static initializer runs once, so the repeated calls from factory() do nothing.
void WebDiagramPage::registerScheme()
{
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(schemeName);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

DiagramPageFactory WebDiagramPage::factory()
{
    // The resource is looked up each time a page is asked for, not when the factory is made, so
    // callers must handle a null page.
    return []() -> std::unique_ptr<DiagramPage> {
        if (!Localized::url(QStringLiteral("Mermaid/mermaid.html")))
            return nullptr;
        registerScheme();
        // The engine's sandbox refuses to start for root; an unset switch is
        // set only then, so ordinary users keep the sandbox.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return std::make_unique<WebDiagramPage>(Platform::mainScheduler());
    };
}

WebDiagramPage::WebDiagramPage(std::shared_ptr<Platform::Scheduler> scheduler)
    : m_scheduler(std::move(scheduler))
{
    // The page has no parent: the destructor deletes it, or releaseProfile() if that comes first.
    m_page = new QWebEnginePage(profile());
    // Drops the entries of pages deleted since, so the list does not grow with every page made.
    livePages().removeAll(nullptr);
    livePages().append(m_page);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // snapshot() takes its picture from a print, which would lose filled backgrounds without this.
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    // When the render process dies, a waiting render is dropped without its callback being called;
    // processEnded is the sole notice the owner gets. The weak pointer is needed because the
    // connection's context is the page, which can outlive this object.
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

WebDiagramPage::~WebDiagramPage()
{
    *m_alive = false;
    m_polling.cancel();
    // Null when releaseProfile() has already deleted the page.
    if (!m_page)
        return;
    QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    // Often reached from one of the page's own signals: deleted once it returns.
    if (QCoreApplication::closingDown())
        delete m_page;
    else
        m_page->deleteLater();
}

qint64 WebDiagramPage::renderProcessPid() const
{
    return m_page ? m_page->renderProcessPid() : 0;
}

// Reports the first loadFinished after the call. The callback is moved out before it is called, so
// a later loadFinished finds an empty function and does nothing.
void WebDiagramPage::load(std::function<void(std::optional<DiagramError>)> done)
{
    auto once = std::make_shared<std::function<void(std::optional<DiagramError>)>>(std::move(done));
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [once](bool ok) {
        if (auto callback = std::exchange(*once, nullptr))
            callback(ok ? std::nullopt
                        : std::optional(DiagramError::message(QStringLiteral("The diagram page could not be loaded."))));
    });
    m_page->load(QUrl(pageURL));
}

// Starts a render and polls for its answer. A call made while another render is waiting replaces
// that one's callback, which is then never called; the new token makes its late replies count as
// stale.
void WebDiagramPage::render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done)
{
    const quint64 token = ++m_nextToken;
    m_pending = std::move(done);
    // JSON is a JavaScript expression; U+2028 and U+2029 are escaped anyway
    // so no engine can read them as line ends inside the literal.
    QString literal = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    literal.replace(QChar(0x2028), u"\\u2028"_qs).replace(QChar(0x2029), u"\\u2029"_qs);
    // Starting from a resolved promise turns an exception thrown directly by renderDiagram into a
    // rejection, so it too is stored as an error. The literal is inserted last, so a "%1" inside
    // the diagram's text is not taken for a placeholder.
    const QString script = QStringLiteral(
        "(function (a) {\n"
        "  const answers = window.__kelvoAnswers || (window.__kelvoAnswers = {});\n"
        "  Promise.resolve().then(() => renderDiagram(a.code, a.theme, a.variables, a.background))\n"
        "    .then(value => { answers[%1] = { value: value }; },\n"
        "          error => { answers[%1] = { error: String((error && error.message) || error) }; });\n"
        "  return true;\n"
        "})(%2);")
                               .arg(token)
                               .arg(literal);
    m_page->runJavaScript(script);
    // A poll still in flight for an older token returns without clearing this flag, so it has to
    // be cleared here or the new render would never be polled.
    m_polled = false;
    m_polling = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(pollInterval), [this, token] { poll(token); });
}

void WebDiagramPage::poll(quint64 token)
{
    // One question at a time: ticks that come while the page is still busy are skipped instead of
    // queuing up more scripts.
    if (m_polled || !m_page)
        return;
    m_polled = true;
    // Gives null until the answer is there. The answer is deleted as it is read, so the page does
    // not collect old ones.
    const QString script = QStringLiteral(
        "(function () {\n"
        "  const answers = window.__kelvoAnswers;\n"
        "  if (!answers || !(%1 in answers)) return null;\n"
        "  const answer = answers[%1];\n"
        "  delete answers[%1];\n"
        "  return JSON.stringify(answer);\n"
        "})();")
                               .arg(token);
    m_page->runJavaScript(script, [this, token, alive = std::weak_ptr<bool>(m_alive)](const QVariant& result) {
        // The token is checked before m_polled is cleared, since the flag may by now belong to a
        // newer render's poll.
        if (!alive.lock() || token != m_nextToken)
            return;
        m_polled = false;
        if (result.typeId() != QMetaType::QString)
            return; // not answered yet
        // Polling is stopped and the callback taken out first, because the callback may start
        // another render or destroy this object. Nothing here touches a member after it.
        m_polling.cancel();
        auto done = std::exchange(m_pending, nullptr);
        if (!done)
            return;
        // A value that is not a string, or is undefined and so left out by JSON.stringify, becomes
        // an empty string, not an error.
        const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
        if (answer.value(u"error").isString())
            done(std::unexpected(DiagramError::message(answer.value(u"error").toString())));
        else
            done(answer.value(u"value").isString() ? answer.value(u"value").toString() : QString());
    });
}

// A size of 400 x 300 CSS pixels makes a page of 300 x 225 pt and an image of 800 x 600 pixels. If
// this object is gone before the PDF arrives, done is not called.
void WebDiagramPage::snapshot(QSize size, std::function<void(std::expected<QImage, DiagramError>)> done)
{
    // 1 CSS pixel prints as 0.75 pt; QtPdf then draws 2 / 0.75 pixels per point.
    const QPageLayout layout(QPageSize(QSizeF(size.width() * 0.75, size.height() * 0.75), QPageSize::Point),
                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    m_page->printToPdf(
        [size, done = std::move(done), alive = std::weak_ptr<bool>(m_alive)](const QByteArray& pdf) {
            if (!alive.lock())
                return;
            if (pdf.isEmpty()) {
                done(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                return;
            }
            // Declared before the document so that it is destroyed after it; the document reads
            // from the buffer while rendering.
            QBuffer buffer;
            buffer.setData(pdf);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument document;
            document.load(&buffer);
            if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
                done(std::unexpected(DiagramError::message(QStringLiteral("Could not draw the diagram."))));
                return;
            }
            QImage image = document.render(0, QSize(size.width() * 2, size.height() * 2));
            done(image);
        },
        layout);
}

} // namespace Editor
