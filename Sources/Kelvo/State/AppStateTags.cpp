// The state object's side of the tag index: a rescan half a second after
// the last poke, with the open notes' unsaved texts.
#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"

#include <QtCore/QPointer>

namespace Kelvo {

void AppState::refreshTags()
{
    const std::optional<Platform::FileURL>& root = m_workspace->root();
    const QString key = (root ? root->path() : QString()) + u'#' + QString::number(m_index->generation());
    // Typing calls this after every change: the note listing is made once
    // per root and index generation, only the overrides are rebuilt.
    if (!m_tagListing || m_tagListing->key != key) {
        QList<Editor::WorkspaceFile> files;
        if (root) {
            QList<Platform::FileURL> urls;
            urls.reserve(m_workspace->notes().size());
            for (const Editor::MarkdownFile& note : m_workspace->notes())
                urls.append(note.url());
            files = Editor::WorkspaceFile::listing(urls, *root);
        }
        m_tagListing = TagListing{key, std::move(files)};
    }
    // The open notes' texts are taken when the rescan starts: held from
    // every keystroke until then, they would make the next key copy the note.
    const QPointer<AppState> weak(this);
    m_tags->scheduleRefreshAskingTexts(
        m_tagListing->files, [weak] { return weak ? weak->unsavedTagTexts() : QHash<QString, QString>(); },
        Platform::Scheduler::seconds(tagRefreshDelay));
}

QHash<QString, QString> AppState::unsavedTagTexts()
{
    QHash<QString, QString> overrides;
    if (!m_tagListing)
        return overrides;
    for (const OpenDocument* document : m_documents) {
        const Platform::FileURL url = document->url().standardized();
        auto known = m_tagListing->canonicalPaths.find(url.path());
        if (known == m_tagListing->canonicalPaths.end())
            known = m_tagListing->canonicalPaths.insert(url.path(), Editor::MarkdownFile(url).canonicalPath());
        const QString& path = *known;
        if (!overrides.contains(path))
            overrides.insert(path, document->text());
    }
    return overrides;
}

void AppState::selectTagFromEditor(const QString& name)
{
    setSelectedTag(name);
    setSidebarMode(Editor::SidebarMode::tags);
    if (!m_settings->focusMode() && !m_settings->showsSidebar())
        m_settings->setShowsSidebar(true);
}

} // namespace Kelvo
