#pragma once

#include "Kelvo/State/PublishedField.h"
#include "Kelvo/State/SidebarReveal.h"

#include <Editor/Model/SidebarMode.h>

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// What the sidebar shows: files or tags, the chosen tag, whether folder
// search replaces the tree, and the last request to scroll the tree to an
// item. The state owns it; the sidebar's views read and set it.
class SidebarState final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    KELVO_PUBLISHED(Editor::SidebarMode, mode, setMode, Editor::SidebarMode::files)
    KELVO_PUBLISHED(std::optional<QString>, selectedTag, setSelectedTag, std::nullopt)
    KELVO_PUBLISHED(bool, isSearchVisible, setSearchVisible, false)
    KELVO_PUBLISHED(std::optional<SidebarReveal>, reveal, setReveal, std::nullopt)

public:
    // Asks the tree to scroll to the item: a new request each time, even
    // for the item asked for last.
    void revealItem(const Platform::FileURL& url) { setReveal(SidebarReveal{url.standardized(), ++m_revealCount}); }

signals:
    void aboutToChange();
    void modeChanged();
    void selectedTagChanged();
    void isSearchVisibleChanged();
    void revealChanged();

private:
    int m_revealCount = 0;
};

} // namespace Kelvo
