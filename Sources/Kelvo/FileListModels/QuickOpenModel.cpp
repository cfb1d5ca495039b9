/*
 * Lists the owner's files on each show or refresh, ranks them through the base, and hands the
 * highlighted one to `openFile`.
 */
#include "Kelvo/FileListModels/QuickOpenModel.h"

namespace Kelvo {

void QuickOpenModel::publishLoading(bool loading)
{
    emit aboutToChange();
    m_loading = loading;
    emit loadingChanged();
}

void QuickOpenModel::show()
{
    publishVisible(true);
    publishSelection(0);
    publishLoading(true);
    publishListedFiles();
    publishLoading(false);
    rerank();
}

void QuickOpenModel::refresh()
{
    if (!isVisible())
        return;
    publishListedFiles();
    rerank();
}

void QuickOpenModel::open()
{
    const auto chosen = highlighted();
    if (!chosen)
        return;
    // Closing empties the matches, so `chosen` is copied out before it.
    close();
    if (openFile)
        openFile(chosen->file);
}

} // namespace Kelvo
