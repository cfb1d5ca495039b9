// Which pictures a note's export carries: only those inside the workspace,
// for the HTML file and for the page handed to the render helper (PDF, PNG
// and print draw what that page holds, and the helper fetches no file).

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/State/DocumentActions.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <unistd.h>

namespace {

using KelvoStateTest::writeFile;

class ExportPicturesTest : public KelvoStateTest::AppStateTest {
protected:
    // Writes a one-colour PNG under the fixture's folder and returns the bytes as they stand on
    // disk, which the test later looks for in the page. Missing parent folders are made first,
    // because QImage::save() does not create them.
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
    // The marker `src="` is five characters long, hence the steps of 5. With a marker at 10 and
    // its closing quote at 20, the value starts at 15 and is 20 - 10 - 5 = 5 characters long.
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
    // A relative link target is resolved from the folder holding the link: from Notes/pics, two
    // steps up lead out of the workspace to outside/photo.png.
    ASSERT_EQ(::symlink("../../outside/photo.png", QFile::encodeName(path(u"Notes/pics/away.png"_qs)).constData()), 0);
    // The note will sit one folder down, in Notes/Sub, so "../pics/in.png" stays in the workspace
    // while "../../outside/photo.png" climbs out of it.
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
    // Embedded pictures appear in the page as base64 text, so searching for the encoded file tells
    // whether its bytes got in. Blue and red give the two files different data.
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
            // Checked both ways: a picture inside must be there, and the rows about outside
            // pictures must not bring it in.
            EXPECT_EQ(page.contains(insideData), row.embedded);
            for (const QString& source : sources(page)) {
                // This holds for the embedded rows too: a picture that is let in must not leave
                // its path on disk in the page.
                EXPECT_FALSE(source.startsWith(u'/') || source.startsWith(u"file:"_qs))
                    << "a src names the disk: " << source.toStdString();
                EXPECT_FALSE(source.contains(path(u""_qs))) << source.toStdString();
            }
        }
        // Every row uses the same note path, so the note is closed before the next row opens it
        // with other text.
        state->close(note);
    }
}
