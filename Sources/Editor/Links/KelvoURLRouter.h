#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <expected>
#include <optional>
#include <variant>

namespace Editor {

// What a "kelvo://" link asks for. Texts compare by canonical equivalence.
namespace KelvoURLCommands {
// A path relative to the workspace or absolute; resolve it with
// KelvoURLRouter::resolve before touching the file.
struct Open {
    QString path;
    std::optional<QString> heading;
};
struct OpenName {
    QString name;
    std::optional<QString> heading;
};
struct NewNote {
    std::optional<QString> title;
    std::optional<QString> folder; // relative to the workspace
    std::optional<QString> content;
    std::optional<QString> template_; // relative to the workspace, as written
};
struct Search {
    QString query;
};
struct Tag {
    QString name;
};
struct Unknown {
    QString action; // decoded, case kept
};
struct Invalid {
    QString reason; // a localized sentence
};
struct Daily { };
struct Graph { };

bool operator==(const Open&, const Open&);
bool operator==(const OpenName&, const OpenName&);
bool operator==(const NewNote&, const NewNote&);
bool operator==(const Search&, const Search&);
bool operator==(const Tag&, const Tag&);
bool operator==(const Unknown&, const Unknown&);
bool operator==(const Invalid&, const Invalid&);
inline bool operator==(const Daily&, const Daily&)
{
    return true;
}
inline bool operator==(const Graph&, const Graph&)
{
    return true;
}
} // namespace KelvoURLCommands

// The variant's index is the case number (open 0 ... graph 8).
struct KelvoURLCommand : std::variant<KelvoURLCommands::Open, KelvoURLCommands::OpenName, KelvoURLCommands::NewNote,
                                      KelvoURLCommands::Search, KelvoURLCommands::Tag, KelvoURLCommands::Unknown,
                                      KelvoURLCommands::Invalid, KelvoURLCommands::Daily, KelvoURLCommands::Graph> {
    using variant::variant;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    template <typename Case> const Case* as() const { return std::get_if<Case>(this); }
    bool isInvalid() const { return is<KelvoURLCommands::Invalid>(); }
};

// Turns "kelvo://action?name=value&…#fragment" links into commands. Links
// come from any program or web page: routing only parses and checks, never
// touches a file, and refuses what it cannot use with `Invalid`. Stateless;
// safe on any thread.
class KelvoURLRouter {
public:
    static inline const QString scheme = QStringLiteral("kelvo");
    // The known actions; routing does not read the list.
    static const QStringList& actions();

    // The refusal for paths that could reach outside the workspace.
    static constexpr char16_t leavesWorkspace[] = u"The path is not allowed to leave the workspace.";
    // The refusal for a path that holds a control character (NUL, a line
    // break) and would otherwise stay inside.
    static constexpr char16_t holdsControlCharacter[] = u"The path in the link holds a control character.";

    // The URL's encoded text, routed as text.
    static KelvoURLCommand route(const QUrl& url);
    static KelvoURLCommand route(const QString& link);

    // The checked resolution every command runs before touching a file: the
    // path (relative, or absolute) joined to the root with symbolic links
    // resolved must lie at or below the resolved root. A ".." component or a
    // control character is refused outright. On success, the location
    // expressed under the root as the caller holds it; otherwise the
    // localized refusal.
    static std::expected<Platform::FileURL, QString> resolve(const QString& path, const Platform::FileURL& root);

    // The folder carrying out the command would make the workspace: an open
    // link whose absolute path names a folder other than the workspace's
    // root (any folder while none is open). A web page may send such a link,
    // and the next "new" or "daily" link would write into that folder, so the
    // user is asked first; nothing else a link does changes the workspace.
    // Reads the file system, like `resolve`.
    static std::optional<Platform::FileURL> workspaceSwitch(const KelvoURLCommand& command,
                                                           const std::optional<Platform::FileURL>& root);

    // The pieces of routing, open for tests.
    struct Parsed {
        QString action;
        QHash<QString, QString> parameters; // names lower-cased; the first occurrence wins
    };
    enum class PathScope {
        workspace, // must stay inside the workspace; never absolute
        document,  // may also be absolute
    };
    static std::optional<Parsed> parse(const QString& link);
    static std::optional<QString> safePath(const QString& path, PathScope scope);

private:
    static std::optional<QString> nonEmpty(const std::optional<QString>& text);
};

} // namespace Editor
