#include "Render/Paper/PaperPage.h"

#include "Render/Diagrams/MermaidPage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>

namespace Render {

namespace {

QString pageFailed()
{
    return QStringLiteral("The document could not be rendered for export.");
}

// Puts one rectangle of the laid-out page at the top of the first printed
// page: the root moves up and left by the rectangle's corner, and the engine's
// own page breaks end the page, so a line the paper cannot hold whole goes to
// a later page that is never read rather than showing twice or in part. Break
// rules are switched off: the cuts were chosen already, and a widow or an
// avoided break would move lines off the page. Only offsets change, never the
// width, so lines wrap as measured.
//
// The body's children well above or below the paper are left out, so that a
// capture lays out and prints a page or two rather than the whole note; the
// root's offset is then measured again, as leaving children out moves the rest
// up. The children are measured in the screen layout, with no capture style.
QString captureScript(QRectF rect, double bottom, double reach)
{
    static const QString script = QStringLiteral(R"JS((function () {
  const top = %1, left = %2, bottom = %3, reach = %4;
  let style = document.getElementById('kelvo-capture');
  if (!style) {
    style = document.createElement('style');
    style.id = 'kelvo-capture';
    document.documentElement.appendChild(style);
  }
  style.textContent = '';
  const children = [...document.body.children];
  let first = 0;
  while (first < children.length && children[first].getBoundingClientRect().bottom < top - reach) ++first;
  let end = first;
  while (end < children.length && children[end].getBoundingClientRect().top <= bottom + reach) ++end;
  let hidden = '';
  if (end < children.length) hidden += `body > :nth-child(n+${end + 1}) { display: none !important; }\n`;
  let offset = top;
  if (first > 0 && first < children.length) {
    const before = children[first].getBoundingClientRect().top;
    hidden += `body > :nth-child(-n+${first}) { display: none !important; }\n`;
    style.textContent = hidden;
    offset -= before - children[first].getBoundingClientRect().top;
  }
  style.textContent = hidden + `html { margin-top: ${-offset}px !important; margin-left: ${-left}px !important; }\n`
    + '* { orphans: 1 !important; widows: 1 !important; break-before: auto !important; '
    + 'break-after: auto !important; break-inside: auto !important; }';
  return true;
})();)JS");
    const auto number = [](double value) { return QString::number(value, 'f', 3); };
    return script.arg(number(rect.y()), number(rect.x()), number(bottom), number(reach));
}

} // namespace

PaperPage::PaperPage(QSize viewSize, std::shared_ptr<Platform::Scheduler> scheduler)
    : m_scheduler(std::move(scheduler))
{
    // A page needs a view to have a viewport: without one it lays out 0 wide.
    m_view = new QWebEngineView();
    m_page = MermaidPage::makePage(m_view);
    m_view->setPage(m_page);
    // Printed pages have no scroll bar: without one on screen too, the page
    // is measured at the width it prints at, and its lines wrap alike.
    m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->resize(viewSize);
    m_view->show();
    QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                     [this, alive = std::weak_ptr<bool>(m_alive)] {
                         if (!alive.lock())
                             return;
                         m_waiting.cancel();
                         m_pending = nullptr;
                         if (processEnded)
                             processEnded();
                     });
}

PaperPage::~PaperPage()
{
    *m_alive = false;
    m_waiting.cancel();
    // A request still waiting (a page that never loaded) is answered, so
    // Kelvo does not count it in flight for ever.
    if (auto done = std::exchange(m_pending, nullptr))
        done(std::unexpected(pageFailed()));
    MermaidPage::stopServing(m_document);
    if (m_page)
        QObject::disconnect(m_page, nullptr, nullptr, nullptr);
    // Often reached from one of the page's own signals: deleted once it returns.
    if (QCoreApplication::closingDown()) {
        delete m_view.data();
        delete m_page.data();
    } else {
        if (m_view)
            m_view->deleteLater();
        if (m_page)
            m_page->deleteLater();
    }
}

void PaperPage::load(const QByteArray& html, const QString& settle, double pause, const QString& measure, Done done)
{
    m_pending = std::move(done);
    if (acceptsTestRequests && html.contains(neverLoads.toUtf8()))
        return;
    QObject::connect(
        m_page, &QWebEnginePage::loadFinished, m_page,
        [this, settle, pause, measure, alive = std::weak_ptr<bool>(m_alive), once = true](bool ok) mutable {
            if (!alive.lock() || !std::exchange(once, false))
                return;
            if (!ok) {
                if (auto pending = std::exchange(m_pending, nullptr))
                    pending(std::unexpected(QStringLiteral("The document could not be loaded.")));
                return;
            }
            // runJavaScript does not await promises: the settle
            // script marks its end in a page variable that is polled.
            m_page->runJavaScript(u"window.__kelvoSettled = false;\n(async function () {\n"_qs + settle
                                  + u"\n})().catch(() => {}).then(() => { window.__kelvoSettled = true; });"_qs);
            m_polled = false;
            m_waiting = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(pollInterval),
                                                       [this, measure, pause] { pollSettled(measure, pause); });
        });
    m_document = MermaidPage::serveDocument(html);
    m_page->load(m_document);
}

void PaperPage::pollSettled(const QString& measure, double pause)
{
    if (m_polled || !m_page)
        return;
    m_polled = true;
    m_page->runJavaScript(u"window.__kelvoSettled === true"_qs,
                          [this, measure, pause, alive = std::weak_ptr<bool>(m_alive)](const QVariant& result) {
                              if (!alive.lock())
                                  return;
                              m_polled = false;
                              if (!result.toBool())
                                  return;
                              m_waiting.cancel();
                              settled(measure, pause);
                          });
}

void PaperPage::settled(const QString& measure, double pause)
{
    m_waiting = m_scheduler->schedule(Platform::Scheduler::seconds(pause), [this, measure] {
        m_page->runJavaScript(measure, [this, alive = std::weak_ptr<bool>(m_alive)](const QVariant& result) {
            if (!alive.lock())
                return;
            if (auto done = std::exchange(m_pending, nullptr))
                done(QJsonDocument(QJsonObject{{u"value"_qs, QJsonValue::fromVariant(result)}})
                         .toJson(QJsonDocument::Compact));
        });
    });
}

void PaperPage::print(QSizeF pageSize, const QString& plan, Done done)
{
    m_pending = std::move(done);
    m_page->runJavaScript(plan, [this, pageSize, alive = std::weak_ptr<bool>(m_alive)](const QVariant&) {
        if (!alive.lock())
            return;
        printed(pageSize, {});
    });
}

void PaperPage::printed(QSizeF cssSize, const QString& afterwards)
{
    if (!(cssSize.width() >= smallestPaper) || !(cssSize.height() >= smallestPaper)) {
        if (!afterwards.isEmpty())
            m_page->runJavaScript(afterwards);
        if (auto done = std::exchange(m_pending, nullptr))
            done(std::unexpected(pageFailed()));
        return;
    }
    // 1 CSS pixel prints as 0.75 pt.
    const QPageLayout layout(QPageSize(cssSize * 0.75, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    m_page->printToPdf(
        [this, afterwards, alive = std::weak_ptr<bool>(m_alive)](const QByteArray& pdf) {
            if (!alive.lock())
                return;
            if (!afterwards.isEmpty())
                m_page->runJavaScript(afterwards);
            if (auto done = std::exchange(m_pending, nullptr)) {
                if (pdf.isEmpty())
                    done(std::unexpected(pageFailed()));
                else
                    done(pdf);
            }
        },
        layout);
}

void PaperPage::capture(QRectF rect, std::optional<QSize> resize, double pause, Done done, double below)
{
    m_pending = std::move(done);
    if (resize)
        m_view->resize(*resize);
    m_waiting = m_scheduler->schedule(Platform::Scheduler::seconds(pause), [this, rect, below] {
        const QString install = captureScript(rect, rect.bottom() + below, reach);
        m_page->runJavaScript(install, [this, rect, below, alive = std::weak_ptr<bool>(m_alive)](const QVariant&) {
            if (!alive.lock())
                return;
            // The screen layout goes back to the page as measured.
            printed(QSizeF(rect.width(), rect.height() + below),
                    u"document.getElementById('kelvo-capture').textContent = '';"_qs);
        });
    });
}

} // namespace Render
