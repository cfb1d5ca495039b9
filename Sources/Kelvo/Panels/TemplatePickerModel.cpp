#include "Kelvo/Panels/TemplatePickerModel.h"

namespace Kelvo {

TemplatePickerModel::TemplatePickerModel(QObject* parent) : QObject(parent) {}

void TemplatePickerModel::show(Purpose purpose)
{
    m_purpose = purpose;
    emit purposeChanged();
    m_isVisible = true;
    emit isVisibleChanged();
}

void TemplatePickerModel::close()
{
    m_isVisible = false;
    emit isVisibleChanged();
    m_purpose = Purpose::newNote;
    emit purposeChanged();
}

} // namespace Kelvo
