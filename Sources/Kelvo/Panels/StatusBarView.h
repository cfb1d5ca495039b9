#pragma once

#include <Platform/Core/Scheduler.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QHBoxLayout;
class QToolButton;

namespace Kelvo {

class AppState;
class BacklinkCountButton;
class CaretLineLabel;
class OpenDocument;
class StatusStatisticsLabel;

namespace PanelPieces {
class SymbolLabel;
}

// The thin bar under the editor: statistics, caret line, backlink count and
// pending reference updates on the left, then the status line (the state's
// status message, for a few seconds); the note's load error or unsaved
// mark and its file name on the right. It changes only the outline setting
// and asks the state to check the disk. Main thread only.
class StatusBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 28;
    // Seconds a status message shows; another message starts them again.
    static constexpr double messageDuration = 8;

    explicit StatusBarView(AppState& state, QWidget* parent = nullptr);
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

private:
    void refresh();
    void refreshUnsavedMark();
    void observeDocument();
    void showMessage();
    void setShowsMessage(bool shows);

    AppState& m_state;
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
    bool m_showsMessage = false;
    Platform::Cancellable m_messageEnd;
};

} // namespace Kelvo
