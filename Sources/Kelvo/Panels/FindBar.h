#pragma once

#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace Kelvo {

class FindController;
class OpenDocuments;
struct EditorHandle;
class WorkspaceIconButton;

// A field of the find bar. Undo and Redo (the keys, and the Edit menu's
// items, which call these slots of the focused field) ask `noteUndo` first:
// right after a replace made from the bar they reach the note, since the
// replacement is what the user just did; it answers false to leave them to
// the field.
class FindField final : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // Takes `redo`; true when the note took the step.
    std::function<bool(bool)> noteUndo;

public slots:
    void undo();
    void redo();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The strip above the editor for finding and replacing in the open note.
// It holds no search state and runs no search: its fields are the state's
// find fields, its buttons and keys call the state's find operations, and it
// asks the state to search again when the query, an option or the open note
// changes while it is shown. Main thread only.
class FindBarView final : public QWidget {
    Q_OBJECT
public:
    FindBarView(FindController& find, const OpenDocuments& open, EditorHandle& editor, Editor::ThemeLibrary& themes,
                std::function<void()> onClose, QWidget* parent = nullptr);
    ~FindBarView() override;

    // The window shows the bar: search again without moving the selection,
    // and put the keyboard in the search field.
    void appear();
    // The window removes the bar: no match stays highlighted, and the
    // keyboard goes back to the editor.
    void disappear();
    bool hasAppeared() const { return m_appeared; }

    // Re-reads the state (counter, enabled buttons, fields, replace row).
    void refresh();

    // The pieces, for the screen and tests.
    QLineEdit* queryField() const { return m_query; }
    QLabel* counter() const { return m_counter; }
    WorkspaceIconButton* previousButton() const { return m_previous; }
    WorkspaceIconButton* nextButton() const { return m_next; }
    QToolButton* optionsButton() const { return m_options; }
    QAction* matchCaseAction() const { return m_matchCase; }
    QAction* wholeWordAction() const { return m_wholeWord; }
    WorkspaceIconButton* replaceToggle() const { return m_replaceToggle; }
    WorkspaceIconButton* closeButton() const { return m_close; }
    QWidget* replaceRow() const { return m_replaceRow; }
    QLineEdit* replaceField() const { return m_replacement; }
    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* replaceAllButton() const { return m_replaceAll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A change of the query or an option, seen while shown: search again and
    // select the first match. Equal values announced again change nothing.
    void searchAgainIfChanged();
    void close();
    // Paints the matches that scroll into view of the shown note's editor.
    void followEditorScroll();
    // A Replace or Replace All from the bar: Undo in its fields reaches the
    // note until either field is typed in or another note shows.
    void replaced(void (FindController::*replace)());

    FindController& m_find;
    const OpenDocuments& m_open;
    EditorHandle& m_editor;
    Editor::ThemeLibrary& m_themes;
    std::function<void()> m_onClose;
    bool m_appeared = false;
    // What the last search was made for.
    QString m_seenQuery;
    bool m_seenCaseSensitive = false;
    bool m_seenWholeWord = false;
    std::optional<QString> m_seenNote;
    // The note a replacement from the bar was made in (its id).
    std::optional<QString> m_undoReachesNote;
    QPointer<QObject> m_scrolledView;
    QMetaObject::Connection m_scrollConnection;

    FindField* m_query;
    QLabel* m_counter;
    WorkspaceIconButton* m_previous;
    WorkspaceIconButton* m_next;
    QToolButton* m_options;
    QAction* m_matchCase;
    QAction* m_wholeWord;
    WorkspaceIconButton* m_replaceToggle;
    WorkspaceIconButton* m_close;
    QWidget* m_replaceRow;
    FindField* m_replacement;
    QPushButton* m_replace;
    QPushButton* m_replaceAll;
};

} // namespace Kelvo
