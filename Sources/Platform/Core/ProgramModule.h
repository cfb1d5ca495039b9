#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>

namespace Platform {

// A shared module of the program's own (the script engine, PDF composition),
// loaded on first use so that a launch maps none of the libraries behind it.
namespace ProgramModule {

// Where the program's modules are: lib/kelvo beside bin/ in the build tree,
// the install's own folder after install.
QStringList folders();

// The exported function `entryName` of the module file `fileName`, from the
// first of `folders` that holds the file, or why none could be had. A module
// once loaded stays loaded: what it made and the exit handlers it registered
// run its code until the process ends.
std::expected<QFunctionPointer, QString> entry(const QString& fileName, const char* entryName,
                                               const QStringList& folders);

// Says once on standard error, per module, that a feature is off and why.
void reportUnavailable(const QString& fileName, const QString& consequence, const QString& why);

} // namespace ProgramModule

} // namespace Platform
