#pragma once

namespace Kelvo {

// The tabs of the settings window.
enum class SettingsTab {
    general,
    editor,
    appearance,
    themes,
};

} // namespace Kelvo
