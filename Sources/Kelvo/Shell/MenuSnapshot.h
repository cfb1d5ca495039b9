/*
 * Plain values that copy and compare as a whole, so one == between two snapshots tells whether
 * anything the menus show differs.
 */
#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>

namespace Kelvo {

// What the menu bar shows, computed from the state by the main window.
struct MenuSnapshot {
    struct Theme {
        QString id;
        QString name;
        friend bool operator==(const Theme&, const Theme&) = default;
    };

    bool hasDocument = false;
    bool hasDocuments = false;
    bool hasWorkspace = false;
    bool workspaceInICloud = false;
    QList<Platform::FileURL> recentURLs;
    QList<Theme> themes;
    QString currentThemeID;
    bool showsSidebar = true;
    bool stylesBarVisible = true;
    bool wordCountVisible = true;
    bool outlineVisible = true;
    bool highlightSyntax = true;
    bool showsLineNumbers = false;
    bool focusMode = false;
    bool typewriterMode = false;
    bool rawSourceMode = false;

    // Memberwise, with the lists compared element by element: the same recent URLs in another
    // order make two snapshots unequal.
    friend bool operator==(const MenuSnapshot&, const MenuSnapshot&) = default;
};

} // namespace Kelvo
