#pragma once

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace Platform::FileSystem {

// The names in a folder that end in `suffix` in any case (as QDir's "*.aff"
// filter matches), among the kinds `filters` lets through, by name. QDir
// turns a name filter into a regular expression, whose library is half a
// megabyte of code made resident for a listing at launch.
QStringList namesEndingWith(const QString& folder, QStringView suffix, QDir::Filters filters);

} // namespace Platform::FileSystem
