#include <Editor/Search/QuickOpenRanking.h>

#include <Platform/Core/Ascii.h>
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

// ASCII without CR: every character is a grapheme of its own and its lower
// case is ASCII's, so the full comparison can only agree with a plain one.
bool isPlainASCII(QStringView text)
{
    for (const QChar character : text)
        if (character.unicode() >= 0x80 || character == u'\r')
            return false;
    return true;
}

bool isSeparator(QStringView character)
{
    return character == u" " || character == u"-" || character == u"_" || character == u".";
}

// The query as the names are compared with it: lowered as a whole, then cut
// into characters. Plain when every character is one ASCII unit other than
// CR: only then can a plain ASCII name match it, unit by unit.
struct Wanted {
    Characters characters;
    QString units; // the characters themselves, when plain
    bool isPlain = true;

    explicit Wanted(const QString& query)
        : characters(::Editor::characters(Platform::Unicode::lowercased(query), false))
    {
        for (const QString& character : characters) {
            if (character.size() != 1 || character[0].unicode() >= 0x80 || character[0] == u'\r') {
                isPlain = false;
                break;
            }
            units.append(character[0]);
        }
    }
    qint64 size() const { return characters.size(); }

    // Whether the name's units could hold a match at all, by a scan that
    // never cuts it into characters. A character of the name equal to a
    // wanted ASCII one is that letter in either case or holds a unit beyond
    // ASCII (U+212A lowers to "k"); one equal to a wanted character beyond
    // ASCII holds such a unit too. Matched characters follow each other, so
    // their units do.
    bool mayMatch(QStringView name) const
    {
        qsizetype at = 0;
        for (const QString& character : characters) {
            const bool ascii = character.size() == 1 && character[0].unicode() < 0x80 && character[0] != u'\r';
            bool beyondASCII = false;
            for (const QChar unit : character)
                beyondASCII = beyondASCII || unit.unicode() >= 0x80;
            if (!ascii && !beyondASCII)
                return true; // CR or CR LF: no shortcut
            const char16_t lower = ascii ? character[0].unicode() : 0;
            while (at < name.size() && name[at].unicode() < 0x80
                   && (!ascii || Platform::Ascii::toLower(name[at].unicode()) != lower))
                ++at;
            if (at == name.size())
                return false;
            ++at;
        }
        return true;
    }
};

// A name beyond plain ASCII, cut once: its lowered characters joined in one
// text, where each ends, and at which positions a word starts.
struct CutName {
    QString lowered;
    QList<qsizetype> ends;
    QByteArray wordStarts; // per position: 1 when a word starts there

    explicit CutName(const QString& name)
    {
        const Characters original = characters(name, false);
        const Characters lower = characters(name, true);
        ends.reserve(lower.size());
        wordStarts.reserve(lower.size());
        for (qsizetype index = 0; index < lower.size(); ++index) {
            lowered += lower[index];
            ends.append(lowered.size());
            wordStarts.append(QuickOpenRanking::isWordStart(original, index) ? 1 : 0);
        }
    }
    qint64 size() const { return ends.size(); }
    QStringView character(qint64 index) const
    {
        const qsizetype start = index == 0 ? 0 : ends[index - 1];
        return QStringView(lowered).sliced(start, ends[index] - start);
    }
};

// The scoring rules over any way of comparing the name's characters with
// the query's: `equal(i, j)` for name position i and query position j,
// `wordStart(i)`. Without `withHits` the hits are left empty (a keystroke
// scores thousands of names and keeps a few).
template <typename Equal, typename WordStart>
std::optional<QuickOpenRanking::Score> scoreWith(qint64 n, qint64 q, const Equal& equal, const WordStart& wordStart,
                                                 bool withHits)
{
    if (q == 0 || n == 0)
        return std::nullopt;
    const auto runAt = [&](qint64 start) {
        for (qint64 j = 0; j < q; ++j)
            if (!equal(start + j, j))
                return false;
        return true;
    };
    const auto hitsOf = [&](qint64 from, qint64 count) { return withHits ? positions(from, count) : QList<qint64>(); };
    if (q == n && runAt(0))
        return QuickOpenRanking::Score{1000 - n, hitsOf(0, n)};
    if (q < n && runAt(0))
        return QuickOpenRanking::Score{800 - n, hitsOf(0, q)};
    for (qint64 start = 0; start + q <= n; ++start)
        if (runAt(start))
            return QuickOpenRanking::Score{600 - start - n, hitsOf(start, q)};

    // The query's characters in order with gaps, each at its first place.
    QList<qint64> hits;
    if (withHits)
        hits.reserve(q);
    qint64 at = 0;
    qint64 first = -1;
    qint64 previous = -2;
    qint64 value = 200 - n;
    for (qint64 j = 0; j < q; ++j) {
        while (at < n && !equal(at, j))
            ++at;
        if (at >= n)
            return std::nullopt;
        if (first < 0)
            first = at;
        if (at == previous + 1)
            value += 6;
        previous = at;
        if (withHits)
            hits.append(at);
        ++at;
    }
    if (wordStart(first))
        value += 20;
    return QuickOpenRanking::Score{value, std::move(hits)};
}

std::optional<QuickOpenRanking::Score> scorePlain(QStringView name, const Wanted& wanted, bool withHits)
{
    const QStringView units(wanted.units);
    // Every kind of match needs the query's letters in order: most names
    // fail that in one pass, before any run is tried.
    qsizetype at = 0;
    for (const QChar unit : units) {
        while (at < name.size() && Platform::Ascii::toLower(name[at].unicode()) != unit.unicode())
            ++at;
        if (at == name.size())
            return std::nullopt;
        ++at;
    }
    return scoreWith(
        name.size(), wanted.size(),
        [&](qint64 i, qint64 j) { return Platform::Ascii::toLower(name[i].unicode()) == units[j].unicode(); },
        [&](qint64 i) { return i <= 0 || (i <= name.size() && isSeparator(name.sliced(i - 1, 1))); }, withHits);
}

std::optional<QuickOpenRanking::Score> scoreCut(const CutName& name, const Wanted& wanted, bool withHits)
{
    return scoreWith(
        name.size(), wanted.size(), [&](qint64 i, qint64 j) { return name.character(i) == wanted.characters[j]; },
        [&](qint64 i) { return i <= 0 || (i < name.size() && name.wordStarts[i] != 0); }, withHits);
}

} // namespace

std::optional<QuickOpenRanking::Score> QuickOpenRanking::score(const QString& name, const QString& query)
{
    const Wanted wanted(query);
    if (isPlainASCII(name)) {
        // A plain name's characters are single ASCII units: only a plain
        // query can equal them.
        if (!wanted.isPlain)
            return std::nullopt;
        return scorePlain(name, wanted, true);
    }
    if (!wanted.mayMatch(name))
        return std::nullopt;
    return scoreCut(CutName(name), wanted, true);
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
    return isSeparator(characters[position - 1]);
}

// --- Index ---

struct QuickOpenRanking::Index::Prepared {
    std::vector<bool> plain;                         // per file: its name is plain ASCII
    std::vector<std::unique_ptr<const CutName>> cut; // per file, made on first need
    // The first notes by path for an empty query, and for how many they were
    // asked: the same for every empty query over the same files.
    QList<qsizetype> firstByPath;
    qsizetype firstByPathLimit = -1;

    const CutName& cutName(const QList<WorkspaceFile>& files, qsizetype index)
    {
        if (!cut[size_t(index)])
            cut[size_t(index)] = std::make_unique<const CutName>(files[index].name);
        return *cut[size_t(index)];
    }
};

QuickOpenRanking::Index::Index()
    : Index(QList<WorkspaceFile>())
{
}

QuickOpenRanking::Index::Index(QList<WorkspaceFile> files)
    : m_files(std::move(files))
    , m_prepared(std::make_shared<Prepared>())
{
    m_prepared->plain.reserve(size_t(m_files.size()));
    for (const WorkspaceFile& file : m_files)
        m_prepared->plain.push_back(isPlainASCII(file.name));
    m_prepared->cut.resize(size_t(m_files.size()));
}

QList<QuickOpenRanking::Match> QuickOpenRanking::Index::rank(const QString& query, qsizetype limit) const
{
    limit = std::max<qsizetype>(limit, 0);
    const QString trimmed = Platform::trimmedWhitespaceAndNewlines(query).toString();
    Prepared& prepared = *m_prepared;
    QList<Match> matches;
    const auto pathBefore = [&](qsizetype a, qsizetype b) {
        const int compared
            = Platform::Unicode::localizedStandardCompare(m_files[a].relativePath, m_files[b].relativePath);
        return compared != 0 ? compared < 0 : a < b;
    };

    if (trimmed.isEmpty()) {
        // The first `limit` of a stable sort by path: a partial sort by path,
        // then given position, picks the same without ordering the rest.
        if (prepared.firstByPathLimit < std::min(limit, m_files.size())) {
            QList<qsizetype> order(m_files.size());
            std::iota(order.begin(), order.end(), 0);
            const qsizetype kept = std::min(limit, order.size());
            std::partial_sort(order.begin(), order.begin() + kept, order.end(), pathBefore);
            order.resize(kept);
            prepared.firstByPath = std::move(order);
            prepared.firstByPathLimit = kept;
        }
        const qsizetype kept = std::min(limit, prepared.firstByPath.size());
        matches.reserve(kept);
        for (qsizetype at = 0; at < kept; ++at)
            matches.append(Match{m_files[prepared.firstByPath[at]], 0, {}});
        return matches;
    }

    const Wanted wanted(trimmed);
    struct Scored {
        qsizetype index;
        qint64 score;
    };
    std::vector<Scored> scored;
    const auto scoreOf = [&](qsizetype index, bool withHits) -> std::optional<Score> {
        const QString& name = m_files[index].name;
        if (prepared.plain[size_t(index)])
            return wanted.isPlain ? scorePlain(name, wanted, withHits) : std::nullopt;
        if (!wanted.mayMatch(name))
            return std::nullopt;
        return scoreCut(prepared.cutName(m_files, index), wanted, withHits);
    };
    for (qsizetype index = 0; index < m_files.size(); ++index)
        if (const auto found = scoreOf(index, false))
            scored.push_back({index, found->score});

    // Only the first `limit` are wanted: a partial sort by a total order
    // (score, path, given position) gives what a stable sort would, and the
    // collator is asked only between equal scores.
    const qsizetype kept = std::min<qsizetype>(limit, qsizetype(scored.size()));
    std::partial_sort(scored.begin(), scored.begin() + kept, scored.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return pathBefore(a.index, b.index);
    });
    matches.reserve(kept);
    for (qsizetype at = 0; at < kept; ++at) {
        const qsizetype index = scored[size_t(at)].index;
        auto found = scoreOf(index, true);
        matches.append(Match{m_files[index], found->score, std::move(found->hits)});
    }
    return matches;
}

QList<QuickOpenRanking::Match> QuickOpenRanking::rank(const QList<WorkspaceFile>& files, const QString& query,
                                                      qsizetype limit)
{
    return Index(files).rank(query, limit);
}

} // namespace Editor
