#include "Kelvo/EditorHost/FindEngine.h"

#include <Platform/Core/Regex.h>

namespace Kelvo::FindEngine {

using Platform::Regex;
using Platform::TextRange;

namespace {

QList<TextRange> allMatches(QStringView text, const Regex& expression)
{
    QList<TextRange> found;
    expression.enumerateMatches(text, Regex::wholeText, [&found](const Platform::RegexMatch& match) {
        found.append(match.range());
        return true;
    });
    return found;
}

} // namespace

QList<TextRange> matches(QStringView text, QStringView query, bool caseSensitive, bool wholeWord)
{
    if (query.isEmpty())
        return {};
    const Regex::Options options = caseSensitive ? Regex::Options() : Regex::Options(Regex::caseInsensitive);
    if (wholeWord) {
        const QString pattern = QStringLiteral("\\b") + Regex::escapedPattern(query) + QStringLiteral("\\b");
        const auto expression = Regex::compile(pattern, options);
        return expression ? allMatches(text, *expression) : QList<TextRange>();
    }
    if (caseSensitive) {
        QList<TextRange> found;
        for (qsizetype at = text.indexOf(query); at >= 0; at = text.indexOf(query, at + query.size()))
            found.append({at, query.size()});
        return found;
    }
    // One compiled literal for the whole note: each match continues after the
    // previous one, as repeated searches of the rest of the text would.
    const auto literal = Regex::compile(query, options | Regex::ignoreMetacharacters);
    return literal ? allMatches(text, *literal) : QList<TextRange>();
}

} // namespace Kelvo::FindEngine
