#include "Kelvo/FileListModels/TemplatePickerModel.h"

namespace Kelvo {

void TemplatePickerModel::publishPurpose(Purpose purpose)
{
    emit aboutToChange();
    m_purpose = purpose;
    emit purposeChanged();
}

void TemplatePickerModel::show(Purpose purpose)
{
    publishPurpose(purpose);
    publishVisible(true);
    // Ranks the templates listed last time when the old query was not empty;
    // the fresh list is ranked again below.
    setQuery(QString());
    publishSelection(0);
    publishListedFiles();
    rerank();
}

void TemplatePickerModel::commit()
{
    const auto chosen = highlighted();
    if (!chosen)
        return;
    close();
    // `purpose` still says what the picker was shown for.
    if (choose)
        choose(chosen->file);
}

} // namespace Kelvo
