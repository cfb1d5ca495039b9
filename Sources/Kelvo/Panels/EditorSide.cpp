/*
 * Holds the outline and backlinks for the open note, and hands out a scanner through which others
 * fill the backlinks model without knowing this object.
 */
#include "Kelvo/Panels/EditorSide.h"

#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/Panels/BacklinksModel.h"

#include <QtCore/QPointer>

namespace Kelvo {

namespace {

class SideScanner final : public BacklinksScanning {
public:
    explicit SideScanner(BacklinksModel* model) : m_model(model) {}
    void update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                const Editor::WikiLinks::TextOverrides& textOverrides) override
    {
        if (m_model)
            m_model->update(target, files, textOverrides);
    }

private:
    // Held weakly because the scanner is shared and may outlive the model, which its parent
    // EditorSide deletes.
    QPointer<BacklinksModel> m_model;
};

} // namespace

EditorSide::EditorSide(QObject* parent) : QObject(parent), m_backlinks(new BacklinksModel(this)) {}

EditorSide::~EditorSide() = default;

void EditorSide::update(const std::optional<Platform::FileURL>& fileURL,
                        const QList<MarkdownEngine::MarkdownOutlineItem>& outline)
{
    // An update for the same note, such as a new outline after typing, keeps its backlinks.
    if (fileURL != m_fileURL)
        m_backlinks->clear();
    m_fileURL = fileURL;
    m_outline = outline;
    emit changed();
}

std::shared_ptr<BacklinksScanning> EditorSide::scanner() { return std::make_shared<SideScanner>(m_backlinks); }

} // namespace Kelvo
