#pragma once

#include "Kelvo/FileListModels/RankedFileListModel.h"

namespace Kelvo {

// The template picker, shown for a new note or an insertion: the templates
// its owner lists, ranked against the typed query. It knows no files: the
// owner sets `listFiles` and `choose`, which reads `purpose` to know what to
// do. Announces as its base does. Main thread only.
class TemplatePickerModel final : public RankedFileListModel {
    Q_OBJECT

public:
    enum class Purpose {
        newNote,
        insert,
    };

    explicit TemplatePickerModel(QObject* parent = nullptr)
        : RankedFileListModel(parent)
    {
    }

    std::function<void(const Editor::WorkspaceFile&)> choose;

    Purpose purpose() const { return m_purpose; }

    // Shows the picker for the purpose with an empty query over the
    // templates as they are now. Closing keeps the purpose.
    void show(Purpose purpose);
    // Hides the picker, then hands the highlighted template to `choose`;
    // nothing without one.
    void commit();

signals:
    void purposeChanged();

private:
    void publishPurpose(Purpose purpose);

    Purpose m_purpose = Purpose::newNote;
};

} // namespace Kelvo
