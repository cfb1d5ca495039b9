// The open document's dirty flag and caret line, the record every save reads.

#include <Kelvo/State/OpenDocument.h>

#include <Editor/Model/NoteTitle.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <random>

#include <gtest/gtest.h>

using Kelvo::DocumentCaretState;
using Kelvo::OpenDocument;

namespace {

// The file is written and closed before the MarkdownFile is made, so a document built on it finds
// the bytes on disk and has a disk identity. Opening with WriteOnly empties an existing file, so a
// test may call this again with the same name. The folder stays the caller's and must outlive the
// use of the file, since QTemporaryDir removes its contents when it is destroyed.
Editor::MarkdownFile noteIn(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return Editor::MarkdownFile(Platform::FileURL::fromPath(folder.filePath(name)));
}

} // namespace

TEST(DocumentCaretState, LineOfEveryCaretAcrossEveryTerminator)
{
    struct Case {
        QString text;
        qsizetype caret;
        qsizetype line;
    };
    // Each of these separators is one UTF-16 unit, so caret 2 in "a" + separator + "b" stands
    // right behind the break.
    const QString nel(QChar(0x85)), lineSeparator(QChar(0x2028)), paragraphSeparator(QChar(0x2029));
    const std::vector<Case> cases{
        {"", 0, 1},
        {"a\nb", 0, 1},
        {"a\nb", 1, 1}, // just before the line feed
        {"a\nb", 2, 2},
        {"a\n", 2, 2},    // a trailing break starts a last, empty line
        {"a\r\nb", 2, 1}, // inside the pair: still the first line
        {"a\r\nb", 3, 2}, // CRLF is one break
        {"a\rb", 2, 2},
        {"a\n\n\nb", 4, 4},
        {"a" + nel + "b", 2, 2},
        {"a" + lineSeparator + "b", 2, 2},
        {"a" + paragraphSeparator + "b", 2, 2},
        {"a\vb\fc", 4, 1}, // vertical tab and form feed break nothing
        {"a\nb", -3, 1},
        {"a\nb", 99, 2},
    };
    for (const Case& row : cases) {
        DocumentCaretState state;
        state.updateText(row.text, row.caret);
        EXPECT_EQ(state.line(), row.line) << row.text.toStdString() << " caret " << row.caret;
    }
}

TEST(DocumentCaretState, MovingWithinALineDoesNotRepublish)
{
    DocumentCaretState state;
    QSignalSpy spy(&state, &DocumentCaretState::lineChanged);
    state.updateText(u"one\ntwo\n", 0);
    state.updateCaret(2);
    EXPECT_EQ(spy.count(), 0);
    state.updateCaret(5);
    state.updateCaret(6);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.line(), 2);
}

TEST(OpenDocument, DirtyFlagFollowsEveryOperationOfRandomSequences)
{
    QTemporaryDir folder;
    const auto file = noteIn(folder, "Note.md", "base");
    // The fixed seed draws the same sequence on every run, so the round and step named in a
    // failure can be reached again.
    std::mt19937 random(1234);
    // "base" is listed twice, so about two draws in five return to the text a document starts
    // with, and the flag has to go back to clean as well as turn dirty.
    const QStringList texts{"base", "base!", "", "other\r\ntext", "base"};
    for (int round = 0; round < 40; ++round) {
        OpenDocument document(file, "base");
        for (int step = 0; step < 30; ++step) {
            const QString text = texts[random() % texts.size()];
            switch (random() % 5) {
            case 0:
                document.setText(text);
                break;
            case 1:
                document.noteSaved(text, Platform::FileIdentity{{qint64(step), 0}, {qint64(step), 0}, 0, 0, 0});
                break;
            case 2:
                document.acceptSavedContents(text, qsizetype(random() % 4), std::nullopt);
                break;
            case 3:
                document.applyDiskContents(text, std::nullopt);
                break;
            case 4:
                document.setCaret(qsizetype(random() % 8));
                break;
            }
            // Checked after each step rather than once a round, so the first operation that leaves
            // the flag out of step with the two texts is the one reported.
            ASSERT_EQ(document.isDirty(), document.text() != document.savedText())
                << "round " << round << " step " << step;
        }
    }
}

// The autosave names the file from the first line, read with the typed keys
// still apart: keys in the first line, one that breaks it, keys after it.
TEST(OpenDocument, FirstLineIsReadWithTheKeysApart)
{
    QTemporaryDir folder;
    const struct {
        const char* text;
        qsizetype at;
        const char* typed;
    } cases[] = {
        {"Title\nbody", 0, "A "},  {"Title\nbody", 5, "s"},   {"Title\nbody", 2, "\n"},
        {"Title\nbody", 8, "xyz"}, {"Title\r\nbody", 5, "!"}, {"one line", 8, " more"},
        {"", 0, "first"},          {"\nbody", 0, "Name"},     {"Title\u2028rest\nbody", 3, "x"},
    };
    for (const auto& step : cases) {
        const QString text = QString::fromUtf8(step.text);
        OpenDocument document(noteIn(folder, "Note.md", step.text), text);
        const QString typed = QString::fromUtf8(step.typed);
        const QString next = QString(text).insert(step.at, typed);
        // The change names the inserted range as it lies in the new text, the growth and the new
        // length. Typing "s" at 5 in "Title\nbody" passes {5, 1}, 1 and 11.
        document.setText(next,
                         Kelvo::TextChange::of(Platform::TextRange{step.at, typed.size()}, typed.size(), next.size()));
        // The expected line is worked out afresh from the whole new text, so whatever the document
        // derives from the change must agree with a full read. A break typed at 2 in "Title\nbody"
        // makes the first line end after "Ti".
        EXPECT_EQ(document.firstLine(), next.left(Editor::NoteTitle::firstLineEnd(next))) << step.text;
    }
}

TEST(OpenDocument, SaveStatesKeepTypingAndClampTheCaret)
{
    QTemporaryDir folder;
    OpenDocument document(noteIn(folder, "Note.md", "abc"), "abc");
    EXPECT_TRUE(document.diskIdentity().has_value());
    EXPECT_EQ(document.title(), "Note");

    // Typing after a background write started: the written text is saved,
    // the typed text stays and keeps the note dirty.
    document.setText("abcd");
    // The identities here are made up and match no file, so the checks on diskIdentity() show that
    // the document takes over the one it is handed.
    const Platform::FileIdentity written{{7, 1}, {7, 2}, 4, 1, 99};
    // "abc!" differs from both the old saved text and the typed one, which shows that the saved
    // text comes from the argument.
    document.noteSaved("abc!", written);
    EXPECT_EQ(document.text(), "abcd");
    EXPECT_EQ(document.savedText(), "abc!");
    EXPECT_TRUE(document.isDirty());
    EXPECT_EQ(document.diskIdentity(), written);

    // A save that rewrote the first line replaces the current text.
    const Platform::FileIdentity renamed{{8, 0}, {8, 0}, 14, 1, 98};
    document.acceptSavedContents("# Renamed\nabcd", 3, renamed);
    EXPECT_EQ(document.text(), "# Renamed\nabcd");
    EXPECT_EQ(document.caret(), 3);
    EXPECT_FALSE(document.isDirty());
    EXPECT_EQ(document.diskIdentity(), renamed);

    // A shorter text from disk clamps the caret, and the line follows it.
    document.setCaret(13);
    EXPECT_EQ(document.caretState().line(), 2);
    document.applyDiskContents("x", Platform::FileIdentity{{9, 0}, {9, 0}, 1, 1, 99});
    EXPECT_EQ(document.caret(), 1);
    EXPECT_EQ(document.caretState().line(), 1);
    EXPECT_FALSE(document.isDirty());
}

// A new document's caret is already at 0, so setting 0 changes nothing and stays silent. Setting
// an equal text still emits textChanged once, and aboutToChange at least once.
TEST(OpenDocument, EqualCaretAnnouncesNothingWhileEqualTextStillDoes)
{
    QTemporaryDir folder;
    OpenDocument document(noteIn(folder, "Note.md", "a\nb"), "a\nb");
    QSignalSpy announcements(&document, &OpenDocument::aboutToChange);
    QSignalSpy texts(&document, &OpenDocument::textChanged);
    document.setCaret(0);
    EXPECT_EQ(announcements.count(), 0);
    document.setText("a\nb");
    EXPECT_EQ(texts.count(), 1);
    EXPECT_GT(announcements.count(), 0);
}

// A path that cannot be looked up yields no identity instead of an error. The document is clean
// all the same, because dirtiness compares the text with the saved text and never asks the disk.
TEST(OpenDocument, FileWithoutDateIsCleanWithNoIdentity)
{
    const Editor::MarkdownFile missing(Platform::FileURL::fromPath("/nonexistent-kelvo-folder/Gone.md"));
    OpenDocument document(missing, "text");
    EXPECT_FALSE(document.diskIdentity().has_value());
    EXPECT_FALSE(document.isDirty());
}
