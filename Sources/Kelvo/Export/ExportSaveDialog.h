#pragma once

#include "Kelvo/Export/ExportKind.h"

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>

#include <optional>

class QWidget;

namespace Kelvo {

// Asks where an export goes: the file chosen, or none when cancelled.
class ExportSaveDialog {
public:
    virtual ~ExportSaveDialog() = default;
    virtual std::optional<Platform::FileURL> choose(ExportKind, const QString& /*suggestedName*/) { return {}; }
};

// The save dialog: one file type by kind, the note's name suggested, new
// folders allowed, the starting folder left to the dialog.
class FileExportSaveDialog final : public ExportSaveDialog {
public:
    std::optional<Platform::FileURL> choose(ExportKind kind, const QString& suggestedName) override;
};

} // namespace Kelvo
