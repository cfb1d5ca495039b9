/*
 * Cuts a paragraph into sentences in two passes: the first marks each unit as kept, markup or
 * hidden, the second gathers kept units until a sentence ends. Each gathered unit is stored with
 * its place in the note. noteRange uses those places to carry a range of the cleaned text back.
 */
#include "Platform/Spelling/GrammarSentences.h"

#include <algorithm>

namespace Platform::GrammarSentences {

TextRange Sentence::noteRange(TextRange inText) const
{
    if (positions.empty() || inText.isEmpty())
        return {};
    const qsizetype last = qsizetype(positions.size()) - 1;
    const qsizetype start = std::clamp<qsizetype>(inText.location, 0, last);
    const qsizetype end = std::clamp<qsizetype>(inText.end() - 1, start, last);
    // Markup dropped inside the range is covered again: "a**b" at 10 keeps positions 10 and 13, so
    // 0 to 2 gives 10 to 14.
    return TextRange::fromBounds(positions[size_t(start)], positions[size_t(end)] + 1);
}

namespace {

enum class Unit : char { kept, markup, hidden };

bool endsSentence(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == QChar(0x2026);
}

} // namespace

std::vector<Sentence> sentences(QStringView paragraph, qsizetype base, const std::vector<TextRange>& excluded)
{
    // What each unit is, from the exclusions clipped to the paragraph.
    std::vector<Unit> units(size_t(paragraph.size()), Unit::kept);
    for (const TextRange& range : excluded) {
        const qsizetype start = std::max<qsizetype>(range.location - base, 0);
        const qsizetype end = std::min(range.end() - base, paragraph.size());
        if (end <= start)
            continue;
        const QStringView part = paragraph.sliced(start, end - start);
        const bool words = std::any_of(part.begin(), part.end(), [](QChar c) { return c.isLetterOrNumber(); });
        // Where exclusions overlap, hidden wins in either order.
        for (qsizetype at = start; at < end; ++at)
            if (units[size_t(at)] != Unit::hidden)
                units[size_t(at)] = words ? Unit::hidden : Unit::markup;
    }

    std::vector<Sentence> result;
    Sentence current;
    bool spoiled = false;
    const auto finish = [&] {
        while (!current.text.isEmpty() && current.text.back().isSpace()) {
            // Text and positions shrink together, to keep one position per unit.
            current.text.chop(1);
            current.positions.pop_back();
        }
        const bool hasLetter
            = std::any_of(current.text.begin(), current.text.end(), [](QChar c) { return c.isLetter(); });
        if (!spoiled && hasLetter)
            result.push_back(std::move(current));
        current = Sentence();
        spoiled = false;
    };
    for (qsizetype at = 0; at < paragraph.size(); ++at) {
        const Unit unit = units[size_t(at)];
        if (unit == Unit::hidden) {
            // The sentence runs on to its end, so that the whole of it is dropped.
            spoiled = true;
            continue;
        }
        if (unit == Unit::markup)
            continue;
        const QChar c = paragraph[at];
        if (current.text.isEmpty() && c.isSpace())
            continue;
        current.text += c;
        current.positions.push_back(base + at);
        // "e.g." and "J. Smith": a full stop after a one-letter word is an abbreviation's.
        const bool abbreviation
            = c == u'.' && at > 0 && paragraph[at - 1].isLetter() && (at == 1 || !paragraph[at - 2].isLetter());
        // In "Wait..." only the last stop can end the sentence, and the one in "3.14" cannot.
        if (endsSentence(c) && !abbreviation && (at + 1 == paragraph.size() || paragraph[at + 1].isSpace()))
            finish();
    }
    // Takes a last sentence without an end mark; an empty one has no letter and is dropped.
    finish();
    return result;
}

} // namespace Platform::GrammarSentences
