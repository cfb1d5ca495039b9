#pragma once

#include <Editor/Model/WorkspaceTree.h>
#include <Editor/Search/WorkspaceSearch.h>

#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace Editor {

// The observable model behind the sidebar's search over the whole notes
// folder: the query and its toggles, the latest result, and the flat list of
// rows (folders, files, and the hits under each file) the result list shows
// and the keyboard walks. Searches run on the thread pool 0.2 s after the
// last change; a result is applied only while no newer search, clearing or
// cancellation came in between. It neither lists nor opens anything itself:
// the owner sets the closures. Main thread only.
class FolderSearchModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(Editor::WorkspaceSearchScope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool exactPhrase READ exactPhrase WRITE setExactPhrase NOTIFY exactPhraseChanged)
    Q_PROPERTY(bool caseSensitive READ caseSensitive WRITE setCaseSensitive NOTIFY caseSensitiveChanged)
    Q_PROPERTY(bool regularExpression READ regularExpression WRITE setRegularExpression NOTIFY regularExpressionChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Editor::WorkspaceSearch::Result result READ result NOTIFY resultChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
    Q_PROPERTY(
        std::optional<QString> highlightedID READ highlightedID WRITE setHighlightedID NOTIFY highlightedIDChanged)
    Q_PROPERTY(QSet<QString> collapsed READ collapsed NOTIFY collapsedChanged)
    Q_PROPERTY(QSet<QString> expanded READ expanded NOTIFY expandedChanged)

public:
    static constexpr int previewHitCount = 3; // hit rows under a file neither folded nor expanded
    static constexpr int resultLimit = 400;
    static constexpr double debounce = 0.2; // seconds

    struct FolderTarget {
        WorkspaceFolder folder;
        friend bool operator==(const FolderTarget&, const FolderTarget&) = default;
    };
    struct FileTarget {
        WorkspaceFile file;
        std::optional<WorkspaceSearch::Hit> hit; // the file's first hit, of any line
        friend bool operator==(const FileTarget&, const FileTarget&) = default;
    };
    struct HitTarget {
        WorkspaceFile file;
        WorkspaceSearch::Hit hit;
        friend bool operator==(const HitTarget&, const HitTarget&) = default;
    };
    using Target = std::variant<FolderTarget, FileTarget, HitTarget>;

    struct Item {
        QString id;
        Target target;
        friend bool operator==(const Item&, const Item&) = default;
    };

    // What the owner sets after construction; called on the main thread.
    std::function<QList<WorkspaceFile>()> listFiles;     // none: no notes
    std::function<QList<WorkspaceFolder>()> listFolders; // none: no folders
    std::function<WorkspaceSearch::TextOverrides()> textOverrides = [] { return WorkspaceSearch::TextOverrides(); };
    std::function<WorkspaceSearchOptions()> options
        = [] { return WorkspaceSearchOptions::default_(); }; // only wholeWord is read
    std::function<void(const WorkspaceFile&, const WorkspaceSearch::Hit&)> openHit;
    std::function<void(const Platform::FileURL&)> revealInTree;

    explicit FolderSearchModel(std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler(),
                               QObject* parent = nullptr);
    ~FolderSearchModel() override;

    WorkspaceSearchScope scope() const { return m_scope; }
    bool exactPhrase() const { return m_exactPhrase; }
    bool caseSensitive() const { return m_caseSensitive; }
    bool regularExpression() const { return m_regularExpression; }
    // Every store, also of the value already held, schedules a search.
    void setScope(WorkspaceSearchScope scope);
    void setExactPhrase(bool on);
    void setCaseSensitive(bool on);
    void setRegularExpression(bool on);

    const QString& query() const { return m_query; }
    void setQuery(const QString& query);

    const WorkspaceSearch::Result& result() const { return m_result; }
    bool isSearching() const { return m_isSearching; }
    int focusRequest() const { return m_focusRequest; }
    bool isActive() const { return m_isActive; }
    const std::optional<QString>& highlightedID() const { return m_highlightedID; }
    void setHighlightedID(const std::optional<QString>& id);
    const QSet<QString>& collapsed() const { return m_collapsed; }
    const QSet<QString>& expanded() const { return m_expanded; }

    // Searches now, without the delay, active or not.
    void run();
    // After the workspace or an open note changed: a new search when active.
    void refresh();
    void activate(bool focus);
    // Hides the search, stops its work and drops the query.
    void deactivate();

    QList<Item> items() const;
    QList<WorkspaceSearch::Hit> visibleHits(const WorkspaceSearch::FileResult& file) const;
    int hiddenHitCount(const WorkspaceSearch::FileResult& file) const;

    // No wrapping: the ends hold. Without a highlight (or one on a row that
    // is gone) a step back takes the last row, any other the first.
    void moveHighlight(int step);
    bool activateHighlighted();
    void activate(const Target& target);
    void toggleCollapsed(const WorkspaceSearch::FileResult& file);
    void showAllHits(const WorkspaceSearch::FileResult& file);
    void reveal(const WorkspaceFile& file, const WorkspaceSearch::Hit& hit);

    static QString id(const WorkspaceFolder& folder);
    static QString id(const WorkspaceFile& file);
    static QString id(const WorkspaceFile& file, const WorkspaceSearch::Hit& hit);

signals:
    void scopeChanged();
    void exactPhraseChanged();
    void caseSensitiveChanged();
    void regularExpressionChanged();
    void queryChanged();
    void resultChanged();
    void isSearchingChanged();
    void focusRequestChanged();
    void isActiveChanged();
    void highlightedIDChanged();
    void collapsedChanged();
    void expandedChanged();

private:
    void schedule();
    void clear();
    void cancel();
    // Stops the waiting delay and tells a running worker to give up.
    void stopWork();
    void apply(const WorkspaceSearch::Result& result, quint64 generation);
    void setResult(const WorkspaceSearch::Result& result);
    void setIsSearching(bool on);
    void setIsActive(bool on);
    void setCollapsed(const QSet<QString>& keys);
    void setExpanded(const QSet<QString>& keys);

    std::shared_ptr<Platform::Scheduler> m_scheduler;
    WorkspaceSearchScope m_scope = WorkspaceSearchScope::all;
    bool m_exactPhrase = false;
    bool m_caseSensitive = false;
    bool m_regularExpression = false;
    QString m_query;
    WorkspaceSearch::Result m_result;
    bool m_isSearching = false;
    int m_focusRequest = 0;
    bool m_isActive = false;
    std::optional<QString> m_highlightedID;
    QSet<QString> m_collapsed;
    QSet<QString> m_expanded;

    quint64 m_generation = 0;
    Platform::Cancellable m_delay;                        // the debounce
    std::shared_ptr<std::atomic<bool>> m_workerCancelled; // the running worker's flag
};

} // namespace Editor
