#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantList>

namespace Kelvo {

// The design's texts name the other platform's own places ("this Mac",
// "Finder"); the application says them the Linux way through this one table
// (PlaceNames.cpp), applied to the text after its lookup.
QString saidTheLinuxWay(const QString& text);

// The interface text for an English key, said the Linux way.
QString localizedText(const QString& key, const QVariantList& arguments = {});

} // namespace Kelvo
