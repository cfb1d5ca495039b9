#pragma once

#include "MarkdownEngine/Coordinator/InlineSelection.h"

#include <QtCore/QStringView>

#include <functional>

// Whether the caret stands in an unfinished construct that a completion
// pop-up completes: "![" image embeds, "[[" wiki links, "#" tags and "/"
// commands. Pure functions of the text and the caret, safe on any thread.
// Every scan is bounded by the caret's line or by the word before the caret,
// so the cost does not grow with the note. Only the line feed breaks lines
// here: a carriage return is part of its line.
namespace MarkdownEngine {

class InlineSelectionDetector {
public:
    using Excluded = QList<Platform::TextRange>;

    // The first answer of imageEmbed, wikiLink, tag, slashCommand, in that order.
    static std::optional<InlineSelectionState> state(QStringView text, qsizetype caret, const Excluded& excluded = {});
    // Whether a position lies in a range where no pop-up may open.
    using ExcludedTest = std::function<bool(qsizetype)>;
    // The same for a caller that has found the caret's line (lineBounds) and
    // answers for the few positions asked, rather than listing every range
    // up to the caret (a line may be a whole note).
    static std::optional<InlineSelectionState> state(QStringView text, qsizetype caret, Platform::TextRange line,
                                                     const ExcludedTest& isExcluded);

    static std::optional<WikiLinkSelection> imageEmbed(QStringView text, qsizetype caret,
                                                       const Excluded& excluded = {});
    static std::optional<WikiLinkSelection> wikiLink(QStringView text, qsizetype caret, const Excluded& excluded = {});
    static std::optional<WikiLinkSelection> tag(QStringView text, qsizetype caret, const Excluded& excluded = {});
    static std::optional<WikiLinkSelection> slashCommand(QStringView text, qsizetype caret,
                                                         const Excluded& excluded = {});

    // The line around the position without its line feed.
    static Platform::TextRange lineBounds(QStringView text, qsizetype position);

private:
    static std::optional<WikiLinkSelection> imageEmbed(QStringView text, qsizetype caret, Platform::TextRange line,
                                                       const ExcludedTest& isExcluded);
    static std::optional<WikiLinkSelection> wikiLink(QStringView text, qsizetype caret, Platform::TextRange line,
                                                     const ExcludedTest& isExcluded);
    static std::optional<WikiLinkSelection> tag(QStringView text, qsizetype caret, const ExcludedTest& isExcluded);
    static std::optional<WikiLinkSelection> slashCommand(QStringView text, qsizetype caret,
                                                         const ExcludedTest& isExcluded);
    // The "(…)" destination after the "]" at closeBracket, up to its ")" or
    // the line's end.
    static std::optional<Platform::TextRange> destinationRange(QStringView text, qsizetype closeBracket,
                                                               Platform::TextRange line);
};

} // namespace MarkdownEngine
