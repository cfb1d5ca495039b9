#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace Kelvo {

// Two versions of a note (changed both here and elsewhere, or one kept
// beside it by an interrupted save): the conflict sheet offers both.
// Nothing is written while one is pending.
struct SyncConflict {
    enum class Kind {
        editedBothPlaces, // the file changed on disk while the note had unsaved edits
        iCloudVersions,   // iCloud Drive keeps unresolved conflict versions of the file
        interruptedSave,  // a save that did not finish left other text beside the note
    };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::editedBothPlaces;
    Platform::FileURL url;
    QString name;      // the file name without extension, shown in the sheet
    // The version found on disk, the newest iCloud conflict version, or the
    // text an interrupted save kept beside the note.
    QString otherText;
    // The file beside the note that holds `otherText` (an interrupted save only).
    std::optional<Platform::FileURL> keptBeside;
    // The note is known to hold neither the kept text nor the text that was
    // being saved, but part of each (an interrupted save only).
    bool torn = false;

    // Each conflict raised is a new one: equal ids, equal conflicts.
    friend bool operator==(const SyncConflict& a, const SyncConflict& b) { return a.id == b.id; }
};

// The user's answer in the conflict sheet; `later` is offered only for
// iCloud versions. For an interrupted save, "mine" is the note as it is and
// "other" the text kept beside it.
enum class SyncResolution {
    keepMine,
    useOther,
    keepBoth,
    later,
};

} // namespace Kelvo
