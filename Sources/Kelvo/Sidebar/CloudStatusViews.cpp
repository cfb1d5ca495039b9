/*
 * Maps iCloud states to what the sidebar shows: a symbol, a conflict flag and a localized text.
 * One `look` describes a single note's state, the other boils a whole folder's states down to one
 * line. Both return a plain value and keep no state, so a caller can compare two looks to see
 * whether anything changed. `cloudInk` then turns the conflict flag into a colour.
 */
#include "Kelvo/Sidebar/CloudStatusViews.h"

#include <Editor/Localized.h>
#include <Platform/Appearance/SystemColors.h>

namespace Kelvo {

using Editor::CloudItemState;
using Editor::Localized;

namespace CloudStateBadge {

CloudStatusLook look(CloudItemState state)
{
    switch (state) {
    case CloudItemState::current:
        return {QStringLiteral("checkmark.icloud"), false, Localized::string(QStringLiteral("In iCloud"))};
    case CloudItemState::notDownloaded:
        return {QStringLiteral("icloud.and.arrow.down"), false,
                Localized::string(QStringLiteral("In iCloud only. Opening it downloads it."))};
    case CloudItemState::downloading:
        return {QStringLiteral("arrow.down.circle"), false,
                Localized::string(QStringLiteral("Downloading from iCloud"))};
    case CloudItemState::uploading:
        return {QStringLiteral("icloud.and.arrow.up"), false, Localized::string(QStringLiteral("Uploading to iCloud"))};
    case CloudItemState::conflict:
        return {QStringLiteral("exclamationmark.icloud"), true,
                Localized::string(QStringLiteral("Changed on two devices"))};
    }
    // Reached when the value is none of the enumerators above; the look is then empty, with no
    // symbol and no text.
    return {};
}

} // namespace CloudStateBadge

namespace CloudSyncSummary {

CloudStatusLook look(const QHash<QString, CloudItemState>& states)
{
    qlonglong conflicts = 0;
    qlonglong uploads = 0;
    qlonglong downloads = 0;
    // Walks the hash's values; the paths are not needed. A state outside these three adds to no
    // count.
    for (const auto state : states) {
        if (state == CloudItemState::conflict)
            ++conflicts;
        else if (state == CloudItemState::uploading)
            ++uploads;
        else if (state == CloudItemState::downloading)
            ++downloads;
    }
    // The first count above zero decides the line alone. One conflict and two uploads give "1
    // changed on two devices", and the uploads go unmentioned.
    if (conflicts > 0)
        return {QStringLiteral("exclamationmark.icloud"), true,
                Localized::string(QStringLiteral("%lld changed on two devices"), {conflicts})};
    if (uploads > 0)
        return {QStringLiteral("icloud.and.arrow.up"), false,
                Localized::string(QStringLiteral("Uploading %lld"), {uploads})};
    if (downloads > 0)
        return {QStringLiteral("icloud.and.arrow.down"), false,
                Localized::string(QStringLiteral("Downloading %lld"), {downloads})};
    // Also the answer for an empty hash.
    return {QStringLiteral("checkmark.icloud"), false, Localized::string(QStringLiteral("Synced with iCloud"))};
}

QString helpText()
{
    return Localized::string(QStringLiteral("This folder syncs with iCloud Drive."));
}

} // namespace CloudSyncSummary

QColor cloudInk(const CloudStatusLook& look, const QColor& ink)
{
    return look.isConflict ? Platform::systemColor(Platform::SystemColor::systemOrange) : ink;
}

} // namespace Kelvo
