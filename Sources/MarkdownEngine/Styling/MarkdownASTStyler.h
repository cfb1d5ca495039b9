#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorAttachmentFactory.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Extensions/MarkdownExtensionRegistry.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Styling/StylingCache.h>

#include <Platform/Text/AttributedText.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace MarkdownEngine {

using MarkdownEditorFragments = std::vector<MarkdownEditorFragment>;
// Whether the markers (or a formula's source) inside a range are shown.
using MarkdownRangePredicate = std::function<bool(Platform::TextRange)>;

// Turns a parsed note, the selection and a configuration into the attributes,
// fragments and active lines the live editor lays onto the note. A pass never
// changes a character: hiding and decorating are attributes and fragments.
// A namespace of passes; main thread only.
class MarkdownASTStyler {
public:
    struct Request {
        Request(MarkdownDocument document, MarkdownSourceEditorState selection, MarkdownEditorConfiguration config,
                std::shared_ptr<MarkdownEditorAttachmentFactory> attachments, qreal maximumEmbedWidth = 720,
                QHash<QString, Platform::AttributedText> highlightedCode = {});

        MarkdownDocument document;
        MarkdownSourceEditorState selection;
        MarkdownEditorConfiguration config;
        // May be null: then no pictures are made and every formula and diagram shows as source.
        std::shared_ptr<MarkdownEditorAttachmentFactory> attachments;
        qreal maximumEmbedWidth = 720;
        // The coloured content of each fence, keyed by codeKey(block); location 0 is the content's first character.
        QHash<QString, Platform::AttributedText> highlightedCode;
        // activeLineRanges(selection, document.text()) when the caller has
        // them already: a caret's line may be a whole note to find.
        std::optional<QList<Platform::TextRange>> activeLines;
        // An equal text the caller holds (the editor's storage), read in
        // place of the document's: this copy of the document may hold its
        // last keys apart, and reading its text whole would copy the note.
        std::optional<QString> text;

        const QString& documentText() const { return text ? *text : document.text(); }
    };

    struct Result {
        Platform::AttributedText attributedString;
        MarkdownEditorFragmentStore fragments;
        QList<Platform::TextRange> activeLines;
        // Ids of the blocks that asked for a diagram or a formula the services
        // gave no picture for yet (one may come later, announced as an
        // attachment ready); an id may stand twice.
        std::vector<qint64> awaitingPictures;
    };

    struct SelectionResult {
        MarkdownEditorFragments fragments; // in the order they were made
        QList<Platform::TextRange> ranges; // sorted and merged
        QList<Platform::TextRange> activeLines;
        // The partial block's window, grown to hold every tag reaching into it.
        std::optional<Platform::TextRange> window;
        // As in Result, of the styled blocks.
        std::vector<qint64> awaitingPictures;
        // The quoted lines between blocks styled with them (see
        // QuotedLine), sorted; also among `ranges`.
        std::vector<Platform::TextRange> quotedLines;
    };

    // A block styled only within a window around an edit inside it, when the
    // rest of its fragments are known to be the previous pass's, moved: a
    // keystroke in a paragraph megabytes long restyles a word, not the
    // paragraph.
    struct PartialBlock {
        qsizetype index = 0;
        Platform::TextRange window;
    };

    // A task checkbox at the start of an item's content: the three characters "[ ]", "[x]" or "[X]".
    struct CheckboxHit {
        Platform::TextRange range;
        bool isChecked = false;
        friend bool operator==(const CheckboxHit&, const CheckboxHit&) = default;
    };

    // What every block styler of one pass shares. Made once per pass; the
    // request must outlive it.
    struct BlockContext {
        const Request& request;
        MarkdownExtensionRegistry registry;
        QFont bodyFont;
        QString text;
        MarkdownRangePredicate showsMarkers;
        MarkdownRangePredicate revealsFormula;
        std::shared_ptr<MarkdownEditorAttachmentFactory> attachments;
        // A list item's block.range().location to its list group's gutter width.
        QHash<qsizetype, qreal> listGutters;
        // The standard hidden marker's attributes, made once per pass and shared by every hidden marker.
        Platform::TextAttributes hiddenMarker;
        // List prefixes measured in this pass, plain and with tabular digits: they repeat a lot ("- ", "1. ").
        mutable QHash<QString, qreal> prefixWidths[2];
        // Attribute sets and fonts shared by the blocks of this pass.
        mutable StylingCache cache;
        // Ids of the blocks left waiting for a picture (see Result); a block
        // may stand twice.
        mutable std::vector<qint64> awaitingPictures;

        // Runs `styleBlock`, noting the block as waiting when it asked for a
        // picture the services did not give.
        template <typename Style> void watchingPictures(const MarkdownBlock& block, Style&& styleBlock) const
        {
            const quint64 before = attachments ? attachments->unanswered() : 0;
            styleBlock();
            if (attachments && attachments->unanswered() != before)
                awaitingPictures.push_back(block.id());
        }

        const MarkdownEditorConfiguration& config() const { return request.config; }
        // Font = body font, foreground = body text, the given paragraph style.
        Platform::TextAttributes base(const Platform::TextParagraphStyle& paragraph) const;
        // base(paragraphStyle(block, …)), made once for all blocks whose paragraph styles are made alike.
        const Platform::TextAttributes& blockBase(const MarkdownBlock& block) const;
        MarkdownEditorFragment hidden(Platform::TextRange range, MarkdownEditorFragmentRole role) const;
        // A heading's font, made once per level and pass.
        const QFont& headingFont(int level) const;
        // A table header's: the body font in bold.
        const QFont& tableHeaderFont() const;
    };

    // The full pass. In raw source mode: the whole text in the code font, no fragments, no active lines.
    static Result style(const Request& request);
    // Only the blocks on the affected lines: their fragments, the ranges those replace, the new active lines.
    static SelectionResult selectionFragments(const Request& request, const QList<Platform::TextRange>& affectedLines);
    // The blocks selectionFragments styles for those lines: indices, sorted, no repeats.
    static std::vector<qsizetype> blocksOnLines(const MarkdownDocument& document,
                                                const QList<Platform::TextRange>& affectedLines);
    // The given blocks (indices into the document's blocks, sorted, no
    // repeats) styled as the full pass styles them; the ranges are theirs
    // united with the extra ranges, sorted and merged. A partial block (one
    // of the given blocks) gives only the full pass's fragments that lie
    // within its window, grown first over the tags reaching into it; the
    // window, not its block, joins the ranges.
    static SelectionResult blockFragments(const Request& request, const std::vector<qsizetype>& blocks,
                                          const QList<Platform::TextRange>& extraRanges,
                                          const std::optional<PartialBlock>& partial = std::nullopt);
    // The window grown, within the block's range, over the tag characters
    // and hash signs on both sides: a tag meeting it, or beside it, lies
    // inside the grown window, and any tag inside it is found by scanning
    // it alone.
    static Platform::TextRange windowWithTags(QStringView text, Platform::TextRange block, Platform::TextRange window);

    // The lines of each selection and each caret, line breaks included. A line may appear twice.
    static QList<Platform::TextRange> activeLineRanges(const MarkdownSourceEditorState& selection, QStringView text);
    static MarkdownRangePredicate markerVisibility(const Request& request, QList<Platform::TextRange> activeLines);
    // True when the selection reaches into the range: overlap for a selection,
    // strictly inside for a caret. Always false with markers always shown or in raw source mode.
    static MarkdownRangePredicate formulaVisibility(const Request& request);
    // The earliest latex fragment the selection touches by the rule above.
    static std::optional<Platform::TextRange> formulaUnderSelection(const MarkdownSourceEditorState& selection,
                                                                    const MarkdownEditorFragmentStore& store);

    static QFont bodyFont(const MarkdownEditorConfiguration& config);
    // The paragraph style of text no block owns (blank lines): the base
    // style with the spacing the blank-line factor leaves.
    static Platform::TextParagraphStyle bodyParagraphStyle(const MarkdownEditorConfiguration& config, qreal pointSize);
    // Styles one block into the list (its own styler, then the quote styling when quoted).
    static void style(const MarkdownBlock& block, const BlockContext& context, MarkdownEditorFragments& into);

    // The deepest quote level that still indents and draws a bar of its own:
    // each level takes a quote padding from both sides of the column, so past
    // this (128 points a side by default) a quote nested thousands deep would
    // leave its text no room. Deeper levels are drawn as this one.
    static constexpr qsizetype maximumDrawnQuoteDepth = 16;
    static qsizetype drawnQuoteDepth(const MarkdownBlock& block);

    // Block paragraph styles and heading fonts.
    static Platform::TextParagraphStyle
    paragraphStyle(const MarkdownBlock& block, const MarkdownEditorConfiguration& config, const QFont& bodyFont);
    static qreal blockPointSize(const MarkdownBlock& block, const MarkdownEditorConfiguration& config, qreal bodySize);
    static Platform::TextParagraphStyle baseParagraphStyle(const MarkdownEditorConfiguration& config, qreal pointSize);
    static QFont headingFont(int level, const MarkdownEditorConfiguration& config, const QFont& bodyFont);
    // A footnote definition's text: the body font at 95 % of its size.
    static QFont footnoteFont(const QFont& bodyFont);

    // A fence's language (empty when none), U+0001, then "location:length" of its content; empty for other blocks.
    static QString codeKey(const MarkdownBlock& block);

    // Block stylers.
    static void styleQuote(const MarkdownBlock& block, const BlockContext& context,
                           const Platform::TextAttributes& base, MarkdownEditorFragments& into);
    // A quoted line no block owns: a ">" line parting a quote's paragraphs
    // (blank, so it ends the paragraph above it) or a quoted link
    // definition.
    struct QuotedLine {
        Platform::TextRange range; // with its line break
        qsizetype depth = 0;
        std::vector<Platform::TextRange> markers;
    };
    // The quoted lines of `gap`, text no block owns that starts a line.
    static std::vector<QuotedLine> quotedLinesBetween(QStringView text, Platform::TextRange gap);
    // Styled as a quoted paragraph's line of that depth: the bar, the indent
    // and the markers hidden away from the caret, so the quote reads as one
    // across it.
    static void styleQuotedLine(const QuotedLine& line, const BlockContext& context, MarkdownEditorFragments& into);
    static void appendCalloutMarker(const MarkdownBlock& block, MarkdownCallout callout, const BlockContext& context,
                                    MarkdownEditorFragments& into);
    static void styleFootnoteDefinition(const MarkdownBlock& block, const BlockContext& context,
                                        const Platform::TextAttributes& base, MarkdownEditorFragments& into);

    static void styleFence(const MarkdownBlock& block, const BlockContext& context, MarkdownEditorFragments& into);
    static MarkdownEditorAttachmentPointer diagramAttachment(const MarkdownBlock& block, const BlockContext& context);
    static std::optional<Platform::TextRange> fenceInfoRange(const MarkdownBlock& block, QStringView text);
    static void appendHighlight(const Platform::AttributedText& highlighted, const MarkdownBlock& block,
                                const QFont& codeFont, const BlockContext& context, MarkdownEditorFragments& into);

    static QHash<qsizetype, qreal> listGutters(const Request& request, QStringView text, const QFont& font);
    // Of the blocks [firstBlock, endBlock) only: exact for the lists wholly inside.
    static QHash<qsizetype, qreal> listGutters(const Request& request, QStringView text, const QFont& font,
                                               qsizetype firstBlock, qsizetype endBlock);
    static std::optional<CheckboxHit> taskCheckboxRange(const MarkdownBlock& block, QStringView text);
    static void styleListItem(const MarkdownBlock& block, const MarkdownListMarker& marker, const BlockContext& context,
                              const Platform::TextAttributes& base, MarkdownEditorFragments& into);
    static MarkdownEditorFragment collapsedListPrefix(Platform::TextRange range);

    static void styleTable(const MarkdownBlock& block, const MarkdownTable& table, const BlockContext& context,
                           const Platform::TextAttributes& base, MarkdownEditorFragments& into);

    struct DirectiveValues {
        QString name;
        DirectiveArguments arguments;
        bool hasBody = false;
    };
    static void styleDirective(const MarkdownBlock& block, const DirectiveValues& directive,
                               const BlockContext& context, const Platform::TextAttributes& base,
                               MarkdownEditorFragments& into);

    static void styleBlockLatex(const MarkdownBlock& block, const BlockContext& context,
                                const Platform::TextAttributes& base, MarkdownEditorFragments& into);

    // Widths for list gutters: the font's advance, every digit counted at the
    // widest digit's advance (tabular digits by measurement; Qt 6.4 cannot switch
    // the OpenType feature on).
    static qreal measuredWidth(QStringView text, const QFont& font, bool tabularDigits);

private:
    // With blocks, the list gutters of the lists those blocks are in only.
    static BlockContext makeContext(const Request& request, const QList<Platform::TextRange>& activeLines,
                                    const std::vector<qsizetype>* blocks = nullptr);
    // styleQuotedLine for the quoted lines between blocks beside the blocks
    // (all but the partial one) and in the gaps the extra ranges meet; the
    // lines styled, sorted.
    static std::vector<Platform::TextRange> styleQuotedLinesBeside(const Request& request, const BlockContext& context,
                                                                   const std::vector<qsizetype>& blocks,
                                                                   const MarkdownBlock* partialBlock,
                                                                   const QList<Platform::TextRange>& extraRanges,
                                                                   MarkdownEditorFragments& into);
    // The inline styler's fragments of each block with inline spans, in order,
    // with one environment for the pass.
    // A partial block's spans are styled only around its window.
    static void appendInlineFragments(const std::vector<const MarkdownBlock*>& blocks, const BlockContext& context,
                                      const Platform::TextAttributes& baseAttributes, MarkdownEditorFragments& into,
                                      const MarkdownBlock* partialBlock = nullptr, Platform::TextRange window = {});
};

} // namespace MarkdownEngine
