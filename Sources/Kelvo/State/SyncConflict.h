#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>
#include <QtCore/QUuid>

namespace Kelvo {

// A note changed both here and elsewhere: the conflict sheet offers the two
// versions. Nothing is written while one is pending.
struct SyncConflict {
    enum class Kind {
        editedBothPlaces, // the file changed on disk while the note had unsaved edits
        iCloudVersions,   // iCloud Drive keeps unresolved conflict versions of the file
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::editedBothPlaces;
    Platform::FileURL url;
    QString name;      // the file name without extension, shown in the sheet
    QString otherText; // the version found on disk, or the newest iCloud conflict version

    // Each conflict raised is a new one: equal ids, equal conflicts.
    friend bool operator==(const SyncConflict& a, const SyncConflict& b) { return a.id == b.id; }
};

// The user's answer in the conflict sheet; `later` is offered only for
// iCloud versions.
enum class SyncResolution {
    keepMine,
    useOther,
    keepBoth,
    later,
};

} // namespace Kelvo
