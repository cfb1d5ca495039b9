#pragma once

#include "Kelvo/State/PublishedField.h"

#include <Platform/Core/FileURL.h>

#include <QtCore/QObject>

#include <optional>

namespace Kelvo {

// A link asks to make this folder the workspace, or to open this note from
// outside the workspace, or a note of the folder leads to a file elsewhere:
// the URL commands and the opening of notes raise the question, the main
// window asks the user and hands the answer back to them. The state owns it.
class FolderLinkQuestion final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // What raised the question, for its wording: a note of the folder that
    // is a symbolic link is asked about however it was opened (a click in
    // the sidebar is no link's doing).
    enum class Reason { link, noteLinksOutside };

    void ask(const Platform::FileURL& url, Reason reason)
    {
        m_reason = reason;
        setFolder(url);
    }
    Reason reason() const { return m_reason; }

    KELVO_PUBLISHED(std::optional<Platform::FileURL>, folder, setFolder, std::nullopt)

signals:
    void aboutToChange();
    void folderChanged();

private:
    Reason m_reason = Reason::link;
};

} // namespace Kelvo
