/*
 * Shared helpers for the link tests: they build workspace file records from relative paths, cut
 * out the text a range covers, and let failed expectations print ranges and URLs readably.
 */
#pragma once

#include "Editor/Model/TestSupport.h"

#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>

namespace Platform {
// GoogleTest finds PrintTo through the namespace of the printed type, so these overloads must stay
// in Platform.
inline void PrintTo(const TextRange& range, std::ostream* out)
{
    *out << '{' << range.location << ", " << range.length << '}';
}
inline void PrintTo(const FileURL& url, std::ostream* out)
{
    *out << url.path().toStdString();
}
} // namespace Platform

namespace LinksTest {

// A note record under a root, as a workspace listing makes it.
inline Editor::WorkspaceFile note(const QString& root, const QString& relativePath)
{
    return Editor::WorkspaceFile::make(Platform::FileURL(root + u'/' + relativePath), Platform::FileURL(root));
}

inline QList<Editor::WorkspaceFile> notes(const QString& root, const QStringList& relativePaths)
{
    // Keeps the given order and any duplicates, since tests pick files by index.
    QList<Editor::WorkspaceFile> result;
    for (const QString& path : relativePaths)
        result.append(note(root, path));
    return result;
}

using EditorTest::readFile;
using EditorTest::writeFile;

// The text a range covers, for readable expectations.
inline QString slice(const QString& text, const Platform::TextRange& range)
{
    // Locations and lengths count UTF-16 units, as QString does.
    return text.mid(range.location, range.length);
}

} // namespace LinksTest
