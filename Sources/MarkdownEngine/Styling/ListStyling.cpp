/*
 * Lays out and draws list items. A first step, listGutters, measures the marker prefix of each
 * item and gives the items of one list the width of their widest prefix, keyed by where the item's
 * block starts. styleListItem later looks its gutter up in the context, turns it into a hanging
 * indent, and then either shows the raw marker or hides it and puts a bullet, number or checkbox
 * fragment in its place. Both steps find the prefix with the same helpers, checkbox and prefixEnd,
 * so the width measured and the range styled agree.
 */
#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextParagraphStyle;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

qreal MarkdownASTStyler::measuredWidth(QStringView text, const QFont& font, bool tabularDigits)
{
    if (text.isEmpty())
        return 0;
    // The digits below are measured with these same metrics, so the correction fits the font the
    // text was measured in.
    const QFontMetricsF metrics(tabularDigits ? MarkdownFont::tabularDigits(font) : font);
    qreal width = metrics.horizontalAdvance(text.toString());
    if (!tabularDigits)
        return width;
    // Every digit takes the widest digit's advance, so "9." and "10." line up
    // in any font, whatever its own digits do.
    qreal widest = 0;
    qreal digits[10];
    for (int digit = 0; digit < 10; ++digit) {
        digits[digit] = metrics.horizontalAdvance(QChar(u'0' + digit));
        widest = std::max(widest, digits[digit]);
    }
    // Each digit adds what it lacks to the widest one. If "1" is 5 wide, the widest digit 8 and
    // "." 4, then "1." measures 9 and becomes 12, the same as a number with the widest digit.
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            width += widest - digits[c.unicode() - u'0'];
    return width;
}

// Reads the checkbox from the first three units of the block's content. In "- [x] buy" the content
// starts at 2, so the result is the range 2 to 5, checked. A mark other than a space, "x" or "X"
// gives no checkbox.
std::optional<MarkdownASTStyler::CheckboxHit> MarkdownASTStyler::taskCheckboxRange(const MarkdownBlock& block,
                                                                                   QStringView text)
{
    const qsizetype s = block.contentRange().location;
    // The end is cut to the content, so a "[x" at the end of an item cannot borrow its third unit
    // from the next line.
    const qsizetype e = std::min(block.contentRange().end(), s + 3);
    if (s < 0 || e - s < 3 || text.size() < e)
        return std::nullopt;
    if (text[s] != u'[' || text[s + 2] != u']')
        return std::nullopt;
    const QChar mark = text[s + 1];
    if (mark == u' ')
        return CheckboxHit{TextRange{s, 3}, false};
    if (mark == u'x' || mark == u'X')
        return CheckboxHit{TextRange{s, 3}, true};
    return std::nullopt;
}

namespace {

// Where an item's marker part ends: after a task checkbox and one space, else at the content.
qsizetype prefixEnd(const MarkdownListMarker& marker, QStringView text,
                    const std::optional<MarkdownASTStyler::CheckboxHit>& hit)
{
    if (!hit)
        return marker.contentStart;
    // For "- [x] buy" the checkbox ends at 5, the space there is taken in, and the result is 6. At
    // the end of the text there is no space to take.
    qsizetype end = hit->range.end();
    if (end < text.size() && text[end] == u' ')
        ++end;
    return end;
}

std::optional<MarkdownASTStyler::CheckboxHit> checkbox(const MarkdownBlock& block, const MarkdownDocument& document,
                                                       QStringView text)
{
    if (!document.options().taskCheckboxes)
        return std::nullopt;
    return MarkdownASTStyler::taskCheckboxRange(block, text);
}

QStringView prefixText(QStringView text, qsizetype start, qsizetype end)
{
    // The start is clamped before the end, which uses it as its lower bound; a reversed range thus
    // gives an empty view.
    start = std::clamp<qsizetype>(start, 0, text.size());
    end = std::clamp<qsizetype>(end, start, text.size());
    return text.sliced(start, end - start);
}

} // namespace

QHash<qsizetype, qreal> MarkdownASTStyler::listGutters(const Request& request, QStringView text, const QFont& font)
{
    return listGutters(request, text, font, 0, request.document.blocks().size());
}

// Measures the blocks from firstBlock up to, but not including, endBlock. Bounds that cut through
// a list would give its items a gutter from only some of the prefixes, so callers pass whole runs
// of items.
QHash<qsizetype, qreal> MarkdownASTStyler::listGutters(const Request& request, QStringView text, const QFont& font,
                                                       qsizetype firstBlock, qsizetype endBlock)
{
    const std::span<const MarkdownBlockPointer> blocks(request.document.blocks().constData() + firstBlock,
                                                       std::size_t(endBlock - firstBlock));
    struct Group {
        qsizetype indent = 0;
        qsizetype quoteDepth = 0;
        bool ordered = false;
        std::vector<qsizetype> items;
        qreal width = 0;
    };
    QHash<qsizetype, qreal> gutters;
    std::vector<Group> stack;
    // A group's width is final only when the group closes, so its items get their gutters here and
    // not while they are being read.
    const auto finishGroup = [&] {
        for (qsizetype location : stack.back().items)
            gutters.insert(location, stack.back().width);
        stack.pop_back();
    };
    // Widths repeat a lot ("- ", "1. "…): measure each prefix once per pass.
    // Keyed by views into the text, so a look-up allocates nothing.
    std::map<std::u16string_view, qreal, std::less<>> measured[2];
    qsizetype items = 0;
    for (const MarkdownBlockPointer& block : blocks)
        items += block->kind().is<MarkdownBlockKinds::ListItem>() ? 1 : 0;
    gutters.reserve(items);

    for (const MarkdownBlockPointer& block : blocks) {
        const auto* item = block->kind().as<MarkdownBlockKinds::ListItem>();
        if (!item) {
            // A block that is no list item ends the open lists, so items after it start with a
            // fresh width.
            while (!stack.empty())
                finishGroup();
            continue;
        }
        const MarkdownListMarker& marker = item->marker;
        const qsizetype indent = marker.indent;
        const qsizetype quoteDepth = block->quoteDepth();
        const bool ordered = marker.kind.isOrdered();
        // Closes groups nested deeper than this item and groups of another quote depth. With
        // indents 0, 2, 0 the second item opens a group of its own; the third closes it and joins
        // the first item's group again.
        while (!stack.empty() && !(stack.back().quoteDepth == quoteDepth && indent >= stack.back().indent))
            finishGroup();
        // At the same indent, a change between bullets and numbers begins a new list, which must
        // not take the old one's width.
        if (!stack.empty() && stack.back().indent == indent && stack.back().ordered != ordered)
            finishGroup();
        if (stack.empty() || stack.back().indent != indent)
            stack.push_back(Group{indent, quoteDepth, ordered, {}, 0});

        const auto hit = checkbox(*block, request.document, text);
        const QStringView prefix = prefixText(text, marker.markerRange.location, prefixEnd(marker, text, hit));
        const std::u16string_view key(prefix.utf16(), std::size_t(prefix.size()));
        auto cached = measured[ordered].find(key);
        if (cached == measured[ordered].end())
            cached = measured[ordered].emplace(key, measuredWidth(prefix, font, ordered)).first;
        stack.back().items.push_back(block->range().location);
        stack.back().width = std::max(stack.back().width, cached->second);
    }
    // Lists that run to the last block are still open here and have no gutters yet.
    while (!stack.empty())
        finishGroup();
    return gutters;
}

MarkdownEditorFragment MarkdownASTStyler::collapsedListPrefix(TextRange range)
{
    // One list for every collapsed prefix of the process.
    static const TextAttributes transparent{{Attribute::foregroundColor, QColor(Qt::transparent)}};
    return fragment(range, Role::listMarker, transparent, 31, true);
}

void MarkdownASTStyler::styleListItem(const MarkdownBlock& block, const MarkdownListMarker& marker,
                                      const BlockContext& context, const TextAttributes& base,
                                      MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    const QStringView text = context.text;
    const bool ordered = marker.kind.isOrdered();

    const auto hit = checkbox(block, context.request.document, text);
    const qsizetype end = prefixEnd(marker, text, hit);
    const qsizetype prefixLength = end - marker.markerRange.location;
    const bool shows = context.showsMarkers(marker.markerRange);
    const QString prefixString = prefixText(text, marker.markerRange.location, end).toString();
    // The widths live in the context, so items with the same prefix are measured once for the
    // pass. Ordered and unordered ones are kept apart as in listGutters.
    auto measured = context.prefixWidths[ordered].constFind(prefixString);
    if (measured == context.prefixWidths[ordered].constEnd())
        measured = context.prefixWidths[ordered].insert(prefixString,
                                                        measuredWidth(prefixString, context.bodyFont, ordered));
    const qreal m = *measured;

    const qreal indentPerLevel = config.lists.indentPerLevel;
    const auto gutter = context.listGutters.constFind(block.range().location);
    // The gutter is at least one indent level and at least this item's own prefix, which also
    // serves when the item has no measured gutter.
    const qreal g = gutter != context.listGutters.constEnd() ? std::max(*gutter, std::max(indentPerLevel, m))
                                                             : std::max({0.0, indentPerLevel, m});
    const qreal head = g + config.blockquote.calloutPadding * qreal(drawnQuoteDepth(block))
                       + indentPerLevel * std::max<qsizetype>(block.listDepth(), 0);
    const qreal firstLineHead = shows ? head - m : head;
    // Kinds of the sets this styler shares through the pass's cache.
    enum : int { itemKind = 300, shownPrefixKind, bulletKind, checkboxKind };
    // Only what the list adds: the depth and the hanging indent. The item's
    // font and body colour, repeated here above the inline spans' priority,
    // would undo bold, italic and link colours in every item.
    const TextAttributes& attributes = context.cache.derived(
        base,
        StylingCache::Key{itemKind, StylingCache::sizeKey(head), StylingCache::sizeKey(firstLineHead),
                          quint64(qint64(block.listDepth()))},
        [&] {
            // Starts from the base's paragraph style, so its spacing and line height are kept and
            // just the two indents change.
            TextParagraphStyle paragraph
                = base.get<TextParagraphStyle>(Attribute::paragraphStyle).value_or(TextParagraphStyle());
            paragraph.setHeadIndent(head);
            paragraph.setFirstLineHeadIndent(firstLineHead);
            return TextAttributes{{Attribute::kelvoDepth, qint64(block.listDepth())},
                                  {Attribute::paragraphStyle, paragraph}};
        });
    into.push_back(fragment(block.range(), Role::listItem, attributes, 2));

    // With an empty marker, or one that ends beyond the text, the item keeps its indent and gets
    // no marker fragments.
    if (marker.markerRange.length == 0 || marker.markerRange.end() > text.size())
        return;

    // The white space before the marker never shows as raw spaces: the paragraph indent stands for it.
    qsizetype w = marker.markerRange.location;
    while (w > block.range().location && (text[w - 1] == u' ' || text[w - 1] == u'\t'))
        --w;
    // The collapsed space must not reach into another marker standing before this one. In ">   -
    // a", if the quote's marker covers 0 to 2, the walk back stops at 1 but p is 2, so the range
    // from 2 to 4 is collapsed.
    qsizetype p = block.range().location;
    for (const TextRange& other : block.markerRanges())
        if (other != marker.markerRange && other.end() <= marker.markerRange.location)
            p = std::max(p, other.end());
    const qsizetype collapseStart = std::max(p, w);
    if (collapseStart < marker.markerRange.location)
        into.push_back(collapsedListPrefix(TextRange::fromBounds(collapseStart, marker.markerRange.location)));

    const TextRange prefix{marker.markerRange.location, std::max<qsizetype>(prefixLength, 0)};
    if (shows) {
        into.push_back(fragment(
            prefix, Role::listMarker,
            context.cache.attributes(StylingCache::Key{shownPrefixKind, quint64(ordered)},
                                     [&] {
                                         // The font matches the tabular digits the ordered prefix
                                         // was measured with. Bullets need the colour alone, hence
                                         // one cached set for each of the two.
                                         TextAttributes shown{{Attribute::foregroundColor, config.theme.marker}};
                                         if (ordered)
                                             shown.set(Attribute::font, MarkdownFont::tabularDigits(context.bodyFont));
                                         return shown;
                                     }),
            30));
        return;
    }
    into.push_back(collapsedListPrefix(prefix));
    if (!hit) {
        QString drawn;
        // Number and delimiter come from the parsed marker, so 3 and "." draw "3.". As this text
        // varies by item, the ordered set is made anew below, while the bullet's set is shared.
        if (const auto* number = std::get_if<MarkdownListKinds::Ordered>(&marker.kind))
            drawn = QString::number(number->number) + number->delimiter;
        else
            drawn = QString(QChar(0x2022));
        const auto drawnAttributes = [&] {
            return TextAttributes{{Attribute::kelvoListMarker, drawn},
                                  {Attribute::kelvoRole, QStringLiteral("bullet")}};
        };
        into.push_back(fragment(marker.markerRange, Role::bullet,
                                ordered ? drawnAttributes()
                                        : context.cache.attributes(StylingCache::Key{bulletKind}, drawnAttributes),
                                25));
        return;
    }
    into.push_back(fragment(hit->range, Role::taskCheckbox, {}, 31, true));
    // The checked state is part of the key, so two cached sets serve the checkboxes of the pass.
    into.push_back(fragment(hit->range, Role::taskCheckbox,
                            context.cache.attributes(StylingCache::Key{checkboxKind, quint64(hit->isChecked)},
                                                     [&] {
                                                         return TextAttributes{
                                                             {Attribute::taskCheckbox, hit->isChecked},
                                                             {Attribute::kelvoRole, QStringLiteral("taskCheckbox")}};
                                                     }),
                            28));
}

} // namespace MarkdownEngine
