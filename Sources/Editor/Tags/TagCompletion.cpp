/*
 * Ranks tag names against a typed query: `rank` lowercases the query once, `score` grades each
 * name from 0 (best) to 3 or rejects it, and the surviving positions are sorted and cut to the
 * limit.
 */
#include <Editor/Tags/TagCompletion.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>
#include <optional>

namespace Editor {

namespace {

std::optional<int> score(const QString& name, const QString& query)
{
    using namespace Platform;
    const QString whole = Unicode::lowercased(name);
    const QStringList segments = name.split(u'/', Qt::SkipEmptyParts);
    // For "Project/Alpha" this is "alpha", so the query "al" scores 2 rather than 3. A name made
    // only of slashes has no segments and falls back to the whole name.
    const QString last = segments.isEmpty() ? whole : Unicode::lowercased(segments.last());
    if (Unicode::canonicallyEqual(whole, query))
        return 0;
    if (hasPrefixCanonically(whole, query))
        return 1;
    if (hasPrefixCanonically(last, query))
        return 2;
    if (containsCanonically(whole, query))
        return 3;
    return std::nullopt;
}

} // namespace

QStringList TagCompletion::rank(const QStringList& names, const QString& query, qsizetype limit)
{
    // `first` needs a count from zero to the list's size, so a negative limit becomes zero.
    limit = std::max<qsizetype>(limit, 0);
    const QString lowered = Platform::Unicode::lowercased(query);
    if (lowered.isEmpty())
        return names.first(std::min(limit, names.size()));

    struct Scored {
        int score;
        qsizetype order;
    };
    QList<Scored> scored;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const auto value = score(names[i], lowered))
            scored.append({*value, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score < b.score : a.order < b.order;
    });
    QStringList result;
    for (qsizetype i = 0; i < std::min(limit, scored.size()); ++i)
        result.append(names[scored[i].order]);
    return result;
}

} // namespace Editor
