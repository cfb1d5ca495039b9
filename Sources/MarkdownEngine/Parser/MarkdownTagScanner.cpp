#include "MarkdownTagScanner.h"

#include <algorithm>
#include <functional>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Regex.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QSet>

#include <vector>

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

// Made once, on first use (thread-safe static initialisation); a pattern
// that failed to compile finds nothing.
const std::optional<Platform::Regex>& tagsLine()
{
    static const std::optional<Platform::Regex> pattern = [] {
        auto compiled = Platform::Regex::compile(u"^[ \t]*tags[ \t]*:[ \t]*(.*)$");
        return compiled ? std::optional<Platform::Regex>(*compiled) : std::nullopt;
    }();
    return pattern;
}

const std::optional<Platform::Regex>& listItemLine()
{
    static const std::optional<Platform::Regex> pattern = [] {
        auto compiled = Platform::Regex::compile(u"^[ \t]*[-][ \t]*(.+?)[ \t]*$");
        return compiled ? std::optional<Platform::Regex>(*compiled) : std::nullopt;
    }();
    return pattern;
}

bool isHexColor(QStringView name)
{
    const qsizetype length = name.size();
    if (length != 3 && length != 4 && length != 6 && length != 8)
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) { return Platform::Ascii::isHexDigit(c.unicode()); });
}

// Every user-perceived character is "/", "_", "-", a letter or a number.
bool isTagName(QStringView name)
{
    for (const TextRange& cluster : Platform::graphemeClusters(name))
        if (!MarkdownTagScanner::isTagCharacter(name.sliced(cluster.location, cluster.length)))
            return false;
    return true;
}

// The excluded ranges clipped to the text, sorted and merged.
std::vector<TextRange> mergedExclusions(const QList<TextRange>& excluded, qsizetype length)
{
    std::vector<TextRange> ranges;
    ranges.reserve(size_t(excluded.size()));
    for (const TextRange& range : excluded) {
        const qsizetype start = std::max<qsizetype>(0, range.location);
        const qsizetype stop = std::min(range.end(), length);
        if (start < stop)
            ranges.push_back(TextRange::fromBounds(start, stop));
    }
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    std::vector<TextRange> merged;
    for (const TextRange range : ranges) {
        if (!merged.empty() && merged.back().end() >= range.location)
            merged.back() = TextRange::fromBounds(merged.back().location, std::max(merged.back().end(), range.end()));
        else
            merged.push_back(range);
    }
    return merged;
}

// Lines end before each line feed, which belongs to no line. The block's
// range ends with the closing fence's line feed; no empty line is made after
// it, so that the last line is the closing fence and is skipped as such
// (otherwise "---" would be read as the list item "--").
QList<TextRange> frontMatterLines(QStringView text, TextRange range)
{
    QList<TextRange> lines;
    const qsizetype stop = std::min(range.end(), text.size());
    qsizetype start = std::max<qsizetype>(0, range.location);
    if (start > stop)
        return lines;
    for (qsizetype i = start; i < stop; ++i) {
        if (text[i] == u'\n') {
            lines.append(TextRange::fromBounds(start, i));
            start = i + 1;
        }
    }
    if (start < stop || stop == 0 || text[stop - 1] != u'\n')
        lines.append(TextRange::fromBounds(start, stop));
    return lines;
}

bool isTrimmedUnit(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'"' || c == u'\'';
}

TextRange trimmedRange(QStringView text, TextRange range)
{
    qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    qsizetype stop = std::clamp<qsizetype>(range.end(), start, text.size());
    while (start < stop && isTrimmedUnit(text[start]))
        ++start;
    while (stop > start && isTrimmedUnit(text[stop - 1]))
        --stop;
    return TextRange::fromBounds(start, stop);
}

// Pieces between commas outside quoted stretches, as ranges of the text.
QList<TextRange> split(QStringView text, TextRange range)
{
    QList<TextRange> pieces;
    QChar quote;
    qsizetype start = range.location;
    for (qsizetype i = range.location; i < range.end(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u',') {
            pieces.append(TextRange::fromBounds(start, i));
            start = i + 1;
        }
    }
    // An unclosed quote drops the last piece.
    if (quote.isNull())
        pieces.append(TextRange::fromBounds(start, range.end()));
    return pieces;
}

std::optional<MarkdownTag> makeTag(QStringView text, TextRange item)
{
    const TextRange trimmed = trimmedRange(text, item);
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringView name = text.sliced(trimmed.location, trimmed.length);
    if (name.startsWith(u'#'))
        name = name.sliced(1);
    while (name.endsWith(u'/'))
        name.chop(1);
    if (name.isEmpty() || !isTagName(name))
        return std::nullopt;
    return MarkdownTag{name.toString(), trimmed, MarkdownTag::Source::frontMatter};
}

QList<MarkdownTag> inlineItems(QStringView text, TextRange value)
{
    QList<MarkdownTag> tags;
    TextRange trimmed = trimmedRange(text, value);
    if (trimmed.isEmpty())
        return tags;
    if (trimmed.length >= 2 && text[trimmed.location] == u'[' && text[trimmed.end() - 1] == u']')
        trimmed = TextRange{trimmed.location + 1, trimmed.length - 2};
    if (trimmed.isEmpty())
        return tags;
    for (const TextRange& piece : split(text, trimmed))
        if (std::optional<MarkdownTag> tag = makeTag(text, piece))
            tags.append(*tag);
    return tags;
}

// A line that holds only a carriage return is blank too: notes with CRLF
// line ends keep the CR at the end of every line here.
bool isBlankLine(QStringView text, TextRange line)
{
    const TextRange trimmed = trimmedRange(text, line);
    return trimmed.isEmpty() || (trimmed.length == 1 && text[trimmed.location] == u'\r');
}

QList<MarkdownTag> frontMatterTagsInRange(QStringView text, TextRange range)
{
    QList<MarkdownTag> tags;
    const std::optional<Platform::Regex>& tagsPattern = tagsLine();
    const std::optional<Platform::Regex>& itemPattern = listItemLine();
    if (!tagsPattern)
        return tags;
    const QList<TextRange> lines = frontMatterLines(text, range);
    // The first and last lines are the fences.
    qsizetype index = 1;
    const qsizetype last = lines.size() - 1;
    while (index < last) {
        const std::optional<Platform::RegexMatch> match = tagsPattern->firstMatch(text, lines[index]);
        ++index;
        if (!match)
            continue;
        if (match->participated(1)) {
            const QList<MarkdownTag> items = inlineItems(text, match->range(1));
            if (!items.isEmpty()) {
                tags.append(items);
                continue;
            }
        }
        // The list form: "- item" lines, blank lines skipped; the first
        // other line ends the list and is examined as a "tags" line.
        while (index < last) {
            const TextRange line = lines[index];
            if (isBlankLine(text, line)) {
                ++index;
                continue;
            }
            const std::optional<Platform::RegexMatch> item
                = itemPattern ? itemPattern->firstMatch(text, line) : std::nullopt;
            if (!item)
                break;
            if (std::optional<MarkdownTag> tag = makeTag(text, item->range(1)))
                tags.append(*tag);
            ++index;
        }
    }
    return tags;
}

MarkdownBlockPointer firstFrontMatter(const MarkdownDocument& document)
{
    MarkdownBlockPointer found;
    std::function<bool(const MarkdownBlockPointer&)> visit = [&](const MarkdownBlockPointer& block) {
        if (block->kind().is<MarkdownBlockKinds::FrontMatter>()) {
            found = block;
            return true;
        }
        for (const MarkdownBlockPointer& child : block->children())
            if (visit(child))
                return true;
        return false;
    };
    for (const MarkdownBlockPointer& block : document.blocks())
        if (visit(block))
            break;
    return found;
}

QList<MarkdownTag> frontMatterTagsOf(const MarkdownDocument& document)
{
    const MarkdownBlockPointer block = firstFrontMatter(document);
    if (!block)
        return {};
    // Read up to the block's end only: the note's waiting keys stay apart.
    return frontMatterTagsInRange(document.textIn(TextRange{0, block->range().end()}), block->range());
}

} // namespace

QStringList MarkdownTag::components() const
{
    return name.split(u'/', Qt::SkipEmptyParts);
}

std::optional<QString> MarkdownTag::parentName() const
{
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    return name.first(slash);
}

qsizetype MarkdownTag::depth() const
{
    return std::max<qsizetype>(0, components().size() - 1);
}

bool MarkdownTagScanner::isTagCharacter(char16_t unit)
{
    if (QChar::isSurrogate(unit))
        return false;
    if (unit == u'-' || unit == u'/' || unit == u'_')
        return true;
    if (unit < 0x80)
        return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
    return Platform::Unicode::isAlphanumeric(unit);
}

bool MarkdownTagScanner::isTagCharacter(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (character == u"/" || character == u"_" || character == u"-")
        return true;
    return Platform::Unicode::isAlphanumeric(Platform::Unicode::codePointAt(character, 0));
}

bool MarkdownTagScanner::isBodyTagName(QStringView name)
{
    if (name.isEmpty())
        return false;
    if (name.startsWith(u'/') || name.endsWith(u'/') || name.contains(u"//"))
        return false;
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return Platform::Ascii::isDigit(c.unicode()); }))
        return false;
    if (isHexColor(name))
        return false;
    return isTagName(name);
}

bool MarkdownTagScanner::canOpenTag(qsizetype position, QStringView text)
{
    if (position <= 0)
        return position == 0;
    if (position > text.size())
        return false;
    const char16_t before = text[position - 1].unicode();
    return before != u'#' && before != u'&' && !isTagCharacter(before);
}

namespace {

// One cursor over the merged exclusions, asked about positions in
// increasing order (of the whole text) across the pieces of a scan.
struct ExclusionCursor {
    std::vector<TextRange> skips;
    std::vector<TextRange>::const_iterator skip;

    ExclusionCursor(const QList<TextRange>& excluded, qsizetype length)
        : skips(mergedExclusions(excluded, length))
        , skip(skips.cbegin())
    {
    }
    bool isExcluded(qsizetype position)
    {
        while (skip != skips.cend() && skip->end() <= position)
            ++skip;
        return skip != skips.cend() && skip->location <= position;
    }
};

// The body tags of `text`, which stands at `offset` in the whole text and
// starts where a tag may open (the text's start or after a line feed);
// tags are appended with the whole text's positions.
void appendBodyTags(QStringView text, qsizetype offset, ExclusionCursor& exclusions, QList<MarkdownTag>& tags)
{
    // "#" is found by Qt's vectorised search and a code block a megabyte
    // long is jumped over, not walked.
    const qsizetype length = text.size();
    qsizetype i = 0;
    while (i < length) {
        i = text.indexOf(u'#', i);
        if (i < 0)
            break;
        if (exclusions.isExcluded(offset + i)) {
            i = exclusions.skip->end() - offset;
            continue;
        }
        const qsizetype s = i + 1;
        qsizetype e = s;
        while (e < length && MarkdownTagScanner::isTagCharacter(text[e].unicode())
               && !exclusions.isExcluded(offset + e))
            ++e;
        while (e > s && (text[e - 1] == u'-' || text[e - 1] == u'/' || text[e - 1] == u'_'))
            --e;
        const qsizetype hash = i;
        i = std::max(s, e);
        if (!MarkdownTagScanner::canOpenTag(hash, text))
            continue;
        const QStringView name = text.sliced(s, e - s);
        if (MarkdownTagScanner::isBodyTagName(name))
            tags.append(MarkdownTag{name.toString(), TextRange::fromBounds(offset + hash, offset + e),
                                    MarkdownTag::Source::body});
    }
}

} // namespace

QList<MarkdownTag> MarkdownTagScanner::bodyTags(QStringView text, const QList<TextRange>& excluded)
{
    QList<MarkdownTag> tags;
    if (text.isEmpty())
        return tags;
    ExclusionCursor exclusions(excluded, text.size());
    appendBodyTags(text, 0, exclusions, tags);
    return tags;
}

QList<MarkdownTag> MarkdownTagScanner::bodyTags(const Platform::EditedText::Stretches& text,
                                                const QList<TextRange>& excluded)
{
    if (text.typed.isEmpty() && text.tail.isEmpty())
        return bodyTags(text.head, excluded);
    QList<MarkdownTag> tags;
    ExclusionCursor exclusions(excluded, text.size());
    // No tag reaches over a line feed: the held text is read where it lies
    // up to the line the keys are on and from the line after them, and only
    // the lines holding the keys are joined into a copy of their own.
    const qsizetype headBreak = text.head.lastIndexOf(u'\n');
    const qsizetype joinedStart = headBreak + 1;
    const qsizetype tailBreak = text.tail.indexOf(u'\n');
    const qsizetype tailStart = tailBreak < 0 ? text.tail.size() : tailBreak + 1;
    QString joined;
    joined.reserve(text.head.size() - joinedStart + text.typed.size() + tailStart);
    joined.append(text.head.sliced(joinedStart));
    joined.append(text.typed);
    joined.append(text.tail.first(tailStart));
    appendBodyTags(text.head.first(joinedStart), 0, exclusions, tags);
    appendBodyTags(joined, joinedStart, exclusions, tags);
    appendBodyTags(text.tail.sliced(tailStart), joinedStart + joined.size(), exclusions, tags);
    return tags;
}

namespace {

void appendExclusionsOf(const MarkdownBlock& block, const Platform::EditedText::Stretches& text, QList<TextRange>& into)
{
    // One walk over the block and those it holds, in pre-order, without a
    // call through a std::function per block and per span: a scan after a
    // pause in typing walks every block of a long note. The spans are read
    // where they lie, not through inlines(), which copies every span; the
    // text is read in its stretches, the keys not written out.
    struct Walk {
        const Platform::EditedText::Stretches& text;
        QList<TextRange>& into;
        void span(const MarkdownInline& span) const
        {
            if (span.kind.is<MarkdownInlineKinds::Code>() || span.kind.is<MarkdownInlineKinds::Html>()) {
                // An HTML tag ("<a href="#top">") is markup; the text
                // between an opening and a closing tag is prose.
                into.append(span.range);
            } else if (span.kind.is<MarkdownInlineKinds::Link>() || span.kind.is<MarkdownInlineKinds::Image>()) {
                // "[License](#license)": the parenthesised address is no
                // prose, and "(" does not stop a tag. The text is scanned.
                for (const TextRange& marker : span.markerRanges)
                    if (marker.length > 1 && marker.location < text.size() && text.at(marker.location) == u'(')
                        into.append(marker);
            } else if (span.kind.is<MarkdownInlineKinds::WikiLink>()) {
                // "[[#Heading]]" names a heading, not a tag; a display text
                // after "|" is prose.
                const TextRange inner = span.contentRange;
                const qsizetype end = std::min(inner.end(), text.size());
                qsizetype bar = inner.location;
                while (bar < end && text.at(bar) != u'|')
                    ++bar;
                into.append(TextRange::fromBounds(inner.location, std::max(bar, inner.location)));
            }
            for (const MarkdownInline& child : span.children)
                this->span(child);
        }
        void block(const MarkdownBlock& block) const
        {
            const MarkdownBlockKind& kind = block.kind();
            if (kind.isFence() || kind.is<MarkdownBlockKinds::LatexBlock>())
                into.append(block.range());
            for (const MarkdownInline& span : block.inlines())
                this->span(span);
            for (const MarkdownBlockPointer& child : block.children())
                this->block(*child);
        }
    };
    Walk{text, into}.block(block);
}

} // namespace

void MarkdownTagScanner::appendExclusions(const MarkdownBlock& block, QStringView text, QList<TextRange>& into)
{
    appendExclusionsOf(block, Platform::EditedText::Stretches{text, {}, {}}, into);
}

QList<TextRange> MarkdownTagScanner::exclusionRanges(const MarkdownDocument& document)
{
    QList<TextRange> ranges;
    const Platform::EditedText::Stretches text = document.editedText().stretches();
    const qsizetype length = text.size();
    // Link reference definitions ("[api]: #api") make no block: the text
    // between top-level blocks is they and blank lines.
    qsizetype covered = 0;
    for (const MarkdownBlockPointer& block : document.blocks()) {
        if (block->range().location > covered)
            ranges.append(TextRange::fromBounds(covered, block->range().location));
        covered = std::max(covered, block->range().end());
        appendExclusionsOf(*block, text, ranges);
    }
    if (length > covered)
        ranges.append(TextRange::fromBounds(covered, length));
    ranges.removeIf([](const TextRange& range) { return range.length == 0; });
    return ranges;
}

QList<MarkdownTag> MarkdownTagScanner::bodyTags(const QString& text, const MarkdownParseOptions& options)
{
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    return bodyTags(text, exclusionRanges(document));
}

QList<MarkdownTag> MarkdownTagScanner::frontMatterTags(const QString& text, const MarkdownParseOptions& options)
{
    return frontMatterTagsOf(MarkdownDocument::parse(text, options));
}

QList<MarkdownTag> MarkdownTagScanner::tags(const QString& text, const MarkdownParseOptions& options)
{
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    QList<MarkdownTag> result = bodyTags(text, exclusionRanges(document));
    result.append(frontMatterTagsOf(document));
    return result;
}

std::optional<MarkdownTagScanner::Parsed> MarkdownTagScanner::parsed(const MarkdownDocument& document,
                                                                   const MarkdownParseOptions& options)
{
    // The directive names are carried for later stages: no parse reads them.
    MarkdownParseOptions read = document.options();
    read.directiveNames = options.directiveNames;
    if (read != options)
        return std::nullopt;
    return Parsed{exclusionRanges(document), frontMatterTagsOf(document)};
}

QStringList MarkdownTagScanner::names(QStringView text, const Parsed& parsed)
{
    return names(Platform::EditedText::Stretches{text, {}, {}}, parsed);
}

QStringList MarkdownTagScanner::names(const Platform::EditedText::Stretches& text, const Parsed& parsed)
{
    QList<MarkdownTag> tags = bodyTags(text, parsed.exclusions);
    tags.append(parsed.frontMatter);
    QStringList result;
    QSet<QString> seen;
    for (const MarkdownTag& tag : std::as_const(tags)) {
        if (seen.contains(tag.name))
            continue;
        seen.insert(tag.name);
        result.append(tag.name);
    }
    return result;
}

QStringList MarkdownTagScanner::names(const QString& text, const MarkdownParseOptions& options)
{
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    return names(text, Parsed{exclusionRanges(document), frontMatterTagsOf(document)});
}

} // namespace MarkdownEngine
