#pragma once

#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <ostream>

// Text with its selection written inline, so a case reads at a glance:
// "‸" is a caret, "«" and "»" enclose a selection. "**bo‸ld**" is a caret
// inside "bold"; "«word» here" has "word" selected.
namespace EditingNotation {

using MarkdownEngine::MarkdownEditingCommands::Edit;
using Platform::TextRange;

struct Marked {
    QString text;
    TextRange selection;
};

inline Marked parse(QStringView marked)
{
    Marked result;
    qsizetype start = -1;
    qsizetype end = -1;
    for (const QChar c : marked) {
        if (c == u'‸')
            start = end = result.text.size();
        else if (c == u'«')
            start = result.text.size();
        else if (c == u'»')
            end = result.text.size();
        else
            result.text.append(c);
    }
    if (start < 0)
        start = end = 0;
    if (end < start)
        end = start;
    result.selection = TextRange::fromBounds(start, end);
    return result;
}

inline QString show(const QString& text, TextRange selection)
{
    QString result = text;
    if (selection.isEmpty()) {
        result.insert(selection.location, u'‸');
    } else {
        result.insert(selection.end(), u'»');
        result.insert(selection.location, u'«');
    }
    return result;
}

inline QString show(const std::optional<Edit>& edit)
{
    return edit ? show(edit->text, edit->selection) : QStringLiteral("(none)");
}

using Transform = std::function<std::optional<Edit>(const QString&, TextRange)>;

// The marked text after the transform, in the same notation; "(none)" when
// it does not apply.
inline QString after(const Transform& transform, QStringView marked)
{
    const Marked before = parse(marked);
    return show(transform(before.text, before.selection));
}

} // namespace EditingNotation

// Line breaks and separators shown as escapes in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    QString shown = text;
    shown.replace(u'\r', u"\\r"_qs).replace(u'\n', u"\\n"_qs).replace(QChar(0x2028), u"\\u2028"_qs);
    *out << '"' << shown.toStdString() << '"';
}
