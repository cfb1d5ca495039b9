#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QLatin1StringView>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

// What a page in the helper may reach. Every page holds someone else's text
// (a note, a diagram's source), so each is served with a content security
// policy that allows our own scheme and data: only, and the profile's
// request guard blocks whatever else the engine would still ask for. Our own
// scripts run regardless: the capture and measuring scripts through
// runJavaScript, which no page policy governs, and the diagram page's files
// through 'self'.
namespace Render::ContentPolicy {

// Our own scheme, which serves every page and the diagram page's files.
inline constexpr QLatin1StringView schemeName{"kelvo-resource"};

// An export page: no script of its own at all, pictures, styles and fonts
// from our scheme or data: only.
inline constexpr QByteArrayView exportPage
    = "default-src 'none'; script-src 'none'; img-src kelvo-resource: data:; "
      "style-src kelvo-resource: data: 'unsafe-inline'; font-src kelvo-resource: data:; "
      "media-src kelvo-resource: data:; base-uri 'none'; form-action 'none'";

// The diagram page: its own two script files and nothing else; Mermaid
// writes its styles inline.
inline constexpr QByteArrayView diagramPage
    = "default-src 'none'; script-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
      "font-src 'self' data:; base-uri 'none'; form-action 'none'";

// The page with the policy as its first element: right after the doctype
// (a tag before it would switch the page to quirks mode), before anything
// the page holds, so that the policy covers all of it.
QByteArray withPolicy(const QByteArray& html, QByteArrayView policy);

// Blocks every request that is not of our scheme or data:, whichever page or
// frame makes it: links, refreshes, fetches the policy does not cover.
class RequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    static bool allows(const QUrl& url);
};

// A page that stays on what the helper loads into it: a refresh, a link or
// a form of the page never replaces it (the guard's refusal would put an
// error page in its place, and the capture would print that).
class GuardedPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

} // namespace Render::ContentPolicy
