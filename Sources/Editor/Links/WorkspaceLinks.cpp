#include <Editor/Links/WorkspaceLinks.h>

#include <Editor/Links/UriReference.h>

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <Platform/Core/Regex.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QHash>

#include <algorithm>
#include <functional>
#include <vector>

namespace Editor::WorkspaceLinks {

namespace {

using namespace MarkdownEngine;

// A definition line: up to three blanks, any block-quote markers,
// "[label]:", then "<destination>" or the rest of the line.
const Platform::Regex* definitionPattern()
{
    static const auto pattern = Platform::Regex::compile(
        uR"((?m)^[ \t]{0,3}(?:>[ \t]*)*\[([^\]\r\n]+)\]:[ \t]*(?:<([^>\r\n]+)>|([^\r\n]+)))");
    return pattern ? &*pattern : nullptr;
}

std::optional<TextRange> find(QStringView text, QStringView needle, TextRange within)
{
    return Platform::findText(text, needle, Qt::CaseSensitive, within);
}

// Definition key (linkDefinitionKey) to where its destination is written.
QHash<QString, TextRange> definitionRanges(const QString& text, const MarkdownDocument& document,
                                           const QList<TextRange>& skipped)
{
    QHash<QString, TextRange> ranges;
    const Platform::Regex* pattern = definitionPattern();
    if (!pattern || document.linkDefinitions().isEmpty())
        return ranges;
    pattern->enumerateMatches(text, Platform::Regex::wholeText, [&](const Platform::RegexMatch& match) {
        const TextRange whole = match.range();
        for (const TextRange& block : skipped) {
            if (block.intersects(whole))
                return true;
        }
        const QString label = MarkdownDocument::linkDefinitionKey(match.captured(text, 1));
        const auto definition = document.linkDefinitions().constFind(label);
        if (definition == document.linkDefinitions().cend())
            return true;
        const QString destination = unwrapped(*definition);
        const TextRange within = match.participated(2) ? match.range(2) : match.range(3);
        if (const auto found = find(text, destination, within))
            ranges.insert(label, *found);
        return true;
    });
    return ranges;
}

std::optional<TextRange> destinationRange(const QString& text, const MarkdownInline& span, const QString& destination,
                                          const QHash<QString, TextRange>& definitions)
{
    const QString wanted = unwrapped(destination);
    for (const TextRange& marker : span.markerRanges) {
        if (marker.length >= 2 && text[marker.location] == u'(')
            return find(text, wanted, marker);
    }
    // Reference style: [text][label], [text][] or [text].
    QStringView label;
    bool hasLabel = false;
    for (const TextRange& marker : span.markerRanges) {
        if (marker.length >= 2 && text[marker.location] == u'[') {
            hasLabel = marker.length > 2;
            label = QStringView(text).sliced(marker.location + 1, std::max<qsizetype>(0, marker.length - 2));
        }
    }
    if (!hasLabel)
        label = QStringView(text).sliced(span.contentRange.location, span.contentRange.length);
    if (const auto it = definitions.constFind(MarkdownDocument::linkDefinitionKey(label)); it != definitions.cend())
        return *it;
    return find(text, wanted, span.range);
}

// A scheme of two to 32 characters, then no white space, control
// character or "<" up to the ">".
bool isAutolink(QStringView inner)
{
    const auto uri = UriReference::parse(inner);
    if (!uri || !uri->scheme || uri->scheme->size() < 2 || uri->scheme->size() > 32)
        return false;
    return std::none_of(inner.begin(), inner.end(), [](QChar c) { return c.isSpace() || c < u' ' || c == u'<'; });
}

// Every span of the note at any depth, in text order (outer before inner),
// read where they lie: inlines() copies every span of the note to sort them,
// and a note of one paragraph holding tens of thousands of links spent its
// rewrite on that. A walk of the blocks in order meets them sorted already.
std::vector<const MarkdownInline*> spansInOrder(const MarkdownDocument& document)
{
    std::vector<const MarkdownInline*> spans;
    const std::function<void(const MarkdownInline&)> collect
        = [&spans](const MarkdownInline& span) { spans.push_back(&span); };
    document.forEachBlock([&](const MarkdownBlock& block) {
        for (const MarkdownInline& span : block.inlines())
            span.forEach(collect);
    });
    const auto byLocation
        = [](const MarkdownInline* a, const MarkdownInline* b) { return a->range.location < b->range.location; };
    if (!std::is_sorted(spans.begin(), spans.end(), byLocation))
        std::stable_sort(spans.begin(), spans.end(), byLocation);
    return spans;
}

} // namespace

QString unwrapped(QStringView destination)
{
    const QStringView trimmed = Platform::trimmedWhitespaceAndNewlines(destination);
    if (trimmed.size() >= 2 && trimmed.startsWith(u'<') && trimmed.endsWith(u'>'))
        return trimmed.sliced(1, trimmed.size() - 2).toString();
    return trimmed.toString();
}

QList<Reference> references(const QString& text)
{
    QList<Reference> result;
    if (!text.contains(u'[') && !text.contains(u'<'))
        return result;
    const MarkdownDocument document = MarkdownDocument::parse(text);

    QList<TextRange> skipped;
    document.forEachBlock([&](const MarkdownBlock& block) {
        const MarkdownBlockKind& kind = block.kind();
        if (kind.is<MarkdownBlockKinds::Fence>() || kind.is<MarkdownBlockKinds::FrontMatter>()
            || kind.is<MarkdownBlockKinds::LatexBlock>())
            skipped.append(block.range());
    });
    const QHash<QString, TextRange> definitions = definitionRanges(text, document, skipped);

    const std::vector<const MarkdownInline*> spans = spansInOrder(document);
    // The escapes in text order, each with the furthest end of those up to
    // it: a position is escaped when the furthest end before it lies past
    // it. A search per link, not a walk over every escape of the note.
    std::vector<qsizetype> escapeStarts;
    std::vector<qsizetype> furthestEnds;
    for (const MarkdownInline* span : spans) {
        if (!span->kind.is<MarkdownInlineKinds::Escape>() || span->range.length <= 0)
            continue;
        escapeStarts.push_back(span->range.location);
        furthestEnds.push_back(std::max(span->range.end(), furthestEnds.empty() ? 0 : furthestEnds.back()));
    }
    const auto escaped = [&](qsizetype position) {
        const auto after = std::upper_bound(escapeStarts.begin(), escapeStarts.end(), position);
        return after != escapeStarts.begin() && furthestEnds[size_t(after - escapeStarts.begin()) - 1] > position;
    };

    for (const MarkdownInline* pointer : spans) {
        const MarkdownInline& span = *pointer;
        if (const auto* link = span.kind.as<MarkdownInlineKinds::Link>()) {
            if (!link->destination)
                continue;
            if (text[span.range.location] == u'<') {
                // "<...>": the parser also takes "<!-- ... :// ... -->" for a
                // link. Only a true autolink counts, and it is read whole
                // ("<mailto:a@b>" is no relative path "a@b").
                const QStringView inner
                    = QStringView(text).sliced(span.contentRange.location, span.contentRange.length);
                if (isAutolink(inner))
                    result.append(Reference{Kind::markdown, inner.toString(), span.range, span.contentRange});
                continue;
            }
            result.append(Reference{Kind::markdown, unwrapped(*link->destination), span.range,
                                    destinationRange(text, span, *link->destination, definitions)});
        } else if (const auto* wiki = span.kind.as<MarkdownInlineKinds::WikiLink>()) {
            const auto target = WikiLinks::target(wiki->target);
            if (!target || target->name.startsWith(u'=') || target->name.startsWith(u'^'))
                continue;
            const qsizetype before = span.range.location - 1;
            const bool embed = before >= 0 && text[before] == u'!' && !escaped(before);
            result.append(Reference{embed ? Kind::embed : Kind::wiki, wiki->target, span.range,
                                    find(text, target->name, span.contentRange)});
        } else if (const auto* image = span.kind.as<MarkdownInlineKinds::Image>()) {
            const QStringView written = QStringView(text).sliced(span.range.location, span.range.length);
            if (written.startsWith(u"![[")) {
                const auto target = WikiLinks::target(image->source);
                result.append(Reference{Kind::embed, unwrapped(image->source), span.range,
                                        find(text, target ? target->name : image->source, span.range)});
            } else {
                result.append(Reference{Kind::image, unwrapped(image->source), span.range,
                                        destinationRange(text, span, image->source, definitions)});
            }
        }
    }
    return result;
}

std::optional<Platform::FileURL> localURL(QStringView destination, const Platform::FileURL& from)
{
    const auto uri = UriReference::parse(unwrapped(destination));
    if (!uri)
        return std::nullopt;
    const bool isFile = uri->scheme && uri->scheme->compare(u"file", Qt::CaseInsensitive) == 0;
    if (uri->scheme && !isFile)
        return std::nullopt;
    if (isFile || uri->host) {
        if (!isFile)
            return std::nullopt;
        if (uri->host && !uri->host->isEmpty() && uri->host->compare(u"localhost", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (!uri->path.startsWith(u'/'))
            return std::nullopt;
        return Platform::FileURL(uri->path).standardized();
    }
    if (uri->path.isEmpty())
        return from.standardized();
    if (uri->path.startsWith(u'/'))
        return Platform::FileURL(uri->path).standardized();
    return from.deletingLastPathComponent().appending(uri->path).standardized();
}

std::optional<Platform::FileURL> resolve(const Reference& reference, const WorkspaceFile& from,
                                         const QList<WorkspaceFile>& files)
{
    switch (reference.kind) {
    case Kind::wiki:
    case Kind::embed:
        if (const auto file = WikiLinks::resolve(reference.destination, files))
            return file->url;
        return std::nullopt;
    case Kind::markdown:
    case Kind::image:
        return localURL(reference.destination, from.url);
    }
    return std::nullopt;
}

QString wikiName(const WorkspaceFile& file, const WikiLinks::Resolver& files)
{
    const auto target = WikiLinks::target(file.name);
    const auto found = target ? files.resolve(*target) : std::nullopt;
    const auto canonical = [](const Platform::FileURL& url) { return url.standardized().resolvingSymlinks().path(); };
    if (found && canonical(found->url) == canonical(file.url))
        return file.name;
    return file.relativePath;
}

bool isWikiLinkable(QStringView name)
{
    // Most names are words: letters, digits and marks with inner spaces and
    // hyphens read back whole without a parse (the link completion asks for
    // every note of the folder).
    const auto isWords = [&] {
        if (name.isEmpty() || name.front() == u' ' || name.back() == u' ')
            return false;
        return std::all_of(name.begin(), name.end(), [](QChar unit) {
            return unit == u' ' || unit == u'-'
                   || (!unit.isSurrogate() && (unit.isLetterOrNumber() || unit.isMark()));
        });
    };
    if (isWords())
        return true;
    // Read back as the parser reads a link and an embed: balanced brackets
    // stay in the name, "#", "|", a lone "]]", a line break or a leading "^"
    // or "=" do not.
    for (const Kind kind : {Kind::wiki, Kind::embed}) {
        QString written = kind == Kind::embed ? QStringLiteral("![[") : QStringLiteral("[[");
        written += name;
        written += u"]]";
        const QList<Reference> found = references(written);
        if (found.size() != 1 || found[0].kind != kind || found[0].range.end() != written.size())
            return false;
        const auto target = WikiLinks::target(found[0].destination);
        if (!target || target->name != name || target->heading)
            return false;
    }
    return true;
}

QString wikiName(const WorkspaceFile& file, const QList<WorkspaceFile>& files)
{
    return wikiName(file, WikiLinks::Resolver(files));
}

} // namespace Editor::WorkspaceLinks
