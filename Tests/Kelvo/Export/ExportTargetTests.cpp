// Where an export may go: never onto the note open in Kelvo (by its path,
// a link to it or another name of the file), and the save dialog starts beside the note
// with its name and the kind's extension. No page is rendered here: the
// refusals come before the render helper is asked.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/ModalDialogs.h"
#include "Support/Waiting.h"

#include <Kelvo/Export/ExportSaveDialog.h>
#include <Kelvo/State/DocumentActions.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QFileDialog>

#include <unistd.h>

namespace {

using namespace Kelvo;
using KelvoStateTest::readFile;

class AnsweringSaveDialog final : public ExportSaveDialog {
public:
    std::optional<Platform::FileURL> answer;
    QStringList suggested;
    std::optional<Platform::FileURL> choose(ExportKind, const Platform::FileURL& file) override
    {
        suggested << file.path();
        return answer;
    }
};

class ExportTargetTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state->actions().saveDialog = dialog;
        ASSERT_TRUE(QDir(folder.path()).mkpath(u"Notes"_qs));
        ASSERT_NE(openNote(u"Notes/Home.md"_qs, homeText), nullptr);
    }

    // A file menu export with the dialog answering `target`: what the status
    // line then says.
    std::string exportThroughDialog(void (DocumentActions::*command)(), const QString& target)
    {
        dialog->answer = url(target);
        state->statusLine().setMessage(std::nullopt);
        (state->actions().*command)();
        return state->statusLine().messageText().toStdString();
    }

    std::shared_ptr<AnsweringSaveDialog> dialog = std::make_shared<AnsweringSaveDialog>();
    const QByteArray homeText = "# Home\n\nWhere it starts.\n";
};

// The three file menu exports, each with the kind the automation road names.
const std::pair<void (DocumentActions::*)(), ExportKind> exportCommands[] = {
    {&DocumentActions::exportHTML, ExportKind::html},
    {&DocumentActions::exportPDF, ExportKind::pdf},
    {&DocumentActions::exportImage, ExportKind::png},
};

} // namespace

TEST_F(ExportTargetTest, AnOpenNoteIsNeverTheTargetOfAnyKind)
{
    ASSERT_TRUE(QFile::link(path(u"Notes/Home.md"_qs), path(u"Notes/Link.md"_qs)));
    ASSERT_EQ(::link(QFile::encodeName(path(u"Notes/Home.md"_qs)).constData(),
                     QFile::encodeName(path(u"Notes/Hard.md"_qs)).constData()),
              0);
    const QString targets[] = {
        u"Notes/Home.md"_qs,
        u"Notes/Link.md"_qs, // a symbolic link to it
        u"Notes/Hard.md"_qs, // another name of the same file
        u"Notes/../Notes/./Home.md"_qs,
    };
    for (const auto& [command, kind] : exportCommands) {
        for (const QString& target : targets) {
            SCOPED_TRACE((rawValue(kind) + u" to "_qs + target).toStdString());
            EXPECT_EQ(exportThroughDialog(command, target),
                      "Not exported: \u201cHome.md\u201d is a note open in Kelvo. Choose another file.");
            EXPECT_EQ(readFile(path(u"Notes/Home.md"_qs)).toStdString(), homeText.toStdString());
            EXPECT_EQ(state->activeDocument()->text().toStdString(), homeText.toStdString());
            EXPECT_FALSE(state->pendingAlert().alert());
        }
    }

    // The automation road says the same, to the status line and its caller.
    std::optional<QString> error;
    state->actions().write(*state->activeDocument(), ExportKind::html, url(u"Notes/Link.md"_qs),
                           [&](std::optional<QString> failure) { error = failure; });
    EXPECT_EQ(error, state->statusLine().message());
    EXPECT_TRUE(error && error->startsWith(u"Not exported"_qs));

    // Beside the notes, the export goes ahead.
    dialog->answer = url(u"Notes/Home.html"_qs);
    state->statusLine().setMessage(std::nullopt);
    state->actions().exportHTML();
    // The page is built off the main thread: written a few turns later.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return state->statusLine().message().has_value(); }, 60000));
    EXPECT_EQ(state->statusLine().messageText().toStdString(), "Exported Home.html");
    EXPECT_TRUE(readFile(path(u"Notes/Home.html"_qs)).contains(u"Where it starts."_qs));
}

// A name in the open folder that a link takes out of it: a link to a file
// elsewhere, one to a file not there yet, and a file in a linked folder.
TEST_F(ExportTargetTest, NoExportGoesOutOfTheFolderThroughALink)
{
    state->openWorkspace(url(u"Notes"_qs));
    ASSERT_NE(state->open(url(u"Notes/Home.md"_qs), true), nullptr);
    ASSERT_TRUE(QDir(folder.path()).mkpath(u"outside"_qs));
    KelvoStateTest::writeFile(path(u"outside/kept.png"_qs), "theirs");
    const std::pair<const char*, const char*> links[] = {
        {"../outside/kept.png", "Notes/Kept.png"},
        {"../outside/missing.html", "Notes/Missing.html"},
        {"../outside", "Notes/Away"},
    };
    for (const auto& [destination, name] : links)
        ASSERT_EQ(::symlink(destination, QFile::encodeName(path(QString::fromUtf8(name))).constData()), 0);
    const QString targets[] = {u"Notes/Kept.png"_qs, u"Notes/Missing.html"_qs, u"Notes/Away/page.pdf"_qs};
    for (const auto& [command, kind] : exportCommands) {
        for (const QString& target : targets) {
            SCOPED_TRACE((rawValue(kind) + u" to "_qs + target).toStdString());
            EXPECT_EQ(exportThroughDialog(command, target),
                      "\u201c" + QFileInfo(target).fileName().toStdString()
                          + "\u201d is reached through a link that leads elsewhere, so Kelvo writes nothing there.");
            std::optional<QString> error;
            state->actions().write(*state->activeDocument(), kind, url(target),
                                   [&](std::optional<QString> failure) { error = failure; });
            EXPECT_EQ(error, state->statusLine().message());
        }
    }
    EXPECT_EQ(QDir(path(u"outside"_qs)).entryList(QDir::Files), QStringList{u"kept.png"_qs});
    EXPECT_EQ(readFile(path(u"outside/kept.png"_qs)).toStdString(), "theirs");
}

TEST_F(ExportTargetTest, TheDialogIsOfferedTheNotesFolderNameAndExtension)
{
    state->actions().exportHTML();
    state->actions().exportPDF();
    state->actions().exportImage();
    EXPECT_EQ(dialog->suggested, QStringList({path(u"Notes/Home.html"_qs), path(u"Notes/Home.pdf"_qs),
                                              path(u"Notes/Home.png"_qs)}));

    // The real dialog starts there, not in the process's working folder.
    FileExportSaveDialog fileDialog;
    QString shownFolder;
    QStringList shownFiles;
    const KelvoTest::NextModalDialog<QFileDialog> cancel([&](QFileDialog& shown) {
        shownFolder = shown.directory().absolutePath();
        shownFiles = shown.selectedFiles();
        shown.reject();
    });
    EXPECT_EQ(fileDialog.choose(ExportKind::pdf, url(u"Notes/Home.pdf"_qs)), std::nullopt);
    ASSERT_TRUE(cancel.answered());
    EXPECT_EQ(shownFolder, path(u"Notes"_qs));
    EXPECT_EQ(shownFiles, QStringList{path(u"Notes/Home.pdf"_qs)});
}

// Which pictures a note's export carries: only those inside the workspace,
// for the HTML file and for the page handed to the render helper (PDF, PNG
// and print draw what that page holds, and the helper fetches no file).
namespace {

using KelvoStateTest::writeFile;

class ExportPicturesTest : public KelvoStateTest::AppStateTest {
protected:
    QByteArray picture(const QString& name, Qt::GlobalColor colour)
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(path(name), "PNG"));
        return readFile(path(name));
    }
    static QByteArray readFile(const QString& file)
    {
        QFile opened(file);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    }
};

// Every src value of a page.
QStringList sources(const QString& page)
{
    QStringList found;
    for (qsizetype at = page.indexOf(u"src=\""); at >= 0; at = page.indexOf(u"src=\"", at + 5))
        found << page.sliced(at + 5, page.indexOf(u'"', at + 5) - at - 5);
    return found;
}

} // namespace

TEST_F(ExportPicturesTest, OnlyPicturesInsideTheWorkspaceReachTheHTMLAndThePaperPage)
{
    const QString workspace = path(u"Notes"_qs);
    const QByteArray inside = picture(u"Notes/pics/in.png"_qs, Qt::blue);
    const QByteArray outside = picture(u"outside/photo.png"_qs, Qt::red);
    writeFile(path(u"outside/drawing.svg"_qs), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    ASSERT_EQ(::symlink("../../outside/photo.png", QFile::encodeName(path(u"Notes/pics/away.png"_qs)).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(path(u"Notes/Sub"_qs)));
    state->openWorkspace(url(u"Notes"_qs));

    const QString outsidePath = path(u"outside/photo.png"_qs);
    const struct {
        const char* name;
        QString markdown;
        bool embedded;
    } rows[] = {
        {"relative inside", u"![a](../pics/in.png)"_qs, true},
        {"absolute inside", u"![a]("_qs + workspace + u"/pics/in.png)"_qs, true},
        {"absolute outside", u"![a]("_qs + outsidePath + u")"_qs, false},
        {"file URL outside", u"![a](file://"_qs + outsidePath + u")"_qs, false},
        {"raw img outside", u"<img src=\""_qs + outsidePath + u"\">"_qs, false},
        {"climb from the workspace", u"![a]("_qs + workspace + u"/../outside/photo.png)"_qs, false},
        {"relative climb", u"![a](../../outside/photo.png)"_qs, false},
        {"link inside to a picture outside", u"![a](../pics/away.png)"_qs, false},
        {"absolute link to a picture outside", u"![a]("_qs + workspace + u"/pics/away.png)"_qs, false},
        {"svg outside", u"![a]("_qs + path(u"outside/drawing.svg"_qs) + u")"_qs, false},
    };
    const QString outsideData = QString::fromLatin1(outside.toBase64());
    const QString insideData = QString::fromLatin1(inside.toBase64());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Kelvo::OpenDocument* note = openNote(u"Notes/Sub/Note.md"_qs, (u"# Pictures\n\n"_qs + row.markdown + u"\n"_qs).toUtf8());
        ASSERT_NE(note, nullptr);
        // The HTML file and the PNG take the screen page; PDF and print the paper one.
        for (const bool paper : {false, true}) {
            const QString page = state->actions().html(*note, false, paper);
            EXPECT_FALSE(page.contains(outsideData)) << "an outside picture was embedded";
            EXPECT_EQ(page.contains(insideData), row.embedded);
            for (const QString& source : sources(page)) {
                EXPECT_FALSE(source.startsWith(u'/') || source.startsWith(u"file:"_qs))
                    << "a src names the disk: " << source.toStdString();
                EXPECT_FALSE(source.contains(path(u""_qs))) << source.toStdString();
            }
        }
        state->close(note);
    }
}
