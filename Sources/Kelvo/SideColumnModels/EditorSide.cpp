#include "Kelvo/SideColumnModels/EditorSide.h"

#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocument.h"

#include <MarkdownEngine/Coordinator/EditorReveals.h>

namespace Kelvo {

namespace {

class SideScanner final : public BacklinksScanning {
public:
    explicit SideScanner(BacklinksModel* model)
        : m_model(model)
    {
    }
    void update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                const Editor::WikiLinks::TextOverrides& textOverrides) override
    {
        if (m_model)
            m_model->update(target, files, textOverrides);
    }

private:
    QPointer<BacklinksModel> m_model;
};

} // namespace

EditorSide::EditorSide(QObject* parent)
    : QObject(parent)
    , m_backlinks(new BacklinksModel(this))
{
}

EditorSide::~EditorSide() = default;

void EditorSide::update(const std::optional<Platform::FileURL>& fileURL,
                        const QList<MarkdownEngine::OutlineEntry>& outline)
{
    if (fileURL != m_fileURL)
        m_backlinks->clear();
    m_fileURL = fileURL;
    emit fileURLChanged();
    m_outline = outline;
    emit outlineChanged();
}

void EditorSide::reveal(const MarkdownEngine::OutlineEntry& entry, const OpenDocument* document)
{
    const std::optional<Platform::FileURL> target = document ? std::optional(document->url()) : std::nullopt;
    if (target == m_fileURL) {
        // The editor's own text, not the note's: the two differ for a moment
        // while an edit is on its way.
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = proxy ? proxy->coordinator() : nullptr)
            coordinator->selectAndReveal(MarkdownEngine::MarkdownOutline::range(entry, coordinator->text()));
        return;
    }
    if (!m_fileURL || !openLinked)
        return;
    const OpenDocument* opened = openLinked(*m_fileURL, std::nullopt);
    // The opened note's editor is made later: the reveal waits for it, so
    // it selects in that note and never in the one shown now.
    if (opened && reveals)
        reveals->request(
            MarkdownEngine::EditorReveal::range(MarkdownEngine::MarkdownOutline::range(entry, opened->text())));
}

std::shared_ptr<BacklinksScanning> EditorSide::scanner()
{
    return std::make_shared<SideScanner>(m_backlinks);
}

} // namespace Kelvo
