#pragma once

#include "Kelvo/Completion/CompletionList.h"

namespace Kelvo {

class SlashMenuModel;

// The slash menu's pop-up: the ranked commands with their icon, title and
// detail line, 308 points wide, rows 44 points high.
class SlashMenuList final : public CompletionList {
    Q_OBJECT
public:
    static constexpr int listWidth = 308;
    static constexpr int rowHeight = 44;

    SlashMenuList(SlashMenuModel& model, std::function<void(int)> choose, QWidget* parent = nullptr);
};

} // namespace Kelvo
