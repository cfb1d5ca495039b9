#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <MarkdownEngine/Core/MarkdownEditorServices.h>

#include <QtCore/QList>
#include <QtCore/QSet>

#include <memory>

namespace Editor::WikiLinks {
class Resolver;
}

namespace Kelvo {

// The editor's wiki-link resolver over a snapshot of the document index: a
// link reaches a note (with its folder as subtitle and "?" when several notes
// share the name) or is missing. Its fingerprint changes with the index's
// generation or the number of names, which makes the editor restyle links.
class FileWikiResolver final : public MarkdownEngine::WikiLinkResolver {
public:
    FileWikiResolver(QList<Editor::WorkspaceFile> files, qint64 generation);
    ~FileWikiResolver() override;

    const QSet<QString>& names() const { return m_names; }
    qint64 generation() const { return m_generation; }
    const QList<Editor::WorkspaceFile>& files() const;

    MarkdownEngine::MarkdownLinkResolution resolve(const QString& inside) const override;
    // "generation:names", both decimal.
    QString fingerprint() const override;

private:
    QSet<QString> m_names;
    qint64 m_generation = 0;
    // Keyed once, so that restyling a note full of links does one look-up
    // per link instead of a pass over every note.
    std::unique_ptr<Editor::WikiLinks::Resolver> m_resolver;
};

} // namespace Kelvo
