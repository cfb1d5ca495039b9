#include <Editor/Search/QuickOpenRanking.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>
#include <numeric>

namespace Editor {

namespace {

using Characters = QuickOpenRanking::Characters;

// Each cluster lowered on its own when `lowerEach` (the name), else as given.
Characters characters(const QString& text, bool lowerEach)
{
    Characters result;
    for (const Platform::TextRange& cluster : Platform::graphemeClusters(text)) {
        const QStringView piece = QStringView(text).sliced(cluster.location, cluster.length);
        result.append(Platform::Unicode::nfc(lowerEach ? QStringView(Platform::Unicode::lowercased(piece)) : piece));
    }
    return result;
}

QList<qint64> positions(qint64 from, qint64 count)
{
    QList<qint64> result(count);
    std::iota(result.begin(), result.end(), from);
    return result;
}

bool localizedBefore(const QString& a, const QString& b)
{
    return Platform::Unicode::localizedStandardCompare(a, b) < 0;
}

// ASCII without CR: every character is a grapheme of its own and its lower
// case is ASCII's, so the full comparison can only agree with a plain one.
bool isPlainASCII(const QString& text)
{
    for (const QChar character : text)
        if (character.unicode() >= 0x80 || character == u'\r')
            return false;
    return true;
}

char16_t asciiLower(char16_t character) { return character >= u'A' && character <= u'Z' ? character + 32 : character; }

// Whether the query's characters appear in the name in order, ignoring ASCII
// case: a match of any kind needs that.
bool asciiSubsequence(const QString& name, const QString& query)
{
    qsizetype at = 0;
    for (const QChar wanted : query) {
        const char16_t lower = asciiLower(wanted.unicode());
        while (at < name.size() && asciiLower(name[at].unicode()) != lower)
            ++at;
        if (at == name.size())
            return false;
        ++at;
    }
    return true;
}

} // namespace

std::optional<QuickOpenRanking::Score> QuickOpenRanking::score(const QString& name, const QString& query)
{
    // Most names and queries are plain ASCII: refuse a name that cannot match
    // before it is cut into graphemes, which is what costs.
    if (!query.isEmpty() && isPlainASCII(name) && isPlainASCII(query) && !asciiSubsequence(name, query))
        return std::nullopt;
    const Characters original = characters(name, false);
    const Characters lowered = characters(name, true);
    const Characters wanted = characters(Platform::Unicode::lowercased(query), false);
    const qint64 n = lowered.size();
    const qint64 q = wanted.size();
    if (q == 0 || n == 0)
        return std::nullopt;

    if (lowered == wanted)
        return Score{1000 - n, positions(0, n)};
    if (q < n && std::equal(wanted.cbegin(), wanted.cend(), lowered.cbegin()))
        return Score{800 - n, positions(0, q)};
    if (const auto start = substringStart(lowered, wanted))
        return Score{600 - *start - n, positions(*start, q)};
    if (auto hits = subsequenceHits(lowered, wanted)) {
        qint64 value = 200 - n;
        for (qsizetype i = 1; i < hits->size(); ++i) {
            if ((*hits)[i] == (*hits)[i - 1] + 1)
                value += 6;
        }
        if (isWordStart(original, hits->first()))
            value += 20;
        return Score{value, std::move(*hits)};
    }
    return std::nullopt;
}

std::optional<qint64> QuickOpenRanking::substringStart(const Characters& name, const Characters& query)
{
    const qint64 n = name.size();
    const qint64 q = query.size();
    if (q > n)
        return std::nullopt;
    for (qint64 start = 0; start <= n - q; ++start) {
        if (std::equal(query.cbegin(), query.cend(), name.cbegin() + start))
            return start;
    }
    return std::nullopt;
}

std::optional<QList<qint64>> QuickOpenRanking::subsequenceHits(const Characters& name, const Characters& query)
{
    QList<qint64> hits;
    hits.reserve(query.size());
    qint64 at = 0;
    for (const QString& wanted : query) {
        while (at < name.size() && name[at] != wanted)
            ++at;
        if (at >= name.size())
            return std::nullopt;
        hits.append(at++);
    }
    return hits;
}

bool QuickOpenRanking::isWordStart(const Characters& characters, qint64 position)
{
    if (position <= 0)
        return true;
    if (position > characters.size())
        return false;
    const QString& before = characters[position - 1];
    return before == u" " || before == u"-" || before == u"_" || before == u".";
}

QList<QuickOpenRanking::Match> QuickOpenRanking::rank(const QList<WorkspaceFile>& files, const QString& query,
                                                      qsizetype limit)
{
    limit = std::max<qsizetype>(limit, 0);
    const QString trimmed = Platform::trimmedWhitespaceAndNewlines(query).toString();
    QList<Match> matches;
    if (trimmed.isEmpty()) {
        for (const WorkspaceFile& file : files)
            matches.append(Match{file, 0, {}});
        std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
            return localizedBefore(a.file.relativePath, b.file.relativePath);
        });
    } else {
        QList<qsizetype> order; // the given position, the last tie-break
        for (qsizetype index = 0; index < files.size(); ++index) {
            if (auto scored = score(files[index].name, trimmed)) {
                matches.append(Match{files[index], scored->score, std::move(scored->hits)});
                order.append(index);
            }
        }
        // Only the first `limit` are wanted: a partial sort by a total order
        // (score, path, given position) gives what a stable sort would,
        // without comparing every match by the collator.
        QList<qsizetype> ranks(matches.size());
        std::iota(ranks.begin(), ranks.end(), 0);
        const auto before = [&](qsizetype a, qsizetype b) {
            if (matches[a].score != matches[b].score)
                return matches[a].score > matches[b].score;
            const int compared =
                Platform::Unicode::localizedStandardCompare(matches[a].file.relativePath, matches[b].file.relativePath);
            return compared != 0 ? compared < 0 : order[a] < order[b];
        };
        const qsizetype kept = std::min(limit, ranks.size());
        std::partial_sort(ranks.begin(), ranks.begin() + kept, ranks.end(), before);
        QList<Match> best;
        best.reserve(kept);
        for (qsizetype index = 0; index < kept; ++index)
            best.append(std::move(matches[ranks[index]]));
        matches = std::move(best);
    }
    if (matches.size() > limit)
        matches.resize(limit);
    return matches;
}

} // namespace Editor
