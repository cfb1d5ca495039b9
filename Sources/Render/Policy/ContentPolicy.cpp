#include "Render/Policy/ContentPolicy.h"

#include <QtCore/QUrl>

namespace Render::ContentPolicy {

QByteArray withPolicy(const QByteArray& html, QByteArrayView policy)
{
    qsizetype at = html.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < html.size() && (html[at] == ' ' || html[at] == '\t' || html[at] == '\n' || html[at] == '\r'))
        ++at;
    // The doctype ends at its first '>', as the parser reads it.
    if (html.mid(at, 9).compare("<!doctype", Qt::CaseInsensitive) == 0) {
        const qsizetype end = html.indexOf('>', at);
        at = end < 0 ? html.size() : end + 1;
    }
    QByteArray result;
    result.reserve(html.size() + policy.size() + 64);
    result += QByteArrayView(html).first(at);
    result += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    result += policy;
    result += "\">";
    result += QByteArrayView(html).sliced(at);
    return result;
}

bool RequestGuard::allows(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == schemeName || scheme == u"data";
}

void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!allows(info.requestUrl()))
        info.block(true);
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Our own loads are the only typed ones; frames keep to what the policy lets them show.
    if (isMainFrame)
        return type == NavigationTypeTyped;
    return RequestGuard::allows(url) || url.scheme() == u"about";
}

} // namespace Render::ContentPolicy
