#include "Kelvo/SideColumnModels/EditorSide.h"

#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocument.h"

#include <MarkdownEngine/Coordinator/EditorReveals.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>

#include <cstdlib>
#include <optional>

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

// The heading as the text holds it now. The outline shown may lag the
// last keystrokes by a moment (it moves once typing pauses): of the headings
// with the entry's level and title, the one nearest to where it was.
MarkdownEngine::OutlineEntry current(const MarkdownEngine::OutlineEntry& entry, const QString& text)
{
    std::optional<MarkdownEngine::OutlineEntry> nearest;
    for (const MarkdownEngine::OutlineEntry& heading : MarkdownEngine::MarkdownOutline::entries(text)) {
        if (heading.level != entry.level || heading.title != entry.title)
            continue;
        if (!nearest
            || std::abs(heading.contentStart - entry.contentStart)
                   < std::abs(nearest->contentStart - entry.contentStart))
            nearest = heading;
    }
    return nearest.value_or(entry);
}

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
            coordinator->selectAndReveal(
                MarkdownEngine::MarkdownOutline::range(current(entry, coordinator->text()), coordinator->text()));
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
