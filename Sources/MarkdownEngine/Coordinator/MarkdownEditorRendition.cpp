// What the editor puts on the clipboard as styled text: the characters the
// reader sees, without the engine's own attributes.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include <QtCore/QSet>

#include <algorithm>

namespace MarkdownEngine {

using Platform::AttributedText;
using Platform::TextRange;

// Works on a cut-out copy, so the given text stays as it is: hidden fragments are replaced or
// removed first, then attributes are stripped from what remains. An empty text, or a range that
// covers none of it, gives no value.
std::optional<AttributedText> MarkdownEditorCoordinator::rendition(const AttributedText& text,
                                                                   const MarkdownEditorFragmentStore& fragments,
                                                                   TextRange range)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<TextRange> copied = range.intersection(text.fullRange());
    if (!copied || copied->isEmpty())
        return std::nullopt;
    AttributedText copy = text.substring(*copied);

    std::vector<MarkdownEditorFragment> hidden;
    for (const MarkdownEditorFragment& fragment : fragments.fragments(*copied)) {
        if (fragment.isHidden)
            hidden.push_back(fragment);
    }
    // Last first, so each edit leaves the positions still to come unchanged.
    std::stable_sort(hidden.begin(), hidden.end(),
                     [](const MarkdownEditorFragment& a, const MarkdownEditorFragment& b) {
                         // Fragments starting at the same place keep the order the store gave
                         // them.
                         return a.range.location > b.range.location;
                     });
    for (const MarkdownEditorFragment& fragment : hidden) {
        // Fragments count from the start of the whole text, the copy from zero: with copied at 10,
        // a fragment at 12 lies at 2.
        const TextRange relative{fragment.range.location - copied->location, fragment.range.length};
        // A fragment cut by either end of the copied range is skipped, so its selected characters
        // stay as written: copying from 10, one at 8 gives -2.
        if (relative.location < 0 || relative.end() > copy.length())
            continue;
        if (fragment.replacement())
            copy.replaceCharacters(relative, *fragment.replacement());
        else if (fragment.role == MarkdownEditorFragmentRole::thematicBreak)
            copy.replaceCharacters(relative, QStringLiteral("\u2014\u2014\u2014"));
        else
            copy.deleteCharacters(relative);
    }

    // Keys such as "KelvoHiddenMarker" (no dot) are the pasteboard's to keep.
    QList<Platform::AttributeKey> dropped{Platform::TextAttribute::kern};
    // Keys are gathered first and removed afterwards, so the runs do not change while they are
    // walked.
    copy.forEachRun(copy.fullRange(), [&](TextRange, const Platform::TextAttributes& attributes) {
        for (const auto& [key, value] : attributes) {
            if (!dropped.contains(key) && key.name().startsWith(QLatin1String("Kelvo.")))
                dropped.append(key);
        }
    });
    for (Platform::AttributeKey key : std::as_const(dropped))
        copy.removeAttribute(key, copy.fullRange());
    return copy;
}

} // namespace MarkdownEngine
