#pragma once

#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace Kelvo {

// What a badge or summary shows: a symbol, whether it is the conflict
// orange (else the caller's ink), and a text (the badge's tooltip and
// accessible name, or the summary's line).
struct CloudStatusLook {
    QString symbol;
    bool isConflict = false;
    QString text;
    friend bool operator==(const CloudStatusLook&, const CloudStatusLook&) = default;
};

namespace CloudStateBadge {
CloudStatusLook look(Editor::CloudItemState state);
} // namespace CloudStateBadge

namespace CloudSyncSummary {
// Conflicts first, then uploads, then downloads; notes only in the cloud
// are never counted.
CloudStatusLook look(const QHash<QString, Editor::CloudItemState>& states);
QString helpText();
} // namespace CloudSyncSummary

// The colour of a look: the system orange for a conflict, else the ink.
QColor cloudInk(const CloudStatusLook& look, const QColor& ink);

} // namespace Kelvo
