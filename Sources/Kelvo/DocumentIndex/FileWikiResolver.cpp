/*
 * Turns the text inside a wiki link into something the editor can show and open, looking it up
 * among notes fixed at construction.
 */
#include "Kelvo/DocumentIndex/FileWikiResolver.h"

#include <Editor/Links/WikiLinks.h>

namespace Kelvo {

FileWikiResolver::FileWikiResolver(QList<Editor::WorkspaceFile> files, qint64 generation)
    : m_generation(generation)
{
    // Must run before `files` is moved into the resolver below.
    for (const auto& file : files)
        m_names.insert(file.name);
    m_resolver = std::make_unique<Editor::WikiLinks::Resolver>(std::move(files));
}

// Defined here because the header only forward-declares `Resolver`, which the `unique_ptr` needs
// complete to delete it.
FileWikiResolver::~FileWikiResolver() = default;

const QList<Editor::WorkspaceFile>& FileWikiResolver::files() const
{
    return m_resolver->files();
}

MarkdownEngine::MarkdownLinkResolution FileWikiResolver::resolve(const QString& inside) const
{
    const auto target = Editor::WikiLinks::target(inside);
    if (!target)
        return MarkdownEngine::MarkdownLinkResolution::missing();
    const auto note = m_resolver->resolve(*target);
    if (!note)
        return MarkdownEngine::MarkdownLinkResolution::missing();
    MarkdownEngine::MarkdownLinkResolution resolution;
    resolution.title = note->name;
    if (!note->folder.isEmpty())
        resolution.subtitle = note->folder;
    resolution.url = note->url.toQUrl();
    resolution.anchor = target->heading;
    if (m_resolver->candidates(target->name).size() > 1)
        resolution.badge = QStringLiteral("?");
    resolution.exists = true;
    return resolution;
}

QString FileWikiResolver::fingerprint() const
{
    // Notes sharing a name count once: generation 7 with files named A, A and B gives "7:2".
    return QString::number(m_generation) + u':' + QString::number(m_names.size());
}

} // namespace Kelvo
