/*
 * Turns a pointer position over a row into a zone, a zone into a request with a destination folder
 * and a neighbour, and a drag's mime data into the file URLs such a request carries. These steps
 * keep no state and do not touch the file system themselves. The trace at the end holds the only
 * shared state: a switch fixed at its first use and a replaceable sink.
 */
#include "Kelvo/Sidebar/SidebarDrop.h"

#include <QtCore/QMimeData>

#include <cstdio>

namespace Kelvo {

QString caseName(SidebarDropZone zone)
{
    switch (zone) {
    case SidebarDropZone::before:
        return QStringLiteral("before");
    case SidebarDropZone::after:
        return QStringLiteral("after");
    case SidebarDropZone::inside:
        return QStringLiteral("inside");
    }
    // Reached only for a value outside the enumerators; the result is then a null string.
    return {};
}

namespace SidebarDrop {

SidebarDropZone zone(double y, bool acceptsInside, bool isExpanded)
{
    if (acceptsInside) {
        // With a row height of 30, y = 7 is before, y = 23 is after, and exactly 7.5 or 22.5 is
        // inside. An expanded folder gives inside for y = 23 too, since the rows that follow it
        // are its children and not its next sibling.
        if (y < rowHeight / 4)
            return SidebarDropZone::before;
        if (y > rowHeight * 3 / 4 && !isExpanded)
            return SidebarDropZone::after;
        return SidebarDropZone::inside;
    }
    // The middle itself counts as after: y = 14.9 is before, y = 15 is after.
    return y < rowHeight / 2 ? SidebarDropZone::before : SidebarDropZone::after;
}

SidebarDropRequest request(SidebarDropZone zone, const Platform::FileURL& row, const Platform::FileURL& parent,
                           const std::optional<Platform::FileURL>& next, QList<Platform::FileURL> urls)
{
    switch (zone) {
    case SidebarDropZone::before:
        return {std::move(urls), parent, row, true};
    case SidebarDropZone::after:
        // After a row means before its next sibling. For the last sibling next is empty, which
        // stands for the folder's end.
        return {std::move(urls), parent, next, true};
    case SidebarDropZone::inside:
        break;
    }
    // Inside makes the row itself the destination folder, with no neighbour and no recorded
    // position.
    return {std::move(urls), row, std::nullopt, false};
}

std::optional<Platform::FileURL> fileURL(const QUrl& url)
{
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    return Platform::FileURL::fromQUrl(url);
}

bool accepts(const QMimeData& data)
{
    return data.hasUrls();
}

bool isFromTree(const QMimeData& data)
{
    return data.hasFormat(fromTreeType);
}

QList<Platform::FileURL> fileURLs(const QMimeData& data)
{
    QList<Platform::FileURL> urls;
    const bool tracing = SidebarDropTrace::enabled();
    for (const QUrl& url : data.urls()) {
        if (tracing)
            SidebarDropTrace::write(QStringLiteral("load-begin types=") + data.formats().join(QLatin1Char(',')));
        const auto file = fileURL(url);
        if (tracing)
            SidebarDropTrace::write(QStringLiteral("load-end type=text/uri-list item=QUrl fileURL=")
                                    + (file ? QStringLiteral("true") : QStringLiteral("false"))
                                    + QStringLiteral(" error=false"));
        if (file)
            urls.append(*file);
    }
    return urls;
}

} // namespace SidebarDrop

namespace SidebarDropTrace {

namespace {

std::function<void(const QString&)>& sink()
{
    // Created on first use, so a sink can be set however early the call comes.
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

bool enabledFor(const std::optional<QByteArray>& value)
{
    return value && *value == "1";
}

bool enabled()
{
    static const bool on = [] {
        return enabledFor(qEnvironmentVariableIsSet("KELVO_TRACE_DROP") ? std::optional(qgetenv("KELVO_TRACE_DROP"))
                                                                        : std::nullopt);
    }();
    return on;
}

// Does not look at enabled() itself; callers test it first, which also spares them building the
// text.
void write(const QString& line)
{
    const QString text = QStringLiteral("[drop] ") + line;
    if (const auto& target = sink())
        target(text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

void setSink(std::function<void(const QString&)> sink_)
{
    sink() = std::move(sink_);
}

} // namespace SidebarDropTrace

} // namespace Kelvo
