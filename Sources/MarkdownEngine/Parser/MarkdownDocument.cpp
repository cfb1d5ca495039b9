#include "MarkdownDocument.h"

#include "BlockTokenizer.h"
#include "InlineScanning.h"
#include "ParseMemory.h"
#include "ParserText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace MarkdownEngine {

MarkdownDocument MarkdownDocument::parse(const QString& text, const MarkdownParseOptions& options)
{
    const ParseMemory::ParseScope parsing;
    BlockTokenizer tokenizer(text, options);
    QList<MarkdownBlockPointer> blocks = tokenizer.parseBlocksWithQuoteMarkers();
    tokenizer.releaseLines();
    tokenizer.attachInlines(blocks);

    MarkdownDocument document;
    document.m_text = text;
    document.m_blocks = std::move(blocks);
    document.m_footnoteDefinitions = tokenizer.footnoteDefinitions();
    document.m_linkDefinitions = tokenizer.linkDefinitions();
    document.m_linkTitles = tokenizer.linkTitles();
    document.m_options = options;
    return document;
}

MarkdownDocument::~MarkdownDocument()
{
    // The blocks and their spans lie in text order, hundreds to a slab.
    const BlockSlabs::ReleaseRun run;
    m_blocks = QList<MarkdownBlockPointer>();
}

const QString& MarkdownDocument::text() const
{
    writeTypedOut();
    return m_text;
}

qsizetype MarkdownDocument::textLength() const
{
    return m_typed ? m_text.size() - m_typed->replaced.length + m_typed->text.size() : m_text.size();
}

QString MarkdownDocument::textIn(Platform::TextRange range) const
{
    const qsizetype length = textLength();
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype to = std::clamp<qsizetype>(range.end(), from, length);
    if (!m_typed)
        return m_text.sliced(from, to - from);
    // In the text's positions: before the typed stretch m_text's, inside it
    // the typed characters, after it m_text's moved by `shift`.
    const qsizetype typedStart = m_typed->replaced.location;
    const qsizetype typedEnd = typedStart + m_typed->text.size();
    const qsizetype shift = m_typed->replaced.end() - typedEnd;
    QString result;
    result.reserve(to - from);
    if (from < typedStart)
        result.append(QStringView(m_text).sliced(from, std::min(to, typedStart) - from));
    if (const qsizetype start = std::max(from, typedStart), end = std::min(to, typedEnd); start < end)
        result.append(QStringView(m_typed->text).sliced(start - typedStart, end - start));
    if (const qsizetype start = std::max(from, typedEnd); start < to)
        result.append(QStringView(m_text).sliced(start + shift, to - start));
    return result;
}

void MarkdownDocument::writeTypedOut() const
{
    if (!m_typed)
        return;
    const Typed typed = std::move(*m_typed);
    m_typed.reset();
    if (m_text.isDetached()) {
        m_text.replace(typed.replaced.location, typed.replaced.length, typed.text);
        return;
    }
    // Shared (the opened text still is): the written text goes to a buffer
    // of the document's own, with room for the keys after it.
    QString own;
    own.reserve(Platform::editableCapacity(m_text.size() - typed.replaced.length + typed.text.size()));
    own.append(QStringView(m_text).first(typed.replaced.location));
    own.append(typed.text);
    own.append(QStringView(m_text).sliced(typed.replaced.end()));
    m_text = std::move(own);
}

void MarkdownDocument::followEdit(const QString& text, Platform::TextRange replaced)
{
    // The stretch of m_text the typed characters stand for, grown to hold
    // the edit (in the current text's positions until mapped).
    qsizetype start = replaced.location;
    qsizetype end = replaced.end();
    if (m_typed) {
        const qsizetype typedEnd = m_typed->replaced.location + m_typed->text.size();
        start = std::min(start, m_typed->replaced.location);
        end = end >= typedEnd ? end - typedEnd + m_typed->replaced.end() : m_typed->replaced.end();
    }
    const qsizetype stretchEnd = text.size() - (m_text.size() - end);
    // Keys in one place wait apart; keys far apart, or a long paste, write
    // the text out (one move of the rest of the note).
    constexpr qsizetype longestTyped = 4096;
    if (end - start <= longestTyped && stretchEnd - start <= longestTyped) {
        m_typed = Typed{Platform::TextRange::fromBounds(start, end), text.sliced(start, stretchEnd - start)};
        return;
    }
    m_typed.reset();
    // Never the caller's buffer: the editor edits its own text in place, and
    // a document sharing it would make the next key copy the whole note.
    if (m_text.isDetached())
        m_text.replace(start, end - start, text.constData() + start, stretchEnd - start);
    else
        m_text = Platform::editableCopy(text);
}

QString MarkdownDocument::linkDefinitionKey(QStringView label)
{
    return InlineScanning::linkLabelKey(label);
}

void MarkdownDocument::forEachBlock(const std::function<void(const MarkdownBlock&)>& visit) const
{
    for (const MarkdownBlockPointer& block : m_blocks)
        block->forEach(visit);
}

QList<MarkdownInline> MarkdownDocument::inlines() const
{
    QList<MarkdownInline> result;
    forEachBlock([&result](const MarkdownBlock& block) {
        for (const MarkdownInline& span : block.inlines())
            span.forEach([&result](const MarkdownInline& inner) { result.append(inner); });
    });
    // Blocks and their spans mostly come in text order already.
    const auto byLocation
        = [](const MarkdownInline& a, const MarkdownInline& b) { return a.range.location < b.range.location; };
    if (!std::is_sorted(result.begin(), result.end(), byLocation))
        std::stable_sort(result.begin(), result.end(), byLocation);
    return result;
}

MarkdownBlockPointer MarkdownDocument::block(qsizetype location) const
{
    // Blocks are top-level and the parser makes no children, but a block
    // with children is searched in forEachBlock order all the same.
    std::function<MarkdownBlockPointer(const MarkdownBlockPointer&)> search
        = [&](const MarkdownBlockPointer& candidate) -> MarkdownBlockPointer {
        const Platform::TextRange range = candidate->range();
        if (range.location <= location && location < range.location + std::max<qsizetype>(range.length, 1))
            return candidate;
        for (const MarkdownBlockPointer& child : candidate->children())
            if (MarkdownBlockPointer found = search(child))
                return found;
        return nullptr;
    };
    for (const MarkdownBlockPointer& candidate : m_blocks)
        if (MarkdownBlockPointer found = search(candidate))
            return found;
    return nullptr;
}

std::optional<MarkdownInline> MarkdownDocument::token(qsizetype location) const
{
    std::optional<MarkdownInline> best;
    for (const MarkdownInline& span : inlines()) {
        if (!span.range.contains(location))
            continue;
        if (!best || span.range.length < best->range.length)
            best = span;
    }
    return best;
}

QList<MarkdownOutlineItem> MarkdownDocument::outline() const
{
    QList<MarkdownOutlineItem> items;
    forEachBlock([&](const MarkdownBlock& block) {
        const std::optional<int> level = block.headingLevel();
        if (!level)
            return;
        const Platform::TextRange content = block.contentRange();
        const QStringView title = QStringView(text()).sliced(content.location, content.length).trimmed();
        items.append(MarkdownOutlineItem{block.id(), *level,
                                         title.isEmpty() ? QStringLiteral("Untitled") : plainText(title.toString())});
    });
    return items;
}

QList<MarkdownDocument::WikiLink> MarkdownDocument::wikiLinks() const
{
    QList<WikiLink> links;
    for (const MarkdownInline& span : inlines())
        if (const auto* link = span.kind.as<MarkdownInlineKinds::WikiLink>())
            links.append(WikiLink{link->target, link->display, span.contentRange});
    return links;
}

MarkdownTextStatistics MarkdownDocument::statistics(Platform::TextRange range, bool isSelection) const
{
    return MarkdownTextStatistics::measure(text(), range, isSelection);
}

QList<QString> MarkdownDocument::footnoteReferences() const
{
    QList<QString> labels;
    for (const MarkdownInline& span : inlines())
        if (const auto* reference = span.kind.as<MarkdownInlineKinds::FootnoteReference>())
            labels.append(reference->label);
    return labels;
}

QString MarkdownDocument::plainText(const QString& text)
{
    const MarkdownDocument document = parse(text);
    const QList<MarkdownInline> spans = document.inlines();
    // The backslash of every escape, also of those nested in a link or an
    // emphasis whose content is taken whole ("[a\]](u)" reads "a]").
    QList<qsizetype> backslashes;
    for (const MarkdownInline& span : spans)
        if (span.kind.is<MarkdownInlineKinds::Escape>() && span.contentRange.location > span.range.location)
            backslashes.append(span.range.location);
    auto backslash = backslashes.cbegin();
    const auto appendReadable = [&](QString& result, Platform::TextRange range) {
        qsizetype from = range.location;
        while (backslash != backslashes.cend() && *backslash < range.end()) {
            if (*backslash >= from) {
                result += QStringView(text).sliced(from, *backslash - from);
                from = *backslash + 1;
            }
            ++backslash;
        }
        result += QStringView(text).sliced(from, range.end() - from);
    };
    QString result;
    qsizetype mark = 0;
    for (const MarkdownInline& span : spans) {
        namespace Kinds = MarkdownInlineKinds;
        const MarkdownInlineKind& kind = span.kind;
        // An escape reads as its character: "C\#" is the title "C#", and
        // pasted alt texts keep what was escaped in them.
        const bool readable = kind.is<Kinds::Code>() || kind.is<Kinds::Emphasis>() || kind.is<Kinds::Link>()
                              || kind.is<Kinds::WikiLink>() || kind.is<Kinds::Text>() || kind.is<Kinds::Strikethrough>()
                              || kind.is<Kinds::Highlight>() || kind.is<Kinds::Escape>();
        // An image inside a description reads as its own description.
        const auto* image = kind.as<Kinds::Image>();
        if ((!readable && !image) || span.range.location < mark)
            continue;
        if (image)
            result += image->alt;
        else
            appendReadable(result, span.contentRange);
        mark = span.range.end();
    }
    if (result.isEmpty())
        result = text;
    result.replace(u'\n', u' ');
    return result;
}

} // namespace MarkdownEngine
