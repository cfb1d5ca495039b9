#include "Kelvo/Storage/StorageError.h"

#include <Editor/Localized.h>

namespace Kelvo {

QString StorageError::localizedDescription() const
{
    if (code == Code::stillDownloading)
        return Editor::Localized::string(
            QStringLiteral("Some notes are still downloading from iCloud. Try again in a moment."));
    return systemError ? systemError->localizedDescription() : QString();
}

} // namespace Kelvo
