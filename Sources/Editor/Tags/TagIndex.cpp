#include <Editor/Tags/TagIndex.h>

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <MarkdownEngine/Parser/MarkdownTagScanner.h>
#include <MarkdownEngine/Parser/ParseMemory.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/HeapMemory.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>

namespace Editor {

using Platform::FileURL;

// One refresh request: what to scan, the cache it may reuse, and the flag a
// newer request sets.
struct TagIndex::Request {
    qint64 token = 0;
    QList<WorkspaceFile> files;
    QHash<QString, OpenText> texts; // by canonical path
    QList<Scan> scans;               // made from the two above, in the background
    Entries known;
    std::atomic<bool> cancelled = false;
};

namespace {

QStringList tagNames(const QString& text)
{
    return MarkdownEngine::MarkdownTagScanner::names(text, MarkdownEngine::MarkdownParseOptions());
}

QStringList segments(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool codePointBefore(const QString& a, const QString& b)
{
    return Platform::Unicode::compareByCodePoint(a, b) < 0;
}

// Keys of a hash in a fixed order, so that complete ties in the stable
// sorts below come out the same on every run.
template <typename Hash> QStringList sortedKeys(const Hash& hash)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end(), codePointBefore);
    return keys;
}

bool localizedBefore(const QString& a, const QString& b)
{
    return Platform::Unicode::localizedStandardCompare(a, b) < 0;
}

} // namespace

bool operator==(const TagIndex::Node& a, const TagIndex::Node& b)
{
    return a.name == b.name && a.title == b.title && a.depth == b.depth && a.count == b.count && a.own == b.own
           && std::equal(a.children.cbegin(), a.children.cend(), b.children.cbegin(), b.children.cend());
}

TagIndex::TagIndex(std::shared_ptr<Platform::Scheduler> scheduler, BackgroundRunner runner, QObject* parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
    , m_runner(std::move(runner))
{
    if (!m_runner)
        m_runner = [](std::function<void()> job) { Platform::Background::start(std::move(job)); };
}

TagIndex::~TagIndex()
{
    if (m_pending)
        m_pending->cancelled = true;
}

void TagIndex::scheduleRefresh(const QList<WorkspaceFile>& files, const QHash<QString, QString>& overrides,
                               Platform::Scheduler::Duration delay)
{
    QHash<QString, OpenText> texts;
    for (auto text = overrides.cbegin(); text != overrides.cend(); ++text)
        texts.insert(text.key(), OpenText{Platform::EditedText(text.value()), std::nullopt});
    scheduleRefreshAskingTexts(
        files, [texts] { return texts; }, delay);
}

void TagIndex::scheduleRefreshAskingTexts(const QList<WorkspaceFile>& files,
                                          std::function<QHash<QString, OpenText>()> overrides,
                                          Platform::Scheduler::Duration delay)
{
    // A scan still running keeps its request (and the open notes' texts in
    // it) only until it ends: held here until the next scan, the texts
    // would make that scan's write-out of the editor's keys copy the note.
    if (m_pending)
        m_pending->cancelled = true;
    m_pending.reset();
    m_wait.cancel();

    // A keystroke reschedules this: the scan list (a path resolution per
    // note) is made only when the wait ends, never per key.
    const qint64 token = ++m_generation;
    m_wait = m_scheduler->schedule(delay, [this, token, files, overrides = std::move(overrides)] {
        auto request = std::make_shared<Request>();
        request->token = token;
        request->files = files;
        request->texts = overrides ? overrides() : QHash<QString, OpenText>();
        request->known = m_cache;
        m_pending = request;
        refresh(request);
    });
}

void TagIndex::clear()
{
    // A refresh still waiting or scanning belongs to the notes left behind.
    if (m_pending)
        m_pending->cancelled = true;
    m_pending.reset();
    m_wait.cancel();
    ++m_generation;
    m_cache.clear();
    m_filesByURL.clear();
    if (!m_dates.isEmpty()) {
        m_dates.clear();
        emit datesChanged();
    }
    rebuild();
    setScanning(false);
}

QList<TagIndex::Scan> TagIndex::scans(const QList<WorkspaceFile>& files, const QHash<QString, OpenText>& texts)
{
    QList<Scan> scans;
    scans.reserve(files.size());
    for (const WorkspaceFile& file : files) {
        Scan scan{file, std::nullopt};
        // A path resolution per note: 10,000 of them held the main thread
        // for most of a second, so they are made here, off it.
        if (!texts.isEmpty()) {
            const auto found = texts.constFind(MarkdownFile(file.url).canonicalPath());
            if (found != texts.cend()) {
                scan.text = found->text;
                scan.parsed = found->parsed;
            }
        }
        scans.append(std::move(scan));
    }
    return scans;
}

void TagIndex::refresh(const std::shared_ptr<Request>& request)
{
    setScanning(true);
    m_runner([request, index = QPointer(this)] {
        request->scans = scans(request->files, request->texts);
        ScanResult result = scan(request->scans, request->known, &request->cancelled);
        // The parses' memory was kept for the next note of the scan; the
        // scan is over, and an open note's parse alone held megabytes,
        // which would otherwise stay with the process until its next; so
        // did what the scan freed in the middle of the heap. A rescan at a
        // pause in typing parsed nothing (the editor's parse served it) and
        // grew the heap by little: the pages it hands back would be faulted
        // in again by the next note-sized copy, at a few milliseconds each.
        if (result.parsedNotes > 0 || request->known.isEmpty()) {
            MarkdownEngine::ParseMemory::releaseFree();
            Platform::HeapMemory::releaseFree();
        }
        Platform::MainQueue::async([index, request, result = std::move(result)]() mutable {
            if (index)
                index->apply(request, std::move(result));
        });
    });
}

void TagIndex::apply(const std::shared_ptr<Request>& request, ScanResult result)
{
    // A newer request came meanwhile: its own scan will apply, and clears
    // `isScanning` then.
    if (request->token != m_generation || request->cancelled)
        return;
    if (m_dates != result.dates) {
        m_dates = std::move(result.dates);
        emit datesChanged();
    }
    QHash<FileURL, WorkspaceFile> files;
    for (const Scan& scan : std::as_const(request->scans)) {
        if (!files.contains(scan.file.url))
            files.insert(scan.file.url, scan.file);
    }
    // The same notes with the same tags build the same lists and tree: a
    // pause in typing that changed no tag sorts no tag again.
    bool sameTags = files == m_filesByURL && result.entries.size() == m_cache.size();
    for (auto entry = result.entries.cbegin(); sameTags && entry != result.entries.cend(); ++entry) {
        const auto before = m_cache.constFind(entry.key());
        sameTags = before != m_cache.cend() && before->tags == entry->tags;
    }
    m_cache = std::move(result.entries);
    m_filesByURL = std::move(files);
    if (!sameTags)
        rebuild();
    setScanning(false);
    // Done: the request must not keep the open notes' texts it scanned, or
    // the next key in each would copy the whole note.
    m_pending.reset();
}

TagIndex::ScanResult TagIndex::scan(const QList<Scan>& scans, const Entries& known, const std::atomic<bool>* cancelled)
{
    ScanResult result;
    for (const Scan& scan : scans) {
        if (cancelled && *cancelled)
            break;
        const FileURL& url = scan.file.url;
        auto [stampText, date] = stamp(url);
        if (date)
            result.dates.insert(url, *date);
        if (scan.text) {
            if (!scan.parsed)
                ++result.parsedNotes;
            result.entries.insert(url, Entry{u"open"_qs, scan.parsed ? MarkdownEngine::MarkdownTagScanner::names(
                                                             scan.text->stretches(), *scan.parsed)
                                                                     : tagNames(scan.text->text())});
            continue;
        }
        const auto cached = known.constFind(url);
        if (cached != known.cend() && cached->stamp == stampText) {
            result.entries.insert(url, *cached);
            continue;
        }
        ++result.parsedNotes;
        result.entries.insert(url, Entry{stampText, tagNames(read(url))});
    }
    return result;
}

std::pair<QString, std::optional<QDateTime>> TagIndex::stamp(const FileURL& url)
{
    const auto status = Platform::FileSystem::status(url);
    if (!status)
        return {u"missing"_qs, std::nullopt};
    const Platform::FileTime& time = status->modified;
    // Seconds with the nanoseconds as an exact fraction (at least one digit),
    // so that two saves within one microsecond still differ.
    QString fraction = QString::number(time.nanoseconds).rightJustified(9, u'0');
    while (fraction.size() > 1 && fraction.endsWith(u'0'))
        fraction.chop(1);
    const QString text = QString::number(time.seconds) + u'.' + fraction + u'-' + QString::number(status->size);
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(time.seconds * 1000 + time.nanoseconds / 1'000'000);
    return {text, date};
}

QString TagIndex::read(const FileURL& url)
{
    // Read as the editor reads it, through the one reader of notes in bulk
    // (a note leading outside the workspace is not read); an unreadable
    // file has no tags.
    return NoteTextCache::shared().passingText(url).value_or(QString());
}

void TagIndex::rebuild()
{
    NotesByTag notesByTag;
    QHash<QString, QSet<QString>> noteIDsByTag;
    QHash<QString, QSet<QString>> children;
    QHash<QString, qsizetype> counts;

    for (auto entry = m_cache.cbegin(); entry != m_cache.cend(); ++entry) {
        const auto file = m_filesByURL.constFind(entry.key());
        if (file == m_filesByURL.cend())
            continue;
        const QString id = file->id();
        QSet<QString> touched;
        for (const QString& tag : entry->tags) {
            QSet<QString>& ids = noteIDsByTag[tag];
            if (!ids.contains(id)) {
                ids.insert(id);
                notesByTag[tag].append(*file);
            }
            const QStringList parts = segments(tag);
            QString path;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                path = i == 0 ? parts[0] : path + u'/' + parts[i];
                touched.insert(path);
                if (i + 1 < parts.size())
                    children[path].insert(path + u'/' + parts[i + 1]);
            }
        }
        for (const QString& path : std::as_const(touched))
            ++counts[path];
    }

    m_own.clear();
    for (auto tag = notesByTag.cbegin(); tag != notesByTag.cend(); ++tag)
        m_own.insert(tag.key(), tag->size());

    QStringList names = sortedKeys(m_own);
    std::stable_sort(names.begin(), names.end(), [this](const QString& a, const QString& b) {
        const qsizetype countA = m_own.value(a), countB = m_own.value(b);
        return countA != countB ? countA > countB : localizedBefore(a, b);
    });

    const auto heavier = [](const Node& a, const Node& b) {
        return a.count != b.count ? a.count > b.count : localizedBefore(a.title, b.title);
    };
    std::function<Node(const QString&)> node = [&](const QString& path) {
        const QStringList parts = segments(path);
        Node made;
        made.name = path;
        made.title = parts.isEmpty() ? path : parts.last();
        made.depth = parts.isEmpty() ? 0 : parts.size() - 1;
        made.count = counts.value(path);
        made.own = m_own.value(path);
        const QSet<QString> childPaths = children.value(path);
        QStringList below(childPaths.cbegin(), childPaths.cend());
        std::sort(below.begin(), below.end(), codePointBefore);
        for (const QString& child : std::as_const(below))
            made.children.append(node(child));
        std::stable_sort(made.children.begin(), made.children.end(), heavier);
        return made;
    };
    QList<Node> tree;
    for (const QString& path : sortedKeys(counts)) {
        if (!path.contains(u'/'))
            tree.append(node(path));
    }
    std::stable_sort(tree.begin(), tree.end(), heavier);

    // Each field is replaced whole, in the order the model publishes them.
    if (m_notesByTag != notesByTag) {
        m_notesByTag = std::move(notesByTag);
        m_tagOrder = sortedKeys(m_notesByTag);
        emit notesByTagChanged();
    }
    if (m_names != names) {
        m_names = std::move(names);
        emit namesChanged();
    }
    if (!std::equal(m_tree.cbegin(), m_tree.cend(), tree.cbegin(), tree.cend())) {
        m_tree = std::move(tree);
        emit treeChanged();
    }
}

void TagIndex::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

QList<WorkspaceFile> TagIndex::notes(const QString& tag) const
{
    // The graph asks for every tag's notes on each note switch: the tag and
    // the run of names below it are found in the kept order, not by sorting
    // and walking every name per tag.
    const QString prefix = tag + u'/';
    QStringList names;
    if (const auto exact = std::lower_bound(m_tagOrder.cbegin(), m_tagOrder.cend(), tag, codePointBefore);
        exact != m_tagOrder.cend() && *exact == tag)
        names << tag;
    for (auto below = std::lower_bound(m_tagOrder.cbegin(), m_tagOrder.cend(), prefix, codePointBefore);
         below != m_tagOrder.cend() && below->startsWith(prefix); ++below)
        names << *below;
    QList<WorkspaceFile> kept;
    QSet<QString> ids;
    for (const QString& name : std::as_const(names)) {
        for (const WorkspaceFile& file : m_notesByTag.value(name)) {
            if (!ids.contains(file.id())) {
                ids.insert(file.id());
                kept.append(file);
            }
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const WorkspaceFile& a, const WorkspaceFile& b) { return localizedBefore(a.name, b.name); });
    return kept;
}

QStringList TagIndex::tags(const WorkspaceFile& file) const
{
    if (!m_filesByURL.contains(file.url))
        return {};
    return m_cache.value(file.url).tags;
}

std::optional<QDateTime> TagIndex::modificationDate(const FileURL& url) const
{
    const auto found = m_dates.constFind(url);
    return found == m_dates.cend() ? std::nullopt : std::optional(*found);
}

} // namespace Editor
