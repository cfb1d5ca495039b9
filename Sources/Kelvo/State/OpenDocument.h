#pragma once

#include "Kelvo/State/DocumentCaretState.h"

#include <Editor/Model/MarkdownFile.h>
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <Platform/Core/EditedText.h>
#include <Platform/Core/FileSystem.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// One note open in the editor: its file, the text being edited, the text last
// known to be on disk and the file's identity as last seen. A plain
// observable record: queues, autosave and conflicts belong to the state
// object. Every operation keeps `isDirty` equal to (text != savedText),
// compared as whole texts. Main thread only.
class OpenDocument final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isDirty READ isDirty NOTIFY isDirtyChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)

public:
    using FileIdentity = Platform::FileIdentity;

    OpenDocument(Editor::MarkdownFile file, const QString& text, QObject* parent = nullptr);

    const Editor::MarkdownFile& file() const { return m_file; }
    const QString& id() const { return m_id; }
    const QString& savedText() const { return m_savedText; }
    // Written out first when keys wait apart (see m_text).
    const QString& text() const { return m_text.text(); }
    // Without writing the waiting keys out.
    qsizetype textLength() const { return m_text.length(); }
    // The text's first line, without its line break, read without writing
    // the waiting keys out: an autosave decides the file's name from it.
    QString firstLine() const;
    bool hasText(QStringView text) const { return m_text.equals(text); }
    bool hasText(const Platform::EditedText& text) const { return m_text.equals(text); }
    bool isDirty() const { return m_isDirty; }
    const MarkdownEngine::MarkdownTextStatistics& statistics() const { return m_statistics; }
    const QList<MarkdownEngine::OutlineEntry>& outline() const { return m_outline; }
    DocumentCaretState& caretState() const { return *m_caretState; }
    const MarkdownEngine::MarkdownSourceEditorState& state() const { return m_state; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    // The file as last read or written here (modification and status-change
    // times, size, inode): anything else on disk was changed elsewhere.
    const std::optional<FileIdentity>& diskIdentity() const { return m_diskIdentity; }
    // The file the note's symbolic links led to when the document took its
    // file (the file itself when it is no link). A link put in the note's
    // place later leads elsewhere: the note's text is neither read from
    // there nor written there.
    const Platform::FileURL& leadsTo() const { return m_leadsTo; }
    // The name the first line carried when the text was read from disk, or
    // when the file last took the first line's name. The file follows its
    // first line only once that line says something else: typing elsewhere
    // in a note whose first line is no name of its (a pasted paragraph, a
    // linked note's prose) never renames it and rewrites every link to it.
    const std::optional<QString>& followedName() const { return m_followedName; }
    void setFollowedName(const std::optional<QString>& name) { m_followedName = name; }

    const Platform::FileURL& url() const { return m_file.url(); }
    // The file name without its extension.
    QString title() const;

    // Every assignment, an equal text included, republishes the text, the
    // dirty flag and the caret line.
    void setText(const QString& text);
    // The same, told what changed since the current text so the caret lines
    // follow from the changed lines alone (the editor's keystrokes). The
    // note's own copy follows where it changed: sharing the editor's text
    // would make the editor copy the whole note on its next keystroke.
    void setText(const QString& text, const TextChange& change);
    // Counts assignments of the text: a reader can tell that the text is
    // still the one it last gave without keeping a copy to compare.
    quint64 textRevision() const { return m_textRevision; }

    // What the editor last reported; announced like the other fields.
    void setStatistics(const MarkdownEngine::MarkdownTextStatistics& statistics);
    void setOutline(const QList<MarkdownEngine::OutlineEntry>& outline);

    qsizetype caret() const { return m_storedCaret; }
    void setCaret(qsizetype caret);
    // The stored caret without announcing, for callers that announce and
    // update the caret line themselves (restoring a session's caret).
    void storeCaret(qsizetype caret) { m_storedCaret = caret; }
    // The text position at the top of the note's view, kept for the session
    // so that the note opens scrolled where it was left; not announced.
    std::optional<qsizetype> top() const { return m_storedTop; }
    void storeTop(std::optional<qsizetype> top) { m_storedTop = top; }

    // Reads the file again; a failure only sets `loadError`.
    void reload();
    // A text just written (a synchronous save may have changed it, as a
    // first-line rename does) becomes the saved and current text; `identity`
    // is that of the bytes written, none when the write could not tell.
    void acceptSavedContents(const QString& text, std::optional<qsizetype> caret,
                             const std::optional<FileIdentity>& identity);
    // Points the document at another file (its own, renamed or moved);
    // texts, caret and flag stay. The identity known goes along only while
    // the file there is still that file: anything else is never taken for
    // what the document saw.
    void retarget(const Platform::FileURL& url);
    // A text read from disk replaces both texts; the caret is clamped into it.
    void applyDiskContents(const QString& text, const std::optional<FileIdentity>& identity);
    // A background write landed: the written text is saved, the current text
    // stays (typing done meanwhile keeps the note dirty).
    void noteSaved(const QString& text, const std::optional<FileIdentity>& identity);

signals:
    // Before every change of a published field (the observable object's
    // change announcement), equal values included.
    void aboutToChange();
    void fileChanged();
    // The text is not passed: reading it whole writes the waiting keys out.
    void textChanged();
    void isDirtyChanged(bool isDirty);
    void loadErrorChanged();
    void outlineChanged();

private:
    void assignText(const QString& text, const TextChange* change);
    void setFile(Editor::MarkdownFile file);
    void setDirty(bool dirty);
    void setLoadError(const std::optional<QString>& error);

    Editor::MarkdownFile m_file;
    const QString m_id;
    QString m_savedText;
    // The editor's keys wait apart until the text is read whole (a save, a
    // scan): a key in a long note does not move the rest of it.
    Platform::EditedText m_text;
    quint64 m_textRevision = 0;
    bool m_isDirty = false;
    MarkdownEngine::MarkdownTextStatistics m_statistics = MarkdownEngine::MarkdownTextStatistics::empty();
    QList<MarkdownEngine::OutlineEntry> m_outline;
    qsizetype m_storedCaret = 0;
    std::optional<qsizetype> m_storedTop;
    DocumentCaretState* m_caretState;
    MarkdownEngine::MarkdownSourceEditorState m_state = MarkdownEngine::MarkdownSourceEditorState::none();
    std::optional<QString> m_loadError;
    std::optional<FileIdentity> m_diskIdentity;
    std::optional<QString> m_followedName;
    Platform::FileURL m_leadsTo;
};

} // namespace Kelvo
