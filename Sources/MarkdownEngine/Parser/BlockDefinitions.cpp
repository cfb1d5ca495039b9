// Footnote definitions, link reference definitions and HTML blocks.

#include "BlockTokenizer.h"

#include "InlineScanning.h"
#include "ParserText.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Unicode.h>

namespace MarkdownEngine {

using namespace ParserText;

std::optional<BlockTokenizer::FootnoteDefinitionLine> BlockTokenizer::footnoteDefinition(QStringView text)
{
    const QStringView trimmedText = trimmed(text);
    if (!startsWith(trimmedText, u"[^"))
        return std::nullopt;
    const qsizetype close = trimmedText.indexOf(u']');
    if (close < 0 || close + 1 >= trimmedText.size() || trimmedText[close + 1] != u':')
        return std::nullopt;
    const QStringView label = trimmedText.sliced(2, close - 2);
    if (label.isEmpty())
        return std::nullopt;
    qsizetype contentOffset = close + 2;
    if (contentOffset < trimmedText.size() && trimmedText[contentOffset] == u' ')
        ++contentOffset;
    return FootnoteDefinitionLine{label, contentOffset};
}

MarkdownBlockPointer BlockTokenizer::parseFootnoteDefinition()
{
    const SourceLine& first = line(m_cursor);
    const std::optional<FootnoteDefinitionLine> definition = footnoteDefinition(first.text);
    if (!definition)
        return nullptr;
    const qsizetype bracket = first.contentRange().location + leadingTrimCount(first.text);
    const TextRange marker{bracket, definition->label.size() + 4};
    const qsizetype textStart = std::min(bracket + definition->contentOffset, first.contentRange().end());

    QString definitionText = m_view.sliced(textStart, first.contentRange().end() - textStart).toString();
    qsizetype last = m_cursor;
    for (qsizetype index = m_cursor + 1; index < lineCount(); ++index) {
        const SourceLine& continuation = line(index);
        if (continuation.isBlank() || continuation.indent < 2)
            break;
        definitionText += u'\n';
        definitionText += continuation.trimmed();
        last = index;
    }
    m_footnoteDefinitions.insert(Platform::Unicode::lowercased(definition->label), definitionText);

    const SourceLine& lastLine = line(last);
    m_cursor = last + 1;
    return makeBlock(MarkdownBlockKinds::FootnoteDefinition{definition->label.toString()},
                     TextRange::fromBounds(first.start, lastLine.end()),
                     TextRange::fromBounds(textStart, std::max(textStart, lastLine.contentRange().end())),
                     TextRangeList{marker}, QList<MarkdownBlockPointer>{}, first.quoteDepth);
}

namespace {

bool isASCIIPunctuation(QChar c)
{
    return Platform::Ascii::isPunctuation(c.unicode());
}

bool isSpaceOrTabUnit(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Reads one definition from the start of `text` (lines joined by line feeds):
// "[label]:", the destination, an optional title, each of the latter two
// after white space that may hold one line feed; nothing but spaces may
// follow on the line where it ends. `complete` tells whether more lines may
// follow the text: when not, a text that ends where a line more could decide
// asks for it.
class DefinitionReader {
public:
    enum class Outcome { taken, refused, needsMore };

    DefinitionReader(QStringView text, bool complete)
        : m_text(text)
        , m_complete(complete)
    {
    }

    // The label and destination are made only for a definition taken: a
    // run of definitions is read about twice, the first time short of the
    // line that tells where each ends. With `repeated`, they are taken from
    // it where they need no string of their own to be worked out in.
    Outcome read(RepeatedStrings* repeated = nullptr)
    {
        const Outcome outcome = scan();
        if (outcome == Outcome::taken) {
            char16_t key[128];
            const qsizetype keySize
                = repeated ? InlineScanning::plainLabelKey(m_label, key, qsizetype(std::size(key))) : -1;
            label = keySize >= 0 ? (*repeated)(QStringView(key, keySize)) : InlineScanning::linkLabelKey(m_label);
            destination = InlineScanning::decodedIfNeeded(m_destination, repeated);
        }
        return outcome;
    }

    QString label;
    QString destination;
    std::optional<QString> title;
    // Where the definition's last line ends in the text.
    qsizetype end = 0;

private:
    Outcome scan()
    {
        // "[^" opens a footnote definition, never a link definition.
        if (m_text.isEmpty() || m_text[0] != u'[' || (m_text.size() > 1 && m_text[1] == u'^'))
            return Outcome::refused;
        // The label: at most 999 units, no unescaped bracket, some text.
        qsizetype at = 1;
        bool visible = false;
        for (;; ++at) {
            if (at >= m_text.size())
                return m_complete || at > 1000 ? Outcome::refused : Outcome::needsMore;
            const QChar c = m_text[at];
            if (c == u']')
                break;
            if (c == u'[' || at > 999)
                return Outcome::refused;
            if (c == u'\\' && at + 1 < m_text.size() && isASCIIPunctuation(m_text[at + 1]))
                ++at;
            if (!c.isSpace())
                visible = true;
        }
        if (!visible || at + 1 >= m_text.size() || m_text[at + 1] != u':')
            return Outcome::refused;
        m_label = m_text.sliced(1, at - 1);
        at += 2;

        at = skipSpace(at, true);
        if (at >= m_text.size())
            return m_complete ? Outcome::refused : Outcome::needsMore;
        const std::optional<qsizetype> destinationEnd = readDestination(at);
        if (!destinationEnd)
            return Outcome::refused;
        at = *destinationEnd;

        // Without a title the definition ends with the destination's line.
        const qsizetype afterDestination = skipSpace(at, false);
        const bool endsHere = afterDestination >= m_text.size() || m_text[afterDestination] == u'\n';
        if (endsHere)
            end = afterDestination;
        const qsizetype titleStart = skipSpace(at, true);
        if (titleStart == at && !endsHere)
            return Outcome::refused;
        // The text ends after the destination: a title may stand on a line
        // still to come.
        if (titleStart >= m_text.size())
            return !endsHere ? Outcome::refused : m_complete ? Outcome::taken : Outcome::needsMore;
        switch (readTitle(titleStart)) {
        case Outcome::taken:
            return Outcome::taken;
        case Outcome::needsMore:
            return Outcome::needsMore;
        case Outcome::refused:
            title.reset();
            return endsHere ? Outcome::taken : Outcome::refused;
        }
        return Outcome::refused;
    }

    // Spaces and tabs, and with `lineFeed` one line feed among them.
    qsizetype skipSpace(qsizetype at, bool lineFeed) const
    {
        while (at < m_text.size() && isSpaceOrTabUnit(m_text[at]))
            ++at;
        if (lineFeed && at < m_text.size() && m_text[at] == u'\n') {
            ++at;
            while (at < m_text.size() && isSpaceOrTabUnit(m_text[at]))
                ++at;
        }
        return at;
    }

    std::optional<qsizetype> readDestination(qsizetype at)
    {
        if (m_text[at] == u'<') {
            for (qsizetype close = at + 1; close < m_text.size(); ++close) {
                const QChar c = m_text[close];
                if (c == u'\n' || c == u'<')
                    return std::nullopt;
                if (c == u'\\' && close + 1 < m_text.size() && isASCIIPunctuation(m_text[close + 1])) {
                    ++close;
                    continue;
                }
                if (c == u'>') {
                    m_destination = m_text.sliced(at + 1, close - at - 1);
                    return close + 1;
                }
            }
            return std::nullopt;
        }
        // Parentheses balance; no space or control character.
        qsizetype depth = 0;
        qsizetype stop = at;
        for (; stop < m_text.size(); ++stop) {
            const QChar c = m_text[stop];
            if (c.unicode() <= u' ' || c.unicode() == 0x7F)
                break;
            if (c == u'\\' && stop + 1 < m_text.size() && isASCIIPunctuation(m_text[stop + 1])) {
                ++stop;
                continue;
            }
            if (c == u'(') {
                if (++depth > 32)
                    return std::nullopt;
            } else if (c == u')') {
                if (depth == 0)
                    break;
                --depth;
            }
        }
        if (stop == at || depth != 0)
            return std::nullopt;
        m_destination = m_text.sliced(at, stop - at);
        return stop;
    }

    Outcome readTitle(qsizetype at)
    {
        const QChar open = m_text[at];
        const QChar close = open == u'(' ? QChar(u')') : open;
        if (open != u'"' && open != u'\'' && open != u'(')
            return Outcome::refused;
        for (qsizetype stop = at + 1; stop < m_text.size(); ++stop) {
            const QChar c = m_text[stop];
            if (c == u'\\' && stop + 1 < m_text.size() && isASCIIPunctuation(m_text[stop + 1])) {
                ++stop;
                continue;
            }
            if (open == u'(' && c == u'(')
                return Outcome::refused;
            if (c != close)
                continue;
            const qsizetype after = skipSpace(stop + 1, false);
            if (after < m_text.size() && m_text[after] != u'\n')
                return Outcome::refused;
            title = BlockTokenizer::withEscapesResolved(m_text.sliced(at + 1, stop - at - 1));
            end = after;
            return Outcome::taken;
        }
        return m_complete ? Outcome::refused : Outcome::needsMore;
    }

    QStringView m_text;
    bool m_complete;
    QStringView m_label;
    QStringView m_destination;
};

} // namespace

QString BlockTokenizer::withEscapesResolved(QStringView text)
{
    // Read as a link's destination and title are read on the inline side.
    return InlineScanning::unescapedLinkText(text);
}

std::optional<BlockTokenizer::LinkDefinition> BlockTokenizer::linkDefinition(QStringView text, qsizetype* length)
{
    DefinitionReader reader(text, true);
    if (reader.read() != DefinitionReader::Outcome::taken)
        return std::nullopt;
    if (length)
        *length = reader.end;
    return LinkDefinition{std::move(reader.label), std::move(reader.destination), std::move(reader.title)};
}

bool BlockTokenizer::parseLinkDefinition()
{
    // The lines a paragraph starting here would take, joined: a definition
    // may run over several of them. Read over one line, then over twice as
    // many while the reader needs more, so that a run of one-line
    // definitions reads each line about twice, and a line read more often
    // belongs to one definition's try (the paragraph then takes it).
    const SourceLine& first = line(m_cursor);
    qsizetype available = m_cursor + 1;
    const auto extend = [&](qsizetype wanted) {
        while (available < lineCount() && available < wanted) {
            const SourceLine& next = line(available);
            if (next.isBlank() || next.quoteDepth != first.quoteDepth || startsNewBlock(next, available, first.indent))
                break;
            ++available;
        }
    };
    qsizetype taken = 1;
    QString joinedLines;
    for (;;) {
        // Whether a line follows those taken.
        extend(m_cursor + taken + 1);
        // Lines that follow one another in the note with nothing between
        // them but a line feed (no ">" markers, no carriage returns) are
        // read where they stand; only other runs are copied and joined.
        const qsizetype from = first.contentRange().location + leadingTrimCount(first.text);
        bool contiguous = true;
        for (qsizetype index = m_cursor + 1; contiguous && index < m_cursor + taken; ++index)
            contiguous = line(index - 1).tailWidth == 1 && line(index).quoteWidth == 0;
        QStringView joined;
        if (contiguous) {
            joined = m_view.sliced(from, line(m_cursor + taken - 1).contentRange().end() - from);
        } else {
            joinedLines = first.text.sliced(leadingTrimCount(first.text)).toString();
            for (qsizetype index = m_cursor + 1; index < m_cursor + taken; ++index)
                (joinedLines += u'\n') += line(index).text;
            joined = joinedLines;
        }
        const bool complete = m_cursor + taken >= available;
        DefinitionReader reader(joined, complete);
        const DefinitionReader::Outcome outcome = reader.read(&m_repeated);
        if (outcome == DefinitionReader::Outcome::refused)
            return false;
        if (outcome == DefinitionReader::Outcome::needsMore) {
            extend(m_cursor + 2 * taken);
            taken = std::min(2 * taken, available - m_cursor);
            continue;
        }
        // The lines up to the one the definition ends on.
        qsizetype lines = 1;
        for (qsizetype at = 0; at < reader.end; ++at)
            lines += joined[at] == u'\n';
        // The first of two definitions of a label is the one that holds.
        if (!m_linkDefinitions.contains(reader.label)) {
            if (reader.title)
                m_linkTitles.insert(reader.label, *reader.title);
            m_linkDefinitions.insert(std::move(reader.label), std::move(reader.destination));
        }
        m_cursor += lines;
        return true;
    }
}

} // namespace MarkdownEngine
