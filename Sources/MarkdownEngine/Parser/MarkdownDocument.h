#pragma once

#include "MarkdownBlock.h"
#include "MarkdownInline.h"
#include "MarkdownOutline.h"
#include "MarkdownParseOptions.h"
#include "MarkdownTextStatistics.h"

#include <Platform/Core/EditedText.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace MarkdownEngine {

// A parsed note. Made only by parse(); a value apart from its blocks, which
// are new objects of its own parse and may be read on any thread. text() may
// write the last keys into the document's buffer: one thread reads a
// document at a time.
class MarkdownDocument {
public:
    struct WikiLink {
        QString target;
        QString display;
        // The span's content range, not its whole range.
        Platform::TextRange range;

        friend bool operator==(const WikiLink&, const WikiLink&) = default;
    };

    // What a re-parse changed, in blocks: the new document's blocks
    // [firstBlock, firstBlock + insertedBlocks) are new and replace the
    // previous document's [firstBlock, firstBlock + removedBlocks); the
    // blocks before are the previous ones, those after the previous ones
    // moved by delta. The text ranges are what was parsed again, in the
    // previous and in the new text.
    struct BlockChange {
        qsizetype firstBlock = 0;
        qsizetype removedBlocks = 0;
        qsizetype insertedBlocks = 0;
        qsizetype delta = 0;
        Platform::TextRange previousRange;
        Platform::TextRange range;
        // Everything was parsed again: options changed, or the edit reached
        // across blocks (a definition, front matter, a maths block's closer).
        bool isWhole = true;
        // When the block holding the edit took its spans over from the
        // previous one (the edit opened, closed and paired nothing): the
        // range, in the new text, of its one top-level span made again.
        // Every other span of that block is the previous one moved.
        std::optional<Platform::TextRange> remadeSpans;
    };

    MarkdownDocument(const MarkdownDocument&) = default;
    MarkdownDocument(MarkdownDocument&&) noexcept = default;
    MarkdownDocument& operator=(const MarkdownDocument&) = default;
    MarkdownDocument& operator=(MarkdownDocument&&) noexcept = default;
    ~MarkdownDocument();

    // Never fails: any text gives a document.
    static MarkdownDocument parse(const QString& text, const MarkdownParseOptions& options = MarkdownParseOptions());
    // The same document as parse(text, options), made by parsing again only
    // the blocks around the part of the text that differs from previous's;
    // the blocks before and after are taken over (moved, not copied, when
    // previous holds the only reference).
    static MarkdownDocument parse(const QString& text, const MarkdownParseOptions& options, MarkdownDocument&& previous,
                                  BlockChange* change = nullptr);
    // The same, told where the texts may differ: every character outside
    // `edited` (positions of the new text) equals the previous text's at the
    // same distance from its end, so only the characters inside it are
    // compared (a keystroke in a long note compares a few, not the note).
    // A range that cannot hold the change in length is not trusted.
    static MarkdownDocument parse(const QString& text, const MarkdownParseOptions& options, MarkdownDocument&& previous,
                                  Platform::TextRange edited, BlockChange* change = nullptr);

    // Written out first when the keys since the last write wait apart (see
    // m_text): a reader of every character pays for the move of the rest.
    const QString& text() const { return m_text.text(); }
    qsizetype textLength() const { return m_text.length(); }
    // The characters of `range` (clipped to the text), read without writing
    // the waiting keys out: a keystroke reads a few around the edit.
    QString textIn(Platform::TextRange range) const { return m_text.textIn(range); }
    // The text with the waiting keys apart, for readers that take it in
    // stretches (a copy of it shares the buffers and writes nothing out).
    const Platform::EditedText& editedText() const { return m_text; }
    // Every block of the note in text order; quotation and list nesting are
    // told by each block's depths, not by containers.
    const QList<MarkdownBlockPointer>& blocks() const { return m_blocks; }
    // Lower-cased label to the definition's text.
    const QHash<QString, QString>& footnoteDefinitions() const { return m_footnoteDefinitions; }
    // Label key (linkDefinitionKey) to destination.
    const QHash<QString, QString>& linkDefinitions() const { return m_linkDefinitions; }
    // The key of linkDefinitions() a label as written is found under.
    static QString linkDefinitionKey(QStringView label);
    // Label key to title, for the definitions that have one.
    const QHash<QString, QString>& linkTitles() const { return m_linkTitles; }
    const MarkdownParseOptions& options() const { return m_options; }

    // Each top-level block's forEach, in order.
    void forEachBlock(const std::function<void(const MarkdownBlock&)>& visit) const;
    // Every span, nested ones included, by location (stable: outer before inner).
    QList<MarkdownInline> inlines() const;
    // The first block holding `location`; a block of length 0 counts as 1.
    MarkdownBlockPointer block(qsizetype location) const;
    // The shortest span holding `location` (earliest on ties).
    std::optional<MarkdownInline> token(qsizetype location) const;
    // One item per heading block.
    QList<MarkdownOutlineItem> outline() const;
    QList<WikiLink> wikiLinks() const;
    // MarkdownTextStatistics::measure over the document's text.
    MarkdownTextStatistics statistics(Platform::TextRange range, bool isSelection) const;
    QList<QString> footnoteReferences() const;

    // The readable text of a Markdown fragment: the content of its text,
    // code, emphasis, link, wiki-link, strikethrough and highlight spans,
    // line feeds as spaces; the input itself when that is empty.
    static QString plainText(const QString& text);

private:
    MarkdownDocument() = default;
    static MarkdownDocument reparse(const QString& text, const MarkdownParseOptions& options,
                                    MarkdownDocument&& previous, std::optional<Platform::TextRange> edited,
                                    BlockChange* change);

    // The keys typed since the text was last written out wait apart, so
    // that a keystroke in a long note does not move the rest of it.
    Platform::EditedText m_text;
    QList<MarkdownBlockPointer> m_blocks;
    QHash<QString, QString> m_footnoteDefinitions;
    QHash<QString, QString> m_linkDefinitions;
    QHash<QString, QString> m_linkTitles;
    MarkdownParseOptions m_options;
};

// Attribute keys the styling sets and the live editor reads back.
namespace MarkdownAttributeKey {
inline QString wikiLinkID()
{
    return QStringLiteral("Kelvo.wikiLinkID");
}
inline QString taskCheckbox()
{
    return QStringLiteral("Kelvo.taskCheckbox");
}
} // namespace MarkdownAttributeKey

} // namespace MarkdownEngine
