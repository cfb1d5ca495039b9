// The editor's sections of the dump: the live editor part and its buffer
// lines (the cuts, the model and the disk around a save, an unreadable
// file), the styled text with its fragments and runs, colours, and the
// laid-out lines.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Automation/AutomationNumbers.h>
#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/Automation/UIDump.h>
#include <Kelvo/State/EditorHandle.h>
#include <Kelvo/State/OpenDocument.h>

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorFragment.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Text/TextAttributes.h>
#include <Platform/Text/TextParagraphStyle.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontInfo>

#include <gtest/gtest.h>

namespace {

using Kelvo::UIDump;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;
using MarkdownEngine::MarkdownEditorFragment;
using MarkdownEngine::MarkdownEditorFragmentRole;
using Platform::TextRange;
namespace Key = Platform::TextAttribute;

// The line of the text that starts with the label, without its line feed.
QString lineOf(const QString& text, const QString& label)
{
    // The first matching line wins. Line feeds in a buffer's head or tail are escaped in the dump,
    // so a note's text cannot start a line of its own there and be taken for a label.
    for (const QString& line : text.split(u'\n'))
        if (line.startsWith(label))
            return line;
    // A missing label comes back as a text that names it, so the failed comparison says which line
    // was not there.
    return u"<no "_qs + label + u">"_qs;
}

QFont pointFont(double size)
{
    QFont font(u"DejaVu Sans"_qs);
    // The fractional setter is needed because the tests use sizes such as 0.5, 12.9 and 22.5.
    font.setPointSizeF(size);
    return font;
}

QString name(const QFont& font)
{
    // `QFontInfo` gives the family that is really used, so the expected texts also hold on a
    // machine where DejaVu Sans is missing and another font stands in.
    return QFontInfo(font).family();
}

// The buffer lines over an editor of its own, beside the state's active note.
class BufferLinesTest : public KelvoStateTest::AppStateTest {
protected:
    void showInEditor(const QString& text)
    {
        // Each call builds a new editor, and the assignment destroys the one before it. The handle
        // still refers to the old one until `attach()` below, so nothing may read the handle in
        // between.
        editor = std::make_unique<MarkdownEngine::MarkdownEditorView>(
            MarkdownEngine::MarkdownEditorConfiguration::default_(), u"doc-1"_qs);
        editor->resize(500, 300);
        editor->setText(text);
        handle.attach(editor.get());
    }
    // This dereferences the handle's text view, so `showInEditor()` must have run first.
    QString buffer() { return UIDump::bufferSection(*state, *handle.textView, handle); }

    // Declared before the handle, so it is destroyed after it, and the handle never outlives the
    // editor it was attached to.
    std::unique_ptr<MarkdownEngine::MarkdownEditorView> editor;
    Kelvo::EditorHandle handle;
};

// Two of the sections keep their heading and say that there is nothing; the other two return an
// empty text without any heading.
TEST_F(BufferLinesTest, WithoutATextViewThePartsSayNone)
{
    EXPECT_EQ(UIDump::liveEditorSection(*state, handle), u"\n== live editor ==\n(no text view)\n"_qs);
    EXPECT_EQ(UIDump::attributeSection(handle), u"\n== styled text ==\nnone\n"_qs);
    EXPECT_EQ(UIDump::fragmentSection(handle), u""_qs);
    EXPECT_EQ(UIDump::lineSection(handle), u""_qs);
}

TEST_F(BufferLinesTest, TheBufferAgainstTheNoteAndItsFile)
{
    // The note, its file and the editor all hold the same three characters, so both comparisons
    // below must come out true. The editor is separate from the note, and equal text is all that
    // links them.
    openNote(u"Note.md"_qs, "a\nb");
    showInEditor(u"a\nb"_qs);
    const QString text = buffer();
    const QStringList lines = text.split(u'\n');
    // The section has nine lines, each ended by a line feed, so the split gives a tenth, empty
    // piece.
    ASSERT_EQ(lines.size(), 10) << text.toStdString();
    // The line feed is written as a backslash and an "n", which keeps the head on one line of the
    // dump.
    EXPECT_EQ(lines[0], u"bufferHead=a\\nb"_qs);
    EXPECT_EQ(lines[1], u"bufferTail=a\\nb"_qs);
    EXPECT_EQ(lines[2], u"nativeSelection={0, 0} affinity=1"_qs);
    EXPECT_TRUE(
        QRegularExpression(uR"(^caretRect=\d+,\d+ \d+x\d+ viewport=0,0 \d+x\d+$)"_qs).match(lines[3]).hasMatch())
        << lines[3].toStdString();
    EXPECT_TRUE(QRegularExpression(uR"(^textViewIdentity=<MarkdownTextView: 0x[0-9a-f]+> editorDocumentID=doc-1$)"_qs)
                    .match(lines[4])
                    .hasMatch())
        << lines[4].toStdString();
    // With no marked text the range is still written, with the largest signed 64-bit number as its
    // location and a length of 0.
    EXPECT_EQ(lines[5], u"hasMarkedText=false markedRange={9223372036854775807, 0}"_qs);
    EXPECT_EQ(lines[6], u"modelMatchesBuffer=true"_qs);
    EXPECT_EQ(lines[7], u"diskMatchesBuffer=true diskChars=3"_qs);
    EXPECT_EQ(lines[8], u"diskHead=a\\nb"_qs);
    EXPECT_EQ(lines[9], u""_qs);
    // The same live object keeps its identity.
    EXPECT_EQ(lineOf(buffer(), u"textViewIdentity="_qs), lines[4]);
}

TEST_F(BufferLinesTest, TheHeadAndTailAreCutByCharactersOfTheEscapedText)
{
    // Three emoji and two joiners make eight UTF-16 units but one visible character, so a cut made
    // by units would split it.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_qs;
    // The head keeps 44 characters and the tail 30, counted after escaping. With 42 "x", a line
    // feed and "y" the escaped text has 45: the head ends right after the escape, and the tail is
    // 27 "x" and the last three. With 43 "x" the head's 44th character is the backslash, so the
    // escape itself is cut in two.
    const struct {
        QString buffer;
        QString head;
        QString tail;
    } rows[] = {
        {QString(50, u'x'), QString(44, u'x'), QString(30, u'x')},
        // A line feed near the cut counts as two characters.
        {QString(42, u'x') + u"\ny"_qs, QString(42, u'x') + u"\\n"_qs, QString(27, u'x') + u"\\ny"_qs},
        {QString(43, u'x') + u"\ny"_qs, QString(43, u'x') + u"\\"_qs, QString(27, u'x') + u"\\ny"_qs},
        {family.repeated(46), family.repeated(44), family.repeated(30)},
        {u""_qs, u""_qs, u""_qs},
    };
    // One note serves all the rows and only the editor is replaced, so the model's count stays at
    // 3 whatever the buffer holds.
    openNote(u"Note.md"_qs, "a\nb");
    for (const auto& row : rows) {
        showInEditor(row.buffer);
        const QString text = buffer();
        EXPECT_EQ(lineOf(text, u"bufferHead="_qs), u"bufferHead="_qs + row.head) << row.buffer.toStdString();
        EXPECT_EQ(lineOf(text, u"bufferTail="_qs), u"bufferTail="_qs + row.tail) << row.buffer.toStdString();
        // The note holds other text than the editor.
        EXPECT_EQ(lineOf(text, u"modelMatchesBuffer="_qs), u"modelMatchesBuffer=false modelChars=3"_qs);
    }
}

TEST_F(BufferLinesTest, AFileThatCannotBeReadIsUnreadable)
{
    Kelvo::OpenDocument* note = openNote(u"Gone.md"_qs, "a\nb");
    ASSERT_NE(note, nullptr);
    showInEditor(u"a\nb"_qs);
    // The order matters: the first pass removes the file and the second writes it again with bytes
    // that are not UTF-8. Both must look the same in the dump.
    for (const bool deleted : {true, false}) {
        if (deleted)
            ASSERT_TRUE(QFile::remove(path(u"Gone.md"_qs)));
        else
            writeFile(path(u"Gone.md"_qs), "a\n\xFF\xFE b"); // not UTF-8
        const QString text = buffer();
        // The placeholder "<unreadable>" takes the place of the file's text, and the 12 is its own
        // length. The buffer still equals the note, yet it does not match the disk.
        EXPECT_EQ(lineOf(text, u"diskMatchesBuffer="_qs), u"diskMatchesBuffer=false diskChars=12"_qs) << deleted;
        EXPECT_EQ(lineOf(text, u"diskHead="_qs), u"diskHead=<unreadable>"_qs) << deleted;
    }
}

// The styled text over a bare text view whose attributes the test lays itself.
class StyledTextTest : public ::testing::Test {
protected:
    // The handle points at the fixture's own text view, with no editor view around it. Both
    // members are already built when this body runs.
    StyledTextTest() { handle.textView = &textView; }
    MarkdownEngine::MarkdownTextView textView;
    Kelvo::EditorHandle handle;
};

TEST_F(StyledTextTest, EveryRunIsCountedAndTheFirstSixtyDescribed)
{
    textView.setText(QString(75, u'r'));
    // Neighbouring characters get different colours, since equal attributes side by side would
    // form one run. Even offsets are blue and odd ones red, which gives 75 runs of one character
    // each.
    for (qsizetype index = 0; index < 75; ++index)
        textView.textStorage().addAttribute(Key::foregroundColor, index % 2 ? QColor(Qt::red) : QColor(Qt::blue),
                                            TextRange{index, 1});
    ASSERT_EQ(UIDump::runCount(textView.textStorage()), 75);
    const QString text = UIDump::attributeSection(handle);
    EXPECT_TRUE(text.startsWith(u"\n== styled text ==\nruns=75 chars=75\nconfig body="_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nfragments=0\n[0-1] \u2039r\u203A fg=#0000FF\n[1-2] \u2039r\u203A fg=#FF0000\n"_qs));
    // Only lines that begin with a bracketed range are counted, so the lines for the configuration
    // and the totals do not add to the 60.
    EXPECT_EQ(text.count(QRegularExpression(u"\n\\[\\d+-\\d+\\]"_qs)), 60);
    // The last described run is the sixtieth, at offset 59, which is odd and therefore red. The
    // "runs=75" above still counts the fifteen that are left out.
    EXPECT_TRUE(text.endsWith(u"\n[59-60] \u2039r\u203A fg=#FF0000\n"_qs));
}

TEST_F(StyledTextTest, ARunLineNamesWhatTheRunCarriesInItsOrder)
{
    const QString source = u"0123456789Hello world"_qs;
    // `describe()` needs only the attributes, a range and the source text, so these cases run
    // without laying anything out in the view.
    EXPECT_EQ(UIDump::describe({{Key::font, pointFont(16)}, {Key::foregroundColor, QColor(Qt::black)}},
                               TextRange{10, 5}, source),
              u"[10-15] \u2039Hello\u203A font="_qs + name(pointFont(16)) + u"@16 fg=#000000\n"_qs);

    Platform::TextParagraphStyle style;
    // 2.125 is exact in binary and so a true tie. It must become 2.13, and -2.125 must become
    // -2.13; rounding ties to even would give 2.12.
    style.setMinimumLineHeight(2.125); // halves away from zero
    style.setLineSpacing(-2.125);
    // This rounds to nothing at two decimals and is written "0.0", just as 17 becomes "17.0": at
    // least one decimal is kept.
    style.setParagraphSpacingBefore(0.004);
    style.setParagraphSpacing(17);
    // Most entries are reported only by being there: the null attachment still prints
    // "attachment", and the link prints no target. The invalid background colour becomes "?", and
    // the font size 12.9 is cut to 12, unlike the rounded paragraph values.
    const Platform::TextAttributes everything{
        {Key::font, pointFont(12.9)},     {Key::foregroundColor, QColor(255, 128, 0)},
        {Key::backgroundColor, QColor()}, {Key::attachment, Platform::TextAttachmentPointer()},
        {Key::kelvoHiddenMarker, true},   {Key::kelvoMarker, true},
        {Key::kelvoLink, u"x"_qs},        {Key::kelvoInlineCode, true},
        {Key::kelvoHighlight, true},      {Key::paragraphStyle, style},
    };
    // The text has 11 + 40 = 51 units, and the run covers them all. The snippet stops after 28:
    // the eleven of the first line, with its line feed shown as one sign, and seventeen "z".
    const QString longText = u"first line\n"_qs + QString(40, u'z');
    EXPECT_EQ(UIDump::describe(everything, TextRange{0, longText.size()}, longText),
              u"[0-51] \u2039first line\u23CE"_qs + QString(17, u'z') + u"\u203A font="_qs + name(pointFont(12.9))
                  + u"@12 fg=#FF8000 bg=? attachment hiddenMarker marker link inlineCode highlight "
                    u"minLH=2.13 lineSpacing=-2.13 before=0.0 spacing=17.0\n"_qs);
    // An empty run without attributes leaves only its range and a pair of empty quotes.
    EXPECT_EQ(UIDump::describe({}, TextRange{3, 0}, source), u"[3-3] \u2039\u203A\n"_qs);
}

TEST(EditorColourTest, ComponentsAreRoundedNotTruncated)
{
    // Half of 255 is 127.5, which rounds to 128 and gives 80, where truncation would give 7F. The
    // HSV row shows that a colour in another model is converted first, and an invalid colour has
    // no components and reads "?".
    const struct {
        QColor colour;
        const char* text;
    } rows[] = {
        {QColor(Qt::black), "#000000"},
        {QColor(Qt::white), "#FFFFFF"},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},
        {QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.1f), "#336699"}, // alpha not shown
        {QColor::fromHsv(120, 255, 255), "#00FF00"},
        {QColor::fromRgbF(1.2f, -0.1f, 0.5f), "#FF0080"}, // beyond sRGB: clamped
        {QColor(), "?"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UIDump::hex(row.colour), QString::fromUtf8(row.text)) << row.text;
}

TEST_F(StyledTextTest, TheFragmentPartShowsTheConfigurationAndTheFirstFourteenFragments)
{
    // The first line with its feed takes units 0 to 7 and the second the 23 units from 8 on, 31 in
    // all. The fragment ranges below rely on these numbers.
    const QString source = u"# Title\nline two is long enough"_qs;
    textView.setText(source);
    // The font is optional so that a fragment can go without one, which the dump shows as
    // "font=-".
    const auto fragment = [](TextRange range, MarkdownEditorFragmentRole role, int priority, bool hidden,
                             std::optional<QFont> font = std::nullopt) {
        MarkdownEditorFragment made;
        made.range = range;
        made.role = role;
        made.priority = priority;
        made.isHidden = hidden;
        if (font)
            made.attributes.set(Key::font, *font);
        return made;
    };
    // The heading marker is deliberately put before the heading although its priority is higher,
    // so the order expected below can only come from the store.
    std::vector<MarkdownEditorFragment> fragments{
        fragment({0, 2}, MarkdownEditorFragmentRole::headingMarker, 31, true, pointFont(0.5)),
        fragment({0, 8}, MarkdownEditorFragmentRole::heading, 10, false, pointFont(22.5)),
        fragment({8, 23}, MarkdownEditorFragmentRole::paragraph, 0, false),
        fragment({source.size(), 0}, MarkdownEditorFragmentRole::tag, 5, false),
    };
    // Sixteen more make twenty fragments, which is more than the section lists. They share the
    // tag's location but have a lower priority, so the tag sorts behind all of them and never
    // appears in the lines.
    for (int extra = 0; extra < 16; ++extra)
        fragments.push_back(fragment({source.size(), 0}, MarkdownEditorFragmentRole::body, 1, false));
    textView.setFragments(MarkdownEngine::MarkdownEditorFragmentStore(fragments));

    // The expected line is built from the view's own configuration, so a change of the default
    // sizes does not break the test.
    const MarkdownEngine::MarkdownEditorConfiguration& config = textView.config();
    const QString text = UIDump::fragmentSection(handle);
    const QStringList lines = text.split(u'\n');
    // One line for the configuration, one for the count, fourteen fragments and the empty piece
    // after the last line feed make 17.
    ASSERT_EQ(lines.size(), 17) << text.toStdString();
    EXPECT_EQ(lines[0], u"config body="_qs + name(config.bodyFont()) + u'@'
                            + Kelvo::AutomationNumbers::writeDouble(config.bodyFont().pointSizeF()) + u" h1="_qs
                            + Kelvo::AutomationNumbers::writeDouble(config.headingPointSize(1, config.bodySize))
                            + u" bodyFontName=-"_qs + u" bodySize="_qs
                            + Kelvo::AutomationNumbers::writeDouble(config.bodySize));
    // The count is of all the fragments, not of those listed.
    EXPECT_EQ(lines[1], u"fragments=20"_qs);
    // Store order: by location, then priority.
    EXPECT_EQ(lines[2],
              u"  p10 heading hidden=n font="_qs + name(pointFont(22.5)) + u"@22.5 \u2039# Title\u23CE\u203A"_qs);
    EXPECT_EQ(lines[3], u"  p31 headingMarker hidden=y font="_qs + name(pointFont(0.5)) + u"@0.5 \u2039# \u203A"_qs);
    // At most 12 UTF-16 units of the text.
    EXPECT_EQ(lines[4], u"  p0 paragraph hidden=n font=- \u2039line two is \u203A"_qs);
    // A fragment at the very end of the text has an empty snippet.
    EXPECT_EQ(lines[5], u"  p1 body hidden=n font=- \u2039\u203A"_qs);
    // This is the fourteenth and last listed fragment: the heading, its marker, the paragraph and
    // eleven of the sixteen extra ones.
    EXPECT_EQ(lines[15], u"  p1 body hidden=n font=- \u2039\u203A"_qs);
    EXPECT_EQ(lines[16], u""_qs);
}

TEST_F(StyledTextTest, EveryLaidOutLineHasALineWithItsOffset)
{
    // The view gets its size before any text, so the lines are laid out in a known width, wide
    // enough that none of these short ones wraps.
    textView.resize(400, 300);
    // An empty text has no lines to show, but the heading is still written, unlike the case
    // without a text view.
    EXPECT_EQ(UIDump::lineSection(handle), u"\n== lines ==\n"_qs);

    textView.setText(u"alpha\n\nb"_qs);
    // One font over all eight units, line feeds included, lets the pattern below expect the same
    // font on the empty line too.
    textView.textStorage().addAttribute(Key::font, pointFont(14), TextRange{0, 8});
    const QString text = UIDump::lineSection(handle);
    const QStringList lines = text.split(u'\n');
    ASSERT_EQ(lines.size(), 6) << text.toStdString();
    EXPECT_EQ(lines[0], u""_qs);
    EXPECT_EQ(lines[1], u"== lines =="_qs);
    // The offset, y, height and gap are padded to 3, 7, 5 and 5 characters, so the pattern also
    // checks that the columns line up.
    const QRegularExpression line(
        uR"(^  line(...) y=(.{7}) h=(.{5}) gap=(.{5}) font=(.+)@14\.0 before=0\.0 after=0\.0 ‹(.*)›$)"_qs);
    // The line feeds stand at 5 and 6, so the lines start at 0, 6 and 7. The middle line holds
    // nothing but its own feed.
    const struct {
        const char* offset;
        QString text;
    } rows[] = {{"  0", u"alpha\u23CE"_qs}, {"  6", u"\u23CE"_qs}, {"  7", u"b"_qs}};
    // It starts at 0, so the first line's gap is its whole distance from the top of the view.
    double bottom = 0;
    for (int index = 0; index < 3; ++index) {
        const QRegularExpressionMatch match = line.match(lines[index + 2]);
        ASSERT_TRUE(match.hasMatch()) << lines[index + 2].toStdString();
        EXPECT_EQ(match.captured(1), QString::fromUtf8(rows[index].offset));
        EXPECT_EQ(match.captured(5), name(pointFont(14)));
        EXPECT_EQ(match.captured(6), rows[index].text);
        // The captured columns still carry their padding, so they are trimmed before being read as
        // numbers.
        const double y = match.captured(2).trimmed().toDouble();
        const double height = match.captured(3).trimmed().toDouble();
        // The gap is the distance from the bottom of the line above. The values are read back from
        // rounded text, so a small difference is allowed.
        EXPECT_NEAR(match.captured(4).trimmed().toDouble(), y - bottom, 0.11);
        EXPECT_GT(height, 0);
        bottom = y + height;
    }
    // The first line starts below the inset.
    EXPECT_NEAR(line.match(lines[2]).captured(2).trimmed().toDouble(), textView.textContainerInset().height(), 0.05);
    EXPECT_EQ(lines[5], u""_qs);
}

// The live editor of the real window, around typing and the save that follows.
class LiveEditorTest : public KelvoWindowTest::MainWindowTest {
protected:
    void TearDown() override
    {
        // The test below types through the driver, whose static state would otherwise outlive this
        // fixture.
        Kelvo::UIDriver::reset();
        MainWindowTest::TearDown();
    }
    // The section is a snapshot, so it must be fetched again after every change.
    QString live() { return UIDump::liveEditorSection(*state, state->editor()); }
};

TEST_F(LiveEditorTest, TheModelFollowsTypingAndTheDiskFollowsTheSave)
{
    showOnFolder();
    Kelvo::OpenDocument* note = show(u"Live.md"_qs, "a\nb");
    ASSERT_NE(textView(), nullptr);
    QString text = live();
    EXPECT_TRUE(text.startsWith(u"\n== live editor ==\n"_qs)) << text.toStdString();
    // The section starts with a line feed, so piece 0 is empty, piece 1 is the heading and piece 2
    // is the first line of values.
    const QString first = text.split(u'\n').value(2);
    EXPECT_TRUE(QRegularExpression(uR"(^attached=true window=\d+x\d+ frame=\d+x\d+ docFrame=\d+x\d+$)"_qs)
                    .match(first)
                    .hasMatch())
        << first.toStdString();
    EXPECT_TRUE(QRegularExpression(uR"(^inset=\d+\.\dx\d+\.\d containerWidth=\d+ chars=3$)"_qs)
                    .match(text.split(u'\n').value(3))
                    .hasMatch())
        << text.toStdString();
    // The caret stands at the end of the three characters, so the "c" typed below is appended.
    EXPECT_EQ(lineOf(text, u"nativeSelection="_qs), u"nativeSelection={3, 0} affinity=1"_qs);
    EXPECT_TRUE(lineOf(text, u"textViewIdentity="_qs).endsWith(u" editorDocumentID="_qs + note->id()));

    // The driver is called directly here, and the list of parts must repeat the word and its
    // argument as the split of a script line would give them.
    Kelvo::UIDriver::editingCommand(u"type"_qs, u"c"_qs, {u"type"_qs, u"c"_qs}, *state, state->editor());
    settle();
    text = live();
    EXPECT_EQ(lineOf(text, u"bufferHead="_qs), u"bufferHead=a\\nbc"_qs);
    EXPECT_EQ(lineOf(text, u"modelMatchesBuffer="_qs), u"modelMatchesBuffer=true"_qs);
    // The note already has the fourth character while the file still has three: typing alone does
    // not write to the disk.
    EXPECT_EQ(lineOf(text, u"diskMatchesBuffer="_qs), u"diskMatchesBuffer=false diskChars=3"_qs);
    EXPECT_EQ(lineOf(text, u"diskHead="_qs), u"diskHead=a\\nb"_qs);

    // The save is run by hand, so the test does not wait for a timer. All three calls must come
    // before the next snapshot, which expects the file to have caught up.
    runAutosave();
    deliver();
    settle();
    text = live();
    EXPECT_EQ(lineOf(text, u"diskMatchesBuffer="_qs), u"diskMatchesBuffer=true diskChars=4"_qs);
    EXPECT_EQ(lineOf(text, u"diskHead="_qs), u"diskHead=a\\nbc"_qs);
}

} // namespace
