#pragma once

#include <functional>
#include <memory>

namespace Editor {
class FolderChooser;
}

namespace Kelvo {

class AppState;

// What the state falls back on when its environment names nothing else: the
// shell's one terminate path and its folder panels. The shell fills them in
// when it loads, so the state reaches the views without including them.
struct ShellFallbacks {
    std::function<void(AppState&)> terminate;
    std::function<std::shared_ptr<Editor::FolderChooser>()> makeChooser;

    // Process-wide: filled once as the shell loads, before any state exists.
    static ShellFallbacks& shared();
};

} // namespace Kelvo
