#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {

// What outlives a run: the open folder and notes, the sidebar's expansion,
// carets, panel visibility and the quick-open recents. A plain value; the
// application state decides when to save it. Paths stored by the operations
// below are standardized (dots removed, links kept), so two spellings of one
// path give one entry.
struct WorkspaceSession {
    static constexpr int maxCarets = 400;
    static constexpr int maxRecents = 30;

    std::optional<QString> rootPath;
    QStringList openPaths;
    std::optional<QString> selectedPath;
    QStringList expandedPaths;    // order carries no meaning
    QMap<QString, qint64> carets; // standardized note path → caret (UTF-16 units)
    // Standardized note path → the text position at the top of its view, so
    // that a note opens scrolled where it was left. Its paths are among
    // `carets`' (the same bound holds); the file's key "tops" may be absent.
    QMap<QString, qint64> tops;
    bool sidebarVisible = true;
    bool outlineVisible = true;
    QStringList quickOpenRecents; // most recent first
    std::optional<QString> lastOpenedPath;

    static const WorkspaceSession& empty();

    // The record in the support folder, or `empty` when it is missing or any
    // required key is missing or mistyped. Limits are not applied on reading.
    static WorkspaceSession load();
    // Replaces "session.json" atomically; a failure keeps the old file and is
    // not reported.
    void save() const;

    static std::optional<WorkspaceSession> fromJson(const QByteArray& json);
    QByteArray toJson() const; // pretty-printed, keys sorted

    // A full table takes no new notes and evicts nothing. A note without
    // a top given keeps the one it had.
    void remember(qint64 caret, const Platform::FileURL& note, std::optional<qint64> top = std::nullopt);
    std::optional<qint64> caret(const Platform::FileURL& note) const;
    std::optional<qint64> top(const Platform::FileURL& note) const;
    // Drops the note's caret and top.
    void forget(const QString& path);

    // None of these saves: the application state writes the record when it
    // keeps one (removals at once).
    void addRecent(const Platform::FileURL& note);
    void removeRecent(const Platform::FileURL& note);
    void clearRecents(); // keeps `lastOpenedPath`
    // The recents that still exist, at most `limit` of them (negative: all);
    // missing ones stay in the record. Stops looking once it has enough.
    QList<Platform::FileURL> recentURLs(qsizetype limit = -1) const;

    friend bool operator==(const WorkspaceSession&, const WorkspaceSession&) = default;
};

} // namespace Editor
