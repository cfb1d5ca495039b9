#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

class QMimeData;

namespace Kelvo {

// Where a drop lands relative to a row.
enum class SidebarDropZone { before, after, inside };

QString caseName(SidebarDropZone zone);

// What a drop hands to the state's sidebar drop: the dropped file URLs, the
// destination folder, the item they go before (none: the folder's end) and
// whether manual positions are recorded.
struct SidebarDropRequest {
    QList<Platform::FileURL> urls;
    Platform::FileURL into;
    std::optional<Platform::FileURL> before;
    bool positioned = false;
    friend bool operator==(const SidebarDropRequest&, const SidebarDropRequest&) = default;
};

// The operation that carries a drop out; true when something moved, was
// imported or re-placed.
using SidebarDropReceiver = std::function<bool(const SidebarDropRequest&)>;

namespace SidebarDrop {

inline constexpr double rowHeight = 30;

// The zone under the pointer, `y` in points from the row's top edge. A
// folder takes its upper quarter as before, its lower quarter as after
// (only while collapsed) and the rest as inside; a note splits at half.
// The comparisons are strict.
SidebarDropZone zone(double y, bool acceptsInside, bool isExpanded);

// The drop's destination for a zone of a row.
SidebarDropRequest request(SidebarDropZone zone, const Platform::FileURL& row, const Platform::FileURL& parent,
                           const std::optional<Platform::FileURL>& next, QList<Platform::FileURL> urls);

// One dropped item as a file URL: a file URL is kept, a web address, an
// unreadable value or nothing is left out.
std::optional<Platform::FileURL> fileURL(const QUrl& url);

// The dropped items of a drag, one per URL of its "text/uri-list", in order,
// file URLs only. Traces each item when the trace is on.
QList<Platform::FileURL> fileURLs(const QMimeData& data);

// Whether a drag offers anything the tree takes (a URL list).
bool accepts(const QMimeData& data);

// The type a drag started in the tree carries besides its URL list: a
// move inside the workspace, which the window never opens as a dropped
// file or folder.
inline const QString fromTreeType = QStringLiteral("application/x-kelvo-sidebar-item");
bool isFromTree(const QMimeData& data);

} // namespace SidebarDrop

// The diagnostic trace of drags and drops: lines "[drop] …" on standard
// error, only when KELVO_TRACE_DROP is exactly "1" (read once per process).
namespace SidebarDropTrace {

bool enabled();
// Decides from a given value; the process reads its own environment once.
bool enabledFor(const std::optional<QByteArray>& value);
void write(const QString& line);
// Where lines go (tests capture them); none: standard error.
void setSink(std::function<void(const QString&)> sink);

} // namespace SidebarDropTrace

} // namespace Kelvo
