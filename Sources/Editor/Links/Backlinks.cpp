#include <Editor/Links/Backlinks.h>

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/Regex.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QFile>

#include <algorithm>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace Editor::WikiLinks {

namespace {

using Platform::TextRange;
using RangeFinder = std::function<QList<TextRange>(const WorkspaceFile&, const QString&)>;

// Canonical paths of many notes and link targets: each folder is resolved
// once, and an item that is no symbolic link itself (or does not exist) is
// its folder's canonical path and its name, which is what resolving the
// whole path gives. Links to missing files are common, and resolving each
// of those whole costs a look-up per component per prefix. Safe from any
// thread.
class CanonicalPaths {
public:
    QString of(const Platform::FileURL& url)
    {
        const Platform::FileURL file = url.standardized();
        struct stat status;
        if (::lstat(file.systemPath().constData(), &status) == 0 && S_ISLNK(status.st_mode))
            return file.resolvingSymlinks().path();
        if (file.path() == u"/")
            return file.path();
        const QString folder = file.deletingLastPathComponent().path();
        QString canonicalFolder;
        {
            std::lock_guard lock(m_lock);
            canonicalFolder = m_folders.value(folder);
        }
        if (canonicalFolder.isEmpty()) {
            canonicalFolder = Platform::FileURL(folder).resolvingSymlinks().path();
            std::lock_guard lock(m_lock);
            m_folders.insert(folder, canonicalFolder);
        }
        return canonicalFolder.endsWith(u'/') ? canonicalFolder + file.lastPathComponent()
                                              : canonicalFolder + u'/' + file.lastPathComponent();
    }

private:
    std::mutex m_lock;
    QHash<QString, QString> m_folders;
};

QList<WorkspaceFile> ordered(QList<WorkspaceFile> files)
{
    std::stable_sort(files.begin(), files.end(), [](const WorkspaceFile& a, const WorkspaceFile& b) {
        return Platform::Unicode::localizedStandardCompare(a.relativePath, b.relativePath) < 0;
    });
    return files;
}

// Notes are looked at in batches on the fan-out pool, since each needs a full
// parse (never on the pool of the task that runs the scan: it would wait for
// work queued behind itself). The cancellation test is asked on the calling
// thread before each note of a batch, so a cancelled scan still gives the
// notes before it in order.
constexpr qsizetype batchSize = 128;

QList<WorkspaceSearch::FileResult> scan(const QList<WorkspaceFile>& files, const std::optional<QString>& excluding,
                                        const TextOverrides& overrides, const RangeFinder& ranges,
                                        CanonicalPaths& canonical, const CancellationTest& isCancelled)
{
    struct Slot {
        const WorkspaceFile* file = nullptr;
        QList<WorkspaceSearch::Hit> hits;
    };
    const auto look = [&](Slot& slot) {
        const WorkspaceFile& file = *slot.file;
        if (!MarkdownFile::markdownExtensions().contains(file.url.pathExtension().toLower()))
            return;
        const QString path = canonical.of(file.url);
        if (excluding && path == *excluding)
            return;
        std::optional<QString> text;
        if (const auto it = overrides.constFind(path); it != overrides.cend())
            text = *it;
        else
            text = NoteTextCache::shared().text(file.url);
        if (!text)
            return;
        QList<TextRange> found = ranges(file, *text);
        if (found.size() > maximumHitsPerNote)
            found.resize(maximumHitsPerNote);
        slot.hits = WorkspaceSearch::hits(*text, found, 0);
    };

    const QList<WorkspaceFile> notes = ordered(files);
    QList<WorkspaceSearch::FileResult> results;
    qsizetype hitCount = 0;
    bool cancelled = false;
    for (qsizetype start = 0; start < notes.size() && !cancelled; start += batchSize) {
        std::vector<Slot> batch;
        for (qsizetype i = start; i < std::min(notes.size(), start + batchSize); ++i) {
            if (isCancelled && isCancelled()) {
                cancelled = true;
                break;
            }
            batch.push_back(Slot{&notes[i], {}});
        }
        QtConcurrent::blockingMap(&Platform::Background::fanOutPool(), batch, look);
        for (Slot& slot : batch) {
            if (slot.hits.isEmpty())
                continue;
            // Numbered across the whole result, in result order.
            for (WorkspaceSearch::Hit& hit : slot.hits)
                hit.id += hitCount;
            hitCount += slot.hits.size();
            results.append(WorkspaceSearch::FileResult{*slot.file, std::move(slot.hits), {}});
        }
    }
    return results;
}

// Whether the text holds `needle` (lower-case ASCII letters and digits) in
// any letter case, counting what lower-cases to those letters: the Kelvin
// sign and the capital I with a dot above.
bool containsAsciiFolded(QStringView text, QStringView needle)
{
    const auto folded = [](char16_t c) -> char16_t {
        if (c >= u'A' && c <= u'Z')
            return c + 32;
        if (c == 0x212A)
            return u'k';
        if (c == 0x0130)
            return u'i';
        return c;
    };
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = 0; at <= last; ++at) {
        qsizetype matched = 0;
        while (matched < needle.size() && folded(text[at + matched].unicode()) == needle[matched].unicode())
            ++matched;
        if (matched == needle.size())
            return true;
    }
    return false;
}

// The longest run of ASCII letters and digits of a name, lower-cased: every
// wiki link that reaches a note by its name, file name, relative path or
// slug holds this run in some letter case. Empty when the name has none, or
// holds anything but ASCII (normalisation could then join a letter of the run
// to a mark).
QString distinctiveRun(QStringView name)
{
    QString best;
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return best;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const char16_t c = i < name.size() ? name[i].unicode() : u' ';
        const bool alphanumeric = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (alphanumeric)
            continue;
        if (i - start > best.size())
            best = name.sliced(start, i - start).toString().toLower();
        start = i + 1;
    }
    return best;
}

// The title pattern: escaped, and for a plain ASCII title kept from touching
// a letter, digit or "_" on either side.
std::optional<Platform::Regex> titlePattern(const QString& title)
{
    QString pattern = Platform::Regex::escapedPattern(title);
    if (std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() < 0x80; }))
        pattern = QStringLiteral(R"((?<![\p{L}\p{N}_]))") + pattern + QStringLiteral(R"((?![\p{L}\p{N}_]))");
    auto compiled = Platform::Regex::compile(pattern, Platform::Regex::caseInsensitive);
    if (!compiled)
        return std::nullopt;
    return std::move(*compiled);
}

QList<WorkspaceSearch::FileResult> mentions(const QString& title, const QList<WorkspaceFile>& files,
                                            const std::optional<QString>& excluding, const TextOverrides& overrides,
                                            bool excludingTitle, const CancellationTest& isCancelled)
{
    if (Platform::Unicode::codePointCount(title) < 2)
        return {};
    const auto pattern = titlePattern(title);
    if (!pattern)
        return {};
    const RangeFinder finder = [&](const WorkspaceFile&, const QString& text) {
        QList<TextRange> ranges;
        // A note without the title in any letter case cannot mention it: skip
        // the parse that masking needs.
        if (!Platform::findText(text, title, Qt::CaseInsensitive))
            return ranges;
        const QString masked = maskedForMentions(text, excludingTitle);
        pattern->enumerateMatches(masked, Platform::Regex::wholeText, [&](const Platform::RegexMatch& match) {
            ranges.append(match.range());
            return ranges.size() < maximumMentionsPerNote;
        });
        return ranges;
    };
    CanonicalPaths canonical;
    return scan(files, excluding, overrides, finder, canonical, isCancelled);
}

} // namespace

QList<WorkspaceSearch::FileResult> backlinks(const WorkspaceFile& target, const QList<WorkspaceFile>& files,
                                             const TextOverrides& textOverrides, const CancellationTest& isCancelled)
{
    CanonicalPaths canonical;
    const QString targetPath = canonical.of(target.url);
    const Resolver resolver(files);
    const auto isTarget = [&](const Platform::FileURL& url) { return canonical.of(url) == targetPath; };
    // A note can only link here through a wiki link naming a listed note that
    // is the target (the target, or a link to it), or through Markdown link
    // syntax; a note with neither is not parsed.
    QStringList runs;
    for (const WorkspaceFile& file : files) {
        if (isTarget(file.url))
            runs.append(distinctiveRun(file.name));
    }
    const bool filtered = !runs.contains(QString());
    const auto mayLink = [&](const QString& text) {
        if (!filtered || text.contains(u"](") || text.contains(u"]:") || text.contains(u'<'))
            return true;
        return std::any_of(runs.begin(), runs.end(),
                           [&](const QString& run) { return containsAsciiFolded(text, run); });
    };
    const RangeFinder finder = [&](const WorkspaceFile& file, const QString& text) {
        QList<TextRange> ranges;
        if (!mayLink(text))
            return ranges;
        for (const WorkspaceLinks::Reference& reference : WorkspaceLinks::references(text)) {
            bool counts = false;
            if (reference.kind == WorkspaceLinks::Kind::wiki) {
                const auto found = resolver.resolve(reference.destination);
                counts = found && isTarget(found->url);
            } else if (reference.kind == WorkspaceLinks::Kind::markdown) {
                const auto url = WorkspaceLinks::localURL(reference.destination, file.url);
                counts = url && isTarget(*url);
            }
            if (counts)
                ranges.append(reference.range);
        }
        return ranges;
    };
    return scan(files, targetPath, textOverrides, finder, canonical, isCancelled);
}

QList<WorkspaceSearch::FileResult> backlinks(QStringView linkText, const QList<WorkspaceFile>& files,
                                             const CancellationTest& isCancelled)
{
    const auto wanted = target(linkText);
    if (!wanted)
        return {};
    if (const auto found = resolve(*wanted, files))
        return backlinks(*found, files, {}, isCancelled);
    const QString name = comparisonKey(wanted->name);
    const RangeFinder finder = [&](const WorkspaceFile&, const QString& text) {
        QList<TextRange> ranges;
        for (const WorkspaceLinks::Reference& reference : WorkspaceLinks::references(text)) {
            if (reference.kind != WorkspaceLinks::Kind::wiki)
                continue;
            const auto parsed = target(reference.destination);
            if (parsed && comparisonKey(parsed->name) == name)
                ranges.append(reference.range);
        }
        return ranges;
    };
    CanonicalPaths canonical;
    return scan(files, std::nullopt, {}, finder, canonical, isCancelled);
}

QList<WorkspaceSearch::FileResult> unlinkedMentions(const WorkspaceFile& target, const QList<WorkspaceFile>& files,
                                                    const TextOverrides& textOverrides, bool excludingTitle,
                                                    const CancellationTest& isCancelled)
{
    const QString title = Platform::trimmedWhitespaceAndNewlines(target.name).toString();
    return mentions(title, files, MarkdownFile(target.url).canonicalPath(), textOverrides, excludingTitle, isCancelled);
}

QList<WorkspaceSearch::FileResult> unlinkedMentions(QStringView name, const QList<WorkspaceFile>& files,
                                                    const CancellationTest& isCancelled)
{
    std::optional<QString> excluding;
    if (const auto parsed = target(name)) {
        if (const auto found = resolve(*parsed, files))
            excluding = MarkdownFile(found->url).canonicalPath();
    }
    const QString title = Platform::trimmedWhitespaceAndNewlines(name).toString();
    return mentions(title, files, excluding, {}, false, isCancelled);
}

QString maskedForMentions(const QString& text, bool excludingTitle)
{
    using namespace MarkdownEngine;
    QList<TextRange> masked;
    const MarkdownDocument document = MarkdownDocument::parse(text);
    document.forEachBlock([&](const MarkdownBlock& block) {
        const MarkdownBlockKind& kind = block.kind();
        if (kind.is<MarkdownBlockKinds::Fence>() || kind.is<MarkdownBlockKinds::FrontMatter>()
            || kind.is<MarkdownBlockKinds::LatexBlock>() || kind.is<MarkdownBlockKinds::HtmlBlock>())
            masked.append(block.range());
    });
    for (const MarkdownInline& span : document.inlines()) {
        const MarkdownInlineKind& kind = span.kind;
        if (kind.is<MarkdownInlineKinds::Code>() || kind.is<MarkdownInlineKinds::Link>()
            || kind.is<MarkdownInlineKinds::WikiLink>() || kind.is<MarkdownInlineKinds::Image>()
            || kind.is<MarkdownInlineKinds::Html>())
            masked.append(span.range);
    }
    static const auto definitions = Platform::Regex::compile(uR"((?m)^[ \t]{0,3}(?:>[ \t]*)*\[[^\]\r\n]+\]:[^\r\n]*)",
                                                             Platform::Regex::caseInsensitive);
    static const auto webAddresses = Platform::Regex::compile(uR"(https?://\S+)", Platform::Regex::caseInsensitive);
    for (const auto* pattern : {&definitions, &webAddresses}) {
        if (!*pattern)
            continue;
        (*pattern)->enumerateMatches(text, Platform::Regex::wholeText, [&](const Platform::RegexMatch& match) {
            masked.append(match.range());
            return true;
        });
    }
    if (excludingTitle && !text.isEmpty())
        masked.append(Platform::lineRange(text, 0));

    QString result = text;
    char16_t* units = reinterpret_cast<char16_t*>(result.data());
    for (const TextRange& range : std::as_const(masked)) {
        if (range.location < 0 || range.end() > result.size())
            continue;
        for (qsizetype i = range.location; i < range.end(); ++i) {
            if (units[i] != u'\n' && units[i] != u'\r')
                units[i] = u' ';
        }
    }
    // A range ending inside a surrogate pair leaves half of it behind.
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t unit = units[i];
        if (QChar::isHighSurrogate(unit) && i + 1 < result.size() && QChar::isLowSurrogate(units[i + 1])) {
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            units[i] = 0xFFFD;
        }
    }
    return result;
}

bool isUnlinkedMention(Platform::TextRange range, const QString& text, bool excludingTitle)
{
    if (range.location < 0 || range.length < 1 || range.end() > text.size())
        return false;
    const QString masked = maskedForMentions(text, excludingTitle);
    return Platform::Unicode::canonicallyEqual(QStringView(masked).sliced(range.location, range.length),
                                               QStringView(text).sliced(range.location, range.length));
}

} // namespace Editor::WikiLinks
