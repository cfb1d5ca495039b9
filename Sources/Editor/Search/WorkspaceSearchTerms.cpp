/*
 * Reads a query's options and turns its text into compiled expressions. Splitting into terms comes
 * first, then escaping, the whole-word wrapping and the compilation, and the first failure ends
 * the process. Scopes are converted to and from their text form through one shared mapping.
 */
#include <Editor/Search/WorkspaceSearchTerms.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace Editor {

QString rawValue(WorkspaceSearchScope scope)
{
    switch (scope) {
    case WorkspaceSearchScope::all:
        return QStringLiteral("all");
    case WorkspaceSearchScope::names:
        return QStringLiteral("names");
    case WorkspaceSearchScope::contents:
        return QStringLiteral("contents");
    }
    return {};
}

std::optional<WorkspaceSearchScope> workspaceSearchScope(QStringView value)
{
    // Compares against rawValue itself, so both directions stay in step as long as a scope is in
    // the list.
    for (const WorkspaceSearchScope scope : allWorkspaceSearchScopes) {
        if (rawValue(scope) == value)
            return scope;
    }
    return std::nullopt;
}

WorkspaceSearchOptions WorkspaceSearchOptions::make(bool caseSensitive, bool wholeWord, bool regularExpression,
                                                    bool filenamesOnly, WorkspaceSearchScope scope, bool exactPhrase)
{
    return {caseSensitive, wholeWord, regularExpression, filenamesOnly ? WorkspaceSearchScope::names : scope,
            exactPhrase};
}

namespace WorkspaceSearch {

// For example, foo "a b"c yields the terms a b, c and foo.
QStringList keywords(QStringView query)
{
    QStringList terms;
    QString current;
    bool insideQuotes = false;
    const auto endTerm = [&] {
        // Two quotes in a row leave `current` empty and add no term.
        if (!current.isEmpty())
            terms.append(std::exchange(current, QString()));
    };
    // Goes by grapheme cluster, so a quote carrying a combining mark is ordinary text and does not
    // toggle quoting.
    for (const Platform::TextRange cluster : Platform::graphemeClusters(query)) {
        const QStringView character = query.sliced(cluster.location, cluster.length);
        if (character == u"\"") {
            endTerm();
            insideQuotes = !insideQuotes;
        } else if (!insideQuotes
                   && Platform::Unicode::hasWhiteSpaceProperty(Platform::Unicode::codePointAt(character, 0))) {
            endTerm();
        } else {
            current += character;
        }
    }
    endTerm();

    // std::unique drops only neighbours, so equal terms must first be brought together by the same
    // comparison.
    std::stable_sort(terms.begin(), terms.end(), [](const QString& a, const QString& b) {
        return Platform::Unicode::compareCanonically(a, b) < 0;
    });
    terms.erase(std::unique(terms.begin(), terms.end(),
                            [](const QString& a, const QString& b) {
                                return Platform::Unicode::compareCanonically(a, b) == 0;
                            }),
                terms.end());
    return terms;
}

std::expected<QList<Platform::Regex>, Platform::RegexError> searchExpressions(QStringView query,
                                                                              const WorkspaceSearchOptions& options)
{
    // WorkspaceSearch::search pairs its literal probes with these expressions by index, so a
    // change to this split has to be made there too.
    const QStringList terms
        = options.regularExpression || options.exactPhrase ? QStringList{query.toString()} : keywords(query);
    const Platform::Regex::Options flags = options.caseSensitive
                                               ? Platform::Regex::Options{}
                                               : Platform::Regex::Options{Platform::Regex::caseInsensitive};
    QList<Platform::Regex> expressions;
    expressions.reserve(terms.size());
    for (const QString& term : terms) {
        QString pattern = options.regularExpression ? term : Platform::Regex::escapedPattern(term);
        // The group makes both word boundaries apply to the whole pattern; without it, a|b would
        // have one boundary on each alternative.
        if (options.wholeWord)
            pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
        auto compiled = Platform::Regex::compile(pattern, flags);
        // One term that does not compile fails the whole query; expressions already built are
        // dropped.
        if (!compiled)
            return std::unexpected(compiled.error());
        expressions.append(std::move(*compiled));
    }
    return expressions;
}

} // namespace WorkspaceSearch

} // namespace Editor
