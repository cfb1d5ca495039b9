#include <Editor/Links/Backlinks.h>

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <MarkdownEngine/Parser/InlineParser.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/AsciiLiteralSearch.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/Regex.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QFile>
#include <QtCore/QSet>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace Editor::WikiLinks {

namespace {

using Platform::TextRange;
using RangeFinder = std::function<QList<TextRange>(const WorkspaceFile&, const QString&)>;
// Whether a note's raw bytes may hold what a scan looks for: a note read from
// disk is decoded only when they may. None admits every note.
using BytesTest = std::function<bool(QByteArrayView)>;

// Canonical paths of many notes and link targets: each folder is resolved
// once, and an item that is no symbolic link itself (or does not exist) is
// its folder's canonical path and its name, which is what resolving the
// whole path gives. Links to missing files are common, and resolving each
// of those whole costs a look-up per component per prefix. Which items are
// links comes from one listing of each folder (its entries' types), not from
// a look-up per item: a scan asks for ten thousand notes and their links'
// destinations, most of them in a few hundred folders. Most of those are
// only compared with one path, which `mayHaveCanonicalName` settles from the listing
// alone, without resolving the folder. Safe from any thread.
class CanonicalPaths {
public:
    QString of(const Platform::FileURL& url)
    {
        const Platform::FileURL file = url.standardized();
        if (file.path() == u"/")
            return file.path();
        const QString name = file.lastPathComponent();
        const QString folderPath = file.deletingLastPathComponent().path();
        if (isPossiblyLink(folderPath, name)) {
            struct stat status;
            if (::lstat(file.systemPath().constData(), &status) == 0 && S_ISLNK(status.st_mode))
                return file.resolvingSymlinks().path();
        }
        const QString canonical = canonicalFolder(folderPath);
        return canonical.endsWith(u'/') ? canonical + name : canonical + u'/' + name;
    }

    // Whether the item's canonical path may end in a name `matches` accepts:
    // one that is no link ends in its own name.
    template <typename Matches> bool mayHaveCanonicalName(const Platform::FileURL& url, Matches&& matches)
    {
        const Platform::FileURL file = url.standardized();
        const QString name = file.lastPathComponent();
        return file.path() == u"/" || matches(QStringView(name))
               || isPossiblyLink(file.deletingLastPathComponent().path(), name);
    }

private:
    // The entries of a folder that are links, or whose type the listing does
    // not tell; none when the folder could not be listed (each item is then
    // looked up). A folder that is not there holds no links.
    using Links = std::optional<QSet<QString>>;

    bool isPossiblyLink(const QString& folderPath, const QString& name)
    {
        const Links links = linksOf(folderPath);
        return !links || links->contains(name);
    }

    Links linksOf(const QString& path)
    {
        {
            std::lock_guard lock(m_lock);
            if (const auto found = m_links.constFind(path); found != m_links.cend())
                return *found;
        }
        Links links;
        if (DIR* listing = ::opendir(QFile::encodeName(path).constData())) {
            links.emplace();
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                    links->insert(QFile::decodeName(entry->d_name));
            }
            ::closedir(listing);
        } else if (errno == ENOENT || errno == ENOTDIR) {
            links.emplace();
        }
        std::lock_guard lock(m_lock);
        m_links.insert(path, links);
        return links;
    }

    QString canonicalFolder(const QString& path)
    {
        {
            std::lock_guard lock(m_lock);
            if (const auto found = m_folders.constFind(path); found != m_folders.cend())
                return *found;
        }
        const QString canonical = Platform::FileURL(path).resolvingSymlinks().path();
        std::lock_guard lock(m_lock);
        m_folders.insert(path, canonical);
        return canonical;
    }

    std::mutex m_lock;
    QHash<QString, Links> m_links;
    QHash<QString, QString> m_folders; // canonical paths
};

// The last component of a path.
QStringView lastComponent(const QString& path)
{
    return QStringView(path).sliced(path.lastIndexOf(u'/') + 1);
}

// Notes are looked at in batches on the fan-out pool, since each needs a full
// parse (never on the pool of the task that runs the scan: it would wait for
// work queued behind itself). The cancellation test is asked on the calling
// thread before each note of a batch, so a cancelled scan still gives the
// notes looked at before it. Only the notes found are put in the file
// browser's order: sorting all of a large folder's notes by the
// locale's rules cost more than looking at them.
constexpr qsizetype batchSize = 128;

QList<WorkspaceSearch::FileResult> scan(const QList<WorkspaceFile>& files, const std::optional<QString>& excluding,
                                        const TextOverrides& overrides, const RangeFinder& ranges,
                                        const BytesTest& mayHold, CanonicalPaths& canonical,
                                        const CancellationTest& isCancelled)
{
    struct Slot {
        const WorkspaceFile* file = nullptr;
        QList<WorkspaceSearch::Hit> hits;
    };
    QSet<QString> overrideNames;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
        overrideNames.insert(lastComponent(it.key()).toString());
    const auto look = [&](Slot& slot) {
        const WorkspaceFile& file = *slot.file;
        if (!MarkdownFile::markdownExtensions().contains(file.url.pathExtension().toLower()))
            return;
        // Only a note that may be the excluded one or an override is resolved.
        if (excluding
            && canonical.mayHaveCanonicalName(file.url, [&](QStringView name) { return name == lastComponent(*excluding); })
            && canonical.of(file.url) == *excluding)
            return;
        std::optional<QString> text;
        if (!overrides.isEmpty() && canonical.mayHaveCanonicalName(file.url, [&](QStringView name) {
                return overrideNames.contains(name.toString());
            })) {
            if (const auto it = overrides.constFind(canonical.of(file.url)); it != overrides.cend())
                text = *it;
        }
        if (!text)
            text = NoteTextCache::shared().text(file.url, mayHold);
        if (!text)
            return;
        QList<TextRange> found = ranges(file, *text);
        if (found.size() > maximumHitsPerNote)
            found.resize(maximumHitsPerNote);
        slot.hits = WorkspaceSearch::hits(*text, found, 0);
    };

    QList<WorkspaceSearch::FileResult> results;
    bool cancelled = false;
    for (qsizetype start = 0; start < files.size() && !cancelled; start += batchSize) {
        std::vector<Slot> batch;
        for (qsizetype i = start; i < std::min(files.size(), start + batchSize); ++i) {
            if (isCancelled && isCancelled()) {
                cancelled = true;
                break;
            }
            batch.push_back(Slot{&files[i], {}});
        }
        QtConcurrent::blockingMap(&Platform::Background::fanOutPool(), batch, look);
        for (Slot& slot : batch) {
            if (!slot.hits.isEmpty())
                results.append(WorkspaceSearch::FileResult{*slot.file, std::move(slot.hits), {}});
        }
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const WorkspaceSearch::FileResult& a, const WorkspaceSearch::FileResult& b) {
                         return Platform::Unicode::localizedStandardCompare(a.file.relativePath, b.file.relativePath)
                                < 0;
                     });
    // Numbered across the whole result, in result order.
    qsizetype hitCount = 0;
    for (WorkspaceSearch::FileResult& result : results) {
        for (WorkspaceSearch::Hit& hit : result.hits)
            hit.id += hitCount;
        hitCount += result.hits.size();
    }
    return results;
}

// --- What a note must hold to link to the target: looked for before the
// note is parsed, since most notes hold neither ---

// The units of a name as wiki links are compared: ASCII letters without case,
// the Kelvin sign and "İ" as the letters they lower-case to, and " ", "_" and
// "-" as one another (slugs turn each into "-").
char16_t foldedForNames(char16_t unit)
{
    if (unit >= u'A' && unit <= u'Z')
        return unit + (u'a' - u'A');
    switch (unit) {
    case u'_':
    case u'-':
        return u' ';
    case 0x212A:
        return u'k';
    case 0x0130:
        return u'i';
    default:
        return unit;
    }
}

// A wiki link reaches a note by its name, file name or relative path (each
// lower-cased and in NFC) or by the slug of its name, and each of those holds
// the name: the link's text holds the name's key in the folded form above.
// A key beyond ASCII is stood for by its longest run of ASCII letters and
// digits, which NFC leaves as they are; a key without one by nothing (every
// wiki link may then reach it).
class WikiNameForm {
public:
    explicit WikiNameForm(QStringView name)
    {
        const QString key = comparisonKey(name);
        if (std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            m_folded = key;
        } else {
            for (qsizetype start = 0, i = 0; i <= key.size(); ++i) {
                if (i < key.size() && Platform::Ascii::isAlphanumeric(key[i].unicode()))
                    continue;
                if (i - start > m_folded.size())
                    m_folded = key.sliced(start, i - start);
                start = i + 1;
            }
        }
        for (QChar& c : m_folded)
            c = QChar(foldedForNames(c.unicode()));
        // Scanned for first: the longest piece between separators.
        for (qsizetype start = 0, i = 0; i <= m_folded.size(); ++i) {
            if (i < m_folded.size() && m_folded[i] != u' ')
                continue;
            if (i - start > m_pieceLength) {
                m_pieceStart = start;
                m_pieceLength = i - start;
            }
            start = i + 1;
        }
        if (m_pieceLength > 0)
            m_piece = Platform::Ascii::LiteralSearch::make(QStringView(m_folded).sliced(m_pieceStart, m_pieceLength),
                                                           false);
    }

    // Only where the raw bytes read as their text for ASCII terms
    // (`bytesMatchTextForASCIITerms`); no stand-in for the other cases.
    bool isFoundIn(QByteArrayView bytes) const
    {
        if (m_folded.isEmpty())
            return true;
        if (m_piece) {
            for (auto hit = m_piece->find(bytes); hit.position >= 0; hit = m_piece->find(bytes, hit.position + 1)) {
                if (matchesAt(bytes, hit.position - m_pieceStart))
                    return true;
            }
            return false;
        }
        for (qsizetype at = 0; at + m_folded.size() <= bytes.size(); ++at) {
            if (matchesAt(bytes, at))
                return true;
        }
        return false;
    }

    bool isFoundIn(QStringView text) const
    {
        if (m_folded.isEmpty())
            return true;
        if (m_piece) {
            auto hit = m_piece->find(text);
            // The plain scan compares ASCII only; other units fold into the
            // name's letters in two cases.
            const bool onlyASCII = hit.position < 0 && hit.scannedOnlyASCII;
            for (; hit.position >= 0; hit = m_piece->find(text, hit.position + 1)) {
                if (matchesAt(text, hit.position - m_pieceStart))
                    return true;
            }
            if (onlyASCII || (!text.contains(QChar(0x212A)) && !text.contains(QChar(0x0130))))
                return false;
        }
        for (qsizetype at = 0; at + m_folded.size() <= text.size(); ++at) {
            if (matchesAt(text, at))
                return true;
        }
        return false;
    }

private:
    // In UTF-16 text, or in bytes (whose units beyond ASCII fold into none
    // of the name's).
    template <typename Text> bool matchesAt(Text text, qsizetype at) const
    {
        if (at < 0 || at + m_folded.size() > text.size())
            return false;
        for (qsizetype i = 0; i < m_folded.size(); ++i) {
            if (foldedForNames(unitAt(text, at + i)) != m_folded[i].unicode())
                return false;
        }
        return true;
    }
    static char16_t unitAt(QStringView text, qsizetype at) { return text[at].unicode(); }
    static char16_t unitAt(QByteArrayView bytes, qsizetype at) { return static_cast<unsigned char>(bytes[at]); }

    QString m_folded;
    qsizetype m_pieceStart = 0;
    qsizetype m_pieceLength = 0;
    std::optional<Platform::Ascii::LiteralSearch> m_piece;
};

bool holdsWikiOpener(QStringView text)
{
    for (qsizetype at = text.indexOf(u'['); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'[', at + 2)) {
        if (text[at + 1] == u'[')
            return true;
    }
    return false;
}

// Whether the bytes hold what `anyPossibleDestination` begins each text at:
// "](", "]:" or "<file:" in any letter case.
bool mayHoldDestination(QByteArrayView bytes)
{
    static const auto fileScheme = Platform::Ascii::LiteralSearch::make(u"<file:", false);
    return bytes.contains("](") || bytes.contains("]:") || fileScheme->find(bytes).position >= 0;
}

// Every text that a Markdown link's destination could be taken from, in the
// form the references hold it: after each "](" what lies up to the matching
// ")" (matched as the parser matches it), after each "]:" the rest of the
// line up to a quote (a definition line, whose destination reference-style
// links use), and the inside of each "<file:…>" (no other scheme leads to a
// file). The parser makes links of
// some of these only; it makes none elsewhere, since each of its links
// begins with one of them. Stops when `each` answers true.
template <typename Each> bool anyPossibleDestination(const QString& text, Each&& each)
{
    std::optional<MarkdownEngine::InlineParser::Context> parsing;
    for (qsizetype at = text.indexOf(u']'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u']', at + 1)) {
        const char16_t next = text[at + 1].unicode();
        if (next == u'(') {
            if (!parsing)
                parsing.emplace().text = text;
            const auto close = MarkdownEngine::InlineParser::matchingParen(at + 1, text.size(), *parsing);
            if (!close)
                continue;
            const auto split
                = MarkdownEngine::InlineParser::splitDestination(QStringView(text).sliced(at + 2, *close - at - 2));
            if (each(WorkspaceLinks::unwrapped(split.destination)))
                return true;
        } else if (next == u':') {
            qsizetype end = text.indexOf(u'\n', at);
            if (end < 0)
                end = text.size();
            while (end > at + 2 && text[end - 1] == u'\r')
                --end;
            QStringView rest = QStringView(text).sliced(at + 2, end - at - 2);
            if (const qsizetype quote = rest.indexOf(u'"'); quote >= 0)
                rest = rest.first(quote);
            if (each(WorkspaceLinks::unwrapped(rest)))
                return true;
        }
    }
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (!Platform::Ascii::startsWithIgnoringCase(QStringView(text).sliced(at + 1), u"file:"))
            continue;
        for (qsizetype end = at + 1; end < text.size(); ++end) {
            const char16_t c = text[end].unicode();
            if (c == u'\n' || c == u'<')
                break;
            if (c == u'>') {
                if (each(text.sliced(at + 1, end - at - 1)))
                    return true;
                break;
            }
        }
    }
    return false;
}

// Whether a destination names a scheme other than "file" (a web address,
// "mailto:"), which never leads to a note: its scheme is read as the URI
// reader reads it, and nothing else of it need be.
bool namesAnotherScheme(QStringView destination)
{
    for (qsizetype i = 0; i < destination.size(); ++i) {
        const char16_t c = destination[i].unicode();
        if (c == u':')
            return i > 0 && !Platform::Ascii::startsWithIgnoringCase(destination, u"file:");
        const bool letter = Platform::Ascii::isLetter(c);
        if (!(letter || (i > 0 && (Platform::Ascii::isDigit(c) || c == u'+' || c == u'-' || c == u'.'))))
            return false;
    }
    return false;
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
    // Both patterns are compiled by the first note that needs them (notes
    // are read on several threads): a caseless pattern costs as much as
    // reading a long note, and in most folders no other note holds the title.
    std::once_flag patternMade;
    std::optional<Platform::Regex> pattern;
    std::once_flag literalMade;
    std::optional<Platform::Regex> literal; // none once made: every note may mention the title
    // A note without the title in any letter case (folded in full, as the
    // pattern matches) cannot mention it: the parse that masking needs is
    // skipped. An ASCII title is looked for unit by unit first.
    const auto plain = Platform::Ascii::LiteralSearch::make(title, false);
    const auto mayMention = [&](const QString& text) {
        if (plain) {
            const auto hit = plain->find(text);
            if (hit.position >= 0)
                return true;
            if (hit.scannedOnlyASCII || !Platform::Ascii::holdsUnitFoldingIntoASCII(text))
                return false;
        }
        std::call_once(literalMade, [&] {
            if (auto compiled = Platform::Regex::compile(title, Platform::Regex::ignoreMetacharacters
                                                                    | Platform::Regex::caseInsensitive))
                literal = std::move(*compiled);
        });
        return !literal || literal->firstMatch(text).has_value();
    };
    // The same test on a note's bytes, before it is decoded: exact where
    // they read as their text, else the note is decoded and tested above. A
    // title beyond ASCII has none.
    BytesTest mayMentionInBytes;
    if (plain) {
        mayMentionInBytes = [&](QByteArrayView bytes) {
            return plain->find(bytes).position >= 0 || !Platform::Ascii::bytesMatchTextForASCIITerms(bytes);
        };
    }
    const RangeFinder finder = [&](const WorkspaceFile&, const QString& text) {
        QList<TextRange> ranges;
        if (!mayMention(text))
            return ranges;
        std::call_once(patternMade, [&] { pattern = titlePattern(title); });
        if (!pattern)
            return ranges;
        const QString masked = maskedForMentions(text, excludingTitle);
        pattern->enumerateMatches(masked, Platform::Regex::wholeText, [&](const Platform::RegexMatch& match) {
            ranges.append(match.range());
            return ranges.size() < maximumMentionsPerNote;
        });
        return ranges;
    };
    CanonicalPaths canonical;
    return scan(files, excluding, overrides, finder, mayMentionInBytes, canonical, isCancelled);
}

} // namespace

QList<WorkspaceSearch::FileResult> backlinks(const WorkspaceFile& target, const QList<WorkspaceFile>& files,
                                             const TextOverrides& textOverrides, const CancellationTest& isCancelled)
{
    CanonicalPaths canonical;
    const QString targetPath = canonical.of(target.url);
    // Made by the first note that holds a wiki link worth resolving: most
    // scans of a large folder need none, and its names cost a pass over all.
    std::once_flag resolverMade;
    std::optional<Resolver> resolver;
    const QStringView targetName = lastComponent(targetPath);
    const auto isTarget = [&](const Platform::FileURL& url) {
        return canonical.mayHaveCanonicalName(url, [&](QStringView name) { return name == targetName; })
               && canonical.of(url) == targetPath;
    };
    // Wiki links reach the target through the names of the listed notes that
    // are the target (itself, and links to it); Markdown links through their
    // destinations, resolved as below. A note holding neither is not parsed.
    std::vector<WikiNameForm> names;
    for (const WorkspaceFile& file : files) {
        if (isTarget(file.url))
            names.emplace_back(file.name);
    }
    const auto mayLink = [&](const WorkspaceFile& file, const QString& text) {
        if (holdsWikiOpener(text)
            && std::any_of(names.begin(), names.end(), [&](const WikiNameForm& name) { return name.isFoundIn(text); }))
            return true;
        return anyPossibleDestination(text, [&](const QString& destination) {
            if (namesAnotherScheme(destination))
                return false;
            const auto url = WorkspaceLinks::localURL(destination, file.url);
            return url && isTarget(*url);
        });
    };
    // Before a note is decoded: its bytes hold a wiki link with a name form,
    // or a place a destination begins, or may read otherwise than its text.
    const BytesTest mayLinkInBytes = [&](QByteArrayView bytes) {
        if (bytes.contains("[[") && std::any_of(names.begin(), names.end(), [&](const WikiNameForm& name) {
                return name.isFoundIn(bytes);
            }))
            return true;
        return mayHoldDestination(bytes) || !Platform::Ascii::bytesMatchTextForASCIITerms(bytes);
    };
    const RangeFinder finder = [&](const WorkspaceFile& file, const QString& text) {
        QList<TextRange> ranges;
        if (!mayLink(file, text))
            return ranges;
        for (const WorkspaceLinks::Reference& reference : WorkspaceLinks::references(text)) {
            bool counts = false;
            if (reference.kind == WorkspaceLinks::Kind::wiki) {
                std::call_once(resolverMade, [&] { resolver.emplace(files); });
                const auto found = resolver->resolve(reference.destination);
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
    return scan(files, targetPath, textOverrides, finder, mayLinkInBytes, canonical, isCancelled);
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
    return scan(files, std::nullopt, {}, finder, {}, canonical, isCancelled);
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
            || kind.is<MarkdownBlockKinds::LatexBlock>())
            masked.append(block.range());
    });
    // The spans at any depth, read where they lie: masking needs no order,
    // and inlines() copies and sorts every span of the note.
    const std::function<void(const MarkdownInline&)> mask = [&masked](const MarkdownInline& span) {
        const MarkdownInlineKind& kind = span.kind;
        if (kind.is<MarkdownInlineKinds::Code>() || kind.is<MarkdownInlineKinds::Link>()
            || kind.is<MarkdownInlineKinds::WikiLink>() || kind.is<MarkdownInlineKinds::Image>()
            || kind.is<MarkdownInlineKinds::Html>())
            masked.append(span.range);
    };
    document.forEachBlock([&](const MarkdownBlock& block) {
        for (const MarkdownInline& span : block.inlines())
            span.forEach(mask);
    });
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
