/*
 * Exercises the editor view as a whole widget: the inset arithmetic, configuration changes,
 * setting text, drops, focus and the caret rectangle. A test changes the view through its public
 * calls or through Qt events sent to it, then reads the result back from the text view, the
 * coordinator or the recording host. The small helpers turn hidden ranges and character positions
 * into strings and points that can be compared. Checks on layout or deferred focus first show the
 * widget and run the event loop, while checks on immediate effects leave the loop out on purpose.
 */
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/EditorDrops.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <Support/TextViewDump.h>

using namespace MarkdownEngine;
using Platform::TextRange;

using KelvoTest::dump;

namespace {

// The host: records what the editor tells it and answers a fixed Markdown for images.
struct Host : MarkdownEditorCoordinatorDelegate {
    // Appended to and never cleared here, so it holds the files of every drop since the host was
    // made.
    QList<Platform::FileURL> opened;
    // Stays empty until the editor asks for Markdown, which lets a test tell "not asked" from
    // "asked, but nothing came back".
    std::optional<PastedImage> image;
    // Three kinds of answer can be set: Markdown to insert, an empty string, or no value at all.
    // The last two both lead to nothing being inserted.
    std::optional<QString> imageMarkdown = QStringLiteral("![seed](assets/seed.png)");

    void open(MarkdownEditorCoordinator&, const QList<Platform::FileURL>& urls) override { opened += urls; }
    std::optional<QString> markdownForPastedImage(MarkdownEditorCoordinator&, const PastedImage& pasted) override
    {
        image = pasted;
        return imageMarkdown;
    }
};

// The insets of 40 and 16 are the base of the expected numbers in the tests below. The reading
// width is switched off, so a column is centred only in a test that sets a width itself.
MarkdownEditorConfiguration configuration()
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.textInsets = TextInsets{40, 16};
    config.readingWidth = std::nullopt;
    return config;
}

// One line of the text with the ranges the layout manager hides in "⟦…⟧".
QString lineWithHidden(MarkdownEditorView& view, const QString& lineStart)
{
    const QString& text = view.text();
    // Takes the first occurrence wherever it stands in a line, so the argument must be text that
    // first appears at the start of the wanted line.
    const qsizetype start = text.indexOf(lineStart);
    if (start < 0)
        return QStringLiteral("<no line starting with %1>").arg(lineStart);
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = text.size();
    QString out;
    const auto& hidden = view.textView().markdownLayoutManager().fragments().hiddenRanges();
    for (qsizetype i = start; i < end; ++i) {
        // Each character is checked against all ranges, so their order does not matter, and two
        // ranges that touch come out as one bracketed run.
        const bool isHidden
            = std::any_of(hidden.begin(), hidden.end(), [&](const TextRange& r) { return r.contains(i); });
        // The first character counts as coming after a shown one, so a range that began on an
        // earlier line still gets its opening bracket here.
        const bool wasHidden = i > start && std::any_of(hidden.begin(), hidden.end(), [&](const TextRange& r) {
                                   return r.contains(i - 1);
                               });
        // In "Some **bold** words." with 5–6 and 11–12 hidden, brackets open before characters 5
        // and 11 and close before 7 and 13.
        if (isHidden && !wasHidden)
            out += QStringLiteral("⟦");
        if (!isHidden && wasHidden)
            out += QStringLiteral("⟧");
        out += text[i];
    }
    // The loop closes a bracket only on reaching a shown character, so a run hidden up to the
    // line's end is closed here. The length check keeps an empty line from looking at the
    // character before it.
    if (end > start
        && std::any_of(hidden.begin(), hidden.end(), [&](const TextRange& r) { return r.contains(end - 1); }))
        out += QStringLiteral("⟧");
    return out;
}

// The point in the editor view over the middle of the line at a character position.
QPointF pointAt(MarkdownEditorView& view, qsizetype position)
{
    MarkdownTextView& textView = view.textView();
    // The caret rectangle is relative to the text container: adding the container's origin gives
    // viewport coordinates, and mapTo turns those into the view's own, which the drop calls
    // expect. Using the centre keeps the point clear of the neighbouring lines.
    const QRectF caret = textView.caretRect(position).translated(textView.textContainerOrigin());
    return textView.viewport()->mapTo(&view, caret.center());
}

} // namespace

// --- Insets ---

TEST(MarkdownEditorViewInsets, CentresAColumnOfTheReadingWidth)
{
    struct Case {
        double viewWidth;
        std::optional<double> readingWidth;
        double leading, trailing;
        double expected;
    };
    // The inset is half of what the room leaves over beside the column, never below zero, plus the
    // plain 40. A width of 740 gives (740 - 700) / 2 + 40 = 60.
    const Case cases[] = {
        {1100, 700, 0, 0, 240}, // (1100 - 700) / 2 + 40
        {600, 700, 0, 0, 40},   // narrower than the column: the plain inset
        {1100, 0, 0, 0, 40},    // a reading width of 0 is none
        {1100, std::nullopt, 0, 0, 40},
        {740, 700, 0, 0, 60},
        {700, 700, 0, 0, 40},      // exactly the room: not less than it
        {1100, 700, 100, 200, 90}, // safe areas narrow the room: (800 - 700) / 2 + 40
        {100, 700, 300, 300, 40},  // room below zero counts as none
    };
    for (const Case& c : cases) {
        MarkdownEditorConfiguration config = configuration();
        config.readingWidth = c.readingWidth;
        config.safeAreaInsets = SafeAreaInsets{0, c.leading, c.trailing, 0};
        // Called without a view, so no widget or layout takes part. In a failure message -1 stands
        // for no reading width, which keeps that row apart from the one with a width of 0.
        EXPECT_DOUBLE_EQ(MarkdownEditorView::horizontalContainerInset(c.viewWidth, config), c.expected)
            << "width " << c.viewWidth << " reading " << c.readingWidth.value_or(-1);
    }
}

TEST(MarkdownEditorViewInsets, FollowTheViewWidthAndConfigurationChanges)
{
    MarkdownEditorConfiguration config = configuration();
    config.readingWidth = 700;
    config.scrollers = ScrollersPolicy::hidden(); // the viewport is the whole view
    MarkdownEditorView view(config, "note");
    view.resize(1100, 400);
    view.show();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().width(), 240);
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().height(), 16);

    view.resize(600, 400);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().width(), 40);

    // Back to the wide size before the style changes, so the 240 below shows that the column
    // survives a new configuration and not just a resize.
    view.resize(1100, 400);
    config.bodySize = 18; // another style
    view.setConfig(config);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().width(), 240);

    // Only the services change: the text view takes the configuration again,
    // and the column must stay centred.
    struct Resolver : WikiLinkResolver {
        QString fingerprint() const override { return QStringLiteral("other"); }
    };
    config.services.wikiLinks = std::make_shared<Resolver>();
    view.setConfig(config);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().width(), 240);

    // The view is still 1100 wide, so falling back to 40 comes from the missing reading width
    // alone.
    config.readingWidth = std::nullopt;
    view.setConfig(config);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.textView().textContainerInset().width(), 40);
}

// The view is never shown and the event loop never runs, so the policies and colours must be in
// place as soon as the constructor or setConfig returns.
TEST(MarkdownEditorViewConfiguration, ScrollersAndBackgroundFollowTheConfiguration)
{
    MarkdownEditorConfiguration config = configuration();
    config.scrollers = ScrollersPolicy::default_();
    MarkdownEditorView view(config, "note");
    EXPECT_EQ(view.textView().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(view.textView().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    config.scrollers = ScrollersPolicy::both().alwaysVisible();
    config.theme.background = QColor(10, 20, 30);
    view.setConfig(config);
    EXPECT_EQ(view.textView().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view.textView().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The background has to reach both the widget's palette and the configuration held by the
    // coordinator.
    EXPECT_EQ(view.palette().color(QPalette::Window), QColor(10, 20, 30));
    EXPECT_EQ(view.coordinator().config().theme.background, QColor(10, 20, 30));

    config.scrollers = ScrollersPolicy::hidden();
    view.setConfig(config);
    EXPECT_EQ(view.textView().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// --- Text ---

TEST(MarkdownEditorViewText, SettingTheTextReplacesItAndPutsTheCaretAtTheStart)
{
    MarkdownEditorView view(configuration(), "note");
    EXPECT_EQ(view.text(), QString());
    view.setText("first");
    // Moves the caret to the end of "first", so finding it at 0 afterwards proves that setText put
    // it there.
    view.textView().setSelectedRange(TextRange{5, 0});
    view.setText("# Title\n\nSome **bold** words.");
    EXPECT_EQ(dump(view.textView()), "|# Title\n\nSome **bold** words.");
    // Styled at once, without waiting for the event loop.
    EXPECT_TRUE(view.coordinator().isRestyled());
    // The caret is on the title line, so the markers of this other line are hidden.
    EXPECT_EQ(lineWithHidden(view, "Some"), "Some ⟦**⟧bold⟦**⟧ words.");
}

// --- Drops ---

class MarkdownEditorViewDrops : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body. One inside writeFile only
    // returns from that helper, though the test is still marked as failed.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkdir("Projects");
        writeFile("note.md", "# A note\n");
        writeFile("Old.MARKDOWN", "text\n");
        writeFile("data.csv", "a,b\n");
        QImage image(4, 4, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so it is filled before being saved.
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path("seed.png")));
        view.setDelegate(host);
        view.resize(600, 300);
        view.show();
        QApplication::processEvents();
        // The tests count on these offsets: 6 is before "beta", 11 before "gamma" and 16 the end
        // of the text.
        view.setText("alpha beta gamma");
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Paths are not checked for existence, so a test can also name a missing file. The caller owns
    // the result and must keep it alive during the drop, since the events hold only a plain
    // pointer to it.
    static std::unique_ptr<QMimeData> files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }
    // Drags over the view and drops at the point, through the widget's events;
    // answers whether the enter and the drop were accepted.
    std::pair<bool, bool> dragAndDrop(const QMimeData* data, QPointF point)
    {
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        // Sent even when the enter was refused, so the second answer shows what the drop handler
        // decides by itself.
        QApplication::sendEvent(&view, &drop);
        // The first answer also requires the view to have settled on a copy, although a move was
        // offered too.
        return {enter.isAccepted() && enter.dropAction() == Qt::CopyAction, drop.isAccepted()};
    }

    QTemporaryDir folder;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    // Declared last, so it is destroyed before the host and the folder it works with.
    MarkdownEditorView view{configuration(), "note"};
};

TEST_F(MarkdownEditorViewDrops, NoteFilesAndFoldersGoToTheHostToOpen)
{
    const auto data
        = files({path("Projects"), path("note.md"), path("data.csv"), path("Old.MARKDOWN"), path("missing.txt")});
    EXPECT_EQ(dragAndDrop(data.get(), pointAt(view, 6)), std::make_pair(true, true));
    // Only data.csv falls out, and the order is kept. "Old.MARKDOWN" shows that case is ignored,
    // and "missing.txt" that a file need not exist to be passed on.
    const QList<Platform::FileURL> expected
        = {Platform::FileURL(path("Projects")), Platform::FileURL(path("note.md")),
           Platform::FileURL(path("Old.MARKDOWN")), Platform::FileURL(path("missing.txt"))};
    EXPECT_EQ(host->opened, expected);
    EXPECT_EQ(view.text(), "alpha beta gamma");
    EXPECT_FALSE(host->image);
}

TEST_F(MarkdownEditorViewDrops, OtherFilesAndWebLinksAreRefused)
{
    const auto data = files({path("data.csv")});
    EXPECT_EQ(dragAndDrop(data.get(), pointAt(view, 6)), std::make_pair(false, false));
    QMimeData web;
    // The address ends in a note extension but is not a local file, and the plain text beside it
    // does not make the drop acceptable either.
    web.setUrls({QUrl("https://example.com/notes.md")});
    web.setText("https://example.com/notes.md");
    EXPECT_FALSE(view.canAcceptDrop(&web));
    EXPECT_FALSE(view.performDrop(&web, pointAt(view, 6)));
    EXPECT_TRUE(host->opened.isEmpty());
    EXPECT_EQ(view.text(), "alpha beta gamma");
}

TEST_F(MarkdownEditorViewDrops, AnImageFileIsInsertedWhereItIsDropped)
{
    const auto data = files({path("note.md"), path("seed.png")}); // the image wins
    EXPECT_EQ(dragAndDrop(data.get(), pointAt(view, 6)), std::make_pair(true, true));
    ASSERT_TRUE(host->image);
    EXPECT_EQ(*host->image, PastedImage{PastedImage::File{path("seed.png")}});
    EXPECT_TRUE(host->opened.isEmpty());
    // Dropped at 6, the image gets a blank line on both sides, and the caret ends up after it,
    // before "beta".
    EXPECT_EQ(dump(view.textView()), "alpha \n\n![seed](assets/seed.png)\n\n|beta gamma");
    // The focus is checked only if the platform has activated a window.
    EXPECT_TRUE(view.textView().hasFocus() || !QApplication::activeWindow());
}

TEST_F(MarkdownEditorViewDrops, ImageDataIsHandedOnWithItsType)
{
    QMimeData data;
    // The length is given because the bytes contain a zero, at which a plain C string would end
    // after three characters.
    const QByteArray tiff("II*\0tiff", 8);
    data.setData("image/tiff", tiff);
    ASSERT_TRUE(view.performDrop(&data, pointAt(view, 16)));
    ASSERT_TRUE(host->image);
    const PastedImage expected{PastedImage::Pixels{tiff, "image/tiff"}};
    EXPECT_EQ(*host->image, expected);
    // At the end of the text the blank line goes before the image only, with nothing added after
    // it.
    EXPECT_EQ(view.text(), "alpha beta gamma\n\n![seed](assets/seed.png)");
}

TEST_F(MarkdownEditorViewDrops, AnImageTheHostDoesNotAnswerIsTakenWithNothingInserted)
{
    const auto data = files({path("seed.png")});
    // An empty answer still counts as a taken drop: no text is inserted, but the caret moves to
    // the drop point at 11.
    host->imageMarkdown = QString();
    EXPECT_EQ(dragAndDrop(data.get(), pointAt(view, 11)), std::make_pair(true, true));
    EXPECT_EQ(dump(view.textView()), "alpha beta |gamma");

    host->imageMarkdown = std::nullopt;
    EXPECT_TRUE(view.performDrop(data.get(), pointAt(view, 6)));
    EXPECT_EQ(dump(view.textView()), "alpha |beta gamma");

    view.setDelegate({});
    // The drops above filled this in, so it is cleared to show that the next one tells the
    // detached host nothing.
    host->image.reset();
    EXPECT_TRUE(view.performDrop(data.get(), pointAt(view, 0)));
    EXPECT_EQ(dump(view.textView()), "|alpha beta gamma");
    EXPECT_FALSE(host->image);
    // Without a host, note drops are still taken, and told to nobody.
    const auto notes = files({path("note.md")});
    EXPECT_TRUE(view.performDrop(notes.get(), pointAt(view, 0)));
    EXPECT_TRUE(host->opened.isEmpty());
}

TEST(MarkdownEditorViewDropFiles, KeepFoldersAndNoteExtensionsInOrder)
{
    QTemporaryDir folder;
    // The one entry created on disk: it is kept for being a folder, despite its image-like name.
    QDir(folder.path()).mkdir("Folder.png");
    QMimeData data;
    // The other local paths do not exist, so their extension alone decides. "e" has none, and
    // "f.txt.bak" is judged by its last one.
    data.setUrls({QUrl::fromLocalFile(folder.filePath("a.mdx")), QUrl("https://example.com/b.md"),
                  QUrl::fromLocalFile(folder.filePath("Folder.png")), QUrl::fromLocalFile(folder.filePath("c.Mkd")),
                  QUrl::fromLocalFile(folder.filePath("d.mdown")), QUrl::fromLocalFile(folder.filePath("e")),
                  QUrl::fromLocalFile(folder.filePath("f.txt.bak"))});
    QStringList names;
    for (const Platform::FileURL& url : EditorDrops::noteFileURLs(&data))
        names << url.lastPathComponent();
    EXPECT_EQ(names, (QStringList{"a.mdx", "Folder.png", "c.Mkd", "d.mdown"}));
    EXPECT_TRUE(EditorDrops::noteFileURLs(nullptr).isEmpty());
    EXPECT_FALSE(EditorDrops::accepts(nullptr));
}

// --- Focus and the caret ---

TEST(MarkdownEditorViewFocus, FocusesOnceWhenFirstShownInAWindow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(500, 400);

    auto* view = new MarkdownEditorView(configuration(), "note");
    EXPECT_FALSE(view->focusEditor()); // no window yet
    EXPECT_FALSE(view->isFocused());
    // Set before the view joins the window, since the first attachment is what it acts on.
    view->setFocusesOnFirstAttachment(true);
    layout->addWidget(view);
    // Gives the focus to another widget first, so that the view gaining it later can only come
    // from the flag.
    field->setFocus();
    window.show();
    EXPECT_FALSE(view->isFocused()); // deferred by one turn
    QApplication::processEvents();
    EXPECT_TRUE(view->isFocused());
    EXPECT_TRUE(view->didFocusOnAttachment());

    // Taken out and put back: the focus is not taken a second time.
    layout->removeWidget(view);
    // removeWidget only ends the layout's hold and leaves the parent in place, so the view is
    // detached here. Changing the parent also hides it, hence the show() further down.
    view->setParent(nullptr);
    field->setFocus();
    QApplication::processEvents();
    view->setParent(&window);
    layout->addWidget(view);
    view->show();
    QApplication::processEvents();
    EXPECT_FALSE(view->isFocused());
    EXPECT_EQ(window.focusWidget(), field);

    // An explicit request still works after the automatic one has been used up.
    EXPECT_TRUE(view->focusEditor());
    EXPECT_TRUE(view->isFocused());
}

// The counterpart of the test above: the same window without the flag, where the field must keep
// the focus.
TEST(MarkdownEditorViewFocus, WithoutTheFlagTheFocusStaysWhereItWas)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* view = new MarkdownEditorView(configuration(), "note");
    layout->addWidget(view);
    field->setFocus();
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(view->isFocused());
    EXPECT_FALSE(view->didFocusOnAttachment());
}

TEST(MarkdownEditorViewCaret, OverlayRectangleFollowsTheCaretInViewCoordinates)
{
    MarkdownEditorView hidden(configuration(), "note");
    // Without being shown in a window there is no caret to place, and the answer is a null
    // rectangle.
    EXPECT_TRUE(hidden.caretRectForOverlay().isNull());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Margins large enough to expose a wrong coordinate system: measured in the window, the top
    // would be near 36 instead of 16.
    layout->setContentsMargins(30, 20, 0, 0);
    auto* view = new MarkdownEditorView(configuration(), "note");
    layout->addWidget(view);
    window.resize(500, 300);
    window.show();
    QApplication::processEvents();
    view->setText("first line\nsecond line");
    QApplication::processEvents();

    const QRectF atStart = view->caretRectForOverlay();
    EXPECT_GE(atStart.width(), 1);
    EXPECT_GT(atStart.height(), 1);
    // The inset, not the window's margins: coordinates are the view's own.
    EXPECT_NEAR(atStart.left(), 40 + view->textView().layoutManager().lineFragmentPadding(), 1);
    EXPECT_NEAR(atStart.top(), 16, 4);

    view->textView().setSelectedRange(TextRange{16, 0}); // "second |line"
    const QRectF later = view->caretRectForOverlay();
    EXPECT_GT(later.left(), atStart.left());
    // The one-pixel allowance lets the rectangles of neighbouring lines touch or overlap slightly.
    EXPECT_GT(later.top(), atStart.bottom() - 1);
    EXPECT_TRUE(QRectF(view->rect()).contains(later.topLeft()));
}
