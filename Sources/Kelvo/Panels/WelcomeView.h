#pragma once

#include <Platform/Core/CoalescedCall.h>

#include "Kelvo/Panels/RecentDocumentsGrid.h"

#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/FileURL.h>

#include <QtWidgets/QScrollArea>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Kelvo {

class RecentDocumentsGrid;

// A picture of the application's artwork by name, or when it is missing the
// fallback symbol in the accent colour, inset by 16 points; it fills the
// frame it is given.
class WelcomeArtwork final : public QWidget {
    Q_OBJECT
public:
    WelcomeArtwork(const QString& name, const QString& fallback, QSize size, QWidget* parent = nullptr);
    bool hasArtwork() const { return !m_image.isNull(); }
    const QString& fallback() const { return m_fallback; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QString m_fallback;
};

// A small key-cap label showing a key combination; hidden from assistive
// technology.
class ShortcutHint final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutHint(const QString& keys, QWidget* parent = nullptr);
    const QString& keys() const { return m_keys; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_keys;
};

// The home page where the editor would be when no note is open: the
// product's name, a new note and opening a folder, the recent notes as
// cards (or an empty state) and two shortcut reminders. It keeps no state
// of its own. Main thread only.
class WelcomeView final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr qsizetype recentLimit = 12;
    static constexpr int contentWidth = 900;

    // What the page reads and calls (`welcomeActions` in ViewWiring.h).
    struct Actions {
        // The recent notes, newest first.
        std::function<QList<Platform::FileURL>()> recentNotes;
        std::function<void()> newNote;
        std::function<void()> openFolder;
        RecentNoteActions recentNote;
    };

    WelcomeView(Editor::ThemeLibrary& themes, Actions actions, QWidget* parent = nullptr);

    // The first twelve recent notes.
    QList<Platform::FileURL> recents() const;

    // The pieces, for tests; the grid is none in the empty state.
    RecentDocumentsGrid* grid() const { return m_grid; }
    QWidget* emptyState() const { return m_empty; }
    QPushButton* newDocumentButton() const { return m_newDocument; }
    QPushButton* openFolderButton() const { return m_openFolder; }
    QList<ShortcutHint*> shortcutHints() const;

    // Rebuilds the recent notes now (normally on the next turn after
    // `recentNotesChanged`).
    void refresh();
    // The recent notes may have changed: rebuilt on the next turn, or when
    // shown again.
    void recentNotesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyInk();

    Editor::ThemeLibrary& m_themes;
    Actions m_actions;
    QWidget* m_content;
    QVBoxLayout* m_recentsLayout;
    QWidget* m_recents;
    RecentDocumentsGrid* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    QPushButton* m_newDocument;
    QPushButton* m_openFolder;
    QList<QLabel*> m_secondaryLabels;
    QList<Platform::FileURL> m_shown;
    Platform::CoalescedCall m_refreshCall{this, [this] { refresh(); }};
    // Hidden behind an open note, the page follows the state only when shown again.
    bool m_refreshWhenShown = false;
};

} // namespace Kelvo
