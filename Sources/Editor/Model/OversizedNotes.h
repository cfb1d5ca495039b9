#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <mutex>

namespace Editor {

// The notes the folder's scans (search, links and mentions, tags, the graph,
// link maintenance) left out for being larger than `largestNoteBytes`, so
// that the status line can say so once per note. One for the process; any
// thread may record, the signal arrives on the object's thread.
class OversizedNotes final : public QObject {
    Q_OBJECT

public:
    // Process-wide: the readers that meet a large note run on any thread and know no window.
    static OversizedNotes& shared();

    // Records a note a scan left out; the first time for its path,
    // `noteSkipped` follows (queued).
    void skipped(const Platform::FileURL& url);
    // A new workspace: its notes are told again.
    void forgetAll();

signals:
    void noteSkipped(const QString& path);

private:
    std::mutex m_lock;
    QSet<QString> m_told;
};

} // namespace Editor
