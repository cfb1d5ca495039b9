#include "Editor/Model/TestSupport.h"

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Tags/TagIndex.h>

#include <MarkdownEngine/Parser/MarkdownTagScanner.h>
#include <MarkdownEngine/Parser/ParseMemory.h>

#include <Platform/Core/HeapMemory.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Editor;

namespace {

const auto halfSecond = Platform::Scheduler::seconds(0.5);

// "name count/own" per node, children indented: the tree as the sidebar
// shows it.
QString dump(const QList<TagIndex::Node>& nodes)
{
    QString text;
    const std::function<void(const TagIndex::Node&)> write = [&](const TagIndex::Node& node) {
        text += QString(node.depth * 2, u' ') + node.name + u' ' + QString::number(node.count) + u'/'
                + QString::number(node.own) + u'\n';
        EXPECT_EQ(node.title, node.name.split(u'/', Qt::SkipEmptyParts).last());
        for (const TagIndex::Node& child : node.children) {
            EXPECT_EQ(child.depth, node.depth + 1);
            write(child);
        }
    };
    for (const TagIndex::Node& node : nodes)
        write(node);
    return text;
}

QStringList namesOf(const QList<WorkspaceFile>& files)
{
    QStringList names;
    for (const WorkspaceFile& file : files)
        names << file.name;
    return names;
}

// A workspace in a temporary folder, an index on a manual clock, and
// background scans that run only when the test says so.
class TagIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.path();
    }

    WorkspaceFile write(const QString& relativePath, const QByteArray& text)
    {
        EditorTest::writeFile(root + u'/' + relativePath, text);
        return WorkspaceFile::make(Platform::FileURL(root + u'/' + relativePath), Platform::FileURL(root));
    }

    // Runs the waiting scans in the order given (all, oldest first, by
    // default) and delivers their results.
    void finishScans(QList<int> order = {})
    {
        if (order.isEmpty()) {
            for (int i = 0; i < jobs.size(); ++i)
                order << i;
        }
        for (int i : order)
            jobs[i]();
        jobs.clear();
        QCoreApplication::sendPostedEvents();
    }

    void refresh(const QList<WorkspaceFile>& files, const QHash<QString, QString>& overrides = {})
    {
        index.scheduleRefresh(files, overrides, halfSecond);
        scheduler->advance(halfSecond);
        finishScans();
    }

    QTemporaryDir folder;
    QString root;
    std::shared_ptr<Platform::ManualScheduler> scheduler = std::make_shared<Platform::ManualScheduler>();
    QList<std::function<void()>> jobs;
    TagIndex index{scheduler, [this](std::function<void()> job) { jobs.append(std::move(job)); }};
};

TEST_F(TagIndexTest, PublishesNamesTreeAndNotesByTag)
{
    const QList<WorkspaceFile> files = {
        write(u"p1.md"_qs, "#project/alpha"),
        write(u"p2.md"_qs, "text #project/beta"),
        write(u"a1.md"_qs, "#a"),
        write(u"a2.md"_qs, "#a #a"),
        write(u"sub/a3.md"_qs, "#a/b"),
        write(u"both.md"_qs, "#a and #a/b"),
        write(u"ab.md"_qs, "#ab"),
        write(u"t2.md"_qs, "#tag2"),
        write(u"t10.md"_qs, "#tag10"),
        write(u"none.md"_qs, "no tags, `#code`"),
    };
    QSignalSpy treeChanged(&index, &TagIndex::treeChanged);
    refresh(files);

    EXPECT_EQ(index.names(), (QStringList{u"a"_qs, u"a/b"_qs, u"ab"_qs, u"project/alpha"_qs, u"project/beta"_qs,
                                          u"tag2"_qs, u"tag10"_qs}));
    EXPECT_EQ(dump(index.tree()), u"a 4/3\n"
                                  "  a/b 2/2\n"
                                  "project 2/0\n"
                                  "  project/alpha 1/1\n"
                                  "  project/beta 1/1\n"
                                  "ab 1/1\n"
                                  "tag2 1/1\n"
                                  "tag10 1/1\n"_qs);
    EXPECT_EQ(treeChanged.count(), 1);
    EXPECT_FALSE(index.isEmpty());
    EXPECT_FALSE(index.isScanning());

    // A tag and everything below it, each note once, by name; "ab" is not below "a".
    EXPECT_EQ(namesOf(index.notes(u"a"_qs)), (QStringList{u"a1"_qs, u"a2"_qs, u"a3"_qs, u"both"_qs}));
    EXPECT_EQ(namesOf(index.notes(u"project"_qs)), (QStringList{u"p1"_qs, u"p2"_qs}));
    EXPECT_EQ(namesOf(index.notes(u"A"_qs)), QStringList());
    EXPECT_EQ(index.notesByTag().value(u"a"_qs).size(), 3);
    EXPECT_FALSE(index.notesByTag().contains(u"project"_qs));
    EXPECT_EQ(index.tags(files[5]), (QStringList{u"a"_qs, u"a/b"_qs}));
    EXPECT_EQ(index.tags(write(u"later.md"_qs, "#a")), QStringList());
    EXPECT_EQ(index.dates().size(), files.size());
    EXPECT_TRUE(index.modificationDate(files[0].url).has_value());

    // The notes given replace the set: a note left out loses its tags.
    refresh(files.first(2));
    EXPECT_EQ(index.names(), (QStringList{u"project/alpha"_qs, u"project/beta"_qs}));
    EXPECT_EQ(index.tags(files[5]), QStringList());
}

// Names that sort between a tag and its children ("x-y") or after them
// ("x0", "xy") are not below it; equal note names keep the order of their tags.
TEST_F(TagIndexTest, ATagsNotesAreItsOwnAndThoseBelowItOnly)
{
    const QList<WorkspaceFile> files = {
        write(u"dup.md"_qs, "#x"),           write(u"sub/dup.md"_qs, "#x/y/z"), write(u"dash.md"_qs, "#x-y #x-y/z"),
        write(u"child.md"_qs, "#x/y"),       write(u"zero.md"_qs, "#x0"),       write(u"slashed.md"_qs, "#xy #x/é"),
        write(u"other.md"_qs, "#w/x"),
    };
    refresh(files);

    const QList<WorkspaceFile> x = index.notes(u"x"_qs);
    EXPECT_EQ(namesOf(x), (QStringList{u"child"_qs, u"dup"_qs, u"dup"_qs, u"slashed"_qs}));
    ASSERT_EQ(x.size(), 4);
    EXPECT_EQ(x[1].url, files[0].url);
    EXPECT_EQ(x[2].url, files[1].url);
    EXPECT_EQ(namesOf(index.notes(u"x/y"_qs)), (QStringList{u"child"_qs, u"dup"_qs}));
    EXPECT_EQ(namesOf(index.notes(u"x-y"_qs)), QStringList{u"dash"_qs});
    EXPECT_EQ(namesOf(index.notes(u"x/y/z/w"_qs)), QStringList());
    EXPECT_EQ(namesOf(index.notes(u"w"_qs)), QStringList{u"other"_qs});
    EXPECT_EQ(namesOf(index.notes(u""_qs)), QStringList());

    // A later scan replaces what the lookups read.
    refresh({files[3], files[4]});
    EXPECT_EQ(namesOf(index.notes(u"x"_qs)), QStringList{u"child"_qs});
    EXPECT_EQ(namesOf(index.notes(u"x0"_qs)), QStringList{u"zero"_qs});
}

TEST_F(TagIndexTest, FrontMatterTagsWithDoubledSlashesSitAtTheirSegments)
{
    refresh({write(u"f.md"_qs, "---\ntags: [a//b]\n---\nbody #a\n"), write(u"g.md"_qs, "#Work #work")});
    // Equal counts: the file browser's order, which ignores case.
    EXPECT_EQ(index.names(), (QStringList{u"a"_qs, u"a//b"_qs, u"Work"_qs, u"work"_qs}));
    EXPECT_FALSE(index.names().contains(u"a/b"_qs));
    const auto root = std::find_if(index.tree().cbegin(), index.tree().cend(),
                                   [](const TagIndex::Node& node) { return node.name == u"a"; });
    ASSERT_NE(root, index.tree().cend());
    EXPECT_EQ(dump({*root}), u"a 1/1\n  a/b 1/0\n"_qs);
    EXPECT_EQ(namesOf(index.notes(u"a"_qs)), QStringList{u"f"_qs});
}

TEST_F(TagIndexTest, UnsavedTextsAreScannedAndTheFileIsReadAgainAfterwards)
{
    const WorkspaceFile note = write(u"open.md"_qs, "#disk");
    const QString key = MarkdownFile(note.url).canonicalPath();
    // The editor's text, held by nothing else once the scan is applied: a
    // text the index kept would make the next key copy the whole note.
    const QString editorText = QString::fromUtf8("#editor");
    refresh({note}, {{key, editorText}});
    EXPECT_EQ(index.tags(note), QStringList{u"editor"_qs});
    EXPECT_TRUE(index.modificationDate(note.url).has_value());
    EXPECT_TRUE(editorText.isDetached());

    // Same size and date on disk: the "open" entry is never reused.
    refresh({note});
    EXPECT_EQ(index.tags(note), QStringList{u"disk"_qs});
}

// Typing that changes no tag leaves every published list as it was; the
// next change of a tag, or a note gone, is published again.
TEST_F(TagIndexTest, ARescanOfTheSameTagsPublishesNothingAndTheNextChangeDoes)
{
    const WorkspaceFile open = write(u"open.md"_qs, "");
    const WorkspaceFile other = write(u"other.md"_qs, "#z");
    const QString key = MarkdownFile(open.url).canonicalPath();
    refresh({open, other}, {{key, u"#x words #y"_qs}});
    ASSERT_EQ(index.names(), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));

    QSignalSpy names(&index, &TagIndex::namesChanged);
    QSignalSpy tree(&index, &TagIndex::treeChanged);
    QSignalSpy notes(&index, &TagIndex::notesByTagChanged);
    refresh({open, other}, {{key, u"#x more words #y"_qs}});
    EXPECT_EQ(names.size() + tree.size() + notes.size(), 0);
    EXPECT_EQ(index.names(), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));

    refresh({open, other}, {{key, u"#x more words #w"_qs}});
    EXPECT_EQ(index.names(), (QStringList{u"w"_qs, u"x"_qs, u"z"_qs}));
    EXPECT_EQ(index.notes(u"w"_qs), QList<WorkspaceFile>{open});
    refresh({open}, {{key, u"#x more words #w"_qs}});
    EXPECT_EQ(index.names(), (QStringList{u"w"_qs, u"x"_qs}));
    EXPECT_TRUE(index.notes(u"z"_qs).isEmpty());
}

// An open note's text may come with its editor's parse of it: the scan
// reads the text through that parse instead of parsing it again.
TEST_F(TagIndexTest, AnOpenTextIsReadThroughTheParseItComesWith)
{
    const WorkspaceFile note = write(u"open.md"_qs, "#disk");
    const QString text = u"#a `#b` #c"_qs;
    const auto scanned = [&](std::optional<MarkdownEngine::MarkdownTagScanner::Parsed> parsed) {
        return TagIndex::scan({TagIndex::Scan{note, Platform::EditedText(text), std::move(parsed)}}, {})
            .entries.value(note.url)
            .tags;
    };
    EXPECT_EQ(scanned(std::nullopt), (QStringList{u"a"_qs, u"c"_qs}));
    // A parse that saw code where "#a" stands and front matter naming "f".
    MarkdownEngine::MarkdownTagScanner::Parsed parsed;
    parsed.exclusions = {Platform::TextRange{0, 2}};
    parsed.frontMatter = {MarkdownEngine::MarkdownTag{u"f"_qs, {}, MarkdownEngine::MarkdownTag::Source::frontMatter}};
    EXPECT_EQ(scanned(parsed), (QStringList{u"b"_qs, u"c"_qs, u"f"_qs}));
}

// A long note's parse holds megabytes, which the parser keeps for its next
// parse: a scan that ends leaves none of it behind (an editor's settled note
// would otherwise carry its index's copy for good).
TEST_F(TagIndexTest, AScanGivesItsParsesMemoryBack)
{
    QString text;
    while (text.size() < 400'000)
        text += u"A paragraph with *emphasis*, a [link](target) and #tag.\n\n"_qs;
    const WorkspaceFile note = write(u"long.md"_qs, text.toUtf8());
    refresh({note});
    EXPECT_EQ(index.tags(note), QStringList{u"tag"_qs});
    EXPECT_LT(MarkdownEngine::ParseMemory::usage().free, std::size_t(1) << 20);
}

// Handing pages back costs the next note-sized copy its page faults: a
// rescan at a pause in typing, which the editor's parse served and which
// read nothing, keeps them; the first scan and any that parsed a note trim.
TEST_F(TagIndexTest, OnlyScansThatParsedOrCameFirstHandPagesBack)
{
    const WorkspaceFile open = write(u"open.md"_qs, "#disk");
    const WorkspaceFile other = write(u"other.md"_qs, "#other");
    const QString path = MarkdownFile(open.url).canonicalPath();
    const auto rescan = [&](const QString& text, bool withParse) {
        const std::uint64_t before = Platform::HeapMemory::releaseCount();
        const auto document = MarkdownEngine::MarkdownDocument::parse(text);
        QHash<QString, TagIndex::OpenText> texts{
            {path,
             TagIndex::OpenText{Platform::EditedText(text),
                                withParse ? MarkdownEngine::MarkdownTagScanner::parsed(document) : std::nullopt}}};
        index.scheduleRefreshAskingTexts(
            {open, other}, [texts] { return texts; }, halfSecond);
        scheduler->advance(halfSecond);
        finishScans();
        return Platform::HeapMemory::releaseCount() - before;
    };
    EXPECT_EQ(rescan(u"#typed"_qs, true), 1u) << "the first scan read the other note";
    EXPECT_EQ(index.tags(open), QStringList{u"typed"_qs});
    EXPECT_EQ(rescan(u"#typed #more"_qs, true), 0u) << "a rescan through the editor's parse";
    EXPECT_EQ(index.tags(open), (QStringList{u"typed"_qs, u"more"_qs}));
    EXPECT_EQ(rescan(u"#typed"_qs, false), 1u) << "an open text parsed by the scan";
    write(u"other.md"_qs, "#other #changed"); // another size, another stamp
    EXPECT_EQ(rescan(u"#typed"_qs, true), 1u) << "a note read again from disk";
    EXPECT_EQ(index.tags(other), (QStringList{u"other"_qs, u"changed"_qs}));
}

TEST_F(TagIndexTest, ReusesTagsWhileSizeAndTimeAreUnchanged)
{
    const WorkspaceFile note = write(u"n.md"_qs, "#one");
    refresh({note});
    ASSERT_EQ(index.tags(note), QStringList{u"one"_qs});

    // Same size, same nanosecond time: not read again.
    const std::filesystem::path path = note.url.path().toStdString();
    const auto time = std::filesystem::last_write_time(path);
    EditorTest::writeFile(note.url.path(), "#two");
    std::filesystem::last_write_time(path, time);
    refresh({note});
    EXPECT_EQ(index.tags(note), QStringList{u"one"_qs});

    // One nanosecond later is a change.
    std::filesystem::last_write_time(path, time + std::chrono::nanoseconds(1));
    refresh({note});
    EXPECT_EQ(index.tags(note), QStringList{u"two"_qs});
}

TEST_F(TagIndexTest, DeletedAndUnreadableNotesHaveNoDateAndNoTags)
{
    const WorkspaceFile gone = write(u"gone.md"_qs, "#gone");
    const WorkspaceFile broken = write(u"broken.md"_qs, "#caf\xFF\xFE #ok");
    ASSERT_TRUE(QFile::remove(gone.url.path()));
    refresh({gone, broken});
    EXPECT_EQ(index.tags(gone), QStringList());
    EXPECT_FALSE(index.modificationDate(gone.url).has_value());
    EXPECT_TRUE(index.tags(broken).contains(u"ok"_qs)); // ill-formed bytes are read, not fatal
    EXPECT_EQ(TagIndex::stamp(gone.url).first, u"missing"_qs);
}

// Tags are read from the text the editor shows: a byte-order mark is no
// text, and a UTF-16 note is read as UTF-16.
TEST_F(TagIndexTest, NotesAreReadAsTheEditorReadsThem)
{
    const WorkspaceFile marked = write(u"marked.md"_qs, "\xEF\xBB\xBF#first and #second");
    const WorkspaceFile wide = write(u"wide.md"_qs, QByteArray("\xFF\xFE#\0w\0i\0d\0e\0", 12));
    refresh({marked, wide});
    EXPECT_EQ(index.tags(marked), (QStringList{u"first"_qs, u"second"_qs}));
    EXPECT_EQ(index.tags(wide), QStringList{u"wide"_qs});
}

TEST_F(TagIndexTest, StampsCarryTheExactTimeAndSize)
{
    const WorkspaceFile note = write(u"s.md"_qs, QByteArray(512, 'x'));
    const std::filesystem::path path = note.url.path().toStdString();
    using namespace std::chrono;
    const auto epoch = std::filesystem::file_time_type::clock::from_sys(sys_seconds{seconds{0}});
    const struct {
        nanoseconds since;
        QString stamp;
    } cases[] = {
        {seconds(999) + milliseconds(500), u"999.5-512"_qs},
        {seconds(999), u"999.0-512"_qs},
        {seconds(1765000000) + nanoseconds(1), u"1765000000.000000001-512"_qs},
    };
    for (const auto& c : cases) {
        std::filesystem::last_write_time(path,
                                         epoch + duration_cast<std::filesystem::file_time_type::duration>(c.since));
        const auto [stamp, date] = TagIndex::stamp(note.url);
        EXPECT_EQ(stamp, c.stamp);
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(date->toMSecsSinceEpoch(), duration_cast<milliseconds>(c.since).count());
    }
}

TEST_F(TagIndexTest, RequestsWithinTheDelayGiveOneScanOfTheLast)
{
    const WorkspaceFile first = write(u"first.md"_qs, "#first");
    const WorkspaceFile second = write(u"second.md"_qs, "#second");
    index.scheduleRefresh({first}, {}, halfSecond);
    scheduler->advance(Platform::Scheduler::seconds(0.2));
    index.scheduleRefresh({second}, {}, halfSecond);
    scheduler->advance(Platform::Scheduler::seconds(0.4));
    EXPECT_TRUE(jobs.isEmpty());
    scheduler->advance(Platform::Scheduler::seconds(0.1));
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(index.isScanning());
    finishScans();
    EXPECT_EQ(index.names(), QStringList{u"second"_qs});
    EXPECT_FALSE(index.isScanning());
}

TEST_F(TagIndexTest, AnOlderScanIsNeverApplied)
{
    const WorkspaceFile old = write(u"old.md"_qs, "#old");
    const WorkspaceFile fresh = write(u"new.md"_qs, "#new");
    for (const QList<int>& order : {QList<int>{0, 1}, QList<int>{1, 0}}) {
        SCOPED_TRACE(order[0]);
        refresh({});
        QSignalSpy scanning(&index, &TagIndex::isScanningChanged);
        index.scheduleRefresh({old}, {}, halfSecond);
        scheduler->advance(halfSecond);
        index.scheduleRefresh({fresh}, {}, halfSecond);
        scheduler->advance(halfSecond);
        ASSERT_EQ(jobs.size(), 2);

        jobs[order[0]]();
        QCoreApplication::sendPostedEvents();
        if (order[0] == 0) {
            // The older scan ended first: dropped, and still scanning for the newer one.
            EXPECT_EQ(index.names(), QStringList());
            EXPECT_TRUE(index.isScanning());
        }
        jobs[order[1]]();
        jobs.clear();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(index.names(), QStringList{u"new"_qs});
        EXPECT_FALSE(index.isScanning());
        EXPECT_EQ(scanning.count(), 2); // on once, off once
    }
}

// The open note's text handed to a scan is let go once the scan ends, even
// when a key came while it ran (a key cancels the scan): held until the next
// pause, it would make that pause's write-out of the keys copy the note.
TEST_F(TagIndexTest, AScanEndedOrCancelledHoldsNoOpenText)
{
    const WorkspaceFile open = write(u"open.md"_qs, "#disk");
    const QString path = MarkdownFile(open.url).canonicalPath();
    QString text = u"#typed"_qs;
    text.detach();
    const auto texts = [&] {
        return QHash<QString, TagIndex::OpenText>{{path, TagIndex::OpenText{Platform::EditedText(text), {}}}};
    };
    for (const bool keyWhileScanning : {false, true}) {
        SCOPED_TRACE(keyWhileScanning);
        index.scheduleRefreshAskingTexts({open}, texts, halfSecond);
        scheduler->advance(halfSecond);
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_FALSE(text.isDetached()) << "the scan reads it";
        if (keyWhileScanning)
            index.scheduleRefreshAskingTexts({open}, texts, halfSecond);
        finishScans();
        EXPECT_TRUE(text.isDetached());
        scheduler->advance(halfSecond);
        finishScans();
        EXPECT_EQ(index.tags(open), QStringList{u"typed"_qs});
    }
}

// Clearing (another folder opened) empties every published field at once,
// whatever refresh was waiting or scanning: neither is applied afterwards.
TEST_F(TagIndexTest, ClearingEmptiesAtOnceAndDropsWaitingAndRunningRefreshes)
{
    const WorkspaceFile old = write(u"old.md"_qs, "#old");
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "scanning" : "waiting");
        refresh({old});
        ASSERT_EQ(index.names(), QStringList{u"old"_qs});
        QSignalSpy treeChanged(&index, &TagIndex::treeChanged);
        index.scheduleRefresh({old}, {{MarkdownFile(old.url).canonicalPath(), u"#older"_qs}}, halfSecond);
        if (running) {
            scheduler->advance(halfSecond);
            ASSERT_TRUE(index.isScanning());
        }

        index.clear();
        EXPECT_EQ(treeChanged.count(), 1);
        EXPECT_TRUE(index.isEmpty());
        EXPECT_EQ(index.names(), QStringList());
        EXPECT_TRUE(index.notesByTag().isEmpty());
        EXPECT_TRUE(index.dates().isEmpty());
        EXPECT_EQ(index.tags(old), QStringList());
        EXPECT_FALSE(index.isScanning());

        scheduler->advance(halfSecond);
        finishScans();
        EXPECT_EQ(index.names(), QStringList()) << "a refresh of the notes left behind";
        EXPECT_FALSE(index.isScanning());
    }
}

TEST_F(TagIndexTest, WorkOutlivingTheIndexEndsWithoutEffect)
{
    const WorkspaceFile note = write(u"n.md"_qs, "#n");
    QList<std::function<void()>> pending;
    {
        TagIndex waiting(scheduler, [&](std::function<void()> job) { pending.append(std::move(job)); });
        waiting.scheduleRefresh({note}, {}, halfSecond);
    }
    scheduler->advance(halfSecond);
    EXPECT_TRUE(pending.isEmpty());
    {
        TagIndex scanning(scheduler, [&](std::function<void()> job) { pending.append(std::move(job)); });
        scanning.scheduleRefresh({note}, {}, halfSecond);
        scheduler->advance(halfSecond);
    }
    ASSERT_EQ(pending.size(), 1);
    pending.first()();
    QCoreApplication::sendPostedEvents(); // must not touch the destroyed index
}

TEST(TagIndexThreads, ScansOnTheThreadPool)
{
    QTemporaryDir folder;
    EditorTest::writeFile(folder.path() + u"/n.md"_qs, "#pooled");
    const WorkspaceFile note
        = WorkspaceFile::make(Platform::FileURL(folder.path() + u"/n.md"_qs), Platform::FileURL(folder.path()));
    auto scheduler = std::make_shared<Platform::ManualScheduler>();
    TagIndex index(scheduler);
    index.scheduleRefresh({note}, {}, Platform::Scheduler::Duration::zero());
    scheduler->runDue();
    QSignalSpy names(&index, &TagIndex::namesChanged);
    ASSERT_TRUE(names.wait(5000)); // a real worker thread: a bounded wait
    EXPECT_EQ(index.names(), QStringList{u"pooled"_qs});
}

} // namespace
