// Writes every block and span the parser makes of the corpus (the whole
// corpus as one note, then each file) as text, one record a line, so that a
// change meant to make the parse faster can be shown to leave its output
// alone: dump before and after, and compare the two byte for byte.
//
//   ParseDump [file.md ...] > dump.txt
//
// Without arguments it dumps the benchmark corpus. Block ids differ between
// parses and are left out.

#include "Support/BenchCorpus.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <cstdio>
#include <string>

namespace {

using namespace MarkdownEngine;

// Turns a parsed note into indented text. For each note, document() walks the block tree: block()
// writes a record, then its inline spans through span(), then its child blocks, each level one
// step deeper. The kind() overloads supply the words that open a record, and the small static
// helpers format ranges, strings and directive values. Every record goes through line() into one
// shared buffer, which document() writes to stdout and empties at its end, so nothing carries over
// between notes.
class Dump {
public:
    void document(const QString& name, const QString& text)
    {
        const MarkdownDocument parsed = MarkdownDocument::parse(text);
        // The size counts UTF-16 units, as QString does, not the bytes of the file.
        line(0, "note " + name.toStdString() + " units " + std::to_string(text.size()));
        // The loop variable hides the method of the same name, so the call needs this->; the walks
        // in block() and span() do the same.
        for (const MarkdownBlockPointer& block : parsed.blocks())
            this->block(*block, 1);
        // Sorting the labels makes the order of these records independent of the order in which
        // the container hands out its keys.
        QStringList labels = parsed.linkDefinitions().keys();
        labels.sort();
        for (const QString& label : labels)
            line(1, "linkdef " + quoted(label) + " " + quoted(parsed.linkDefinitions().value(label)));
        labels = parsed.footnoteDefinitions().keys();
        labels.sort();
        for (const QString& label : labels)
            line(1, "footnotedef " + quoted(label) + " " + quoted(parsed.footnoteDefinitions().value(label)));
        // Writing by length rather than as a C string keeps a NUL character in a note from cutting
        // the output short.
        std::fwrite(m_out.data(), 1, m_out.size(), stdout);
        m_out.clear();
    }

private:
    // Location and length, not start and end: location 12 and length 5 give 12+5.
    static std::string range(TextRange r) { return std::to_string(r.location) + "+" + std::to_string(r.length); }

    template <typename Ranges> static std::string ranges(const Ranges& list)
    {
        std::string result = "[";
        // The result holds just the bracket before the first range, so its size is 1 and no space
        // is added. Two ranges give [0+2 7+2], an empty list gives [].
        for (const TextRange& r : list)
            result += (result.size() > 1 ? " " : "") + range(r);
        return result + "]";
    }

    static std::string quoted(const QString& text)
    {
        std::string result = "\"";
        for (const QChar c : text) {
            // A raw newline inside a string would split its record in two. Quotes and backslashes
            // are escaped so that the closing quote can be told from one in the text.
            if (c == u'\n')
                result += "\\n";
            else if (c == u'"' || c == u'\\')
                result += std::string("\\") + char(c.unicode());
            else
                result += QString(c).toStdString();
        }
        return result + "\"";
    }

    // An absent string is a bare dash, which keeps it apart from an empty one, written as two
    // quotes, and from a real dash, which is quoted.
    static std::string quoted(const std::optional<QString>& text) { return text ? quoted(*text) : "-"; }

    // The leading letter keeps the type visible: the string a gives s"a" and the keyword a gives
    // k"a", so a change of type alone still shows in the dump.
    static std::string value(const DirectiveValue& value)
    {
        if (const auto* string = value.as<DirectiveValue::String>())
            return "s" + quoted(string->text);
        if (const auto* keyword = value.as<DirectiveValue::Keyword>())
            return "k" + quoted(keyword->text);
        if (const auto* number = value.as<DirectiveValue::Number>())
            return "n" + std::to_string(number->value);
        if (const auto* length = value.as<DirectiveValue::Length>())
            return "l" + std::to_string(length->value) + rawValue(length->unit).toStdString();
        // Reached when none of the four types above matched; a value that holds no boolean either
        // is written as false.
        return value.asBool().value_or(false) ? "true" : "false";
    }

    static std::string kind(const MarkdownBlockKind& kind)
    {
        using namespace MarkdownBlockKinds;
        if (const auto* heading = kind.as<Heading>())
            return "heading " + std::to_string(heading->level) + (heading->setext ? " setext" : "");
        if (const auto* rule = kind.as<ThematicBreak>())
            return "break " + quoted(QString(rule->character));
        if (const auto* quote = kind.as<Blockquote>())
            return "blockquote " + std::to_string(quote->depth);
        if (const auto* item = kind.as<ListItem>()) {
            const MarkdownListMarker& marker = item->marker;
            std::string text = "item ";
            // A marker that is neither bullet nor ordered adds nothing after "item". An ordered
            // marker with number 7 and a full stop gives ordered 7".".
            if (const auto* bullet = std::get_if<MarkdownListKinds::Bullet>(&marker.kind))
                text += "bullet " + quoted(QString(bullet->bullet));
            else if (const auto* ordered = std::get_if<MarkdownListKinds::Ordered>(&marker.kind))
                text += "ordered " + std::to_string(ordered->number) + quoted(QString(ordered->delimiter));
            return text + " marker " + range(marker.markerRange) + " content " + std::to_string(marker.contentStart)
                   + " indent " + std::to_string(marker.indent);
        }
        if (const auto* fence = kind.as<Fence>())
            return "fence " + quoted(fence->language) + " " + quoted(fence->info) + (fence->closed ? " closed" : "");
        if (const auto* table = kind.as<Table>()) {
            const MarkdownTable& grid = table->table;
            std::string text = "table " + range(grid.range) + " separator " + range(grid.separatorRange) + " aligns";
            // Alignments are written as the numbers of their enumerators, so reordering the enum
            // changes the dump even when the parse is the same.
            for (MarkdownTableAlignment alignment : grid.alignments)
                text += " " + std::to_string(int(alignment));
            text += " rows " + ranges(grid.rowRanges) + " cells";
            // A cell is its range, then row.column, an h for a header, and the alignment number: a
            // header cell at 2+1 in row 0, column 1 with alignment 0 gives 2+1/0.1h0.
            for (const MarkdownTableRows::Row row : grid.rows)
                for (const MarkdownTableCell& cell : row)
                    text += " " + range(cell.range) + "/" + std::to_string(cell.row) + "." + std::to_string(cell.column)
                            + (cell.isHeader ? "h" : "") + std::to_string(int(cell.alignment));
            return text;
        }
        if (const auto* directive = kind.as<Directive>()) {
            std::string text = "directive " + quoted(directive->name) + (directive->hasBody ? " body" : "");
            for (const DirectiveValue& positional : directive->arguments.positional)
                text += " " + value(positional);
            QStringList labels = directive->arguments.labeled.keys();
            labels.sort();
            for (const QString& label : labels)
                text += " " + quoted(label) + "=" + value(directive->arguments.labeled.value(label));
            // The ranges have their own key set, so the list is filled and sorted again. The @
            // sets these entries apart from the labeled values before them.
            labels = directive->arguments.ranges.keys();
            labels.sort();
            for (const QString& label : labels)
                text += " @" + quoted(label) + range(directive->arguments.ranges.value(label));
            // Only the number of diagnostics is recorded; a change in their content does not show.
            return text + " diagnostics " + std::to_string(directive->arguments.diagnostics.size());
        }
        if (const auto* footnote = kind.as<FootnoteDefinition>())
            return "footnote " + quoted(footnote->label);
        if (kind.is<FrontMatter>())
            return "frontmatter";
        if (kind.is<Paragraph>())
            return "paragraph";
        if (kind.is<LatexBlock>())
            return "latex";
        // The fallback for any kind not tested above. A new block kind needs its own branch, or it
        // is written as html.
        return "html";
    }

    static std::string kind(const MarkdownInlineKind& kind)
    {
        using namespace MarkdownInlineKinds;
        if (const auto* escape = kind.as<Escape>())
            return "escape " + quoted(QString(escape->character));
        if (const auto* code = kind.as<Code>())
            return "code " + quoted(code->code);
        if (const auto* emphasis = kind.as<Emphasis>())
            return "emphasis " + std::to_string(int(emphasis->emphasis));
        if (const auto* link = kind.as<Link>())
            return "link " + quoted(link->destination) + " " + quoted(link->title);
        if (const auto* link = kind.as<WikiLink>())
            return "wikilink " + quoted(link->target) + " " + quoted(link->display);
        if (const auto* image = kind.as<Image>())
            return "image " + quoted(image->source) + " " + quoted(image->alt) + (image->isEmbed ? " embed" : "");
        if (const auto* latex = kind.as<Latex>())
            return "latex " + quoted(latex->source) + (latex->isBlock ? " block" : "");
        if (const auto* footnote = kind.as<FootnoteReference>())
            return "footnote " + quoted(footnote->label);
        if (const auto* html = kind.as<Html>())
            return "html " + quoted(html->html);
        if (const auto* extension = kind.as<ExtensionSpan>())
            return "extension " + quoted(extension->identifier);
        if (kind.is<Text>())
            return "text";
        if (kind.is<Strikethrough>())
            return "strike";
        if (kind.is<Highlight>())
            return "highlight";
        if (kind.is<SoftBreak>())
            return "softbreak";
        // As with blocks, whatever no branch matched ends here, under the name of the hard break.
        return "hardbreak";
    }

    void block(const MarkdownBlock& block, int depth)
    {
        // After the kind come quote depth (q), list depth (l), full range (r), content range (c)
        // and marker ranges (m).
        line(depth, kind(block.kind()) + " q" + std::to_string(block.quoteDepth()) + " l"
                        + std::to_string(block.listDepth()) + " r" + range(block.range()) + " c"
                        + range(block.contentRange()) + " m" + ranges(block.markerRanges()));
        for (const MarkdownInline& span : block.inlines())
            this->span(span, depth + 1);
        for (const MarkdownBlockPointer& child : block.children())
            this->block(*child, depth + 1);
    }

    void span(const MarkdownInline& span, int depth)
    {
        // The tilde tells a span from a child block, since both stand at the same indent and share
        // words such as latex, html and footnote.
        line(depth, "~" + kind(span.kind) + " r" + range(span.range) + " c" + range(span.contentRange) + " m"
                        + ranges(span.markerRanges));
        for (const MarkdownInline& child : span.children)
            this->span(child, depth + 1);
    }

    void line(int depth, const std::string& text)
    {
        // Two spaces a level. The depth must not be negative, as the cast would turn it into a
        // huge count.
        m_out.append(size_t(depth) * 2, ' ');
        m_out += text;
        m_out += '\n';
    }

    std::string m_out;
};

QString read(const QString& path)
{
    // Opened without the text flag, so line endings reach the parser as they are on disk.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        KelvoBench::fail(QStringLiteral("cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char** argv)
{
    Dump dump;
    if (argc > 1) {
        // The path is printed as it was given, so two dumps match only if both runs name the files
        // the same way.
        for (int i = 1; i < argc; ++i)
            dump.document(QString::fromLocal8Bit(argv[i]), read(QString::fromLocal8Bit(argv[i])));
        return 0;
    }
    dump.document(QStringLiteral("corpus"), KelvoBench::corpusText());
    const QString folder = KelvoBench::corpusFolder();
    // Cutting as many characters as the folder name has leaves the path relative to the corpus, so
    // dumps made from different locations can be compared. This relies on each path starting with
    // that folder.
    for (const QString& path : KelvoBench::corpusFiles())
        dump.document(path.mid(folder.size()), read(path));
    return 0;
}
