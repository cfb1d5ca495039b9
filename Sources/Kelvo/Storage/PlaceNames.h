#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace Kelvo {

// The design's texts name the other platform's own places ("this Mac",
// "Finder"); the application gives them their Linux names through this one table
// (PlaceNames.cpp), applied to the text after its lookup.
QString withLinuxPlaceNames(const QString& text);

// The interface text for an English key, with Linux place names.
QString localizedText(const QString& key, const QVariantList& arguments = {});

} // namespace Kelvo
