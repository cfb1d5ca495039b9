#pragma once

#include "Kelvo/Completion/CompletionList.h"

#include <QtCore/QStringList>

namespace Kelvo {

class TagCompletionModel;

// The tag pop-up: the ranked tags, each as its last component over its
// parent path, 240 points wide, rows 44 points high.
class TagCompletionList final : public CompletionList {
    Q_OBJECT
public:
    static constexpr int listWidth = 240;
    static constexpr int rowHeight = 44;

    TagCompletionList(TagCompletionModel& model, std::function<void(int)> choose, QWidget* parent = nullptr);

    // The tag split at "/" with empty pieces dropped.
    static QStringList components(const QString& tag);
    // The last component, or the whole tag when it has none.
    static QString title(const QString& tag);
    // The components before the last joined with " / "; empty for a tag of
    // one component.
    static QString parentLine(const QString& tag);
};

} // namespace Kelvo
