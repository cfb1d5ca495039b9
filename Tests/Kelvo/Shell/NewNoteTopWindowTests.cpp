// A note shown in place of a long one scrolled far down appears from its
// top, its heading on screen at once, whichever road opened it: the daily
// note's key, a template, Quick Open with keys typed, a kelvo:// link.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/FileListModels/QuickOpenModel.h>

#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::writeFile;

class NewNoteTopWindowTest : public MainWindowTest {
protected:
    // The press goes to whichever widget holds the focus, as a real keyboard's would, so the same
    // helper drives the editor and the Quick Open field. With no focus anywhere the window takes
    // it. Settling afterwards lets callers check the result straight away.
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window.get(), Qt::Key(code), modifiers);
        settle();
    }
};

} // namespace

TEST_F(NewNoteTopWindowTest, ANoteOpenedOverALongNoteScrolledDownShowsItsHeading)
{
    QString longText = u"# Long\n\n"_qs;
    for (int line = 0; line < 5000; ++line)
        longText += u"Line %1 of a long note, with words enough to wrap now and then.\n"_qs.arg(line);
    // Written before the folder is shown, so the template and the short note are already there
    // when the roads look for them.
    writeFile(path(u"Long.md"_qs), longText.toUtf8());
    writeFile(path(u"Short.md"_qs), "# Short\n\nA short note.\n");
    QDir().mkpath(path(u"Templates"_qs));
    writeFile(path(u"Templates/Meeting.md"_qs), "# Meeting\n\nWho came:\n");
    showOnFolder();

    // The heading is the first line expected after "# ", and open takes the road from the long
    // note to the new one.
    struct Road {
        const char* name;
        QString heading;
        std::function<void()> open;
    };
    const Road roads[] = {
        {"the daily note's key", state->dailyNotes().currentDate().toString(u"yyyy-MM-dd"_qs),
         [&] { key(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier); }},
        {"a template", u"Minutes"_qs,
         [&] {
             const auto meeting = state->dailyNotes().templateNamed(u"Meeting"_qs);
             // A failed ASSERT here leaves only this lambda, so the loop below has to check for it
             // after the call.
             ASSERT_TRUE(meeting.has_value());
             ASSERT_NE(state->dailyNotes().createNote(*meeting, u"Minutes"_qs), nullptr);
             settle();
         }},
        {"Quick Open", u"Short"_qs,
         [&] {
             key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
             ASSERT_TRUE(state->quickOpen().isVisible());
             QTest::keyClicks(QApplication::focusWidget(), u"Short"_qs);
             settle();
             key(Qt::Key_Return);
         }},
        {"a kelvo://open link", u"Short"_qs,
         [&] {
             // Encoding the whole path turns each "/" into "%2F", so it travels as one query
             // value.
             Kelvo::AppDelegate::open(
                 {QUrl(u"kelvo://open?path="_qs + QString::fromUtf8(QUrl::toPercentEncoding(path(u"Short.md"_qs))))});
             settle();
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Each round starts again from the long note's end, so a scroll offset carried over to the
        // next note would show.
        ASSERT_NE(show(u"Long.md"_qs, longText.toUtf8()), nullptr);
        key(Qt::Key_End, Qt::ControlModifier);
        ASSERT_GT(textView()->verticalScrollBar()->value(), 0) << "the long note is scrolled to its end";

        road.open();
        if (::testing::Test::HasFatalFailure())
            return;
        // Events still queued run before the view is measured.
        QApplication::processEvents();
        ASSERT_NE(state->activeDocument(), nullptr);
        MarkdownEngine::MarkdownTextView* view = textView();
        ASSERT_NE(view, nullptr);
        // A road that opened nothing fails here, as the text would still start with "# Long".
        ASSERT_TRUE(view->text().startsWith(u"# "_qs + road.heading)) << view->text().left(40).toStdString();
        // The road's place in the array numbers its picture, 0 to 3.
        window->grab().save(picturesFolder() + u"/new-note-top-%1.png"_qs.arg(&road - roads));
        // The short note fits its view: nothing is scrolled, and its
        // heading's line and the caret's lie inside the viewport.
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        // Adding the container's origin puts both rectangles in the viewport's coordinates, where
        // 0 is its top edge; position 0 is the heading's "#".
        const QRectF heading = view->caretRect(0).translated(view->textContainerOrigin());
        const QRectF caret = view->caretRect(view->caretPosition()).translated(view->textContainerOrigin());
        const int height = view->viewport()->height();
        EXPECT_GE(heading.top(), 0);
        EXPECT_LE(caret.bottom(), height);
    }
}
