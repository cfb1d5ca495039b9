#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>

#include <optional>

namespace Kelvo {

class AppState;
struct EditorHandle;

enum class ExportKind {
    html,
    pdf,
    image,
};

// The export and print commands' target: the state object, the editor and
// the active note's file. The commands themselves come with export.
struct DocumentActions {
    QPointer<AppState> state;
    const EditorHandle* proxy = nullptr;
    std::optional<Platform::FileURL> fileURL;
};

} // namespace Kelvo
