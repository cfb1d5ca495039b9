#include "MarkdownEngine/Styling/MarkdownTableColumnLayout.h"
#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace MarkdownEngine {

namespace {

// Whether an escape among `spans`, or among the spans nested in them,
// starts at `at`. Spans of one level follow one another without overlap:
// each level is searched by halves.
bool escapeStartsAt(const MarkdownInlineList& spans, qsizetype at)
{
    const auto span = std::partition_point(spans.begin(), spans.end(),
                                           [&](const MarkdownInline& each) { return each.range.end() <= at; });
    if (span == spans.end() || !span->range.contains(at))
        return false;
    if (span->kind.is<MarkdownInlineKinds::Escape>())
        return span->range.location == at;
    return escapeStartsAt(span->children, at);
}

} // namespace

using Platform::TextAttributes;
using Platform::TextParagraphStyle;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

void MarkdownASTStyler::styleTable(const MarkdownBlock& block, const MarkdownTable& table, const BlockContext& context,
                                   const TextAttributes& base, MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    const bool wellFormed = MarkdownTableColumnLayout::isWellFormed(table, context.text);

    // Kinds of the sets and fonts this styler shares through the pass's cache.
    enum : int { tableKind = 600, cellKind, pipeKind, ruleKind, alignmentKind, extraKind };
    // Beneath the cells' inline spans, as a paragraph's fragment is: above
    // them its font and colour would undo emphasis and link styling.
    into.push_back(fragment(block.range(), Role::table,
                            context.cache.derived(base, StylingCache::Key{tableKind, quint64(wellFormed)},
                                                  [&] {
                                                      TextAttributes made = base;
                                                      made.set(Attribute::font, context.bodyFont);
                                                      if (wellFormed)
                                                          made.set(Attribute::kelvoTableGrid, true);
                                                      return made;
                                                  }),
                            0));

    // The cells lie beneath their spans too: the header's spans build on
    // its bold font themselves, so bold and italic there combine.
    const QFont& headerFont = context.tableHeaderFont();
    const QStringView text = context.text;
    for (const MarkdownTableRows::Row row : table.rows) {
        for (const MarkdownTableCell& cell : row) {
            const auto cellAttributes = [&] {
                TextAttributes made{{Attribute::kelvoRole, QStringLiteral("tableCell")},
                                    {Attribute::kelvoDepth, qint64(cell.column)}};
                if (cell.isHeader)
                    made.set(Attribute::font, headerFont);
                return made;
            };
            into.push_back(fragment(
                cell.range, Role::tableCell,
                context.cache.attributes(
                    StylingCache::Key{cellKind, quint64(qint64(cell.column)), quint64(cell.isHeader)}, cellAttributes),
                0));
            // A cell's "\|" is the table's own escape, taken before the cell
            // is read: its backslash hides inside code and link destinations
            // too, where no escape span hides it.
            const qsizetype start = std::clamp<qsizetype>(cell.range.location, 0, text.size());
            const QStringView cellText
                = text.sliced(start, std::clamp<qsizetype>(cell.range.end(), start, text.size()) - start);
            for (qsizetype at = cellText.indexOf(u"\\|"); at >= 0; at = cellText.indexOf(u"\\|", at + 2))
                if (!escapeStartsAt(block.inlines(), start + at))
                    into.push_back(fragment(TextRange{start + at, 1}, Role::escapeMarker, {}, 30, true));
        }
    }

    if (wellFormed) {
        const TextAttributes& pipe = context.cache.attributes(StylingCache::Key{pipeKind}, [&] {
            return TextAttributes{{Attribute::foregroundColor, QColor(Qt::transparent)},
                                  {Attribute::font, context.bodyFont}};
        });
        const TextAttributes& extra = context.cache.attributes(StylingCache::Key{extraKind}, [&] {
            return TextAttributes{{Attribute::foregroundColor, config.theme.mutedText}};
        });
        const qsizetype columns = table.alignments.size();
        for (qsizetype index = 0; index < table.rowRanges.size(); ++index) {
            if (index == 1)
                continue;
            const TextRange row = table.rowRanges[index];
            // Cells past the columns are no part of the table: shown as
            // written, pipes and all, in the muted colour.
            const QList<qsizetype> pipes = MarkdownTableColumnLayout::pipeLocations(row, context.text);
            for (qsizetype location : pipes.first(std::min(pipes.size(), columns + 1)))
                into.push_back(fragment(TextRange{location, 1}, Role::table, pipe, 9));
            if (const auto cells = MarkdownTableColumnLayout::extraCells(row, context.text, columns))
                into.push_back(fragment(*cells, Role::table, extra, 9));
        }
    }

    const TextRange separator = table.separatorRange;
    if (!context.showsMarkers(separator)) {
        into.push_back(context.hidden(separator, Role::tableRule));
        const qsizetype at = std::clamp<qsizetype>(separator.location, 0, context.text.size());
        into.push_back(fragment(
            Platform::lineRange(context.text, at), Role::tableRule,
            context.cache.derived(
                base, StylingCache::Key{ruleKind},
                [&] {
                    TextParagraphStyle rule
                        = base.get<TextParagraphStyle>(Attribute::paragraphStyle).value_or(TextParagraphStyle());
                    rule.setMinimumLineHeight(0);
                    rule.setMaximumLineHeight(1.0);
                    rule.setLineSpacing(0);
                    rule.setParagraphSpacing(0);
                    rule.setParagraphSpacingBefore(0);
                    return TextAttributes{{Attribute::paragraphStyle, rule},
                                          {Attribute::kelvoRole, QStringLiteral("tableRule")}};
                }),
            12));
    } else {
        into.push_back(
            fragment(separator, Role::tableAlignment,
                     context.cache.attributes(StylingCache::Key{alignmentKind},
                                              [&] {
                                                  return TextAttributes{
                                                      {Attribute::foregroundColor, config.theme.mutedText},
                                                      {Attribute::font,
                                                       MarkdownFont::monospaced(context.bodyFont.pointSizeF() * 0.85)}};
                                              }),
                     12));
    }
}

} // namespace MarkdownEngine
