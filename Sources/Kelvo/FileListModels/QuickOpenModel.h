#pragma once

#include "Kelvo/FileListModels/RankedFileListModel.h"

namespace Kelvo {

// The quick-open panel: the notes its owner lists, ranked against the typed
// query. It knows no workspace: the owner sets `listFiles` and `openFile`.
// Announces as its base does. Main thread only.
class QuickOpenModel final : public RankedFileListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit QuickOpenModel(QObject* parent = nullptr)
        : RankedFileListModel(parent)
    {
    }

    std::function<void(const Editor::WorkspaceFile&)> openFile;

    bool loading() const { return m_loading; }

    // Shows the panel over a fresh list of notes; the last query stays.
    void show();
    // While shown: lists the notes again and re-ranks.
    void refresh();
    // Hides the panel, then opens the highlighted note; nothing without one.
    void open();

signals:
    void loadingChanged();

private:
    void publishLoading(bool loading);

    bool m_loading = false;
};

} // namespace Kelvo
