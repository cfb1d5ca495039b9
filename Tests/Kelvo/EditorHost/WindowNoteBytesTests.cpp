// What a note's file holds after keys typed in the main window and a save:
// the keys, and every byte the keys did not reach as it was (line endings,
// byte-order mark, encoding).

#include "Kelvo/Shell/MainWindowFixture.h"

#include <QtCore/QFile>

namespace {

using KelvoWindowTest::settle;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const QChar unit : text) {
        const char high = char(unit.unicode() >> 8);
        const char low = char(unit.unicode() & 0xFF);
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

class WindowNoteBytesTest : public KelvoWindowTest::MainWindowTest {
protected:
    // Each key on its own; "\n" is Return.
    void typeKeys(const QString& keys)
    {
        for (const QChar key : keys) {
            if (key == u'\n')
                QTest::keyClick(textView(), Qt::Key_Return);
            else
                QTest::keyClick(textView(), key.toLatin1());
            settle();
        }
    }
    void save()
    {
        QTest::keyClick(textView(), Qt::Key_S, Qt::ControlModifier);
        deliver();
        settle();
    }
};

TEST_F(WindowNoteBytesTest, KeysChangeOnlyWhatTheyReach)
{
    showOnFolder();
    const QByteArray mark("\xEF\xBB\xBF");
    struct Case {
        const char* what;
        QString name; // after the note's first line, which its name follows
        QByteArray before;
        Qt::Key start; // with Ctrl
        QString keys;
        QByteArray after;
        Qt::Key then = Qt::Key_unknown; // a second place, with Ctrl, for the same save
        QString thenKeys = {};
    };
    const Case cases[] = {
        {"mixed, CR LF first", "Mixed2.md", "Mixed2\r\nunix line\nend\r\n", Qt::Key_End, "ZZ\nYY",
         "Mixed2\r\nunix line\nend\r\nZZ\r\nYY"},
        {"mixed, LF first", "Mixed1.md", "Mixed1\nwin line\r\nend\n", Qt::Key_End, "ZZ\nYY",
         "Mixed1\nwin line\r\nend\nZZ\nYY"},
        {"lone carriage returns", "Classic.md", "Classic\rold line\r", Qt::Key_End, "ZZ", "Classic\rold line\rZZ"},
        {"no final line end", "Last.md", "Last\r\nno end", Qt::Key_End, "\nZZ", "Last\r\nno end\r\nZZ"},
        {"a mark and CR LF, typed before the heading", "Marked.md", mark + "# Marked\r\n\r\nbody #tag\r\n",
         Qt::Key_Home, "#", mark + "## Marked\r\n\r\nbody #tag\r\n"},
        {"UTF-16 LE with its mark", "Wide.md", utf16("# Wide\r\nline\r\n", true), Qt::Key_End, "ZZ\nYY",
         utf16("# Wide\r\nline\r\nZZ\r\nYY", true)},
        {"UTF-16 BE with its mark", "Tall.md", utf16("# Tall\nline\n", false), Qt::Key_End, "ZZ\nYY",
         utf16("# Tall\nline\nZZ\nYY", false)},
        {"mostly CR LF, a line added at the end and the first line changed", "Far.md",
         "# Far\r\nunix one\nunix two\nend\r\nlast\r\n", Qt::Key_End, "ZZ\nYY",
         "## Far\r\nunix one\nunix two\nend\r\nlast\r\nZZ\r\nYY", Qt::Key_Home, "#"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(show(row.name, row.before), nullptr);
        QTest::keyClick(textView(), row.start, Qt::ControlModifier);
        typeKeys(row.keys);
        if (row.then != Qt::Key_unknown) {
            QTest::keyClick(textView(), row.then, Qt::ControlModifier);
            typeKeys(row.thenKeys);
        }
        save();
        EXPECT_EQ(bytesOf(path(row.name)).toHex(' '), row.after.toHex(' '));
    }
}

// The mark is no text: the first line is a heading, in the window's outline
// and in the note's title.
TEST_F(WindowNoteBytesTest, ANoteBehindAByteOrderMarkBeginsWithItsHeading)
{
    showOnFolder();
    Kelvo::OpenDocument* note = show("Heading after BOM.md", "\xEF\xBB\xBF# Heading after BOM\n\nbody #tagbom\n");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(editorText(), "# Heading after BOM\n\nbody #tagbom\n");
    advance(Kelvo::AppState::textSettleDelay);
    settle();
    const auto outline = note->outline();
    ASSERT_EQ(outline.size(), 1);
    EXPECT_EQ(outline.front().title, "Heading after BOM");
    EXPECT_EQ(Editor::MarkdownFile(url("Heading after BOM.md")).title(note->text()), "Heading after BOM");
}

} // namespace
