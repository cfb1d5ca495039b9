#pragma once

#include "Kelvo/State/PublishedField.h"
#include "Kelvo/State/SyncConflict.h"

#include <QtCore/QObject>

#include <optional>

namespace Kelvo {

// The conflict waiting for the user's answer, if any: disk sync and link
// maintenance raise it, the sidebar presents its sheet. The state owns it.
class PendingSyncConflict final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KELVO_PUBLISHED(std::optional<SyncConflict>, conflict, setConflict, std::nullopt)

signals:
    void aboutToChange();
    void conflictChanged();
};

} // namespace Kelvo
