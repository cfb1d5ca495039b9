// kelvo:// links carried out on the state object: one table of link →
// status text and effect, each row on a fresh workspace.

#include "Kelvo/URLCommands/URLCommandController.h"
#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/FileListModels/TemplatePickerModel.h>

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <functional>

using namespace KelvoStateTest;
using Kelvo::AppState;
using MarkdownEngine::EditorReveal;

namespace {

class URLCommandTest : public AppStateTest {
public:
    // The table's checks reach these through the fixture.
    using AppStateTest::path;
    using AppStateTest::state;
    using AppStateTest::url;

    // Inbox/Idea.md, Plan.md, templates "Meeting", "Intro" and "Hello", and
    // an existing Untitled.md.
    void makeWorkspace()
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Inbox"));
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Templates"));
        writeFile(path("Notes/Inbox/Idea.md"), "# Idea\n\n## Next steps\n");
        writeFile(path("Notes/Plan.md"), "# Plan\n");
        writeFile(path("Notes/Untitled.md"), "# Untitled\n\n");
        writeFile(path("Notes/Templates/Meeting.md"), "# {{title}}\nAgenda\n");
        writeFile(path("Notes/Templates/Intro.md"), "Intro for {{title}}\nSecond line\n");
        writeFile(path("Notes/Templates/Hello.md"), "Hello {{title}}");
        // The order matters here: Gone.md has to exist when the workspace is opened, so that it is
        // listed, and is deleted only afterwards. Deleted earlier, it could be answered like the
        // unknown template Nothing.
        writeFile(path("Notes/Templates/Gone.md"), "soon removed");
        state->openWorkspace(url("Notes"));
        // Listed by the workspace, missing on disk: a template that cannot be read.
        QFile::remove(path("Notes/Templates/Gone.md"));
    }

    std::optional<QString> activePath() const
    {
        const auto* active = state->activeDocument();
        return active ? std::optional(active->url().path()) : std::nullopt;
    }
};

} // namespace

TEST_F(URLCommandTest, CommandsAsATableOfEffectAndStatus)
{
    using Check = std::function<void(URLCommandTest&)>;
    // Some fields hold placeholder words that the loop below replaces. The temporary folder's path
    // is known only at run time, so links beginning with ABSOLUTE are built there; the statuses
    // NO-NOTE and MISSING need that path too, while ALERT and ROUTER take their text from the
    // pending alert and from the routed command.
    struct Case {
        const char* link;
        std::optional<QString> status;
        Check check;
    };
    // The returned check runs after this lambda has returned, so it captures name by value; a
    // reference to the parameter would dangle by then. The pointer itself stays valid because the
    // rows pass string literals.
    const auto opened = [](const char* name) -> Check {
        return [name](URLCommandTest& test) { EXPECT_EQ(test.activePath(), test.path(name)); };
    };
    const auto nothingOpened = [](URLCommandTest& test) { EXPECT_EQ(test.activePath(), std::nullopt); };
    const auto created = [](const char* name, const char* text) -> Check {
        return [name, text](URLCommandTest& test) {
            EXPECT_EQ(readFile(test.path(name)), text);
            EXPECT_EQ(test.activePath(), test.path(name));
        };
    };
    const auto untouched = [](URLCommandTest& test) {
        EXPECT_EQ(test.activePath(), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(test.path("Notes/Untitled 2.md")));
    };
    const Case cases[] = {
        // Open by path: the extension is part of the path.
        {"kelvo://open?path=Inbox/Idea", "No such note: Inbox/Idea", nothingOpened},
        {"kelvo://open?path=Inbox/Idea.md&heading=%20%20", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.activePath(), test.path("Notes/Inbox/Idea.md"));
             // The heading %20%20 decodes to two spaces, which count as no heading: the note still
             // opens, but no reveal is waiting.
             EXPECT_FALSE(test.state->reveals().hasPending());
         }},
        {"kelvo://open?path=Inbox/Idea.md&heading=%20Next%20steps%20", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.activePath(), test.path("Notes/Inbox/Idea.md"));
             // %20Next%20steps%20 decodes with a space at either end; the reveal must carry the
             // trimmed text, the same as the heading in Idea.md.
             EXPECT_EQ(test.state->reveals().take(), EditorReveal::heading("Next steps"));
         }},
        // An absolute path opens a note of the workspace at once; one from
        // elsewhere once the user agrees; a file that is no note never.
        {"ABSOLUTE-INSIDE", std::nullopt, opened("Notes/Plan.md")},
        {"ABSOLUTE-OUTSIDE", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.activePath(), std::nullopt);
             EXPECT_EQ(test.state->folderLinkQuestion().folder(), test.url("Outside.md"));
             test.state->urlCommands().answerFolderQuestion(true);
             EXPECT_EQ(test.activePath(), test.path("Outside.md"));
             // Agreeing opens the single file and leaves the workspace where it was.
             EXPECT_EQ(test.state->workspace().root(), test.url("Notes"));
         }},
        {"ABSOLUTE-NO-NOTE", "NO-NOTE",
         [](URLCommandTest& test) {
             EXPECT_EQ(test.activePath(), std::nullopt);
             EXPECT_EQ(test.state->folderLinkQuestion().folder(), std::nullopt);
         }},
        // Another folder as the workspace only once the user agrees.
        {"ABSOLUTE-FOLDER", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.state->workspace().root(), test.url("Notes"));
             EXPECT_EQ(test.state->folderLinkQuestion().folder(), test.url("Notes/Inbox"));
             EXPECT_EQ(test.activePath(), std::nullopt);
         }},
        {"ABSOLUTE-ROOT", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.state->workspace().root(), test.url("Notes"));
             // The link names the root with a slash at the end, and that still counts as the
             // folder already open, so there is nothing to ask.
             EXPECT_EQ(test.state->folderLinkQuestion().folder(), std::nullopt);
         }},
        {"ABSOLUTE-MISSING", "MISSING", nothingOpened},
        {"kelvo://open?path=%2Ftmp%2Fa%01b.md", "ROUTER", nothingOpened},
        {"kelvo://open?name=Plan", std::nullopt, opened("Notes/Plan.md")},
        {"kelvo://open?name=Nowhere", "No note named Nowhere", nothingOpened},
        // New notes.
        {"kelvo://new", std::nullopt, created("Notes/Untitled 2.md", "# Untitled 2\n\n")},
        {"kelvo://new?content=%20%0A%20", std::nullopt, created("Notes/Untitled 2.md", "# Untitled 2\n\n")},
        {"kelvo://new?title=Plan&content=%7B%7Btitle%7D%7D%20body", std::nullopt,
         created("Notes/Plan 2.md", "Plan 2 body")},
        {"kelvo://new?template=Meeting", std::nullopt, created("Notes/Meeting.md", "# Meeting\nAgenda\n")},
        // The template's own first line stays as written around the title.
        {"kelvo://new?template=Intro&title=intro1", std::nullopt,
         created("Notes/intro1.md", "Intro for intro1\nSecond line\n")},
        {"kelvo://new?template=Hello&title=hello1", std::nullopt, created("Notes/hello1.md", "Hello hello1")},
        {"kelvo://new?title=Talk&content=Words&template=Meeting", std::nullopt, created("Notes/Talk.md", "Words")},
        {"kelvo://new?content=Words&template=Meeting", std::nullopt, created("Notes/Meeting.md", "Words")},
        {"kelvo://new?title=Sub&folder=Inbox", std::nullopt, created("Notes/Inbox/Sub.md", "# Sub\n\n")},
        {"kelvo://new?folder=Plan.md", "The link names a folder the workspace does not have: Plan.md", untouched},
        {"kelvo://new?folder=Elsewhere", "The link names a folder the workspace does not have: Elsewhere", untouched},
        {"kelvo://new?template=Nothing", "No template named Nothing.", untouched},
        {"kelvo://new?title=a%3Ab", "Choose a visible file or folder name without / or :.", untouched},
        {"kelvo://new?template=Gone", "ALERT",
         [](URLCommandTest& test) {
             // Made from the template's name, left unopened with its first text.
             EXPECT_EQ(readFile(test.path("Notes/Gone.md")), "# Gone\n\n");
             EXPECT_EQ(test.activePath(), std::nullopt);
             ASSERT_TRUE(test.state->pendingAlert().alert().has_value());
             EXPECT_EQ(test.state->pendingAlert().alert()->title, "Could Not Complete File Operation");
         }},
        // Panels and the rest.
        {"kelvo://search?query=next%20steps", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_TRUE(test.state->sidebar().isSearchVisible());
             EXPECT_TRUE(test.state->folderSearch().isActive());
             EXPECT_EQ(test.state->folderSearch().query(), "next steps");
             EXPECT_TRUE(test.state->folderSearch().isSearching()); // at once, not after the typing delay
         }},
        {"kelvo://tag?name=project/alpha", std::nullopt,
         [](URLCommandTest& test) {
             EXPECT_EQ(test.state->sidebar().selectedTag(), "project/alpha");
             EXPECT_EQ(test.state->sidebar().mode(), Editor::SidebarMode::tags);
         }},
        {"kelvo://graph", std::nullopt, [](URLCommandTest& test) { EXPECT_TRUE(test.state->graphVisible()); }},
        // Today's daily note, made in the daily folder and opened.
        {"kelvo://daily", std::nullopt,
         [](URLCommandTest& test) {
             const auto today = test.state->dailyNotes().dailyNoteURL(test.state->dailyNotes().currentDate());
             ASSERT_TRUE(today.has_value());
             EXPECT_TRUE(QFileInfo(today->path()).isFile());
             EXPECT_EQ(test.activePath(), today->path());
         }},
        {"kelvo://frobnicate", "Kelvo does not know the “frobnicate” action.", nothingOpened},
        {"kelvo://open?path=../Outside.md", "ROUTER", nothingOpened},
    };
    for (const Case& row : cases) {
        QString link = QString::fromUtf8(row.link);
        // toPercentEncoding turns each slash into %2F and would also encode a character such as &,
        // which could otherwise end the path value early in the query.
        if (link == "ABSOLUTE-INSIDE")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Notes/Plan.md")));
        else if (link == "ABSOLUTE-OUTSIDE")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Outside.md")));
        else if (link == "ABSOLUTE-NO-NOTE")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Outside.sh")));
        else if (link == "ABSOLUTE-FOLDER")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Notes/Inbox")));
        else if (link == "ABSOLUTE-ROOT")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Notes/")));
        else if (link == "ABSOLUTE-MISSING")
            link = "kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Missing.md")));
        SCOPED_TRACE(link.toStdString());
        QDir(path("Notes")).removeRecursively();
        make(false);
        // These two lie beside Notes and are not touched by the removal above. Both have to exist,
        // since a missing file gets a different message, as the row ABSOLUTE-MISSING shows.
        writeFile(path("Outside.md"), "# Outside\n");
        writeFile(path("Outside.sh"), "echo\n");
        makeWorkspace();
        // The row ABSOLUTE-FOLDER ends with its question unanswered and ABSOLUTE-ROOT right after
        // it expects none, so no question may be carried from one row to the next.
        state->folderLinkQuestion().setFolder(std::nullopt);

        // openLink hands back the command it understood. It must equal what the router makes of
        // the same text on its own, and the ROUTER rows read their expected message from it.
        const auto command = state->urlCommands().openLink(link);
        EXPECT_EQ(command, Editor::KelvoURLRouter::route(link));
        std::optional<QString> expected = row.status;
        // In the row that expects an alert, the failure is told twice, in the alert and on the
        // status line, and both must use the same words.
        if (expected == "ALERT") {
            ASSERT_TRUE(state->pendingAlert().alert().has_value());
            expected = state->pendingAlert().alert()->message;
        } else if (expected == "NO-NOTE") {
            expected = "A link opens only notes: " + path("Outside.sh");
        } else if (expected == "MISSING") {
            expected = "No such note: " + path("Missing.md");
        } else if (expected == "ROUTER") {
            // A link the router rejects, such as ../Outside.md or a path with the control
            // character %01, must show the router's own reason unchanged. The ASSERT guards the
            // next line, which dereferences the result of as.
            ASSERT_TRUE(command.isInvalid());
            expected = command.as<Editor::KelvoURLCommands::Invalid>()->reason;
        }
        EXPECT_EQ(state->statusLine().message(), expected);
        // Runs last because the check of ABSOLUTE-OUTSIDE answers the question and so changes the
        // state in which the status line was compared.
        row.check(*this);
    }
}

// A link may come from someone else's page, and a keystroke in what it
// opens saves: whatever its path, relative or absolute, it opens only a
// note the workspace lists, and leaves every other file as it was.
TEST_F(URLCommandTest, ALinkOpensOnlyANoteTheWorkspaceLists)
{
    // The extra files and links below are added after this call has opened the workspace; they
    // still count because each row opens it again.
    makeWorkspace();
    for (const char* folderName : {"Notes/.git", "Notes/.drafts", "Notes/node_modules/pkg"})
        ASSERT_TRUE(QDir(folder.path()).mkpath(folderName));
    // One map from path to content serves twice: to write the files now and to compare them after
    // each row. A QHash has no fixed order, which does no harm as the entries do not depend on
    // each other.
    const QHash<QString, QByteArray> others{
        {"Notes/.git/config", "[core]\n"},
        {"Notes/filler", QByteArray(4096, '\0')},
        {"Notes/run.sh", "echo\n"},
        {"Notes/.drafts/Secret.md", "# Secret\n"},
        {"Notes/node_modules/pkg/README.md", "# Package\n"},
    };
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        writeFile(path(it.key()), it.value());
    // Links that stay inside the workspace.
    ASSERT_TRUE(QFile::link(path("Notes/Plan.md"), path("Notes/Linked.md")));
    // A folder link inside the workspace. Alias/Idea.md is the same file as Inbox/Idea.md but is
    // expected to open under the path the link used, not under the resolved one.
    ASSERT_TRUE(QFile::link(path("Notes/Inbox"), path("Notes/Alias")));

    struct Case {
        QString path;
        std::optional<QString> opens; // else refused as no note
    };
    // Inbox is an existing folder, yet as a relative path it is refused as no note; the table
    // above expects a question when the same folder is named by its absolute path. The files under
    // .drafts and node_modules end in .md, so the extension alone does not make a note.
    const Case cases[] = {
        {"Plan.md", "Notes/Plan.md"},
        {"Inbox/Idea.md", "Notes/Inbox/Idea.md"},
        {"Linked.md", "Notes/Linked.md"},
        {"Alias/Idea.md", "Notes/Alias/Idea.md"},
        {".git/config", std::nullopt},
        {"filler", std::nullopt},
        {"run.sh", std::nullopt},
        {"Inbox", std::nullopt},
        {".drafts/Secret.md", std::nullopt},
        {"node_modules/pkg/README.md", std::nullopt},
        {path("Notes/.git/config"), std::nullopt},
        {path("Notes/.drafts/Secret.md"), std::nullopt},
        {path("Notes/run.sh"), std::nullopt},
        {path("Notes/Alias/Idea.md"), "Notes/Alias/Idea.md"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.path.toStdString());
        make(false);
        state->openWorkspace(url("Notes"));
        state->urlCommands().openLink("kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(row.path)));
        if (row.opens) {
            EXPECT_EQ(state->statusLine().message(), std::nullopt);
            EXPECT_EQ(activePath(), path(*row.opens));
        } else {
            EXPECT_EQ(state->statusLine().message(), "A link opens only notes: " + row.path);
            EXPECT_EQ(activePath(), std::nullopt);
            // Agreement is not offered as a way round the refusal, even for the absolute paths.
            EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
        }
        for (auto it = others.cbegin(); it != others.cend(); ++it)
            EXPECT_EQ(readFile(path(it.key())), QString::fromUtf8(it.value())) << it.key().toStdString();
    }
}

// Without a workspace, links that name a place in it or write into it do
// nothing; an absolute path still opens what it names once the user agrees.
TEST_F(URLCommandTest, WithoutAWorkspaceOnlyAnAbsolutePathOpens)
{
    writeFile(path("Plan.md"), "# Plan\n");
    for (const QString& link : {QStringLiteral("kelvo://open?path=Plan.md"), QStringLiteral("kelvo://new?title=Idea"),
                                QStringLiteral("kelvo://daily")}) {
        SCOPED_TRACE(link.toStdString());
        // All three links expect the same words; without clearing, a message left by the first
        // could let the other two pass.
        state->statusLine().setMessage(std::nullopt);
        state->urlCommands().openLink(link);
        EXPECT_EQ(state->statusLine().message(), "Open a folder first.");
        EXPECT_EQ(activePath(), std::nullopt);
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Plan.md"});

    state->statusLine().setMessage(std::nullopt);
    state->urlCommands().openLink("kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(path("Plan.md"))));
    EXPECT_EQ(state->statusLine().message(), std::nullopt);
    EXPECT_EQ(activePath(), std::nullopt);
    EXPECT_EQ(state->folderLinkQuestion().folder(), url("Plan.md"));
    state->urlCommands().answerFolderQuestion(true);
    EXPECT_EQ(activePath(), path("Plan.md"));
    EXPECT_FALSE(state->workspace().root().has_value());

    // Even with none open, a folder becomes the workspace only when the user agrees.
    state->urlCommands().openLink("kelvo://open?path=" + QString::fromUtf8(QUrl::toPercentEncoding(folder.path())));
    EXPECT_FALSE(state->workspace().root().has_value());
    EXPECT_EQ(state->folderLinkQuestion().folder(), Platform::FileURL::fromPath(folder.path()));
    state->urlCommands().answerFolderQuestion(true);
    EXPECT_EQ(state->folderLinkQuestion().folder(), std::nullopt);
    EXPECT_EQ(state->workspace().root(), Platform::FileURL::fromPath(folder.path()));
}

// Escape points to the folder that holds Notes, so a path through it starts inside the workspace
// and ends outside. This test does not write Outside.md, so the refusal has to be about leaving
// the workspace and come ahead of any complaint about a missing note.
TEST_F(URLCommandTest, ALinkThroughASymbolicLinkOutOfTheWorkspaceIsRefused)
{
    makeWorkspace();
    ASSERT_TRUE(QFile::link(folder.path(), path("Notes/Escape")));
    state->urlCommands().openLink("kelvo://open?path=Escape/Outside.md");
    EXPECT_EQ(state->statusLine().message(), QString::fromUtf16(Editor::KelvoURLRouter::leavesWorkspace));
    state->urlCommands().openLink("kelvo://new?title=Planted&folder=Escape");
    // Notes/Escape resolves to the parent folder, so a note made through it would turn up here,
    // beside Notes.
    EXPECT_FALSE(QFileInfo::exists(path("Planted.md")));
    EXPECT_EQ(activePath(), std::nullopt);

    // Nor is today's note made in, or opened from, a daily folder that leads out.
    QTemporaryDir elsewhere;
    // Daily is the folder the daily note goes to by default; as a link it would send today's note
    // into another temporary folder, which starts empty so that the later check can prove nothing
    // was written.
    ASSERT_TRUE(QFile::link(elsewhere.path(), path("Notes/Daily")));
    state->statusLine().setMessage(std::nullopt);
    state->urlCommands().openLink("kelvo://daily");
    EXPECT_TRUE(state->statusLine().message().value_or(QString()).contains(u"link"));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    EXPECT_EQ(activePath(), std::nullopt);
}

// A template that is a link, or lies in a folder that is one, to a file
// outside the workspace: a shared folder and one link would copy anyone's
// file (a key) into a note. It is not offered, and every road to it (a
// link, the picker's choice, the daily template, inserting) is refused with
// the reason and makes nothing.
TEST_F(URLCommandTest, ATemplateLeadingOutOfTheWorkspaceIsNeitherOfferedNorRead)
{
    const QByteArray secret = "secret one\nsecret two\nsecret three\n";
    ASSERT_TRUE(QDir(folder.path()).mkpath("Outside"));
    // Templates is made here, ahead of makeWorkspace, because the two links need it and have to be
    // in place before the workspace is opened and listed.
    ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Templates"));
    writeFile(path("Outside/secret2.md"), secret);
    ASSERT_TRUE(QFile::link(path("Outside/secret2.md"), path("Notes/Templates/Leak2.md")));
    ASSERT_TRUE(QFile::link(path("Outside"), path("Notes/Templates/Shared")));
    makeWorkspace();
    ASSERT_NE(state->open(url("Notes/Plan.md"), true), nullptr);
    const auto entries = [&] {
        return QDir(path("Notes")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u", ").toStdString();
    };
    const std::string before = entries();

    state->templatePicker().show(Kelvo::TemplatePickerModel::Purpose::newNote);
    QStringList offered;
    for (const auto& match : state->templatePicker().matches())
        offered.append(match.file.relativePath);
    state->templatePicker().close();
    // Sorting leaves the picker's own order out of the test. Gone.md belongs to the result
    // although it is deleted, as the workspace was listed before that.
    offered.sort();
    // A folder that leads out is not scanned: its notes are no templates.
    EXPECT_EQ(offered.join(u", ").toStdString(),
              "Templates/Gone.md, Templates/Hello.md, Templates/Intro.md, Templates/Meeting.md");

    // Found by name among every template, as the links and the setting name them.
    const auto leak = state->dailyNotes().templateNamed("Leak2");
    // The linked file is still found by name, though the picker left it out; that is why Leak2
    // gets a refusal with a reason, while Shared/secret2, in a folder that is not scanned, is
    // simply unknown.
    ASSERT_TRUE(leak.has_value());
    const QString refusal = "The template “Leak2” leads out of the workspace through a symbolic link, so Kelvo "
                            "does not read it.";
    struct Row {
        const char* name;
        std::function<void()> request;
        QString status;
    };
    const Row rows[] = {
        {"link", [&] { state->urlCommands().openLink("kelvo://new?template=Leak2&title=leak2test"); }, refusal},
        {"link with content", [&] { state->urlCommands().openLink("kelvo://new?template=Leak2&content=x"); },
         refusal},
        {"link into a linked folder",
         [&] { state->urlCommands().openLink("kelvo://new?template=Shared/secret2&title=leak3"); },
         "No template named Shared/secret2."},
        {"the picker's choice", [&] { EXPECT_EQ(state->dailyNotes().createNote(*leak, "leak4"), nullptr); },
         refusal},
        {"daily template",
         [&] {
             state->settings().setDailyNoteTemplate("leak2");
             EXPECT_FALSE(state->dailyNotes().openDailyNote(0));
         },
         refusal},
        {"inserted", [&] { state->dailyNotes().insertTemplate(*leak); }, refusal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state->statusLine().setMessage(std::nullopt);
        row.request();
        EXPECT_EQ(state->statusLine().messageText().toStdString(), row.status.toStdString());
        // A refusal stays on the status line, unlike the unreadable template Gone in the first
        // table, which raises an alert.
        EXPECT_FALSE(state->pendingAlert().alert().has_value());
        EXPECT_EQ(entries(), before);
        EXPECT_EQ(activePath(), path("Notes/Plan.md"));
        EXPECT_EQ(readFile(path("Notes/Plan.md")), "# Plan\n");
        // Inserted text could sit in the open document without being saved, so the file on disk,
        // checked above, would not show it.
        EXPECT_FALSE(state->activeDocument()->text().contains("secret"));
    }
}
