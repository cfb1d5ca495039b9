#pragma once

#include <Editor/Model/WorkspaceTree.h>
#include <Editor/Search/WorkspaceSearchHits.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

// Backlinks (notes linking to a note) and unlinked mentions (notes naming
// its title in plain prose), as search results. Texts come from the
// overrides (keyed by canonical path only), else the shared note-text cache,
// else the file: read, then decoded only where its raw bytes may hold what
// the scan looks for, and not kept.
// Results follow relative paths in the file browser's order; hit numbers run
// from 0 across the whole result. Pure apart from reading notes; meant for a
// background task, which `isCancelled` reports on before each note.
namespace Editor::WikiLinks {

using TextOverrides = QHash<QString, QString>;
using CancellationTest = std::function<bool()>;

// At most this many hits per note, and this many mention matches per note.
inline constexpr int maximumHitsPerNote = 200;
inline constexpr int maximumMentionsPerNote = 100;

QList<WorkspaceSearch::FileResult> backlinks(const WorkspaceFile& target, const QList<WorkspaceFile>& files,
                                             const TextOverrides& textOverrides = {},
                                             const CancellationTest& isCancelled = {});
// For a name that reaches no note: the notes whose wiki links use the name.
QList<WorkspaceSearch::FileResult> backlinks(QStringView linkText, const QList<WorkspaceFile>& files,
                                             const CancellationTest& isCancelled = {});

QList<WorkspaceSearch::FileResult> unlinkedMentions(const WorkspaceFile& target, const QList<WorkspaceFile>& files,
                                                    const TextOverrides& textOverrides, bool excludingTitle,
                                                    const CancellationTest& isCancelled = {});
QList<WorkspaceSearch::FileResult> unlinkedMentions(QStringView name, const QList<WorkspaceFile>& files,
                                                    const CancellationTest& isCancelled = {});

// Whether the range lies wholly in plain prose of the text.
bool isUnlinkedMention(Platform::TextRange range, const QString& text, bool excludingTitle);

// The text with everything that is not prose (code, links, wiki links,
// images, HTML, fences, front matter, maths blocks, definition lines, web
// addresses, and with `excludingTitle` the first line) blanked out with
// spaces; same UTF-16 length and line breaks.
QString maskedForMentions(const QString& text, bool excludingTitle);

} // namespace Editor::WikiLinks
