#pragma once

#include <QtCore/QString>

namespace Kelvo {

// Titles that name the other platform's own places, said the Linux way
// ("Show in Finder" → "Show in File Manager", "This Mac" → "This Computer").
// Every other English title comes back as it is. The menus and the menu
// state enforcer both go through here, so their titles always agree.
QString linuxPlaceTitle(const QString& english);

} // namespace Kelvo
