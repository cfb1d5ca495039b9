#include "MarkdownEngine/Pasteboard/InlineMarks.h"

#include "MarkdownEngine/Parser/InlineParser.h"

#include <vector>

namespace MarkdownEngine::InlineMarks {

namespace {

bool isBracketMark(char16_t c)
{
    return c == openBracket || c == closeBracket;
}

// --- Emphasis ---

struct EmphasisPair {
    qsizetype parent = -1; // the pair around this one
    bool bold = false;
    bool kept = true;
    char16_t character = 0; // "*" or "_" once chosen
    qsizetype partner = -1; // the pair inside written with this one as a run of three
};

struct EmphasisMark {
    qsizetype position = 0;
    qsizetype pair = -1; // none for a mark left out (merged or stray)
};

// The text's emphasis marks written as delimiter runs. Each pair takes "*"
// unless a neighbouring run already has it (two runs of one character
// would be read as one); a pair whose runs cannot open and close where they
// stand is left out, and its neighbours are checked again. Every step looks
// at a mark's neighbours only, so the whole is linear.
QString resolvedEmphasis(QStringView text, char16_t before, char16_t after)
{
    std::vector<EmphasisMark> marks;
    std::vector<EmphasisPair> pairs;
    std::vector<qsizetype> open;
    // Closing marks with nothing but marks after them: an opening mark of
    // the same emphasis there continues it ("*a*" + "*b*" is "*ab*").
    std::vector<qsizetype> adjacentCloses;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isEmphasisMark(c)) {
            adjacentCloses.clear();
            continue;
        }
        const bool bold = c == openBold || c == closeBold;
        if (c == openBold || c == openItalic) {
            if (!adjacentCloses.empty() && pairs[size_t(marks[size_t(adjacentCloses.back())].pair)].bold == bold) {
                EmphasisMark& close = marks[size_t(adjacentCloses.back())];
                open.push_back(close.pair);
                close.pair = -1;
                adjacentCloses.pop_back();
                marks.push_back({i, -1});
                continue;
            }
            adjacentCloses.clear();
            pairs.push_back({open.empty() ? -1 : open.back(), bold});
            open.push_back(qsizetype(pairs.size()) - 1);
            marks.push_back({i, open.back()});
            continue;
        }
        if (open.empty() || pairs[size_t(open.back())].bold != bold) {
            marks.push_back({i, -1});
            continue;
        }
        marks.push_back({i, open.back()});
        open.pop_back();
        adjacentCloses.push_back(qsizetype(marks.size()) - 1);
    }
    for (const qsizetype unclosed : open)
        pairs[size_t(unclosed)].kept = false;

    // Where each pair's two marks are, as indexes into `marks`.
    std::vector<std::pair<qsizetype, qsizetype>> ends(pairs.size(), {-1, -1});
    for (qsizetype m = 0; m < qsizetype(marks.size()); ++m) {
        const qsizetype pair = marks[size_t(m)].pair;
        if (pair < 0)
            continue;
        auto& [first, last] = ends[size_t(pair)];
        if (first < 0)
            first = m;
        last = m;
    }
    const auto isWritten = [&](qsizetype m) {
        const qsizetype pair = marks[size_t(m)].pair;
        return pair >= 0 && pairs[size_t(pair)].kept;
    };
    // What the run of mark `m` touches on one side: a character, or the run
    // of a written mark (an undecided one counts as "*": punctuation either way).
    struct Neighbour {
        char16_t character;
        qsizetype pair;
    };
    const auto neighbour = [&](qsizetype m, int step) -> Neighbour {
        qsizetype position = marks[size_t(m)].position;
        for (qsizetype k = m + step;; k += step) {
            position += step;
            if (position < 0)
                return {before, -1};
            if (position >= text.size())
                return {after, -1};
            if (k < 0 || k >= qsizetype(marks.size()) || marks[size_t(k)].position != position)
                return {text[position].unicode(), -1};
            if (isWritten(k)) {
                const EmphasisPair& pair = pairs[size_t(marks[size_t(k)].pair)];
                return {pair.character ? pair.character : u'*', marks[size_t(k)].pair};
            }
        }
    };
    // Bold and italic around the same text, sharing both edges, are one run
    // of three ("***x***"): nested, the inner opener would often close the
    // outer run ("**_(x)_**").
    for (qsizetype q = 0; q < qsizetype(pairs.size()); ++q) {
        const qsizetype p = pairs[size_t(q)].parent;
        if (p < 0 || !pairs[size_t(q)].kept || !pairs[size_t(p)].kept)
            continue;
        const auto position = [&](qsizetype mark) { return marks[size_t(mark)].position; };
        if (position(ends[size_t(p)].first) + 1 == position(ends[size_t(q)].first)
            && position(ends[size_t(q)].second) + 1 == position(ends[size_t(p)].second))
            pairs[size_t(p)].partner = q;
    }
    const auto innerOf = [&](qsizetype p) { return pairs[size_t(p)].partner; };
    // Whether pair `p` (with its inner partner, as one run) reads back written
    // with `character`: its opening run opens (and cannot close the pair
    // around it), its closing run closes, and no neighbouring run has the
    // same character.
    const auto readsBack = [&](qsizetype p, char16_t character) {
        const qsizetype inner = innerOf(p);
        bool nested = false;
        for (qsizetype outer = pairs[size_t(p)].parent; outer >= 0 && !nested; outer = pairs[size_t(outer)].parent)
            nested = pairs[size_t(outer)].kept;
        const auto flanking = [&](qsizetype first, qsizetype last, bool* clash) {
            const Neighbour left = neighbour(first, -1);
            const Neighbour right = neighbour(last, 1);
            // A "*" or "_" of the text is escaped, and an escape is a
            // construct of its own: only another run joins this one.
            const auto same = [&](const Neighbour& side) {
                return side.pair >= 0 && pairs[size_t(side.pair)].character == character;
            };
            *clash = same(left) || same(right);
            return InlineParser::flanking(character, left.character, right.character);
        };
        const auto& [opening, closing] = ends[size_t(p)];
        bool clash = false;
        const auto [opens, alsoCloses]
            = flanking(opening, inner < 0 ? opening : ends[size_t(inner)].first, &clash);
        // An opener that could close would close the pair around it.
        if (clash || !opens || (nested && alsoCloses))
            return false;
        const bool closes = flanking(inner < 0 ? closing : ends[size_t(inner)].second, closing, &clash).second;
        return !clash && closes;
    };

    std::vector<qsizetype> recheck;
    const auto leaveOut = [&](qsizetype p) {
        pairs[size_t(p)].kept = false;
        for (const qsizetype m : {ends[size_t(p)].first, ends[size_t(p)].second})
            for (const int step : {-1, 1})
                if (const Neighbour side = neighbour(m, step); side.pair >= 0 && pairs[size_t(side.pair)].character)
                    recheck.push_back(side.pair);
    };
    const auto choose = [&](qsizetype p, char16_t first) {
        const char16_t second = first == u'*' ? u'_' : u'*';
        const qsizetype inner = innerOf(p);
        for (const char16_t character : {first, second}) {
            if (readsBack(p, character)) {
                pairs[size_t(p)].character = character;
                if (inner >= 0)
                    pairs[size_t(inner)].character = character;
                return;
            }
        }
        if (inner >= 0) {
            // As two runs then, each with its own character.
            pairs[size_t(p)].partner = -1;
            pairs[size_t(p)].character = 0;
            if (pairs[size_t(inner)].character) {
                pairs[size_t(inner)].character = 0;
                recheck.push_back(inner);
            }
            for (const char16_t character : {first, second}) {
                if (readsBack(p, character)) {
                    pairs[size_t(p)].character = character;
                    return;
                }
            }
        }
        leaveOut(p);
    };
    // The pair that decides for `p`: the outer one of a run of three.
    const auto decider = [&](qsizetype p) {
        const qsizetype parent = pairs[size_t(p)].parent;
        return parent >= 0 && innerOf(parent) == p ? parent : p;
    };
    for (qsizetype p = 0; p < qsizetype(pairs.size()); ++p) {
        if (!pairs[size_t(p)].kept || pairs[size_t(p)].character)
            continue;
        choose(p, u'*');
        while (!recheck.empty()) {
            const qsizetype q = decider(recheck.back());
            recheck.pop_back();
            if (!pairs[size_t(q)].kept)
                continue;
            if (!pairs[size_t(q)].character)
                choose(q, u'*');
            else if (!readsBack(q, pairs[size_t(q)].character))
                choose(q, pairs[size_t(q)].character);
        }
    }

    QString out;
    out.reserve(text.size() + qsizetype(pairs.size()) * 2);
    size_t m = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isEmphasisMark(c.unicode())) {
            out += c;
            continue;
        }
        if (isWritten(qsizetype(m))) {
            const EmphasisPair& pair = pairs[size_t(marks[m].pair)];
            out += QChar(pair.character);
            if (pair.bold)
                out += QChar(pair.character);
        }
        ++m;
    }
    return out;
}

// --- Brackets ---

// Whether some "[" of the text, left bare, would find a closing "]" in the
// parser's bracket scan, with the text's own "]" escaped: only brackets that
// other constructs write (code spans above all) can close it. The scan
// counts bare brackets, skips the unit after a backslash, and a line feed
// ends the scan of the innermost open bracket; one stack answers for every
// "[" at once.
bool textOpenBracketCloses(QStringView text)
{
    struct Open {
        bool ofText;
        bool ended;
    };
    std::vector<Open> open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text[i].unicode()) {
        case u'\\':
            ++i;
            break;
        case u'[':
            open.push_back({false, false});
            break;
        case openBracket:
            open.push_back({true, false});
            break;
        case u']':
            if (!open.empty()) {
                if (open.back().ofText && !open.back().ended)
                    return true;
                open.pop_back();
            }
            break;
        case u'\n':
            if (!open.empty())
                open.back().ended = true;
            break;
        default:
            break;
        }
    }
    return false;
}

// The text with its "[" and "]" written, escaped where `escaped(index)`
// says (a "(" too), from `start` on; emphasis marks stay. In a label a "^"
// first or right after a bare "[" is escaped as well: "[^" opens a footnote
// reference, and a label that opens one is no link. `openerEnds` receives
// where each escaped "[" ends.
template <typename Escaped>
QString withBrackets(QStringView text, qsizetype start, Escaped escaped, bool label,
                     std::vector<qsizetype>* openerEnds = nullptr)
{
    QString out;
    out.reserve(text.size() - start + 16);
    bool first = true;
    bool afterBareOpen = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isEmphasisMark(c)) {
            out += QChar(c);
            continue;
        }
        const bool escape = (isBracketMark(c) || c == u'(') && escaped(i);
        if (c == openBracket) {
            if (escape)
                out += QLatin1Char('\\');
            out += QLatin1Char('[');
            if (escape && openerEnds)
                openerEnds->push_back(out.size());
        } else if (c == closeBracket) {
            if (escape)
                out += QLatin1Char('\\');
            out += QLatin1Char(']');
        } else {
            if (escape || (label && c == u'^' && (first || afterBareOpen)))
                out += QLatin1Char('\\');
            out += QChar(c);
        }
        first = false;
        afterBareOpen = c == openBracket && !escape;
    }
    return out;
}

// Which of a label's bracket marks from `start` on to escape so that the
// bare ones are balanced (the link's own scan closes at its own "]") and no
// bare pair opens a construct: another "[" right after its "[" opens a wiki
// link, and a "(" after its "]" a link, unless that "(" is escaped (which
// reads as inline maths only before a "\)"). A pair first in the text
// moves out of a link's label (`leadingPairMovesOut`) or is escaped.
struct LabelBrackets {
    std::vector<bool> escaped;
    qsizetype start = 0; // marks before it moved out of the label
};

LabelBrackets labelBrackets(QStringView text, bool leadingPairMovesOut)
{
    const qsizetype n = text.size();
    LabelBrackets result;
    result.escaped.assign(size_t(n), false);
    std::vector<qsizetype> partner(size_t(n), -1);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == QChar(openBracket)) {
            open.push_back(i);
        } else if (text[i] == QChar(closeBracket) && !open.empty()) {
            partner[size_t(i)] = open.back();
            partner[size_t(open.back())] = i;
            open.pop_back();
        }
    }
    if (leadingPairMovesOut) {
        while (result.start < n && text[result.start] == QChar(openBracket) && partner[size_t(result.start)] >= 0) {
            result.escaped[size_t(partner[size_t(result.start)])] = true;
            ++result.start;
        }
    }
    const auto at = [&](qsizetype i) { return i < n ? text[i].unicode() : char16_t(0); };
    qsizetype lastParenthesisCloser = -1;
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (text[i] == u'\\' && text[i + 1] == u')')
            lastParenthesisCloser = i;
    for (qsizetype i = result.start; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const qsizetype close = partner[size_t(i)];
        if (c == closeBracket && close < 0)
            result.escaped[size_t(i)] = true;
        if (c != openBracket)
            continue;
        if (close < 0 || i == result.start) {
            result.escaped[size_t(i)] = true;
            if (close >= 0)
                result.escaped[size_t(close)] = true;
            continue;
        }
        const char16_t next = at(i + 1);
        if (next == u'[' || next == openBracket || (at(close + 1) == u'(' && close + 1 <= lastParenthesisCloser))
            result.escaped[size_t(i)] = result.escaped[size_t(close)] = true;
        else if (at(close + 1) == u'(')
            result.escaped[size_t(close + 1)] = true;
    }
    return result;
}

} // namespace

QString resolved(QStringView text, char16_t before, char16_t after)
{
    bool brackets = false;
    bool emphasis = false;
    for (const QChar c : text) {
        brackets = brackets || isBracketMark(c.unicode());
        emphasis = emphasis || isEmphasisMark(c.unicode());
    }
    if (!brackets && !emphasis)
        return text.toString();
    QString written = text.toString();
    if (brackets) {
        // The text's "[" bare and "]" escaped reads back as text unless a
        // "]" written by something else closes a "["; then "\[" with bare
        // "]" does, unless a "\]" after it would close it as display maths.
        const auto opening = [&](qsizetype i) { return text[i] == QChar(openBracket); };
        written = withBrackets(text, 0, [&](qsizetype i) { return text[i] == QChar(closeBracket); }, false);
        if (textOpenBracketCloses(text)) {
            std::vector<qsizetype> openerEnds;
            QString other = withBrackets(text, 0, opening, false, &openerEnds);
            if (other.indexOf(QLatin1String("\\]"), openerEnds.front()) < 0)
                written = std::move(other);
        }
    }
    return emphasis ? resolvedEmphasis(written, before, after) : written;
}

Label resolvedLabel(QStringView label)
{
    Label result;
    const LabelBrackets brackets = labelBrackets(label, true);
    std::vector<qsizetype> openerEnds;
    const auto escaped = [&](qsizetype i) { return bool(brackets.escaped[size_t(i)]); };
    QString written = withBrackets(label, brackets.start, escaped, true, &openerEnds);
    if (openerEnds.empty() || written.indexOf(QLatin1String("\\]"), openerEnds.front()) < 0) {
        result.bracketsBefore = brackets.start;
        result.segments.append(resolvedEmphasis(written, u'[', u']'));
        return result;
    }

    // Every bracket escaped, and the label cut right after the last "\["
    // before each "\]" that follows one (also a "\]" in code): no label then
    // holds both, and each is its own range for maths. Emphasis open at a
    // cut is closed and opened again.
    openerEnds.clear();
    written = withBrackets(label, 0, [&](qsizetype i) { return isBracketMark(label[i].unicode()); }, true, &openerEnds);
    std::vector<qsizetype> cuts;
    qsizetype segmentStart = 0;
    qsizetype lastOpenerEnd = -1;
    size_t nextOpener = 0;
    for (qsizetype i = 0; i + 1 < written.size(); ++i) {
        while (nextOpener < openerEnds.size() && openerEnds[nextOpener] <= i)
            lastOpenerEnd = openerEnds[nextOpener++];
        if (written[i] == u'\\' && written[i + 1] == u']' && lastOpenerEnd > segmentStart) {
            cuts.push_back(lastOpenerEnd);
            segmentStart = lastOpenerEnd;
        }
    }
    QString segment;
    std::vector<char16_t> openEmphasis;
    size_t nextCut = 0;
    for (qsizetype i = 0;; ++i) {
        if (nextCut < cuts.size() && cuts[nextCut] == i) {
            for (auto mark = openEmphasis.rbegin(); mark != openEmphasis.rend(); ++mark)
                segment += QChar(*mark == openBold ? closeBold : closeItalic);
            result.segments.append(resolvedEmphasis(segment, u'[', u']'));
            segment.clear();
            for (const char16_t mark : openEmphasis)
                segment += QChar(mark);
            if (i < written.size() && written[i] == u'^')
                segment += QLatin1Char('\\');
            ++nextCut;
        }
        if (i == written.size())
            break;
        const char16_t c = written[i].unicode();
        if (c == openBold || c == openItalic)
            openEmphasis.push_back(c);
        else if ((c == closeBold || c == closeItalic) && !openEmphasis.empty())
            openEmphasis.pop_back();
        segment += QChar(c);
    }
    result.segments.append(resolvedEmphasis(segment, u'[', u']'));
    return result;
}

QString resolvedDescription(QStringView description)
{
    const LabelBrackets brackets = labelBrackets(description, false);
    const auto escaped = [&](qsizetype i) { return bool(brackets.escaped[size_t(i)]); };
    return resolvedEmphasis(withBrackets(description, 0, escaped, true), u'[', u']');
}

} // namespace MarkdownEngine::InlineMarks
