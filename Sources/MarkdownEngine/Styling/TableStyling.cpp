#include "MarkdownEngine/Styling/MarkdownTableColumnLayout.h"
#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>

namespace MarkdownEngine {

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

    TextAttributes tableAttributes = base;
    tableAttributes.set(Attribute::font, context.bodyFont);
    if (wellFormed)
        tableAttributes.set(Attribute::kelvoTableGrid, true);
    into.push_back(fragment(block.range(), Role::table, std::move(tableAttributes), 3));

    const QFont headerFont = MarkdownFont::applyingTraits(MarkdownFont::bold, context.bodyFont);
    for (const QList<MarkdownTableCell>& row : table.rows) {
        for (const MarkdownTableCell& cell : row) {
            TextAttributes attributes{{Attribute::kelvoRole, QStringLiteral("tableCell")},
                                      {Attribute::kelvoDepth, qint64(cell.column)}};
            if (cell.isHeader)
                attributes.set(Attribute::font, headerFont);
            into.push_back(fragment(cell.range, Role::tableCell, std::move(attributes), 8));
        }
    }

    if (wellFormed) {
        const TextAttributes pipe{{Attribute::foregroundColor, QColor(Qt::transparent)}, {Attribute::font, context.bodyFont}};
        for (qsizetype index = 0; index < table.rowRanges.size(); ++index) {
            if (index == 1)
                continue;
            for (qsizetype location : MarkdownTableColumnLayout::pipeLocations(table.rowRanges[index], context.text))
                into.push_back(fragment(TextRange{location, 1}, Role::table, pipe, 9));
        }
    }

    const TextRange separator = table.separatorRange;
    if (!context.showsMarkers(separator)) {
        into.push_back(context.hidden(separator, Role::tableRule));
        TextParagraphStyle rule
            = base.get<TextParagraphStyle>(Attribute::paragraphStyle).value_or(TextParagraphStyle());
        rule.setMinimumLineHeight(0);
        rule.setMaximumLineHeight(1.0);
        rule.setLineSpacing(0);
        rule.setParagraphSpacing(0);
        rule.setParagraphSpacingBefore(0);
        const qsizetype at = std::clamp<qsizetype>(separator.location, 0, context.text.size());
        into.push_back(fragment(Platform::lineRange(context.text, at), Role::tableRule,
                                TextAttributes{{Attribute::paragraphStyle, rule},
                                               {Attribute::kelvoRole, QStringLiteral("tableRule")}},
                                12));
    } else {
        into.push_back(fragment(separator, Role::tableAlignment,
                                TextAttributes{{Attribute::foregroundColor, config.theme.mutedText},
                                               {Attribute::font, MarkdownFont::monospaced(context.bodyFont.pointSizeF() * 0.85)}},
                                12));
    }
}

} // namespace MarkdownEngine
