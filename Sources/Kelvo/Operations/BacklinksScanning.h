#pragma once

#include <Editor/Links/Backlinks.h>
#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>

namespace Kelvo {

// The side column's backlinks list as the application state drives it: a
// new scan of the notes that link to or mention `target`, reading open notes
// from `textOverrides` (keyed by canonical path). A newer request cancels a
// running scan. The state does nothing while none is set.
class BacklinksScanning {
public:
    virtual ~BacklinksScanning() = default;
    virtual void update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                        const Editor::WikiLinks::TextOverrides& textOverrides)
    {
        Q_UNUSED(target);
        Q_UNUSED(files);
        Q_UNUSED(textOverrides);
    }
};

} // namespace Kelvo
