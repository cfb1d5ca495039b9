#pragma once

#include <Editor/Links/WikiLinks.h>
#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <expected>
#include <memory>
#include <optional>

// Every reference a note makes to another file, where it points, and how a
// note's text changes when a note or folder moves. Ranges are UTF-16 units of
// the text searched. Pure functions, safe on any thread.
namespace Editor::WorkspaceLinks {

using Platform::TextRange;

enum class Kind { wiki, markdown, image, embed };

struct Reference {
    Kind kind = Kind::wiki;
    // As written: a Markdown destination without its angle brackets, or a
    // wiki link's target text ("Plan#Goals").
    QString destination;
    TextRange range; // the whole span ("[[...]]" without a leading "!")
    // The characters naming the target, which a rewrite replaces: a wiki
    // link's note name only; for a reference-style link, inside its
    // definition line; inside angle brackets when written with them.
    std::optional<TextRange> destinationRange;

    friend bool operator==(const Reference&, const Reference&) = default;
};

// Every wiki link, embed, Markdown link and image, by position; parses the
// text once (none for a text without "[" or "<").
QList<Reference> references(const QString& text);

// Outer white space and one pair of enclosing "<" ">" removed.
QString unwrapped(QStringView destination);

// The local file a Markdown destination names, seen from the note at
// `from`; none for web links, other schemes and remote hosts. The query and
// fragment never reach the result.
std::optional<Platform::FileURL> localURL(QStringView destination, const Platform::FileURL& from);

std::optional<Platform::FileURL> resolve(const Reference& reference, const WorkspaceFile& from,
                                         const QList<WorkspaceFile>& files);

// What to write between "[[" and "]]" to reach the file: its name when the
// bare name reaches it, else its relative path. Check the result with
// isWikiLinkable(): a file named by hand may hold what a wiki link reads as
// its own syntax.
QString wikiName(const WorkspaceFile& file, const QList<WorkspaceFile>& files);
QString wikiName(const WorkspaceFile& file, const WikiLinks::Resolver& files);

// Whether "[[" + name + "]]" and "![[" + name + "]]" read the name whole:
// no "#" (heading), "|" (label), unbalanced "[" or "]", line break or outer
// blank in it, and no "^" or "=" first (a block reference, a formula).
bool isWikiLinkable(QStringView name);

// A Markdown link from the note at `from` to the file at `target`, for a
// file no wiki link can name: the label with "\", "[", "]" and a leading
// "^" escaped, the relative path percent-encoded, the heading (if any) as
// its fragment.
QString markdownLink(QStringView label, const Platform::FileURL& from, const Platform::FileURL& target,
                     const std::optional<QString>& heading = std::nullopt);

// --- Rewriting on relocation ---

// One move or rename of a note or folder.
struct Relocation {
    Platform::FileURL old;  // standardized
    Platform::FileURL new_; // standardized
    // Paths at or under which a file counts as moved: the old path, then
    // (unless the item was itself a symbolic link) that path with links
    // resolved.
    QStringList prefixes;

    // Made before the move, it can tell whether the item is a link.
    static Relocation make(const Platform::FileURL& from, const Platform::FileURL& to);

    // Where the file is after the move; the URL unchanged when the move does
    // not concern it. Prefixes match case-sensitively on whole components.
    Platform::FileURL applying(const Platform::FileURL& url) const;

    QJsonObject toJson() const;
    static std::optional<Relocation> fromJson(const QJsonValue& value);

    friend bool operator==(const Relocation&, const Relocation&) = default;
};

Platform::FileURL movedURL(const Platform::FileURL& url, const Platform::FileURL& from, const Platform::FileURL& to);

struct Edit {
    TextRange range; // in the text before the rewrite
    QString text;
    friend bool operator==(const Edit&, const Edit&) = default;
};

struct Rewrite {
    QString text;
    QList<Edit> edits; // from the end of the text towards its start, none overlapping
    // Rewrites applied earlier to the same buffer, oldest first; a caret is
    // mapped through them before this rewrite's own edits.
    QList<Rewrite> preceding;

    // A caret offset in the text before the rewrite (and before `preceding`),
    // mapped into the new text. A caret inside a replaced range keeps its
    // distance from the range's start, cut to the replacement.
    qsizetype caret(qsizetype offset) const;

    friend bool operator==(const Rewrite&, const Rewrite&) = default;
};

// The notes of a workspace before and after one relocation, prepared once
// for rewriting many notes (the moved records and both name tables are made
// on first need).
class RewriteContext {
public:
    RewriteContext(const QList<WorkspaceFile>& files, const Platform::FileURL& root, Relocation relocation);

    const Relocation& relocation() const { return m_relocation; }
    const WikiLinks::Resolver& before() const { return m_before; }
    const WikiLinks::Resolver& after() const;
    // The record a file has at its new place.
    WorkspaceFile moved(const Platform::FileURL& newURL) const;
    // Whether the relocation may change which file a wiki link's target
    // reaches, or where that file is: only when the target's name, file name,
    // relative path (with or without extension) or slug key is one that a
    // record changed by the relocation has, before or after it.
    bool mayChange(const WikiLinks::Target& target) const;

private:
    WikiLinks::Resolver m_before;
    Platform::FileURL m_root;
    Relocation m_relocation;
    mutable std::unique_ptr<WikiLinks::Resolver> m_after;
    mutable QSet<QString> m_changedKeys; // with after(): the keys, and slug keys, of changed records
};

// The note's text with every reference that pointed at a moved file pointing
// at its new place, and every relative link of a moved note still reaching
// its target. `note` and `files` are as before the move. `parsedReferences`,
// when given, must be references() of this very text.
Rewrite rewriting(const QString& text, const WorkspaceFile& note, const QList<WorkspaceFile>& files,
                  const Platform::FileURL& moving, const Platform::FileURL& to, const Platform::FileURL& root,
                  const std::optional<Relocation>& relocation = std::nullopt,
                  const std::optional<QList<Reference>>& parsedReferences = std::nullopt);
Rewrite rewriting(const QString& text, const WorkspaceFile& note, const RewriteContext& context,
                  const std::optional<QList<Reference>>& parsedReferences = std::nullopt);

} // namespace Editor::WorkspaceLinks
