// What a note's file holds after keys typed in the main window and a save:
// the keys, and every byte the keys did not reach as it was (line endings,
// byte-order mark, encoding).

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Platform/Core/Unicode.h>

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

// Keys whose text lies beyond U+FFFF, as a keyboard tool types them: one key
// per code point, its text a surrogate pair; a flag is two such keys, a family
// joined by U+200D five. Backspace takes what shows as one character.
TEST_F(WindowNoteBytesTest, CharactersBeyondTheBasicPlaneAreTypedWhole)
{
    showOnFolder();
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
    struct Case {
        const char* what;
        QString typed; // one key per code point
        QString shown; // after the keys
        int backspaces;
        QString kept; // after the backspaces, and in the file
    };
    const Case cases[] = {
        {"an emoji", u"a\U0001F600\U0001F600."_qs, u"a\U0001F600\U0001F600."_qs, 2, u"a\U0001F600"_qs},
        {"a CJK extension B character", u"a\U00020BB7\U00020BB7."_qs, u"a\U00020BB7\U00020BB7."_qs, 2,
         u"a\U00020BB7"_qs},
        {"a flag of two regional indicators", u"a\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7."_qs,
         u"a\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7."_qs, 2, u"a\U0001F1EB\U0001F1F7"_qs},
        {"a family joined by U+200D", u'a' + family + family + u'.', u'a' + family + family + u'.', 2, u'a' + family},
        {"a line of them", u"E1 \U0001F600 E2 \U00020BB7 E3 \U0001F1EB\U0001F1F7 E4"_qs,
         u"E1 \U0001F600 E2 \U00020BB7 E3 \U0001F1EB\U0001F1F7 E4"_qs, 0,
         u"E1 \U0001F600 E2 \U00020BB7 E3 \U0001F1EB\U0001F1F7 E4"_qs},
        {"controls and lone halves type nothing",
         u"a\u0001\u001B\u007F\u0085b"_qs + QChar(0xD83D) + u'c' + QChar(0xDE00), u"abc"_qs, 0, u"abc"_qs},
    };
    int number = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const QString name = u"Wide%1"_qs.arg(++number);
        const QString before = name + u"\n\n"_qs;
        ASSERT_NE(show(name + u".md"_qs, before.toUtf8()), nullptr);
        QTest::keyClick(textView(), Qt::Key_End, Qt::ControlModifier);
        for (qsizetype index = 0; index < row.typed.size();) {
            const qsizetype length = Platform::Unicode::utf16Length(Platform::Unicode::codePointAt(row.typed, index));
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, row.typed.mid(index, length));
            QApplication::sendEvent(textView(), &key);
            settle();
            index += length;
        }
        EXPECT_EQ(editorText().toStdString(), (before + row.shown).toStdString());
        EXPECT_EQ(textView()->selectedRange(), (Platform::TextRange{editorText().size(), 0}));
        for (int times = 0; times < row.backspaces; ++times)
            QTest::keyClick(textView(), Qt::Key_Backspace);
        settle();
        EXPECT_EQ(editorText().toStdString(), (before + row.kept).toStdString());
        EXPECT_EQ(textView()->selectedRange(), (Platform::TextRange{editorText().size(), 0}));
        save();
        EXPECT_EQ(bytesOf(path(name + u".md"_qs)).toHex(' ').toStdString(),
                  (before + row.kept).toUtf8().toHex(' ').toStdString());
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
