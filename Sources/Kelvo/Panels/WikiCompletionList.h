#pragma once

#include "Kelvo/Completion/CompletionList.h"

namespace Kelvo {

class WikiCompletionModel;

// The wiki-link pop-up over the editor: up to eight files, each as its name
// over its folder, on a floating surface 260 points wide.
class WikiCompletionList final : public CompletionList {
    Q_OBJECT
public:
    static constexpr int listWidth = 260;
    static constexpr int rowHeight = 40;

    WikiCompletionList(WikiCompletionModel& model, std::function<void(int)> choose, QWidget* parent = nullptr);
    ~WikiCompletionList() override;

    // min(40 × rows + 12, 300).
    static int listHeight(qsizetype rows) { return CompletionList::listHeight(rowHeight, rows); }
};

} // namespace Kelvo
