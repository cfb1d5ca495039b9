/*
 * Runs the folder search and keeps the state its result list shows. A change of query or toggle
 * goes through schedule(), which waits out the debounce, then run() gathers the input on the main
 * thread and hands it to a worker, whose result comes back through apply(). Two guards keep old
 * results out: a cancel flag per worker, raised by stopWork(), and m_generation, which moves on
 * whenever a search is started or dropped. Rows are not stored; items() derives them from the
 * result and the folded and expanded sets, and the highlight is remembered by row id.
 */
#include <Editor/Search/FolderSearchModel.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QPointer>

#include <algorithm>

namespace Editor {

namespace {

// A query of nothing but whitespace counts as no query.
bool isBlank(const QString& text)
{
    return Platform::trimmedWhitespaceAndNewlines(text).isEmpty();
}

// Above the pool's default: the user waits for this.
constexpr int userInitiatedPriority = 1;

} // namespace

FolderSearchModel::FolderSearchModel(std::shared_ptr<Platform::Scheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
{
}

FolderSearchModel::~FolderSearchModel()
{
    stopWork();
}

// The prefixes "d:", "f:" and "h:" keep the ids of folder, file and hit rows apart even where the
// underlying ids are equal.
QString FolderSearchModel::id(const WorkspaceFolder& folder)
{
    return QStringLiteral("d:") + folder.id();
}

QString FolderSearchModel::id(const WorkspaceFile& file)
{
    return QStringLiteral("f:") + file.id();
}

// Hit 3 of a file with id "a.md" becomes "h:a.md#3". toggleCollapsed() relies on this form to tell
// whether the highlight lies in a given file.
QString FolderSearchModel::id(const WorkspaceFile& file, const WorkspaceSearch::Hit& hit)
{
    return QStringLiteral("h:") + file.id() + u'#' + QString::number(hit.id);
}

// MARK: Toggles and query

void FolderSearchModel::setScope(WorkspaceSearchScope scope)
{
    if (std::exchange(m_scope, scope) != scope)
        emit scopeChanged();
    schedule();
}

void FolderSearchModel::setExactPhrase(bool on)
{
    if (std::exchange(m_exactPhrase, on) != on)
        emit exactPhraseChanged();
    schedule();
}

void FolderSearchModel::setCaseSensitive(bool on)
{
    if (std::exchange(m_caseSensitive, on) != on)
        emit caseSensitiveChanged();
    schedule();
}

void FolderSearchModel::setRegularExpression(bool on)
{
    if (std::exchange(m_regularExpression, on) != on)
        emit regularExpressionChanged();
    schedule();
}

void FolderSearchModel::setQuery(const QString& query)
{
    // Compares the text as typed, so an added trailing space counts as a change and searches
    // again, although run() trims it.
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    // Folding and expansion belong to one query's results, so a new query starts without them.
    setCollapsed({});
    setExpanded({});
    if (isBlank(m_query)) {
        setIsActive(false);
        clear();
    } else {
        // Must come before schedule(), which does nothing while the model is inactive.
        setIsActive(true);
        schedule();
    }
}

void FolderSearchModel::setHighlightedID(const std::optional<QString>& id)
{
    if (m_highlightedID == id)
        return;
    m_highlightedID = id;
    emit highlightedIDChanged();
}

// MARK: Running

void FolderSearchModel::schedule()
{
    if (!m_isActive)
        return;
    // Each change restarts the wait: changes at 0, 0.1 and 0.25 s lead to one search at about 0.45
    // s. The previous result stays in place until the new one is applied.
    stopWork();
    ++m_generation;
    if (isBlank(m_query)) {
        clear();
        return;
    }
    // Set already during the delay, so the search shows as busy from the change onwards.
    setIsSearching(true);
    // The token dies with the model, so the delayed run never outlives it.
    m_delay = m_scheduler->schedule(Platform::Scheduler::seconds(debounce), [this] { run(); });
}

void FolderSearchModel::run()
{
    // Also cancels a waiting delay, so a direct call is not followed by a second, delayed search.
    stopWork();
    const QString query = Platform::trimmedWhitespaceAndNewlines(m_query).toString();
    const quint64 generation = ++m_generation;
    if (query.isEmpty()) {
        setResult({});
        setIsSearching(false);
        setHighlightedID(std::nullopt);
        return;
    }

    // The owner's closures are called here, on the main thread; the worker gets the finished lists
    // and never calls them.
    QList<WorkspaceFile> files = listFiles ? listFiles() : QList<WorkspaceFile>();
    QList<WorkspaceFolder> folders = listFolders ? listFolders() : QList<WorkspaceFolder>();
    WorkspaceSearch::TextOverrides overrides = textOverrides ? textOverrides() : WorkspaceSearch::TextOverrides();
    WorkspaceSearchOptions searchOptions;
    searchOptions.caseSensitive = m_caseSensitive;
    searchOptions.regularExpression = m_regularExpression;
    searchOptions.scope = m_scope;
    searchOptions.exactPhrase = m_exactPhrase;
    searchOptions.wholeWord = options ? options().wholeWord : false;
    setIsSearching(true);

    // Each run gets its own flag. Resetting a common one would revive an older worker that had
    // been told to stop. Shared ownership lets the worker go on reading it after the model has let
    // go.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_workerCancelled = cancelled;
    Platform::Background::start(
        [model = QPointer(this), generation, cancelled, query, files = std::move(files), folders = std::move(folders),
         overrides = std::move(overrides), searchOptions] {
            // Relaxed order is enough, as the flag guards no other data; seeing it a little late
            // merely costs some extra searching.
            const WorkspaceSearch::Result result
                = WorkspaceSearch::search(query, files, folders, overrides, searchOptions, resultLimit,
                                          [&cancelled] { return cancelled->load(std::memory_order_relaxed); });
            if (cancelled->load())
                return;
            // The context is the model itself: a model released meanwhile
            // never hears of the result.
            Platform::MainQueue::async(model.data(), [model, result, generation, cancelled] {
                // Checked again because the search may have been cancelled while this call was
                // waiting in the main queue.
                if (model && !cancelled->load())
                    model->apply(result, generation);
            });
        },
        userInitiatedPriority);
}

void FolderSearchModel::apply(const WorkspaceSearch::Result& result, quint64 generation)
{
    // The generation changes with each schedule(), run(), clear() and cancel(), so a result passes
    // only if none of them came after the run that produced it.
    if (generation != m_generation)
        return;
    m_workerCancelled.reset();
    setResult(result);
    setIsSearching(false);
    // Read after setResult(), since items() builds its rows from m_result. The highlight stays if
    // a row with its id still exists, otherwise it moves to the first row, or to none when the
    // list is empty.
    const QList<Item> rows = items();
    const bool stays = m_highlightedID && std::any_of(rows.begin(), rows.end(), [&](const Item& item) {
                           return item.id == *m_highlightedID;
                       });
    if (!stays)
        setHighlightedID(rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id));
}

// Can be called repeatedly and with nothing running. It leaves m_generation alone, so callers that
// must also shut out a result advance it themselves.
void FolderSearchModel::stopWork()
{
    m_delay.cancel();
    if (m_workerCancelled)
        m_workerCancelled->store(true);
    m_workerCancelled.reset();
}

void FolderSearchModel::clear()
{
    stopWork();
    ++m_generation;
    setResult({});
    setIsSearching(false);
    setHighlightedID(std::nullopt);
}

// Unlike clear(), keeps the result and the highlight.
void FolderSearchModel::cancel()
{
    stopWork();
    ++m_generation;
    setIsSearching(false);
}

void FolderSearchModel::refresh()
{
    if (m_isActive)
        schedule();
}

// Searches at once, without the debounce. With a blank query it can still ask for focus, but the
// model does not become active.
void FolderSearchModel::activate(bool focus)
{
    if (focus) {
        // A counter rather than a flag, so that a repeated request is a change too and can be
        // noticed.
        ++m_focusRequest;
        emit focusRequestChanged();
    }
    if (!isBlank(m_query)) {
        setIsActive(true);
        run();
    }
}

void FolderSearchModel::deactivate()
{
    setIsActive(false);
    cancel();
    // Emptying the query leads through setQuery() to clear(), which drops the result and the
    // highlight.
    if (!m_query.isEmpty())
        setQuery(QString());
}

// MARK: Rows

QList<FolderSearchModel::Item> FolderSearchModel::items() const
{
    // Folders come first, then each file directly followed by its visible hits. This order is the
    // one moveHighlight() steps through, so folded or held-back hits are passed over.
    QList<Item> rows;
    for (const WorkspaceSearch::FolderResult& folder : m_result.folders)
        rows.append({id(folder.folder), FolderTarget{folder.folder}});
    for (const WorkspaceSearch::FileResult& file : m_result.files) {
        std::optional<WorkspaceSearch::Hit> first;
        if (!file.hits.isEmpty())
            first = file.hits.first();
        rows.append({id(file.file), FileTarget{file.file, first}});
        for (const WorkspaceSearch::Hit& hit : visibleHits(file))
            rows.append({id(file.file, hit), HitTarget{file.file, hit}});
    }
    return rows;
}

// Folding wins over expansion. Hits without a positive line number get no row of their own, but
// can still be the first hit that the file's row opens. With 5 line hits, 3 are shown until the
// file is expanded.
QList<WorkspaceSearch::Hit> FolderSearchModel::visibleHits(const WorkspaceSearch::FileResult& file) const
{
    if (m_collapsed.contains(file.id()))
        return {};
    QList<WorkspaceSearch::Hit> lineHits;
    for (const WorkspaceSearch::Hit& hit : file.hits) {
        if (hit.line > 0)
            lineHits.append(hit);
    }
    if (m_expanded.contains(file.id()) || lineHits.size() <= previewHitCount)
        return lineHits;
    return lineHits.first(previewHitCount);
}

int FolderSearchModel::hiddenHitCount(const WorkspaceSearch::FileResult& file) const
{
    // A folded file shows no hits, so without this all of them would be counted as held back.
    // Otherwise 5 line hits with 3 visible give 2.
    if (m_collapsed.contains(file.id()))
        return 0;
    const auto lineHits = std::count_if(file.hits.begin(), file.hits.end(),
                                        [](const WorkspaceSearch::Hit& hit) { return hit.line > 0; });
    return int(lineHits - visibleHits(file).size());
}

void FolderSearchModel::moveHighlight(int step)
{
    const QList<Item> rows = items();
    if (rows.isEmpty())
        return;
    const auto current = m_highlightedID ? std::find_if(rows.begin(), rows.end(),
                                                        [&](const Item& item) { return item.id == *m_highlightedID; })
                                         : rows.end();
    qsizetype position;
    // With 10 rows and the highlight at index 8, a step of 5 ends at 9 and a step of -20 at 0.
    if (current != rows.end())
        position = std::clamp<qsizetype>((current - rows.begin()) + step, 0, rows.size() - 1);
    else
        position = step < 0 ? rows.size() - 1 : 0;
    setHighlightedID(rows[position].id);
}

// True means that the highlighted row was found and passed on, not that something was opened: a
// file without hits or an unset closure still gives true.
bool FolderSearchModel::activateHighlighted()
{
    if (!m_highlightedID)
        return false;
    const QList<Item> rows = items();
    const auto row
        = std::find_if(rows.begin(), rows.end(), [&](const Item& item) { return item.id == *m_highlightedID; });
    if (row == rows.end())
        return false;
    activate(row->target);
    return true;
}

void FolderSearchModel::activate(const Target& target)
{
    if (const auto* folder = std::get_if<FolderTarget>(&target)) {
        if (revealInTree)
            revealInTree(folder->folder.url);
    } else if (const auto* file = std::get_if<FileTarget>(&target)) {
        if (file->hit)
            reveal(file->file, *file->hit);
    } else if (const auto* hit = std::get_if<HitTarget>(&target)) {
        reveal(hit->file, hit->hit);
    }
}

void FolderSearchModel::reveal(const WorkspaceFile& file, const WorkspaceSearch::Hit& hit)
{
    if (openHit)
        openHit(file, hit);
}

void FolderSearchModel::toggleCollapsed(const WorkspaceSearch::FileResult& file)
{
    // Works on a copy so that setCollapsed() can compare it with the current set and signal the
    // change.
    QSet<QString> keys = m_collapsed;
    if (!keys.remove(file.id()))
        keys.insert(file.id());
    setCollapsed(keys);
    // Folding removes the hit rows, so a highlight on one of them moves up to the file's row. The
    // closing '#' keeps "a.md" from matching hits of "a.md2".
    if (m_highlightedID && m_highlightedID->startsWith(QStringLiteral("h:") + file.id() + u'#'))
        setHighlightedID(id(file.file));
}

// Lasts until the query changes. In a folded file the hits stay hidden until it is unfolded.
void FolderSearchModel::showAllHits(const WorkspaceSearch::FileResult& file)
{
    QSet<QString> keys = m_expanded;
    keys.insert(file.id());
    setExpanded(keys);
}

// MARK: Published fields

void FolderSearchModel::setResult(const WorkspaceSearch::Result& result)
{
    // A repeated search that finds the same thing sends no signal, so observers have nothing to
    // rebuild.
    if (m_result == result)
        return;
    m_result = result;
    emit resultChanged();
}

void FolderSearchModel::setIsSearching(bool on)
{
    if (std::exchange(m_isSearching, on) != on)
        emit isSearchingChanged();
}

void FolderSearchModel::setIsActive(bool on)
{
    if (std::exchange(m_isActive, on) != on)
        emit isActiveChanged();
}

void FolderSearchModel::setCollapsed(const QSet<QString>& keys)
{
    if (m_collapsed == keys)
        return;
    m_collapsed = keys;
    emit collapsedChanged();
}

void FolderSearchModel::setExpanded(const QSet<QString>& keys)
{
    if (m_expanded == keys)
        return;
    m_expanded = keys;
    emit expandedChanged();
}

} // namespace Editor
