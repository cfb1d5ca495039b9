#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QStringList>

class QMimeData;

namespace MarkdownEngine::EditorDrops {

// The extensions of note files, lower case.
const QStringList& noteExtensions();

// The dropped file URLs the editor hands to its host to open, in drop order:
// existing folders, and files with a note extension (whether or not they
// exist yet).
QList<Platform::FileURL> noteFileURLs(const QMimeData* data);

// Whether the editor takes the drop at all: an image it can paste, or at
// least one note file or folder.
bool accepts(const QMimeData* data);

} // namespace MarkdownEngine::EditorDrops
