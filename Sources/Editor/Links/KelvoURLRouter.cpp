/*
 * Turns the text of a link into a typed command, or into an `Invalid` that carries a localised
 * reason. `route` has `parse` split and decode the link, drops blank parameters through
 * `nonEmpty`, and passes paths to `safePath`, which looks only at their text. Links on disk are
 * followed later, when a caller hands a path and a root to `resolve`, or a command to
 * `workspaceSwitch`. No call leaves state behind for the next.
 */
#include <Editor/Links/KelvoURLRouter.h>

#include <Editor/Links/UriReference.h>
#include <Editor/Localized.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QFileInfo>

#include <algorithm>

namespace Editor {

namespace KelvoURLCommands {

namespace {
// Canonical equality makes "é" written as one code point equal to "e" plus a combining accent, so
// the commands below compare equal across both spellings.
bool same(const QString& a, const QString& b)
{
    return Platform::Unicode::canonicallyEqual(a, b);
}
bool same(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two missing values are equal, and a missing one differs from an empty string. Once the first
    // test holds, `!a` means both are missing, so neither is dereferenced.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
} // namespace

bool operator==(const Open& a, const Open& b)
{
    return same(a.path, b.path) && same(a.heading, b.heading);
}
bool operator==(const OpenName& a, const OpenName& b)
{
    return same(a.name, b.name) && same(a.heading, b.heading);
}
bool operator==(const NewNote& a, const NewNote& b)
{
    return same(a.title, b.title) && same(a.folder, b.folder) && same(a.content, b.content)
           && same(a.template_, b.template_);
}
bool operator==(const Search& a, const Search& b)
{
    return same(a.query, b.query);
}
bool operator==(const Tag& a, const Tag& b)
{
    return same(a.name, b.name);
}
bool operator==(const Unknown& a, const Unknown& b)
{
    return same(a.action, b.action);
}
bool operator==(const Invalid& a, const Invalid& b)
{
    return same(a.reason, b.reason);
}

} // namespace KelvoURLCommands

namespace {

using namespace KelvoURLCommands;

// "+" is a space; a malformed escape keeps the text with only that change,
// so "100%" stays "100%" and "%2B" is a plus sign.
QString decoded(QStringView text)
{
    QString spaced = text.toString();
    // Must come before percent decoding: done afterwards, it would also turn the plus sign from
    // "%2B" into a space.
    spaced.replace(u'+', u' ');
    return WorkspaceLinks::percentDecoded(spaced).value_or(spaced);
}

KelvoURLCommand invalid(const char16_t* reason)
{
    return Invalid{Localized::string(QString::fromUtf16(reason))};
}

// C0, DEL and C1: the file system cuts a path at NUL ("x/..%00" would act as
// "x/.."), and no note name holds the others.
bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool hasControlCharacter(QStringView path)
{
    return std::any_of(path.begin(), path.end(), isControlCharacter);
}

// Why `safePath` refused a path. One that passes once its control
// characters are gone names no note, but reaches no further than any other
// path: saying it would leave the workspace would mislead.
KelvoURLCommand refusedPath(const QString& path, KelvoURLRouter::PathScope scope)
{
    QString printable = path;
    printable.removeIf(isControlCharacter);
    // "a%00b" decodes to a path that passes as "ab", so the control character is named as the
    // reason. "x/..%00" is still refused as "x/..", so it is reported as leaving the workspace.
    if (printable != path && KelvoURLRouter::safePath(printable, scope))
        return invalid(KelvoURLRouter::holdsControlCharacter);
    return invalid(KelvoURLRouter::leavesWorkspace);
}

// A link whose target is missing cannot be resolved, so the check above
// would see its own name; a write through it would still land wherever it
// points.
bool holdsDanglingLink(const Platform::FileURL& item, const Platform::FileURL& root)
{
    if (!item.path().startsWith(root.path()))
        return false;
    const QStringList below = item.path().sliced(root.path().size()).split(u'/', Qt::SkipEmptyParts);
    QString prefix = root.path();
    for (const QString& component : below) {
        // Builds each ancestor from the root downwards. A root of "/" already ends in a slash and
        // gets no second one.
        prefix += (prefix.endsWith(u'/') ? u""_qs : u"/"_qs) + component;
        const QFileInfo info(prefix);
        // `exists()` follows links, so a link that does not exist is one whose target is missing.
        if (info.isSymLink() && !info.exists())
            return true;
        // Nothing can exist below a missing component, so the walk ends here. A note yet to be
        // created is therefore no obstacle.
        if (!info.exists())
            return false;
    }
    return false;
}

} // namespace

const QStringList& KelvoURLRouter::actions()
{
    // `route` compares against its own literals and does not read this list, so a new action has
    // to be added in both places.
    static const QStringList known{u"open"_qs, u"new"_qs, u"daily"_qs, u"search"_qs, u"tag"_qs, u"graph"_qs};
    return known;
}

std::optional<KelvoURLRouter::Parsed> KelvoURLRouter::parse(const QString& link)
{
    const QStringView text = Platform::trimmedWhitespaceAndNewlines(link);
    const qsizetype separator = text.indexOf(u"://");
    if (separator < 0)
        return std::nullopt;
    if (Platform::Unicode::lowercased(text.first(separator)) != scheme)
        return std::nullopt;

    QStringView rest = text.sliced(separator + 3);
    // The fragment goes first, so a "?" after "#" starts no query, and a "#" inside a value must
    // be written "%23".
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest = rest.first(hash);
    QStringView path = rest;
    QStringView query;
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        path = rest.first(question);
        query = rest.sliced(question + 1);
    }
    while (path.startsWith(u'/'))
        path = path.sliced(1);
    while (path.endsWith(u'/'))
        path.chop(1);

    Parsed parsed;
    // Splitting happens before decoding, so "path=a%26b" stays one parameter with the value "a&b".
    for (const QStringView piece : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString name = Platform::Unicode::lowercased(decoded(equals < 0 ? piece : piece.first(equals)));
        // The first use of a name wins, even when its value is empty: "name=&name=x" keeps the
        // empty one, which `route` then treats as missing.
        if (name.isEmpty() || parsed.parameters.contains(name))
            continue;
        parsed.parameters.insert(name, equals < 0 ? QString() : decoded(piece.sliced(equals + 1)));
    }
    // Keeps the case as written; `route` lowercases a copy for matching and reports the original
    // in `Unknown`.
    parsed.action = decoded(path);
    return parsed;
}

// Missing and blank text both become no value, so "name=+" counts as no name. Text that is kept
// loses its outer whitespace.
std::optional<QString> KelvoURLRouter::nonEmpty(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QStringView kept = Platform::trimmedWhitespaceAndNewlines(*text);
    if (kept.isEmpty())
        return std::nullopt;
    return kept.toString();
}

// Checks and tidies the text without touching the disk: "a//b/" becomes "a/b". An absolute path
// passes only in the document scope.
std::optional<QString> KelvoURLRouter::safePath(const QString& path, PathScope scope)
{
    const bool absolute = path.startsWith(u'/');
    if (absolute && scope == PathScope::workspace)
        return std::nullopt;
    if (hasControlCharacter(path))
        return std::nullopt;
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    // Compares whole components, so "a..b" passes while "a/../b" does not. Empty text and "/" have
    // no components and are refused.
    if (components.isEmpty() || components.contains(u".."_qs))
        return std::nullopt;
    const QString joined = components.join(u'/');
    // Splitting dropped the leading slash, so an absolute path gets it back.
    return absolute ? u'/' + joined : joined;
}

std::expected<Platform::FileURL, QString> KelvoURLRouter::resolve(const QString& path, const Platform::FileURL& root)
{
    const auto refused = [] { return std::unexpected(Localized::string(QString::fromUtf16(leavesWorkspace))); };
    const auto safe = safePath(path, PathScope::document);
    if (!safe || root.isEmpty())
        return refused();

    const Platform::FileURL heldRoot = root.standardized();
    const Platform::FileURL candidate
        = safe->startsWith(u'/') ? Platform::FileURL(*safe).standardized() : heldRoot.appending(*safe).standardized();
    // Both sides have their links resolved: a link inside the root that points outside is caught,
    // and a root that is itself reached through a link still matches.
    const QString realRoot = heldRoot.resolvingSymlinks().standardized().path();
    const QString real = candidate.resolvingSymlinks().standardized().path();
    const auto below = [](const QString& item, const QString& folder) {
        // The added slash keeps "/ws2/a" from counting as below "/ws".
        return item == folder || item.startsWith(folder == u"/" ? folder : folder + u'/');
    };
    if (!below(real, realRoot))
        return refused();
    // Callers key notes by paths under the root as they hold it; an absolute
    // path written through another spelling of the root is brought under it.
    Platform::FileURL result = candidate;
    if (!below(candidate.path(), heldRoot.path())) {
        // With a real root of "/data/ws", "/data/ws/a/b.md" leaves "/a/b.md" and then "a/b.md".
        // The root itself leaves nothing.
        const QString relative = real.sliced(realRoot.size()).mid(1);
        result = relative.isEmpty() ? heldRoot : heldRoot.appending(relative);
    }
    // Tests `result` rather than `candidate`, because by now it lies under `heldRoot`, where the
    // walk starts.
    if (holdsDanglingLink(result, heldRoot))
        return refused();
    return result;
}

// Gives a folder only for an `Open` whose absolute path is an existing directory other than the
// current root. Without a root, any such directory counts.
std::optional<Platform::FileURL> KelvoURLRouter::workspaceSwitch(const KelvoURLCommand& command,
                                                                 const std::optional<Platform::FileURL>& root)
{
    const auto* open = command.as<Open>();
    if (!open || !open->path.startsWith(u'/') || !QFileInfo(open->path).isDir())
        return std::nullopt;
    const auto real = [](const Platform::FileURL& folder) { return folder.resolvingSymlinks().standardized().path(); };
    const Platform::FileURL folder = Platform::FileURL::fromPath(open->path);
    // Compared with links resolved, so reaching the current workspace by another spelling is no
    // switch. The folder returned keeps the link's spelling.
    if (root && real(*root) == real(folder))
        return std::nullopt;
    return folder;
}

KelvoURLCommand KelvoURLRouter::route(const QUrl& url)
{
    // The encoded form keeps the escapes, so `parse` can split on the real separators and decode
    // once.
    return route(QString::fromUtf8(url.toEncoded()));
}

KelvoURLCommand KelvoURLRouter::route(const QString& link)
{
    const auto parsed = parse(link);
    if (!parsed)
        return invalid(u"Not a kelvo:// link.");
    if (parsed->action.isEmpty())
        return invalid(u"The link has no action.");

    // Names passed here must be lowercase, because `parse` lowercases the keys it stores.
    const auto parameter = [&](const char16_t* name) -> std::optional<QString> {
        const auto found = parsed->parameters.constFind(QString::fromUtf16(name));
        return nonEmpty(found == parsed->parameters.cend() ? std::nullopt : std::optional<QString>(*found));
    };
    const QString action = Platform::Unicode::lowercased(parsed->action);

    if (action == u"open") {
        const auto heading = parameter(u"heading");
        // A path takes precedence over a name, and a refused path ends in an error instead of
        // falling back to the name.
        if (const auto path = parameter(u"path")) {
            const auto safe = safePath(*path, PathScope::document);
            if (!safe)
                return refusedPath(*path, PathScope::document);
            return Open{*safe, heading};
        }
        if (const auto name = parameter(u"name"))
            return OpenName{*name, heading};
        return invalid(u"The open link needs a path or a name.");
    }
    if (action == u"new") {
        // Each field is optional, so a bare "new" link is valid.
        NewNote note{parameter(u"title"), parameter(u"folder"), parameter(u"content"), parameter(u"template")};
        if (note.folder) {
            const auto safe = safePath(*note.folder, PathScope::workspace);
            if (!safe)
                return refusedPath(*note.folder, PathScope::workspace);
            // The folder travels in its tidied form, "a//b/" as "a/b".
            note.folder = safe;
        }
        // The template is checked but carried as written.
        if (note.template_ && !safePath(*note.template_, PathScope::workspace))
            return refusedPath(*note.template_, PathScope::workspace);
        return note;
    }
    if (action == u"daily")
        return Daily{};
    if (action == u"search") {
        if (const auto query = parameter(u"query"))
            return Search{*query};
        return invalid(u"The search link needs a query.");
    }
    if (action == u"tag") {
        if (const auto name = parameter(u"name"))
            return Tag{*name};
        return invalid(u"The tag link needs a name.");
    }
    if (action == u"graph")
        return Graph{};
    return Unknown{parsed->action};
}

} // namespace Editor
