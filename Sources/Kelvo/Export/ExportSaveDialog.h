#pragma once

#include "Kelvo/Export/ExportKind.h"

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>

#include <optional>

class QWidget;

namespace Kelvo {

// Asks where an export goes: the file chosen, or none when cancelled.
// `suggested` is the file proposed: the note's folder, its name and the
// kind's extension.
class ExportSaveDialog {
public:
    virtual ~ExportSaveDialog() = default;
    virtual std::optional<Platform::FileURL> choose(ExportKind, const Platform::FileURL& /*suggested*/) { return {}; }
};

// The save dialog: one file type by kind, starting in the suggested file's
// folder with its name filled in, new folders allowed.
class FileExportSaveDialog final : public ExportSaveDialog {
public:
    std::optional<Platform::FileURL> choose(ExportKind kind, const Platform::FileURL& suggested) override;
};

} // namespace Kelvo
