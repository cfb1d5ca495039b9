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
    // Where the list goes in a container of the width: under the anchor
    // (2 points below it), kept inside the container's right edge.
    static QPoint placement(int containerWidth, const std::optional<QRectF>& anchor)
    {
        return CompletionList::placement(containerWidth, listWidth + 8, anchor);
    }
};

} // namespace Kelvo
