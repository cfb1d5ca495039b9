/*
 * Answers a workspace query in stages: the query becomes expressions, folders are matched by name,
 * and Markdown notes are queued with name matches first. Each queued note must then satisfy every
 * expression through its name or its text, and only then are its match ranges collected, merged
 * and cut into line previews. The queue order matters because the loop ends once the hit limit is
 * used up. One Stopper is shared by the stages of a search, so a cancellation noticed in one of
 * them also ends the later ones.
 */
#include <Editor/Search/WorkspaceSearch.h>

#include <Editor/Model/NoteTextCache.h>
#include <Editor/Search/LiteralProbe.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace Editor::WorkspaceSearch {

using Platform::Regex;

namespace {

// Remembers a yes: ICU's callback, the loop and the caller all see the same
// answer once the task was cancelled.
class Stopper {
public:
    explicit Stopper(const CancellationTest& isCancelled)
        : m_isCancelled(isCancelled)
    {
    }

    bool operator()() const
    {
        // With no callback the answer stays false; after the first yes the callback is not asked
        // again.
        if (!m_stopped && m_isCancelled)
            m_stopped = m_isCancelled();
        return m_stopped;
    }
    // Reads the remembered answer without asking anew, so a caller can tell a plain mismatch from
    // a match that was broken off.
    bool stopped() const { return m_stopped; }
    Regex::StopTest test() const
    {
        // An empty test makes firstMatch and matchRanges take the overloads that run without a
        // stop callback.
        if (!m_isCancelled)
            return {};
        // The lambda holds `this`, so the Stopper must stay in place for as long as the test is in
        // use.
        return [this] { return (*this)(); };
    }

private:
    const CancellationTest& m_isCancelled;
    // Mutable because the stages share the Stopper by const reference and still have to record the
    // yes.
    mutable bool m_stopped = false;
};

std::optional<TextRange> firstMatch(const Regex& expression, QStringView text, const Regex::StopTest& stop)
{
    if (const auto match = stop ? expression.firstMatch(text, Regex::wholeText, stop) : expression.firstMatch(text))
        return match->range();
    return std::nullopt;
}

// Runs the expressions one after another over the same text, then sorts and merges what they found
// together.
QList<TextRange> matchRanges(const QList<Regex>& expressions, QStringView text, const Regex::StopTest& stop)
{
    QList<TextRange> ranges;
    for (const Regex& expression : expressions) {
        const auto collect = [&](const Platform::RegexMatch& match) {
            // A pattern such as x* also matches nothing at all; such a match has no text to mark.
            if (match.range().length > 0)
                ranges.append(match.range());
            return true;
        };
        if (stop)
            expression.enumerateMatches(text, Regex::wholeText, collect, stop);
        else
            expression.enumerateMatches(text, Regex::wholeText, collect);
    }
    // The merge looks only at the last merged range, so ranges from different expressions must
    // first be brought into order of location.
    std::stable_sort(ranges.begin(), ranges.end(), [](const TextRange& a, const TextRange& b) {
        return a.location != b.location ? a.location < b.location : a.length > b.length;
    });
    QList<TextRange> merged;
    merged.reserve(ranges.size());
    for (const TextRange& range : ranges) {
        // [0,4) and [2,6) become [0,6), while [0,3) and [3,5) stay two because 3 < 3 fails. Taking
        // the larger end keeps a nested range from shrinking its host: [1,2) inside [0,5) leaves
        // the end at 5.
        if (!merged.isEmpty() && range.location < merged.last().end())
            merged.last() = TextRange::fromBounds(merged.last().location, std::max(merged.last().end(), range.end()));
        else
            merged.append(range);
    }
    return merged;
}

// Drops ranges that would split a grapheme, so the result can be shorter than the input and the
// indexes need not correspond.
QList<TextRange> positionRanges(QStringView text, const QList<TextRange>& ranges)
{
    QList<TextRange> converted;
    for (const TextRange& range : ranges) {
        if (const auto position = positionRange(text, range))
            converted.append(*position);
    }
    return converted;
}

// Counts UTF-16 units, not characters. previewHits uses the count to turn line offsets into
// offsets in the trimmed line, so it has to agree with what the trim removes at the front.
qsizetype leadingWhiteSpace(QStringView line)
{
    qsizetype lead = 0;
    while (lead < line.size()) {
        const char32_t c = Platform::Unicode::codePointAt(line, lead);
        if (!Platform::Unicode::hasWhiteSpaceProperty(c))
            break;
        lead += Platform::Unicode::utf16Length(c);
    }
    return lead;
}

// Expects ranges as matchRanges returns them: sorted, non-empty and not overlapping. Both `line`
// and `next` only move forward, so one pass covers the whole text.
QList<Hit> previewHits(const QList<TextRange>& ranges, QStringView text, qsizetype limit)
{
    QList<Hit> hits;
    if (ranges.isEmpty())
        return hits;
    const QList<qsizetype> starts = lineOffsets(text);
    qsizetype line = 0;
    qsizetype next = 0;
    while (next < ranges.size() && hits.size() < limit) {
        const TextRange first = ranges[next];
        while (line + 1 < starts.size() && starts[line + 1] <= first.location)
            ++line;
        const qsizetype lineStart = starts[line];
        const qsizetype lineEnd = line + 1 < starts.size() ? starts[line + 1] : text.size();
        const qsizetype lineFirst = next;
        // A range belongs to the line it starts on, even if it runs past the end of it. At least
        // `first` is consumed here, so the outer loop advances even when the line gives no hit.
        while (next < ranges.size() && ranges[next].location < lineEnd)
            ++next;

        const QStringView lineText = text.sliced(lineStart, lineEnd - lineStart);
        const qsizetype lead = leadingWhiteSpace(lineText);
        const QStringView trimmed = Platform::trimmedWhitespaceAndNewlines(lineText);
        const qsizetype trimmedLength = trimmed.size();
        // Negative when the match starts in the white space that the trim removes; the clamped `c`
        // serves for the window's end.
        const qsizetype column = first.location - lineStart - lead;
        const qsizetype c = std::max<qsizetype>(0, column);
        // With column 100 and a match of 5 units the window is 55 to 195, since 55 + 140 exceeds
        // 100 + 5 + 60. A match of 100 units stretches it to 260. Both ends are then limited by
        // the trimmed length.
        const qsizetype windowStart = column >= previewLeading ? column - previewLeading : 0;
        const qsizetype windowEnd
            = std::min(std::max(windowStart + previewWidth, c + first.length + previewTrailing), trimmedLength);
        // A match in the trailing white space can put the window's start past the trimmed text.
        // With trimmed length 10 and column 80, windowStart is 35 and both `from` and `to` become
        // 10, an empty window.
        qsizetype from = std::min(windowStart, trimmedLength);
        qsizetype to = from + std::max<qsizetype>(0, windowEnd - windowStart);
        // Whole user-perceived characters only: never half an emoji or a
        // letter without its accent.
        if (!Platform::isGraphemeBoundary(trimmed, from))
            from = Platform::previousGraphemeBoundary(trimmed, from);
        // The start moves left and the end moves right, so the adjustment can only widen the
        // window and never cuts into the match.
        if (!Platform::isGraphemeBoundary(trimmed, to))
            to = Platform::nextGraphemeBoundary(trimmed, to);

        const qsizetype leadingEllipsis = from > 0 ? 1 : 0;
        const qsizetype trailingEllipsis = to < trimmedLength ? 1 : 0;
        QString preview;
        preview.reserve(to - from + 2);
        if (leadingEllipsis)
            preview += u'…';
        preview += trimmed.sliced(from, to - from);
        if (trailingEllipsis)
            preview += u'…';

        // Subtracting `shift` from a document location gives the offset in the preview. With
        // lineStart 200, lead 4, from 55 and a leading ellipsis, shift is 258, so a match at 304
        // lands at 46: one ellipsis and 45 units before it.
        const qsizetype shift = lineStart + lead + from - leadingEllipsis;
        QList<TextRange> kept;
        for (qsizetype index = lineFirst; index < next; ++index) {
            const qsizetype location = ranges[index].location - shift;
            // Cuts a match at the window's end and keeps the mark off the closing ellipsis. The
            // length drops below 1 for matches wholly to the right of the window.
            const qsizetype length = std::min(ranges[index].length, preview.size() - location - trailingEllipsis);
            if (location < 0 || length < 1)
                continue;
            if (const auto position = positionRange(preview, {location, length}))
                kept.append(*position);
        }
        // Nothing on this line can be marked, for example when its matches lie in trimmed white
        // space; it does not count toward the limit.
        if (kept.isEmpty())
            continue;
        // The first match's document location serves as the id; it is unique because a line gives
        // at most one hit.
        hits.append(Hit{int(line + 1), preview, kept.first(), first.location, kept, first});
    }
    return hits;
}

bool depthAndPathBefore(const WorkspaceFolder& a, const WorkspaceFolder& b)
{
    // Empty parts are skipped, so a doubled or trailing slash does not add to the depth.
    const auto depth = [](const QString& path) { return path.split(u'/', Qt::SkipEmptyParts).size(); };
    const qsizetype depthA = depth(a.relativePath);
    const qsizetype depthB = depth(b.relativePath);
    if (depthA != depthB)
        return depthA < depthB;
    return Platform::Unicode::localizedStandardCompare(a.relativePath, b.relativePath) < 0;
}

// Every expression has to match the name; an empty expression list would therefore let every
// folder through.
QList<FolderResult> matchingFolders(const QList<Regex>& expressions, const QList<WorkspaceFolder>& folders, int limit,
                                    const Stopper& stopper)
{
    struct Ranked {
        FolderResult result;
        int rank = 0;
    };
    QList<Ranked> found;
    for (const WorkspaceFolder& folder : folders) {
        if (stopper())
            return {};
        int rank = 0;
        bool matches = true;
        for (const Regex& expression : expressions) {
            const auto first = firstMatch(expression, folder.name, stopper.test());
            if (!first) {
                matches = false;
                break;
            }
            // Ranks add up over the expressions, lower being better. For the folder "red box", the
            // term "red" adds 1 (at the start) and "box" adds 2 (further in), giving 3; a term
            // equal to the whole name adds 0.
            rank += first->location == 0 && first->length == folder.name.size() ? 0 : first->location == 0 ? 1 : 2;
        }
        // A match broken off by cancellation can look like a mismatch, so this check comes before
        // `matches` is believed.
        if (stopper.stopped())
            return {};
        if (!matches)
            continue;
        found.append(
            {FolderResult{folder, positionRanges(folder.name, matchRanges(expressions, folder.name, stopper.test()))},
             rank});
    }
    std::stable_sort(found.begin(), found.end(), [](const Ranked& a, const Ranked& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return depthAndPathBefore(a.result.folder, b.result.folder);
    });
    QList<FolderResult> results;
    // The limit is applied after sorting, so the best-ranked folders are the ones that remain.
    for (qsizetype index = 0; index < found.size() && index < limit; ++index)
        results.append(found[index].result);
    return results;
}

// The text of an open editor for a note, when there is one.
const QString* openText(const WorkspaceFile& file, const TextOverrides& contents)
{
    // With no open texts there is no need to work out the canonical path used as the key.
    if (contents.isEmpty())
        return nullptr;
    const auto open = contents.constFind(file.file().canonicalPath());
    // The pointer leads into `contents` and is valid only while that hash is left unchanged.
    return open != contents.cend() ? &*open : nullptr;
}

} // namespace

QList<TextRange> matchRanges(const QList<Regex>& expressions, QStringView text)
{
    return matchRanges(expressions, text, Regex::StopTest());
}

// The limit counts lines, not matches: the whole text is matched before the first preview is
// built.
QList<Hit> previewHits(const QList<Regex>& expressions, QStringView text, int limit)
{
    return previewHits(matchRanges(expressions, text), text, limit);
}

QList<FolderResult> matchingFolders(const QList<Regex>& expressions, const QList<WorkspaceFolder>& folders, int limit,
                                    const CancellationTest& isCancelled)
{
    // The temporary Stopper lives until the call returns, which covers every test made from it.
    return matchingFolders(expressions, folders, limit, Stopper(isCancelled));
}

QList<Hit> hits(const Regex& expression, QStringView text, int limit, qsizetype startingAt)
{
    QList<Hit> found;
    // The callback checks the limit only after adding a hit, so a limit below 1 has to be turned
    // away here.
    if (text.isEmpty() || limit < 1)
        return found;
    const QList<qsizetype> starts = lineOffsets(text);
    qsizetype line = 0;
    // Matches arrive in text order, so `line` never has to go back. An empty match at the very end
    // of the text falls on the last line.
    expression.enumerateMatches(text, Regex::wholeText, [&](const Platform::RegexMatch& match) {
        const TextRange range = match.range();
        while (line + 1 < starts.size() && starts[line + 1] <= range.location)
            ++line;
        const qsizetype lineStart = starts[line];
        const qsizetype lineEnd = line + 1 < starts.size() ? starts[line + 1] : text.size();
        found.append(hit(text.sliced(lineStart, lineEnd - lineStart), int(line + 1), range.location - lineStart,
                         range.length, startingAt + found.size(), range));
        // Returning false ends the enumeration as soon as the limit is reached.
        return found.size() < limit;
    });
    return found;
}

Result search(const QString& query, const QList<WorkspaceFile>& files, const QList<WorkspaceFolder>& folders,
              const TextOverrides& contents, const WorkspaceSearchOptions& options, int limit,
              const CancellationTest& isCancelled)
{
    const QStringView trimmedQuery = Platform::trimmedWhitespaceAndNewlines(query);
    if (trimmedQuery.isEmpty() || limit < 1)
        return {};
    const auto compiled = searchExpressions(trimmedQuery, options);
    if (!compiled) {
        Result failed;
        failed.error = compiled.error().localizedDescription();
        return failed;
    }
    const QList<Regex>& expressions = *compiled;
    // A query of nothing but quotes has no terms; going on without expressions would report every
    // folder as a match.
    if (expressions.isEmpty())
        return {};

    // Declared before `stop` and kept for the whole search, because `stop` refers to it.
    const Stopper stopper(isCancelled);
    const Regex::StopTest stop = stopper.test();
    Result result;
    if (options.scope != WorkspaceSearchScope::contents)
        result.folders = matchingFolders(expressions, folders, folderLimit, stopper);

    // Points into `files` rather than copying; the caller's list outlives the queue.
    struct Candidate {
        const WorkspaceFile* file;
        bool nameMatched;
    };
    QList<Candidate> candidates;
    for (const WorkspaceFile& file : files) {
        if (!file.isMarkdown())
            continue;
        bool nameMatched = false;
        if (options.scope != WorkspaceSearchScope::contents) {
            // One matching term is enough to move a note forward in the queue; whether all terms
            // are met is decided in the main loop.
            nameMatched = std::any_of(expressions.begin(), expressions.end(), [&](const Regex& expression) {
                return firstMatch(expression, file.name, stop).has_value();
            });
        }
        candidates.append({&file, nameMatched});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.nameMatched != b.nameMatched)
            return a.nameMatched;
        return Platform::Unicode::localizedStandardCompare(a.file->relativePath, b.file->relativePath) < 0;
    });

    // Literal terms get a quick scan that rules notes out before ICU, and
    // most of them before their bytes are even decoded.
    QList<std::optional<LiteralProbe>> probes;
    // probes[i] must belong to expressions[i]: the terms are split here by the same rule as in
    // searchExpressions, from the same trimmed query. A regular expression gets no probes, so
    // nothing is ruled out early.
    if (!options.regularExpression) {
        const QStringList terms = options.exactPhrase ? QStringList{trimmedQuery.toString()} : keywords(trimmedQuery);
        for (const QString& term : terms)
            probes.append(LiteralProbe::make(term, options.caseSensitive));
    }
    QList<bool> inName(expressions.size());

    for (const Candidate& candidate : candidates) {
        if (stopper())
            return {};
        const WorkspaceFile& file = *candidate.file;
        // With an empty name, a literal term has to be found in the text when only contents are
        // searched.
        const QString name = options.scope == WorkspaceSearchScope::contents ? QString() : file.name;
        for (qsizetype index = 0; index < expressions.size(); ++index)
            inName[index] = firstMatch(expressions[index], name, stop).has_value();
        // One term missing from both name and text is enough to drop the note, as all terms are
        // required. Generic because it is given raw bytes as well as decoded text.
        const auto ruledOut = [&](const auto& textOrBytes) {
            for (qsizetype index = 0; index < probes.size(); ++index) {
                if (!inName[index] && probes[index] && !probes[index]->mayMatch(textOrBytes))
                    return true;
            }
            return false;
        };

        // Unreadable, undecodable or not yet downloaded notes count as empty.
        QString text;
        if (options.scope != WorkspaceSearchScope::names) {
            // The open editor's text takes the place of the stored one, so unsaved changes are
            // searched.
            if (const QString* open = openText(file, contents)) {
                text = *open;
            } else {
                // Read as every reader of notes in bulk reads them: one that
                // leads outside the workspace is never read.
                bool probedOut = false;
                const auto read = NoteTextCache::shared().text(file.url, [&](QByteArrayView bytes) {
                    probedOut = ruledOut(bytes);
                    return !probedOut;
                });
                // Kept apart from a failed read: an unreadable note goes on with empty text and
                // can still match by its name.
                if (probedOut)
                    continue;
                text = read.value_or(QString());
            }
        }
        // An open editor's text has not been through the byte probe, so the decoded text is probed
        // as well.
        if (ruledOut(QStringView(text)))
            continue;

        bool matchesAll = true;
        // Terms may be spread out: "red" in the name and "box" in the text together satisfy both.
        for (qsizetype index = 0; index < expressions.size() && matchesAll; ++index)
            matchesAll = inName[index] || firstMatch(expressions[index], text, stop);
        if (stopper.stopped())
            return {};
        if (!matchesAll)
            continue;
        // Checked only once a further note has matched, so filling the limit exactly does not by
        // itself mark the result as truncated.
        if (result.hitCount >= limit) {
            result.isTruncated = true;
            break;
        }

        const QList<TextRange> nameRanges = matchRanges(expressions, name, stop);
        QList<Hit> found;
        // Asks for one hit more than there is room for, to learn whether any are left out. With
        // limit 10 and 7 hits held, up to 4 are requested; a fourth means a cut.
        if (options.scope != WorkspaceSearchScope::names)
            found = previewHits(matchRanges(expressions, text, stop), text,
                                qsizetype(limit) - result.hitCount + 1); // no overflow at INT_MAX
        // Ranges collected during a cancellation may be incomplete, so they are thrown away.
        if (stopper.stopped())
            return {};
        const QList<TextRange> nameMatches = positionRanges(name, nameRanges);
        // The name becomes a hit only when the text gave none. Its id of -1 cannot clash with a
        // document location.
        if (found.isEmpty() && !nameRanges.isEmpty() && positionRange(name, nameRanges.first()))
            found.append(Hit{0, name, nameRanges.first(), -1, nameMatches, std::nullopt});
        // Expressions can be satisfied with nothing to show, as when x* matches only emptily.
        if (found.isEmpty())
            continue;

        const qsizetype room = qsizetype(limit) - result.hitCount;
        const bool cut = found.size() > room;
        if (cut)
            found.resize(room);
        result.hitCount += int(found.size());
        result.files.append(FileResult{file, found, nameMatches});
        if (cut) {
            result.isTruncated = true;
            break;
        }
    }

    // Sorted again because the queue went by any name match, while this order needs a markable
    // one: an empty match moved a note forward but leaves nameMatches empty.
    std::stable_sort(result.files.begin(), result.files.end(), [](const FileResult& a, const FileResult& b) {
        if (a.nameMatches.isEmpty() != b.nameMatches.isEmpty())
            return !a.nameMatches.isEmpty();
        return Platform::Unicode::localizedStandardCompare(a.file.relativePath, b.file.relativePath) < 0;
    });
    return result;
}

QList<WorkspaceSearchResult> search(const QString& query, const QList<MarkdownFile>& files,
                                    const WorkspaceSearchOptions& options, int limit)
{
    QList<WorkspaceFile> notes;
    notes.reserve(files.size());
    for (const MarkdownFile& file : files)
        notes.append(WorkspaceFile(file.url()));
    const Result result = search(query, notes, {}, {}, options, limit, [] { return false; });
    QList<WorkspaceSearchResult> flat;
    for (const FileResult& fileResult : result.files) {
        for (const Hit& hit : fileResult.hits) {
            // A name hit and a hit at the very start of the text both get offset 0; line number 0
            // tells the name hit apart.
            flat.append({MarkdownFile(fileResult.file.url), hit.line, hit.preview, hit.match.location, hit.match.length,
                         hit.documentRange ? hit.documentRange->location : 0});
        }
    }
    return flat;
}

} // namespace Editor::WorkspaceSearch
