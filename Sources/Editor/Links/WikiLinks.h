#pragma once

#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <mutex>
#include <optional>

// Wiki links by name: the target written between "[[" and "]]", and the
// note it names among the workspace's notes. Names compare after full
// lower-casing (no locale) as canonically equivalent texts; accents, widths
// and punctuation count. Pure functions, safe on any thread.
namespace Editor::WikiLinks {

struct Target {
    QString name;                   // trimmed, never empty
    std::optional<QString> heading; // trimmed, never empty when present

    friend bool operator==(const Target&, const Target&) = default;
};

// The text inside a wiki link: the label after the first "|" is dropped,
// then the first "#" splits the name from the heading. A "|" or "#" that is
// part of a larger character (a key-cap emoji) splits nothing.
std::optional<Target> target(QStringView inside);

// The target of the unfinished wiki link the caret is typing, if any.
std::optional<Target> target(QStringView text, qsizetype caret, const QList<Platform::TextRange>& excluding);

// Lower-cased, then " " and "_" become "-"; nothing else changes.
QString slug(QStringView text);

// The form in which two names are compared: full lower case, then NFC.
QString comparisonKey(QStringView text);

// The file's relative path without its extension ("Hand/Target" for
// "Hand/Target.md"), as most tools write a wiki link by path.
QString pathWithoutExtension(const WorkspaceFile& file);

// A note list prepared for many resolutions: every file's name, file name and
// relative path are keyed once, so that one resolution is a table look-up
// instead of a pass over the list. Gives exactly what the plain functions
// below give. Safe to share between threads once made (the slug table is
// built once, on first need).
class Resolver {
public:
    explicit Resolver(QList<WorkspaceFile> files);
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    const QList<WorkspaceFile>& files() const { return m_files; }

    // By name, file name or relative path (with or without its extension)
    // first; by slug of the name only when nothing matched. Ties go to the
    // first relative path in the file browser's order, then to the first
    // listed. The heading plays no part.
    std::optional<WorkspaceFile> resolve(const Target& target) const;
    std::optional<WorkspaceFile> resolve(QStringView linkText) const;
    // The notes whose name or file name (not relative path) equals the name,
    // in the order resolve() ranks them. The name is not parsed.
    QList<WorkspaceFile> candidates(QStringView name) const;

private:
    std::optional<WorkspaceFile> first(const QList<int>* indexes) const;
    QList<int> ordered(QList<int> indexes) const;

    QList<WorkspaceFile> m_files;
    QHash<QString, QList<int>> m_byKey;     // name, file name and both relative path keys
    QHash<QString, QList<int>> m_byNameKey; // name and file name keys
    mutable std::once_flag m_slugsMade;
    mutable QHash<QString, QList<int>> m_bySlug;
};

std::optional<WorkspaceFile> resolve(const Target& target, const QList<WorkspaceFile>& files);
std::optional<WorkspaceFile> resolve(QStringView linkText, const QList<WorkspaceFile>& files);
QList<WorkspaceFile> candidates(QStringView name, const QList<WorkspaceFile>& files);
bool exists(QStringView linkText, const QList<WorkspaceFile>& files);

// The names (as written) of the notes a text's wiki links name; embeds do
// not count.
QSet<QString> names(const QString& text);

} // namespace Editor::WikiLinks
