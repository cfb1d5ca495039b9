#include "Kelvo/Panels/QuickOpenModel.h"

namespace Kelvo {

QuickOpenModel::QuickOpenModel(QObject* parent) : QObject(parent) {}

void QuickOpenModel::setFiles(QList<Editor::WorkspaceFile> files)
{
    emit aboutToChange();
    m_files = std::move(files);
    emit filesChanged();
}

void QuickOpenModel::show()
{
    setFiles(listFiles ? listFiles() : QList<Editor::WorkspaceFile>());
    setVisible(true);
    rank();
}

void QuickOpenModel::close()
{
    setVisible(false);
    rank();
}

void QuickOpenModel::rank()
{
    emit aboutToChange();
    m_matches = m_isVisible ? m_files : QList<Editor::WorkspaceFile>();
    emit matchesChanged();
}

void QuickOpenModel::setVisible(bool visible)
{
    emit aboutToChange();
    m_isVisible = visible;
    emit isVisibleChanged();
}

} // namespace Kelvo
