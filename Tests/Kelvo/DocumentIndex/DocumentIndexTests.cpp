// The document index follows the workspace and publishes only real changes
// of its note list; the wiki-link resolver answers from a snapshot of it.

#include <Kelvo/DocumentIndex/DocumentIndex.h>
#include <Kelvo/DocumentIndex/FileWikiResolver.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Lends each test a temporary folder of three notes, a workspace driven by a manual clock and an
// index bound to nothing yet. Opening the folder and binding the index are left to the test,
// because the order of those two steps is part of what is tested.
class DocumentIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Alpha.md", "Beta.md", "work/Plan.md"})
            write(name);
    }
    // Makes the missing parent folders first, since QFile creates none. The file is closed when
    // the function returns, so a rescan right after it finds the text on disk. Each note's text
    // holds its own path: "work/Plan.md" gets "# work/Plan.md".
    void write(const QString& name)
    {
        QDir(folder.path()).mkpath(QFileInfo(folder.filePath(name)).path());
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write("# " + name.toUtf8() + "\n");
    }
    // An empty name gives the temporary folder itself, which is how the tests open the root or
    // move something to it.
    Platform::FileURL url(const QString& name) const { return Platform::FileURL::fromPath(folder.filePath(name)); }
    // Delivers what was posted to this thread without running an event loop. The index puts its
    // update off to the next turn, and this call stands for that turn.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // Members are destroyed in reverse order: the index goes before the workspace it follows, and
    // the folder is removed last.
    QTemporaryDir folder;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    Editor::Workspace workspace{clock};
    Kelvo::DocumentIndex index;
};

TEST_F(DocumentIndexTest, BindingPublishesAtOnceAndEmptyBindingDoesNot)
{
    Kelvo::DocumentIndex empty;
    // No folder is open yet, so the list is as empty after binding as before, and the generation
    // stays at 0.
    empty.use(&workspace);
    EXPECT_EQ(empty.generation(), 0);

    workspace.open(url(""));
    // Here the folder is open before the binding, so the list is filled and published inside
    // use(), with no settle() needed.
    index.use(&workspace);
    ASSERT_EQ(index.files().size(), 3);
    EXPECT_EQ(index.generation(), 1);
    // The heading after "#" is dropped, and the bare name finds the note in its subfolder. The
    // full relative path below leads to the same entry, while blank text finds none.
    const auto plan = index.file("Plan#Steps");
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->relativePath, "work/Plan.md");
    EXPECT_EQ(plan->folder, "work");
    EXPECT_EQ(index.file("work/Plan.md"), plan);
    EXPECT_EQ(index.file("  "), std::nullopt);
    EXPECT_EQ(index.names(), (QSet<QString>{"Alpha", "Beta", "Plan"}));
    EXPECT_TRUE(index.paths().contains("work/Plan.md"));
    EXPECT_TRUE(index.assets().isEmpty());
}

TEST_F(DocumentIndexTest, OnlyRealChangesOfTheListRaiseTheGeneration)
{
    workspace.open(url(""));
    // Bound before the spies are made, so the rise caused by the binding itself isn't counted in
    // the rows.
    index.use(&workspace);
    QSignalSpy spy(&index, &Kelvo::DocumentIndex::generationChanged);
    QSignalSpy files(&index, &Kelvo::DocumentIndex::filesChanged);
    // Whenever the generation rises, the new list is already in place.
    QList<Editor::WorkspaceFile> seen;
    QObject::connect(&index, &Kelvo::DocumentIndex::generationChanged, &index, [&] { seen = index.files(); });

    struct Case {
        const char* what;
        std::function<void()> change;
        int raises;
    };
    // The rows run in order on one folder and lean on each other: "rename" makes the Gamma.md that
    // "move" takes into work, and "delete" removes the Delta.md that "add" wrote. A new row must
    // fit the state left by those before it.
    const QList<Case> cases = {
        {"select", [&] { workspace.select(url("Alpha.md")); }, 0},
        {"expand", [&] { workspace.setExpanded(url("work"), true); }, 0},
        {"filter", [&] { workspace.setFilter("Al"); }, 0},
        {"same rescan", [&] { workspace.rescan(); }, 0},
        {"two rescans in one turn",
         [&] {
             workspace.rescan();
             workspace.rescan();
         },
         0},
        {"rename",
         [&] {
             QFile::rename(folder.filePath("Beta.md"), folder.filePath("Gamma.md"));
             workspace.rescan();
         },
         1},
        {"move",
         [&] {
             QFile::rename(folder.filePath("Gamma.md"), folder.filePath("work/Gamma.md"));
             workspace.rescan();
         },
         1},
        {"add",
         [&] {
             write("Delta.md");
             workspace.rescan();
         },
         1},
        {"delete",
         [&] {
             QFile::remove(folder.filePath("Delta.md"));
             workspace.rescan();
         },
         1},
        {"reorder", [&] { workspace.place(url("work/Plan.md"), url("work/Gamma.md")); }, 1},
    };
    for (const auto& test : cases) {
        // Counts are compared with their value before the row, so each row states only its own
        // rise, whatever earlier rows added.
        const qint64 before = index.generation();
        const auto filesBefore = files.size();
        test.change();
        EXPECT_EQ(index.generation(), before) << test.what << ": deferred to the next turn";
        settle();
        EXPECT_EQ(index.generation(), before + test.raises) << test.what;
        EXPECT_EQ(files.size(), filesBefore + test.raises) << test.what;
        // Checked only after a rise: until the first one, seen is still empty while the index
        // already lists three notes.
        if (test.raises) {
            EXPECT_EQ(seen, index.files()) << test.what;
        }
    }
}

// The list is brought up to date from the notes that changed; after each
// change it must equal the list an index bound afresh would make.
TEST_F(DocumentIndexTest, ListAfterEachChangeEqualsAFreshlyBuiltOne)
{
    for (const char* name : {"Aa.md", "Mid.md", "Zz.md", "work/Deep/One.md", "work/Deep/Two.md", "work/Three.md",
                             "other/Four.md", "other/Five.md", "Moon/Six.md"})
        write(name);
    QTemporaryDir second;
    QFile(second.filePath("Elsewhere.md")).open(QIODevice::WriteOnly);
    workspace.open(url(""));
    index.use(&workspace);

    // Fails the test when a rename or move is refused. Without it the list would stay as it was
    // and still equal a fresh one, so the row would prove nothing.
    const auto ok = [](const auto& result) { EXPECT_TRUE(result.has_value()); };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // Each row starts from the names the last one left: "Zz" becomes "0 First", then "Zzz", and
    // "work" is "Archive" from its rename on.
    const QList<Case> cases = {
        {"a note renamed to sort first", [&] { ok(workspace.rename(url("Zz.md"), QStringLiteral("0 First"))); }},
        {"a note renamed to sort last", [&] { ok(workspace.rename(url("0 First.md"), QStringLiteral("Zzz"))); }},
        {"a note moved into a folder", [&] { ok(workspace.move(url("Mid.md"), url("work/Deep"))); }},
        {"a note moved to the root", [&] { ok(workspace.move(url("other/Five.md"), url(""))); }},
        {"a folder renamed", [&] { ok(workspace.rename(url("work"), QStringLiteral("Archive"))); }},
        {"a folder moved into another", [&] { ok(workspace.move(url("Archive/Deep"), url("other"))); }},
        {"a folder moved to the root", [&] { ok(workspace.move(url("other/Deep"), url(""))); }},
        {"a note renamed and a folder moved in one turn",
         [&] {
             // Both changes come before a single settle(), so one update has to take in a renamed
             // note and a moved folder together.
             ok(workspace.rename(url("Aa.md"), QStringLiteral("Ab")));
             ok(workspace.move(url("Moon"), url("Deep")));
         }},
        {"a note made and one deleted outside",
         [&] {
             write("Archive/New.md");
             QFile::remove(folder.filePath("Five.md"));
             workspace.rescan();
         }},
        {"reordered", [&] { workspace.place(url("Archive/Three.md"), url("Archive/New.md")); }},
        {"another folder opened", [&] { workspace.open(Platform::FileURL::fromPath(second.path())); }},
        {"the first folder again", [&] { workspace.open(url("")); }},
    };
    for (const auto& test : cases) {
        test.change();
        settle();
        Kelvo::DocumentIndex fresh;
        fresh.use(&workspace);
        // Two empty lists would be equal too, so the comparison counts only when there are notes.
        ASSERT_FALSE(fresh.files().isEmpty()) << test.what;
        EXPECT_EQ(index.files(), fresh.files()) << test.what;
    }
}

// A large folder's first listing is made on the task pool, not in a turn
// of the main thread; a reader that comes before it lists on its own. Either
// way the list is the one a turn would make, published once.
TEST_F(DocumentIndexTest, ALargeFolderIsListedAwayFromTheTurnAndPublishedOnce)
{
    // Writes exactly as many notes as listedAway, so opening "many" tests the boundary itself; the
    // root holds the three notes of SetUp() on top.
    for (int at = 0; at < Kelvo::DocumentIndex::listedAway; ++at)
        write(QStringLiteral("many/Note %1.md").arg(at));
    // Bound while no folder is open, so each listing below is set off by opening a folder and not
    // by the binding.
    index.use(&workspace);
    QSignalSpy published(&index, &Kelvo::DocumentIndex::generationChanged);
    struct Case {
        const char* root;
        bool readsFirst;
    };
    for (const Case& row : {Case{"", false}, Case{"many", true}}) {
        const auto before = published.size();
        workspace.open(url(row.root));
        // Every thread of the pool held until the turn is over: nothing can
        // have been listed but by the turn itself.
        QSemaphore held;
        // The semaphore starts at zero, so one waiting task per thread fills the pool, and a
        // listing started later has to queue behind them.
        const int threads = Platform::Background::taskPool().maxThreadCount();
        for (int thread = 0; thread < threads; ++thread)
            Platform::Background::start([&held] { held.acquire(); });
        settle();
        EXPECT_EQ(published.size(), before) << row.root;
        if (row.readsFirst) {
            // With the pool still held, this read has to make the list itself, and it publishes it
            // at once.
            EXPECT_EQ(index.files().size(), Kelvo::DocumentIndex::listedAway);
            EXPECT_EQ(published.size(), before + 1);
        }
        held.release(threads);
        ASSERT_TRUE(Platform::Background::waitForIdle(20000));
        // Lets a result from the pool arrive. The count below is still one above the start, so
        // after an early read the pool's listing isn't published a second time.
        settle();
        EXPECT_EQ(published.size(), before + 1) << row.root;
        Kelvo::DocumentIndex fresh;
        fresh.use(&workspace);
        EXPECT_EQ(index.files(), fresh.files()) << row.root;
    }
}

TEST_F(DocumentIndexTest, ImageFilesComeFromTheFolderBesideTheNotes)
{
    // The upper-case extension counts as an image; the text file and the image in a hidden folder
    // don't.
    for (const char* name : {"assets/Photo.PNG", "assets/readme.txt", "work/chart.svg", ".hidden/secret.png"})
        write(name);
    workspace.open(url(""));
    index.use(&workspace);
    QStringList paths;
    for (const auto& file : index.imageFiles())
        paths << file.relativePath;
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"assets/Photo.PNG", "work/chart.svg"}));
    // Holds whichever image comes first, since both lie in a subfolder.
    EXPECT_EQ(index.imageFiles()[0].folder.isEmpty(), false);

    // Found again only after the folder was scanned again.
    write("assets/New.gif");
    EXPECT_EQ(index.imageFiles().size(), 2);
    workspace.rescan();
    EXPECT_EQ(index.imageFiles().size(), 3);
}

TEST_F(DocumentIndexTest, ResolverAnswersFromItsSnapshot)
{
    // A second note named Alpha makes that name ambiguous, which the badge below shows.
    write("work/Alpha.md");
    workspace.open(url(""));
    index.use(&workspace);
    const Kelvo::FileWikiResolver resolver(index.files(), 12);
    EXPECT_EQ(resolver.fingerprint(), "12:3");

    // Matching ignores case, and the title is the note's own spelling. The anchor is the part
    // between "#" and "|", so the text after the bar stays out of it.
    const auto shared = resolver.resolve("alpha#Intro|shown");
    EXPECT_TRUE(shared.exists);
    EXPECT_EQ(shared.title, "Alpha");
    EXPECT_EQ(shared.url, url("Alpha.md").toQUrl()) << "the root note wins by path order";
    EXPECT_EQ(shared.subtitle, std::nullopt);
    EXPECT_EQ(shared.anchor, "Intro");
    EXPECT_EQ(shared.badge, "?");

    const auto plan = resolver.resolve("Plan");
    // The folder serves as subtitle, so a root note has none. The badge is missing because only
    // one note is called Plan.
    EXPECT_EQ(plan.subtitle, "work");
    EXPECT_EQ(plan.badge, std::nullopt);
    EXPECT_EQ(plan.anchor, std::nullopt);
    EXPECT_EQ(resolver.resolve("Nobody"), MarkdownEngine::MarkdownLinkResolution::missing());
    EXPECT_EQ(resolver.resolve(""), MarkdownEngine::MarkdownLinkResolution::missing());
}

} // namespace
