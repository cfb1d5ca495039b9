// The whole editor on a real note, driven by key events the way a user types,
// through the event loop: restyling, hidden markers around the caret, drawing.

#include "Support/EditorSettling.h"
#include "Support/PaintedArea.h"
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(KELVO_TEST_DATA_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An editor with the default look filling a 600 × 700 window.
MarkdownEditorView* editorFilling(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new MarkdownEditorView(MarkdownEditorConfiguration::default_(), "garden");
    layout->addWidget(editor);
    window.resize(600, 700);
    return editor;
}

// The fixture note repeated to at least `size` characters, a long note.
QString longNote(qsizetype size)
{
    const QString part = fixture("note.md");
    QString note;
    while (!part.isEmpty() && note.size() < size)
        note += part + u'\n';
    return note;
}

// A long note of at least `size` characters shown in `window` and settled,
// the caret put at the end of the first "Plans" line past its middle and
// revealed: the note, its editor and where that line ends, or nothing when a
// step failed.
struct LongNoteAtItsMiddle {
    QString note;
    MarkdownEditorView* editor = nullptr;
    qsizetype lineEnd = 0;
};

std::optional<LongNoteAtItsMiddle> longNoteAtItsMiddle(QWidget& window, qsizetype size)
{
    LongNoteAtItsMiddle opened{longNote(size), editorFilling(window)};
    if (opened.note.isEmpty())
        return std::nullopt;
    MarkdownEditorView& editor = *opened.editor;
    editor.setText(opened.note);
    window.show();
    if (!KelvoTest::settleEditor(editor))
        return std::nullopt;
    const qsizetype at = editor.text().indexOf(QLatin1String("Plans"), opened.note.size() / 2);
    if (at < 0)
        return std::nullopt;
    opened.lineEnd = editor.text().indexOf(QLatin1Char('\n'), at);
    editor.coordinator().selectAndReveal(TextRange{opened.lineEnd, 0});
    if (!KelvoTest::settleEditor(editor))
        return std::nullopt;
    return opened;
}

// What the window shows of the view once the queued repaints are done, and
// what a full repaint of it draws.
QImage shownOnScreen(QWidget& window, QWidget* viewport)
{
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    const QPoint at = viewport->mapTo(&window, QPoint(0, 0));
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage fullRepaint(QWidget* viewport)
{
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The first line beginning with lineStart, hidden ranges written in "⟦…⟧".
QString shownLine(MarkdownEditorView& view, const QString& lineStart)
{
    const QString& text = view.text();
    const qsizetype start = text.startsWith(lineStart) ? 0 : text.indexOf(QLatin1Char('\n') + lineStart) + 1;
    if (start <= 0 && !text.startsWith(lineStart))
        return QStringLiteral("<no line starting with %1>").arg(lineStart);
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    const MarkdownEditorFragmentStore& store = view.textView().markdownLayoutManager().fragments();
    QString out;
    bool inside = false;
    for (qsizetype i = start; i < end; ++i) {
        const bool hidden = store.isHidden(i);
        if (hidden != inside)
            out += hidden ? QStringLiteral("⟦") : QStringLiteral("⟧");
        inside = hidden;
        out += text[i];
    }
    if (inside)
        out += QStringLiteral("⟧");
    return out;
}

QString picturePath(const QString& name)
{
    QString folder = qEnvironmentVariable("KELVO_EDITOR_PICTURES");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace

TEST(EditorEndToEnd, TypingRestylesAndMarkersFollowTheCaret)
{
    const QString note = fixture("note.md");
    ASSERT_FALSE(note.isEmpty());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.textInsets = TextInsets{32, 24};
    auto* editor = new MarkdownEditorView(config, "garden");
    layout->addWidget(editor);
    window.resize(820, 900);
    editor->setText(note);
    window.show();
    ASSERT_TRUE(editor->focusEditor());
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));

    MarkdownTextView& textView = editor->textView();
    EXPECT_EQ(textView.selectedRange(), (TextRange{0, 0}));
    // The caret is on the title: its marker shows there and nowhere else.
    EXPECT_EQ(shownLine(*editor, "# Garden"), "# Garden notes");
    EXPECT_TRUE(shownLine(*editor, "## Beds").startsWith(QStringLiteral("⟦##")));
    EXPECT_TRUE(shownLine(*editor, "Plans").contains(QStringLiteral("⟦**⟧spring⟦**⟧")));

    // Type a new paragraph at the end of the note (after its final line break).
    editor->coordinator().select(TextRange{note.size(), 0});
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    QTest::keyClicks(&textView, "**bold** words");
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    EXPECT_EQ(editor->text(), note + "**bold** words");
    EXPECT_EQ(textView.selectedRange(), (TextRange{editor->text().size(), 0}));
    // The caret is on the line: its markers are shown.
    EXPECT_EQ(shownLine(*editor, "**bold**"), "**bold** words");
    EXPECT_EQ(shownLine(*editor, "# Garden"), QStringLiteral("⟦# ⟧Garden notes"));

    // Away: hidden. Back: shown again.
    QTest::keyClick(&textView, Qt::Key_Up);
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    EXPECT_EQ(shownLine(*editor, "**bold**"), QStringLiteral("⟦**⟧bold⟦**⟧ words"));
    const QPixmap away = window.grab();

    QTest::keyClick(&textView, Qt::Key_Down);
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    EXPECT_EQ(shownLine(*editor, "**bold**"), "**bold** words");

    // Typing inside the bold word: the text goes where the caret is, past
    // the shown opening marker, and the markers stay shown.
    QTest::keyClick(&textView, Qt::Key_Home);
    QTest::keyClick(&textView, Qt::Key_Right);
    QTest::keyClick(&textView, Qt::Key_Right);
    QTest::keyClick(&textView, Qt::Key_Right);
    QTest::keyClicks(&textView, "very ");
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    EXPECT_TRUE(editor->text().endsWith("**bvery old** words")) << editor->text().right(30).toStdString();
    EXPECT_EQ(shownLine(*editor, "**bvery"), "**bvery old** words");

    const QString picture = picturePath("editor-end-to-end.png");
    EXPECT_TRUE(away.save(picture));
    const QString withCaret = picturePath("editor-end-to-end-caret.png");
    EXPECT_TRUE(window.grab().save(withCaret));
    std::printf("pictures: %s %s\n", qPrintable(picture), qPrintable(withCaret));

    // The picture is the note, not an empty or one-coloured page.
    const QImage image = away.toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
}

// A keystroke repaints only what it changed: what shows afterwards (the
// offscreen screen hands out the window's backing store) must be what a full
// repaint of the view draws, for keystrokes that change a line, its height,
// a list, a quote, a fence or a table. Without focus, so that no caret blinks
// between the two pictures.
TEST(EditorEndToEnd, WhatShowsAfterEachKeystrokeIsAFullRepaint)
{
    const QString note = fixture("note.md");
    ASSERT_FALSE(note.isEmpty());
    QWidget window;
    MarkdownEditorView* editor = editorFilling(window);
    editor->setText(note);
    window.show();
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    MarkdownTextView& textView = editor->textView();
    QWidget* viewport = textView.viewport();
    struct Row {
        const char* name;
        const char* lineStart; // the keys go at the end of the first line starting so
        QString keys;
    };
    const Row rows[] = {
        {"a word in a paragraph", "Plans", QStringLiteral(" more")},
        {"a line that wraps", "Plans", QString(120, u'w')},
        {"a heading marker", "Last line", QStringLiteral("\n# ")},
        {"a list item", "- Herbs", QStringLiteral("\n- Chives")},
        {"a quoted line", "> never", QStringLiteral("\n> ever")},
        {"code in a fence", "def sow", QStringLiteral(" # sown")},
        {"a fence opened above the others", "## Beds", QStringLiteral("\n```")},
        {"a table cell", "| A", QStringLiteral(" x |")},
    };
    for (const Row& row : rows) {
        const qsizetype lineStart = editor->text().indexOf(QLatin1String(row.lineStart));
        ASSERT_GE(lineStart, 0) << row.name;
        const qsizetype lineEnd = editor->text().indexOf(QLatin1Char('\n'), lineStart);
        editor->coordinator().select(TextRange{lineEnd < 0 ? editor->text().size() : lineEnd, 0});
        ASSERT_TRUE(KelvoTest::settleEditor(*editor)) << row.name;
        for (const QChar key : row.keys) {
            if (key == u'\n')
                QTest::keyClick(&textView, Qt::Key_Return);
            else
                QTest::keyClicks(&textView, QString(key));
            ASSERT_TRUE(KelvoTest::settleEditor(*editor)) << row.name;
        }
        EXPECT_EQ(shownOnScreen(window, viewport), fullRepaint(viewport)) << row.name;
    }
}

// Typing at the end of a long paragraph repaints its last lines: the lines
// above and the list beside it keep their look, and drawing them again at
// every key would cost more than the key.
TEST(EditorEndToEnd, AKeyBesideAListRepaintsItsOwnLinesOnly)
{
    QWidget window;
    MarkdownEditorView* editor = editorFilling(window);
    editor->setText(QStringLiteral("# Beds\n\n") + QStringLiteral("Plans for the beds, **sown** early. ").repeated(8)
                    + QStringLiteral("The spring\n\n- Tomatoes\n- Beans\n- Herbs\n\n> Water early\n"));
    window.show();
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    MarkdownTextView& textView = editor->textView();
    const qsizetype paragraphEnd = editor->text().indexOf(QLatin1String("spring")) + 6;
    editor->coordinator().select(TextRange{paragraphEnd, 0});
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));

    KelvoTest::PaintedArea painted;
    textView.viewport()->installEventFilter(&painted);
    for (const QChar key : QStringLiteral(" beds"))
        QTest::keyClicks(&textView, QString(key));
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    textView.viewport()->removeEventFilter(&painted);

    const QPointF origin = textView.textContainerOrigin();
    const QRectF typedLine = textView.caretRect(paragraphEnd).translated(origin);
    const QRectF firstItem = textView.caretRect(editor->text().indexOf(QLatin1String("Tomatoes"))).translated(origin);
    const QRectF firstLine = textView.caretRect(editor->text().indexOf(QLatin1String("Plans"))).translated(origin);
    ASSERT_GT(typedLine.top(), firstLine.bottom() + 2 * typedLine.height()) << "the paragraph wraps";
    EXPECT_TRUE(painted.area.contains(typedLine.toAlignedRect().adjusted(0, 1, 0, -1)));
    EXPECT_GE(painted.area.top(), int(typedLine.top() - typedLine.height()) - 1) << "the lines above are not";
    EXPECT_LT(painted.area.bottom(), firstItem.top()) << "the list is not painted again";
}

// A long run typed into a long note faster than the passes follow: some keys
// arrive while a pass is still due, some with the repaint of the one before
// still queued, some on their own. The note then holds every key in order
// and what shows is what a full repaint draws (no stale or missing glyphs).
TEST(EditorEndToEnd, ALongRunTypedAheadOfItsPassesShowsEveryKey)
{
    QWidget window;
    // In the middle of the note, at the end of a paragraph's line.
    const std::optional<LongNoteAtItsMiddle> opened = longNoteAtItsMiddle(window, 60 * 1024);
    ASSERT_TRUE(opened);
    const QString& note = opened->note;
    MarkdownEditorView* editor = opened->editor;
    const qsizetype lineEnd = opened->lineEnd;
    MarkdownTextView& textView = editor->textView();
    QWidget* viewport = textView.viewport();

    const QString typed = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(8);
    for (qsizetype index = 0; index < typed.size(); ++index) {
        QTest::keyClicks(&textView, QString(typed[index]));
        // Three paces in turn: straight on, one turn of the loop, settled.
        if (index % 3 == 1) {
            QApplication::processEvents();
        } else if (index % 3 == 2) {
            ASSERT_TRUE(KelvoTest::settleEditor(*editor)) << index;
        }
    }
    ASSERT_TRUE(KelvoTest::settleEditor(*editor));
    QString expected = note;
    expected.insert(lineEnd, typed);
    EXPECT_EQ(editor->text(), expected);
    const QImage shown = shownOnScreen(window, viewport);
    const QImage repainted = fullRepaint(viewport);
    if (shown != repainted) {
        shown.save(picturePath("typed-ahead-shown.png"));
        repainted.save(picturePath("typed-ahead-repainted.png"));
    }
    EXPECT_EQ(shown, repainted) << "pictures in " << picturePath("").toStdString();
}

// Typing on the last line of a long note leaves its height alone, so the
// scroll range (and the scroll bar) must not change with each key; the
// overscroll below the text is worked out again after every pass.
TEST(EditorEndToEnd, TypingOnTheLastLineLeavesTheScrollRangeAlone)
{
    QString note;
    for (int line = 0; line < 400; ++line)
        note += QStringLiteral("Line %1 with [a link](https://example.com/%1 'title')\r\n").arg(line);
    MarkdownEditorView editor(MarkdownEditorConfiguration::default_(), "ranges");
    editor.resize(800, 600);
    editor.setText(note);
    editor.show();
    ASSERT_TRUE(editor.focusEditor());
    ASSERT_TRUE(KelvoTest::settleEditor(editor));

    MarkdownTextView& textView = editor.textView();
    // At the end of the last line, before its whole CRLF.
    editor.coordinator().selectAndReveal(TextRange{note.size() - 2, 0});
    ASSERT_TRUE(KelvoTest::settleEditor(editor));
    // Measured in full, so no estimated height settles while typing.
    textView.layoutManager().ensureLayout(TextRange{0, note.size()});
    textView.updateOverscrollInsets();
    const int maximum = textView.verticalScrollBar()->maximum();
    ASSERT_GT(maximum, 0);
    int rangeChanges = 0;
    QObject::connect(textView.verticalScrollBar(), &QScrollBar::rangeChanged, [&] { ++rangeChanges; });

    for (const char* typed : {"x", "y", "z"}) {
        QTest::keyClicks(&textView, typed);
        ASSERT_TRUE(KelvoTest::settleEditor(editor));
        QTest::keyClick(&textView, Qt::Key_Backspace);
        ASSERT_TRUE(KelvoTest::settleEditor(editor));
    }
    QTest::keyClicks(&textView, "xyz");
    ASSERT_TRUE(KelvoTest::settleEditor(editor));

    EXPECT_EQ(editor.text().toStdString(), (note.left(note.size() - 2) + QStringLiteral("xyz\r\n")).toStdString());
    EXPECT_EQ(rangeChanges, 0);
    EXPECT_EQ(textView.verticalScrollBar()->maximum(), maximum);
}

// In the middle of a long note, keys that restyle from the top of the view
// down past its bottom (a fence opened, then closed again) and keys that
// change one line: each time what shows is what a full repaint draws, and
// the note holds exactly the keys typed.
TEST(EditorEndToEnd, KeysInTheMiddleOfALongNoteRepaintWhatTheyRestyle)
{
    QWidget window;
    const std::optional<LongNoteAtItsMiddle> opened = longNoteAtItsMiddle(window, 40 * 1024);
    ASSERT_TRUE(opened);
    MarkdownEditorView* editor = opened->editor;
    MarkdownTextView& textView = editor->textView();
    QWidget* viewport = textView.viewport();
    ASSERT_GT(textView.verticalScrollBar()->value(), 0) << "the view shows the middle of the note";

    const auto type = [&](const QString& keys) {
        for (const QChar key : keys) {
            if (key == u'\n')
                QTest::keyClick(&textView, Qt::Key_Return);
            else
                QTest::keyClicks(&textView, QString(key));
            if (!KelvoTest::settleEditor(*editor))
                return false;
            EXPECT_TRUE(shownOnScreen(window, viewport) == fullRepaint(viewport))
                << "after " << QString(key).toStdString();
        }
        return true;
    };
    // A fence opened and closed again restyles everything below it, then
    // gives it its look back.
    ASSERT_TRUE(type(QStringLiteral("\n```\nsown x\n```\n")));
    const QString before = editor->text();
    const qsizetype caret = textView.selectedRange().location;
    ASSERT_TRUE(type(QStringLiteral("more words")));
    QString expected = before;
    expected.insert(caret, QStringLiteral("more words"));
    EXPECT_EQ(editor->text(), expected);
}
