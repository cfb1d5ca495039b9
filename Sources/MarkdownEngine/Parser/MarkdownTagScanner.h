#pragma once

#include "MarkdownDocument.h"
#include "MarkdownParseOptions.h"

#include <Platform/Core/EditedText.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace MarkdownEngine {

// A tag of a note: "#name" in the body, or an item of the front matter's
// "tags" key.
struct MarkdownTag {
    enum class Source { body, frontMatter };

    // Without the hash sign, case kept.
    QString name;
    // Body: the hash sign and the name. Front matter: the trimmed item as
    // written (a leading "#" and trailing "/" included).
    Platform::TextRange range;
    Source source = Source::body;

    // The name split at "/", empty pieces dropped.
    QStringList components() const;
    // The name before its last "/"; none without one.
    std::optional<QString> parentName() const;
    // Components minus one; 0 when there are none.
    qsizetype depth() const;

    friend bool operator==(const MarkdownTag&, const MarkdownTag&) = default;
};

// Finds tags in a note's body and front matter. Pure functions, safe on any
// thread.
class MarkdownTagScanner {
public:
    // Distinct names, body tags first in text order, then front-matter
    // tags; compared exactly ("Work" and "work" are two names).
    static QStringList names(const QString& text, const MarkdownParseOptions& options = {});
    // Every tag, body then front matter, duplicates kept.
    static QList<MarkdownTag> tags(const QString& text, const MarkdownParseOptions& options = {});
    static QList<MarkdownTag> bodyTags(const QString& text, const MarkdownParseOptions& options);
    static QList<MarkdownTag> frontMatterTags(const QString& text, const MarkdownParseOptions& options = {});

    // What a scan takes from a parse: a note's own parse serves the scan of
    // the text it was made of, which then needs no parse of its own.
    struct Parsed {
        QList<Platform::TextRange> exclusions;
        QList<MarkdownTag> frontMatter;
    };
    // None when the document was read with options that find other blocks
    // or spans than `options` would.
    static std::optional<Parsed> parsed(const MarkdownDocument& document, const MarkdownParseOptions& options = {});
    // names() of the text the parse was made of.
    static QStringList names(QStringView text, const Parsed& parsed);
    // The same, read in the stretches an edited text lies in: an open
    // note's keys are not written out into a fresh note-sized copy.
    static QStringList names(const Platform::EditedText::Stretches& text, const Parsed& parsed);

    // The body tags outside `excluded`, in text order.
    static QList<MarkdownTag> bodyTags(QStringView text, const QList<Platform::TextRange>& excluded);
    static QList<MarkdownTag> bodyTags(const Platform::EditedText::Stretches& text,
                                       const QList<Platform::TextRange>& excluded);
    // Where the body scan must not look: fenced code, maths and HTML blocks,
    // code spans, inline HTML tags, the parenthesised address of inline
    // links and images, a wiki link's target (before any "|") and the text
    // between top-level blocks (link reference definitions). Front matter,
    // link texts, inline maths and the text between HTML tags are scanned.
    // The editor colours tags by the same ranges.
    static QList<Platform::TextRange> exclusionRanges(const MarkdownDocument& document);
    // The block's share of them (its spans and the blocks it holds, not the
    // text between blocks), appended in no set order.
    static void appendExclusions(const MarkdownBlock& block, QStringView text, QList<Platform::TextRange>& into);

    static bool isTagCharacter(char16_t unit);
    // On one user-perceived character.
    static bool isTagCharacter(QStringView character);
    static bool isBodyTagName(QStringView name);
    // Whether a hash sign at `position` may start a tag.
    static bool canOpenTag(qsizetype position, QStringView text);
};

} // namespace MarkdownEngine
