#pragma once

#include <QtCore/QString>

namespace Kelvo {

// Why an export or print job ended without its output (beyond the errors of
// the engine and the file system, which carry their own text).
enum class ExportError {
    renderingFailed,
    renderingTimedOut,
};

QString localizedDescription(ExportError error);

} // namespace Kelvo
