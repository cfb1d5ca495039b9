#pragma once

#include "Kelvo/State/PublishedField.h"

#include <Platform/Core/FileURL.h>

#include <QtCore/QObject>

#include <optional>

namespace Kelvo {

// A link asks to make this folder the workspace, or to open this note from
// outside the workspace: the URL commands raise the question, the main
// window asks the user and hands the answer back to them. The state owns it.
class FolderLinkQuestion final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KELVO_PUBLISHED(std::optional<Platform::FileURL>, folder, setFolder, std::nullopt)

signals:
    void aboutToChange();
    void folderChanged();
};

} // namespace Kelvo
