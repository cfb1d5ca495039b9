#pragma once

#include "Kelvo/State/AppAlert.h"
#include "Kelvo/State/PublishedField.h"

#include <QtCore/QObject>

#include <optional>

namespace Kelvo {

// Two alerts saying the same thing are still two alerts: the second is shown too.
inline bool isSameValue(const std::optional<AppAlert>& a, const std::optional<AppAlert>& b)
{
    return a.has_value() == b.has_value() && (!a || (a->id == b->id && *a == *b));
}

// The alert the main window shows, if any: anything that reports raises it,
// the window clears it once dismissed. The state owns it.
class PendingAlert final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KELVO_PUBLISHED(std::optional<AppAlert>, alert, setAlert, std::nullopt)

signals:
    void aboutToChange();
    void alertChanged();
};

} // namespace Kelvo
