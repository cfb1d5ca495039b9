#pragma once

#include "Kelvo/Sidebar/SidebarActions.h"
#include "Kelvo/State/SyncConflict.h"

#include <Editor/Model/Workspace.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/Scheduler.h>

#include <QtWidgets/QDialog>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Kelvo {

class OpenDocuments;

// This computer's version of a conflicted note: the open note's live text,
// else the file as read, else why it could not be read.
struct ThisVersion {
    QString text;
    std::optional<QString> readError; // the reason, when the file could not be read
    friend bool operator==(const ThisVersion&, const ThisVersion&) = default;
};

// The sheet that asks what to keep of a note changed in two places, or of a
// note and the text an interrupted save kept beside it: both versions side
// by side, and the choices. It closes only through a choice:
// Escape and the close button are ignored, Return keeps this computer's.
// No button holds the keys when it opens, so that a Space or a letter meant
// for the note never makes a choice; Tab reaches the buttons.
//
// The file is read off the main thread when the sheet opens and whenever
// the workspace rescans; an unreadable file shows "This version could not
// be read." and the reason, never an empty text that could pass for an
// empty version.
class SyncConflictSheet final : public QDialog {
    Q_OBJECT

public:
    SyncConflictSheet(const OpenDocuments& open, Editor::Workspace& workspace, Editor::ThemeLibrary& themes,
                      SyncConflict conflict, const SidebarActions& actions, QWidget* parent = nullptr);
    ~SyncConflictSheet() override;

    // Seconds the sheet ignores keys after it opens: keys already on their
    // way to the note choose nothing.
    static constexpr double keyGuard = 0.5;
    // Ignores every key until `keyGuard` has passed on the scheduler's clock.
    void holdKeys(Platform::Scheduler& scheduler);
    bool holdsKeys() const { return m_holdsKeys; }

    const SyncConflict& conflict() const { return m_conflict; }
    // None until the first read came back.
    const std::optional<ThisVersion>& thisVersion() const { return m_thisVersion; }
    QString thisMacPreview() const;
    QString otherPreview() const;
    QPushButton* button(SyncResolution choice) const;

    // The file's text or the reason it cannot be read; runs on any thread.
    static ThisVersion read(const Platform::FileURL& url);

    void choose(SyncResolution choice);
    // Takes the sheet down without a choice: the state no longer holds its conflict.
    void dismiss();

    // Ignored: only a choice closes the sheet.
    void reject() override;

signals:
    void thisVersionChanged();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();
    void startRead();
    class OpenDocument* matchingDocument() const;

    const OpenDocuments& m_open;
    SyncConflict m_conflict;
    SidebarActions m_actions;
    std::optional<ThisVersion> m_thisVersion;
    std::shared_ptr<quint64> m_readGeneration;
    QPlainTextEdit* m_thisMac;
    QPlainTextEdit* m_other;
    QLabel* m_thisMacError;
    QList<std::pair<SyncResolution, QPushButton*>> m_buttons;
    bool m_choosing = false;
    bool m_holdsKeys = false;
    Platform::Cancellable m_keyRelease;
    QList<QMetaObject::Connection> m_documentConnections;
};

} // namespace Kelvo
