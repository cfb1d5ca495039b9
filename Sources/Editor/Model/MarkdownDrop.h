#pragma once

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>

class QMimeData;

// Files dropped on the main window, or file URLs on the clipboard, as the
// notes and folders to open. Opens nothing itself: the application's hook
// does, or the drop's own callback when no hook is set. Main thread only.
namespace Editor::MarkdownDrop {

using OpenFiles = std::function<void(const QList<QUrl>&)>;
void setOpenFiles(OpenFiles hook);
const OpenFiles& openFiles();

// The MIME types a drop target accepts.
QStringList draggingTypes();

// A folder (its URL ends in "/", decided from the text alone) or a note by
// its extension, in any letter case.
bool isMarkdownFile(const QUrl& url);

// The local file URLs of the data, in order; web and other URLs are left
// out. A URL naming an existing folder gets its trailing "/", as folder URLs
// carry it.
QList<QUrl> urls(const QMimeData* data);

// The acceptable file URLs of the clipboard, handed to the hook (even when
// none is left).
QList<QUrl> openDocuments();

// The acceptable dropped URLs: all at once to the hook when it is set, else
// one by one to `open`. Nothing happens when none is acceptable.
void handle(const QMimeData* data, const std::function<void(const QUrl&)>& open);

} // namespace Editor::MarkdownDrop
