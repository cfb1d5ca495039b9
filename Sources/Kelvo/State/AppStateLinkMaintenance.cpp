#include "Kelvo/State/AppState.h"

namespace Kelvo {

// The least form: the move and the moved note's own text, restored on
// failure. Journaling and the other notes' references come with the
// link-maintenance pass.
std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::maintainingLinks(const Platform::FileURL& from, const Platform::FileURL& to,
                           const std::optional<QString>& primaryContents, const FileStep& relocate,
                           const FileStep& rollback)
{
    Q_UNUSED(from);
    if (m_referenceMaintenanceError)
        return std::unexpected(Editor::MarkdownFileError::notWritable(*m_referenceMaintenanceError));
    if (auto moved = relocate(); !moved)
        return std::unexpected(moved.error());
    Editor::WorkspaceLinks::Rewrite rewrite;
    if (!primaryContents)
        return rewrite;
    rewrite.text = *primaryContents;
    if (auto written = m_environment.writeStep(Editor::MarkdownFile(to.standardized()), rewrite.text); !written) {
        if (rollback)
            (void)rollback();
        return std::unexpected(written.error());
    }
    return rewrite;
}

} // namespace Kelvo
