#pragma once

#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QHBoxLayout;
class QToolButton;

namespace Kelvo {

class BacklinkCountButton;
class BacklinksModel;
class CaretLineLabel;
class OpenDocument;
class StatusLine;
class StatusStatisticsLabel;

namespace PanelPieces {
class SymbolLabel;
}

// The thin bar under the editor: statistics, caret line, backlink count and
// pending reference updates on the left, then the status line's message
// (for a few seconds); the note's load error or unsaved mark and its file
// name on the right. It changes only the outline setting and asks for a
// check of the disk (`checkDisk`). Main thread only.
class StatusBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;
    // Seconds a status message shows; another message starts them again.
    static constexpr double messageDuration = 8;

    StatusBarView(StatusLine& status, BacklinksModel& backlinks, Editor::EditorSettings& settings,
                  Editor::ThemeLibrary& themes, Platform::Scheduler& scheduler, std::function<void()> checkDisk,
                  QWidget* parent = nullptr);
    ~StatusBarView() override;

    // The note shown; another note gets a new statistics label.
    void setDocument(OpenDocument* document);
    OpenDocument* document() const { return m_document; }

    // The items, for the screen and tests; an item not shown is hidden.
    StatusStatisticsLabel* statisticsLabel() const { return m_statistics; }
    CaretLineLabel* caretLabel() const { return m_caret; }
    BacklinkCountButton* backlinkButton() const { return m_backlinks; }
    QToolButton* pendingButton() const { return m_pending; }
    PanelPieces::SymbolLabel* errorLabel() const { return m_error; }
    QWidget* unsavedMark() const { return m_unsaved; }
    PanelPieces::SymbolLabel* fileLabel() const { return m_file; }
    PanelPieces::SymbolLabel* messageLabel() const { return m_message; }
    // A message shows: the bar is wanted even without a note.
    bool showsMessage() const { return m_showsMessage; }

signals:
    void showsMessageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void giveMessageRoom();
    void refreshUnsavedMark();
    void observeDocument();
    void showMessage();
    void setShowsMessage(bool shows);

    StatusLine& m_status;
    Editor::EditorSettings& m_settings;
    Editor::ThemeLibrary& m_themes;
    Platform::Scheduler& m_scheduler;
    std::function<void()> m_checkDisk;
    QPointer<OpenDocument> m_document;
    QList<QMetaObject::Connection> m_documentConnections;
    QHBoxLayout* m_layout;
    StatusStatisticsLabel* m_statistics = nullptr;
    CaretLineLabel* m_caret;
    BacklinkCountButton* m_backlinks;
    QToolButton* m_pending;
    PanelPieces::SymbolLabel* m_error;
    QWidget* m_unsaved;
    PanelPieces::SymbolLabel* m_file;
    PanelPieces::SymbolLabel* m_message;
    QColor m_surface;
    bool m_showsMessage = false;
    Platform::Cancellable m_messageEnd;
};

} // namespace Kelvo
