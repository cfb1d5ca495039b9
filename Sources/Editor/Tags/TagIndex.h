#pragma once

#include <Editor/Model/WorkspaceFile.h>

#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

#include <Platform/Core/EditedText.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {

// Which tags every note of the workspace carries, published as the list of
// names, the tree of nested tags ("project/alpha" is the child "alpha" of
// "project"), the notes of each tag and the notes' dates. A refresh waits
// out its delay on the scheduler, scans in the background (reading only the
// notes whose size or modification time changed) and is dropped when a
// newer refresh was asked for meanwhile. Main thread only.
class TagIndex : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
    Q_PROPERTY(QList<Editor::TagIndex::Node> tree READ tree NOTIFY treeChanged)
    Q_PROPERTY(Editor::TagIndex::NotesByTag notesByTag READ notesByTag NOTIFY notesByTagChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(Editor::TagIndex::Dates dates READ dates NOTIFY datesChanged)

public:
    struct Node {
        QString name;  // the segments down to this node, joined by "/"
        QString title; // the last segment
        qsizetype depth = 0;
        qsizetype count = 0; // distinct notes carrying this path or one below it
        qsizetype own = 0;   // notes carrying a tag spelled exactly as `name`
        QList<Node> children;

        const QString& id() const { return name; }
        // Written out: a defaulted one would ask QList for the equality of
        // the still incomplete Node.
        friend bool operator==(const Node& a, const Node& b);
    };
    using NotesByTag = QHash<QString, QList<WorkspaceFile>>;
    using Dates = QHash<Platform::FileURL, QDateTime>;

    // Runs one background job; the default puts it on the global thread
    // pool. Tests pass their own to decide when a scan ends.
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    explicit TagIndex(std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(),
                      BackgroundRunner runner = {}, QObject* parent = nullptr);
    ~TagIndex() override;

    // Replaces the set of notes to index after `delay`. `overrides` are the
    // unsaved texts of open notes, keyed by the note's path standardized
    // with symbolic links resolved. A request still waiting is dropped; a
    // scan already running ends, and its result is not applied.
    void scheduleRefresh(const QList<WorkspaceFile>& files, const QHash<QString, QString>& overrides,
                         Platform::Scheduler::Duration delay);
    // An open note's unsaved text, with what its editor's parse of that
    // text gives the scan (none: the scan parses the text itself).
    // The text is held with its waiting keys apart (the editor's parse's
    // own, shared): the scan reads it in its stretches, so a pause in typing
    // writes no note-sized copy out.
    struct OpenText {
        Platform::EditedText text;
        std::optional<MarkdownEngine::MarkdownTagScanner::Parsed> parsed;
    };
    // The same, with the unsaved texts asked for when the wait ends: texts
    // taken at every keystroke would be held until then, and the next key
    // would copy the note to change it.
    void scheduleRefreshAskingTexts(const QList<WorkspaceFile>& files,
                                    std::function<QHash<QString, OpenText>()> overrides,
                                    Platform::Scheduler::Duration delay);

    // Empties the index at once, dropping a refresh waiting or running:
    // another folder's notes must not show while the new folder's scan runs.
    void clear();

    // Every tag name carried by a note: more notes first, then by the
    // file browser's order.
    const QStringList& names() const { return m_names; }
    const QList<Node>& tree() const { return m_tree; }
    const NotesByTag& notesByTag() const { return m_notesByTag; }
    bool isScanning() const { return m_isScanning; }
    const Dates& dates() const { return m_dates; }

    // The notes carrying the tag or a tag below it, each once, by name.
    QList<WorkspaceFile> notes(const QString& tag) const;
    // The note's tags in the scanner's order; empty for a note the last
    // applied scan did not include.
    QStringList tags(const WorkspaceFile& file) const;
    std::optional<QDateTime> modificationDate(const Platform::FileURL& url) const;
    bool isEmpty() const { return m_tree.isEmpty(); }

    // What one scan found for one note.
    struct Entry {
        QString stamp; // "<seconds>-<bytes>", "open" for an unsaved text, "missing"
        QStringList tags;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Scan {
        WorkspaceFile file;
        std::optional<Platform::EditedText> text; // the unsaved text to scan instead of the file
        std::optional<MarkdownEngine::MarkdownTagScanner::Parsed> parsed; // of the text, when at hand
    };
    using Entries = QHash<Platform::FileURL, Entry>;
    struct ScanResult {
        Entries entries;
        Dates dates;
        qsizetype parsedNotes = 0; // read and parsed here, not taken from the cache or an editor
    };

    // The background half, open for tests: touches nothing of an index.
    // Stops early, with what it has, when `cancelled` becomes true.
    static ScanResult scan(const QList<Scan>& scans, const Entries& known,
                           const std::atomic<bool>* cancelled = nullptr);
    // The notes to scan, each with its unsaved text when `texts` (keyed by
    // canonical path) has one. Resolves every note's path: background only.
    static QList<Scan> scans(const QList<WorkspaceFile>& files, const QHash<QString, OpenText>& texts);
    // The stamp and date of a file; "missing" and no date when its
    // attributes cannot be read. Exact to the nanosecond.
    static std::pair<QString, std::optional<QDateTime>> stamp(const Platform::FileURL& url);

signals:
    void namesChanged();
    void treeChanged();
    void notesByTagChanged();
    void isScanningChanged();
    void datesChanged();

private:
    struct Request;
    void refresh(const std::shared_ptr<Request>& request);
    void apply(const std::shared_ptr<Request>& request, ScanResult result);
    void rebuild();
    void setScanning(bool scanning);
    static QString read(const Platform::FileURL& url);

    std::shared_ptr<Platform::Scheduler> m_scheduler;
    BackgroundRunner m_runner;

    QStringList m_names;
    QList<Node> m_tree;
    NotesByTag m_notesByTag;
    QStringList m_tagOrder; // m_notesByTag's names by code point
    bool m_isScanning = false;
    Dates m_dates;

    Entries m_cache;
    QHash<Platform::FileURL, WorkspaceFile> m_filesByURL;
    std::shared_ptr<Request> m_pending;
    Platform::Cancellable m_wait;
    qint64 m_generation = 0;
    QHash<QString, qsizetype> m_own;
};

} // namespace Editor
