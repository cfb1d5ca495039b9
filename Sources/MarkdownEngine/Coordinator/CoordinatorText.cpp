#include "MarkdownEngine/Coordinator/CoordinatorText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace MarkdownEngine::CoordinatorText {

using Platform::TextRange;

TextRange clamped(TextRange range, qsizetype textLength)
{
    const qsizetype location = std::min(textLength, std::max<qsizetype>(range.location, 0));
    return TextRange{location, std::min(textLength - location, std::max<qsizetype>(range.length, 0))};
}

MarkdownSourceEditorState editorState(QStringView text, const QList<TextRange>& selectedRanges)
{
    MarkdownSourceEditorState state;
    for (TextRange range : selectedRanges) {
        const TextRange selected = clamped(range, text.size());
        state.selectedRanges.append(MarkdownSourceRange::fromTextRange(selected));
        state.selectedLineRanges.append(MarkdownSourceRange::fromTextRange(Platform::lineRange(text, selected)));
    }
    return state;
}

TextRange revealLineRange(QStringView text, qsizetype line, QStringView query)
{
    qsizetype position = 0;
    for (qsizetype step = 1; step < line; ++step) {
        if (position >= text.size())
            break;
        const TextRange current = Platform::lineRange(text, position);
        if (current.isEmpty())
            break;
        position = current.end();
    }
    if (query.isEmpty())
        return TextRange{position, 0};
    const TextRange current = Platform::lineRange(text, position);
    return Platform::findText(text, query, Qt::CaseInsensitive, TextRange::fromBounds(position, current.end()))
        .value_or(TextRange{position, 0});
}

QList<qsizetype> fenceLineStarts(QStringView text)
{
    QList<qsizetype> starts;
    for (Platform::LineBounds line : Platform::Lines(text)) {
        qsizetype at = line.start;
        while (at < line.contentsEnd && (text[at] == u' ' || text[at] == u'\t'))
            ++at;
        const QStringView rest = text.sliced(at, line.contentsEnd - at);
        if (rest.startsWith(u"```") || rest.startsWith(u"~~~"))
            starts.append(line.start);
    }
    return starts;
}

bool isInsideFence(const QList<qsizetype>& fenceLineStarts, qsizetype lineStart)
{
    const auto before = std::lower_bound(fenceLineStarts.begin(), fenceLineStarts.end(), lineStart);
    return (before - fenceLineStarts.begin()) % 2 == 1;
}

} // namespace MarkdownEngine::CoordinatorText
