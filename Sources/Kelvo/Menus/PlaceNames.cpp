/*
 * Swaps a whole English title for its Linux wording through a fixed table, built on the first
 * call.
 */
#include "Kelvo/Menus/PlaceNames.h"

#include <QtCore/QHash>

namespace Kelvo {

QString linuxPlaceTitle(const QString& english)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("Show in Finder"), QStringLiteral("Show in File Manager")},
        {QStringLiteral("Reveal in Finder"), QStringLiteral("Reveal in File Manager")},
        {QStringLiteral("Keep Notes on This Mac"), QStringLiteral("Keep Notes on This Computer")},
        {QStringLiteral("Choose a Folder on This Mac…"), QStringLiteral("Choose a Folder on This Computer…")},
        {QStringLiteral("Copy This Folder to This Mac…"), QStringLiteral("Copy This Folder to This Computer…")},
    };
    // The match is exact, case and the single "…" character included; the second argument returns
    // an unlisted title.
    return table.value(english, english);
}

} // namespace Kelvo
