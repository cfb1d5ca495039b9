// The export and print commands with a scripted save dialog, through the real
// render helper for the paper and picture roads (ctest label "webengine").

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/Waiting.h"

#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Export/SnapshotPage.h>
#include <Kelvo/Export/ExportError.h>
#include <Kelvo/State/DocumentActions.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>
#include <gtest/gtest.h>

namespace {

using namespace Kelvo;

constexpr int waitLimit = 90000; // milliseconds: the helper starts a web engine

// Answers with the file it was given, and remembers what it was asked.
class ScriptedSaveDialog final : public ExportSaveDialog {
public:
    std::optional<Platform::FileURL> answer;
    QList<std::pair<ExportKind, QString>> asked;
    std::optional<Platform::FileURL> choose(ExportKind kind, const Platform::FileURL& suggested) override
    {
        asked.append({kind, suggested.path()});
        return answer;
    }
};

class ExportCommandTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state->actions().saveDialog = dialog;
    }
    bool waitForStatus(const QString& prefix)
    {
        return KelvoTest::waitUntil([&] { return state->statusMessageText().startsWith(prefix); }, waitLimit);
    }

    std::shared_ptr<ScriptedSaveDialog> dialog = std::make_shared<ScriptedSaveDialog>();
};

QImage firstPage(const QByteArray& pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.status() == QPdfDocument::Status::Ready ? document.render(0, QSize(300, 424)) : QImage();
}

} // namespace

TEST_F(ExportCommandTest, HTMLGoesToTheChosenFileAndTheStatusLine)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nA first thought.\n"), nullptr);
    dialog->answer = url(u"Ideas.html"_qs);
    state->actions().exportHTML();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs));
    EXPECT_EQ(state->statusMessageText(), u"Exported Ideas.html"_qs);
    ASSERT_EQ(dialog->asked.size(), 1);
    EXPECT_EQ(dialog->asked[0], std::pair(ExportKind::html, path(u"Ideas.html"_qs)));
    const QString page = KelvoStateTest::readFile(path(u"Ideas.html"_qs));
    EXPECT_TRUE(page.contains(u"A first thought."_qs)) << page.toStdString();
    EXPECT_FALSE(state->alert());
}

TEST_F(ExportCommandTest, ACancelledDialogWritesNothing)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    state->setStatusMessage(u"before"_qs);
    for (auto command : {&DocumentActions::exportHTML, &DocumentActions::exportPDF, &DocumentActions::exportImage})
        (state->actions().*command)();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->asked.size(), 3);
    EXPECT_EQ(state->statusMessageText(), u"before"_qs);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"Ideas.md"_qs});
}

TEST_F(ExportCommandTest, AFailedWriteShowsItsErrorOnTheStatusLineOnly)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    dialog->answer = url(u"missing folder/Ideas.html"_qs);
    state->actions().exportHTML();
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return !state->statusMessageText().isEmpty(); }, waitLimit));
    EXPECT_FALSE(state->statusMessageText().startsWith(u"Exported"_qs));
    EXPECT_FALSE(state->alert());
}

TEST_F(ExportCommandTest, PDFIsPaperInTheLightThemeWhateverTheThemeSelected)
{
    state->themes().select(Editor::ThemeCatalog::kelvoDark().id);
    ASSERT_TRUE(state->themes().editorTheme().isDark);
    Kelvo::OpenDocument* document = openNote(u"Ideas.md"_qs, "# Ideas\n\nWords on paper.\n");
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(state->actions().html(*document, false, true).contains(u"color-scheme: light"_qs));
    EXPECT_TRUE(state->actions().html(*document, false, false).contains(u"color-scheme: dark"_qs));

    dialog->answer = url(u"Ideas.pdf"_qs);
    state->actions().exportPDF();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs)) << state->statusMessageText().toStdString();
    EXPECT_TRUE(state->statusMessageText().startsWith(u"Exported Ideas.pdf \u2014 1 page ("_qs))
        << state->statusMessageText().toStdString();
    QFile written(path(u"Ideas.pdf"_qs));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QImage page = firstPage(written.readAll());
    ASSERT_FALSE(page.isNull());
    // Light paper: the words are dark, nothing is filled dark.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += page.pixelColor(x, y).alpha() > 0 && page.pixelColor(x, y).lightness() < 60;
    EXPECT_GT(dark, 0);
    EXPECT_LT(dark, page.width() * page.height() / 20);
}

TEST_F(ExportCommandTest, PNGAndItsStatus)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nA picture of words.\n"), nullptr);
    dialog->answer = url(u"Ideas.png"_qs);
    state->actions().exportImage();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs)) << state->statusMessageText().toStdString();
    EXPECT_EQ(state->statusMessageText(), u"Exported Ideas.png"_qs);
    const QImage picture(path(u"Ideas.png"_qs));
    const auto readingWidth = state->configuration(state->activeDocument()).readingWidth;
    EXPECT_EQ(picture.width(), 2 * Editor::SnapshotPage::pageWidth(readingWidth));
}

TEST_F(ExportCommandTest, ExportKindsByRawValue)
{
    EXPECT_EQ(exportKind(u"pdf"_qs), ExportKind::pdf);
    EXPECT_EQ(exportKind(u"PDF"_qs), std::nullopt);
    EXPECT_EQ(rawValue(ExportKind::png), u"png"_qs);
    EXPECT_EQ(title(ExportKind::pdf), u"PDF"_qs);
}
