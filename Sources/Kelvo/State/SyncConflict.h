#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>
#include <QtCore/QUuid>

namespace Kelvo {

// A note changed both here and elsewhere: the conflict sheet offers the two
// versions. Nothing is written while one is pending.
struct SyncConflict {
    enum class Kind {
        editedBothPlaces,
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::editedBothPlaces;
    Platform::FileURL url;
    QString name;
    QString otherText; // the version found on disk

    friend bool operator==(const SyncConflict&, const SyncConflict&) = default;
};

} // namespace Kelvo
