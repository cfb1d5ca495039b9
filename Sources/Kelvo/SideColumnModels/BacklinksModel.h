#pragma once

#include <Editor/Links/Backlinks.h>
#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/WorkspaceSearchHits.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Kelvo {

// The backlinks and unlinked mentions of one note, found on the thread pool.
// Each scan carries a cancellation flag that the next `update` or `clear`
// sets before doing anything else; the scan polls it between notes, and its
// results come back to the main thread by a queued call that drops them
// once the flag is set, so only the newest scan ever publishes. Main thread
// only, apart from the scan itself.
class BacklinksModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int hitCount READ hitCount NOTIFY resultsChanged)

public:
    struct Findings {
        QList<Editor::WorkspaceSearch::FileResult> backlinks;
        QList<Editor::WorkspaceSearch::FileResult> mentions;
    };
    // What a scan computes; runs on a pool thread with copies of its inputs.
    using Scan = std::function<Findings(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                                        const Editor::WikiLinks::TextOverrides& textOverrides,
                                        const Editor::WikiLinks::CancellationTest& isCancelled)>;
    // Backlinks, then mentions with the title line left out.
    static Findings standardScan(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                                 const Editor::WikiLinks::TextOverrides& textOverrides,
                                 const Editor::WikiLinks::CancellationTest& isCancelled);

    explicit BacklinksModel(QObject* parent = nullptr);
    // Tests hold the scan on a latch.
    explicit BacklinksModel(Scan scan, QObject* parent = nullptr);
    ~BacklinksModel() override;

    const QList<Editor::WorkspaceSearch::FileResult>& results() const { return m_results; }
    const QList<Editor::WorkspaceSearch::FileResult>& mentions() const { return m_mentions; }
    bool isLoading() const { return m_isLoading; }
    const QString& name() const { return m_name; }
    const std::optional<Editor::WorkspaceFile>& target() const { return m_target; }
    const QString& linkName() const { return m_linkName; }
    // Links, not linking notes.
    int hitCount() const;
    int mentionCount() const;

    // Starts a scan for the target among the files, replacing any running
    // one. The same note again (by canonical path, so a path through a
    // symbolic link counts as its target) keeps the lists shown meanwhile;
    // another note empties them. `textOverrides` are keyed by canonical
    // path and read instead of the files (unsaved notes).
    void update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                const Editor::WikiLinks::TextOverrides& textOverrides = {});
    // A wiki-link text: scans the note it reaches, or clears.
    void update(const QString& name, const QList<Editor::WorkspaceFile>& files);
    // Stops the scan and returns to the empty, idle state.
    void clear();

signals:
    void resultsChanged();
    void mentionsChanged();
    void isLoadingChanged();
    // The target, its name and its link name.
    void targetChanged();

private:
    void cancel();
    void clearFound(); // results and mentions, each announced only if it held any
    void setLoading(bool loading);
    void publish(Findings findings);

    Scan m_scan;
    QList<Editor::WorkspaceSearch::FileResult> m_results;
    QList<Editor::WorkspaceSearch::FileResult> m_mentions;
    bool m_isLoading = false;
    QString m_name;
    std::optional<Editor::WorkspaceFile> m_target;
    QString m_linkName;
    // The current scan's flag, shared with its pool task.
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

} // namespace Kelvo
