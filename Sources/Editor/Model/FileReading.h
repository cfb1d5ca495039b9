#pragma once

#include <Platform/Core/FileReading.h>

namespace Editor {

// The note core reads every file through the platform's reader.
using Platform::readWholeFile;

} // namespace Editor
