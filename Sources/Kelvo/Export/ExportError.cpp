#include "Kelvo/Export/ExportError.h"

#include <Editor/Localized.h>

namespace Kelvo {

QString localizedDescription(ExportError error)
{
    switch (error) {
    case ExportError::renderingFailed:
        return Editor::Localized::string(QStringLiteral("The document could not be rendered for export."));
    case ExportError::renderingTimedOut:
        return Editor::Localized::string(QStringLiteral("Rendering the document timed out. Please try again."));
    }
    return {};
}

} // namespace Kelvo
