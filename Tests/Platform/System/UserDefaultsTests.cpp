/*
 * Verifies a JSON-backed settings store: typed values, the exact text written, and what happens
 * when the file is damaged, cannot be replaced or is changed by someone else. Values are set in
 * memory, and synchronize reconciles them with the file and reports whether that worked. Most
 * tests use a fixture with a temporary folder of their own, and often open a second store or read
 * the raw bytes to prove what reached the disk. One test starts this same program again so that
 * the values are read by a process that never held them.
 */
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Platform::UserDefaults;

namespace {

// The child process reads the file named here; see ReadsTypedValuesInANewProcess.
constexpr char childFileVariable[] = "KELVO_TEST_DEFAULTS_CHILD_FILE";

// Writes one value of each stored kind, including a whole double, quotes, a line break, non-Latin
// text and a nested map. It must stay in step with expectSample, which checks the same keys. A
// failed assertion here returns from this helper only, not from the calling test.
void storeSample(UserDefaults& defaults)
{
    ASSERT_TRUE(defaults.set(QStringLiteral("KelvoAutoSave"), true));
    ASSERT_TRUE(defaults.set(QStringLiteral("count"), 42));
    ASSERT_TRUE(defaults.set(QStringLiteral("editorFontSize"), 15.0));
    ASSERT_TRUE(defaults.set(QStringLiteral("KelvoAutoSaveDelay"), 0.5));
    ASSERT_TRUE(defaults.set(QStringLiteral("editorTheme"), QStringLiteral("Ink \"&\" Paper\n日本")));
    ASSERT_TRUE(defaults.set(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("ja")}));
    ASSERT_TRUE(
        defaults.set(QStringLiteral("window"),
                     QVariantMap{{QStringLiteral("width"), 800},
                                 {QStringLiteral("zoom"), 1.0},
                                 {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}}));
}

// The counterpart of storeSample. Integers are expected back as 64-bit values whatever width they
// were set with: 42 goes in as an int and returns as LongLong.
void expectSample(const UserDefaults& defaults)
{
    struct Case {
        const char* key;
        QMetaType::Type type;
        QVariant value;
    } cases[] = {
        {"KelvoAutoSave", QMetaType::Bool, true},
        {"count", QMetaType::LongLong, qlonglong(42)},
        {"editorFontSize", QMetaType::Double, 15.0},
        {"KelvoAutoSaveDelay", QMetaType::Double, 0.5},
        {"editorTheme", QMetaType::QString, QStringLiteral("Ink \"&\" Paper\n日本")},
    };
    for (const Case& row : cases) {
        const QVariant stored = defaults.object(QString::fromUtf8(row.key));
        // The type is checked on its own because QVariant treats equal numbers of different types
        // as equal: 15 and 15.0 would pass the comparison below.
        EXPECT_EQ(stored.typeId(), int(row.type)) << row.key << " came back as " << stored.typeName();
        EXPECT_EQ(stored, row.value) << row.key;
    }
    EXPECT_EQ(defaults.stringList(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("ja")});
    const auto window = defaults.dictionary(QStringLiteral("window"));
    // Stops here if the map is missing, since the lines below dereference the optional.
    ASSERT_TRUE(window.has_value());
    // The number types must survive inside a nested map as well: 800 stays an integer and 1.0 a
    // double.
    EXPECT_EQ(window->value(QStringLiteral("width")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(window->value(QStringLiteral("zoom")).typeId(), QMetaType::Double);
    EXPECT_EQ(window->value(QStringLiteral("names")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// Gives each test a fresh temporary folder that is removed with the fixture. The file method only
// joins a name to that folder and creates nothing, so a store opened on it starts without a file.
class UserDefaultsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString file(const QString& name = QStringLiteral("defaults.json")) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

// Stores the sample, then runs this executable again on one disabled test that reads it. Nothing
// can come from memory that way: the child has only the file.
TEST_F(UserDefaultsTest, ReadsTypedValuesInANewProcess)
{
    {
        UserDefaults defaults(file());
        storeSample(defaults);
        ASSERT_TRUE(defaults.synchronize());
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The path travels in the environment because the child's command line is taken up by the test
    // runner's own options.
    environment.insert(QString::fromLatin1(childFileVariable), file());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter picks the child suite alone, and the second option is needed because its test is
    // disabled so that ordinary runs leave it out.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=UserDefaultsChild.*"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    // An exit code of 0 is not enough: a filter that matches nothing, or a skipped test, also
    // exits with 0. The line with one passed test proves that the child really read the file.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

// Runs only inside the child process started above.
TEST(UserDefaultsChild, DISABLED_ReadsTheSampleWithItsTypes)
{
    // Without the variable, as when someone enables disabled tests by hand, there is no file to
    // read and the test skips itself instead of failing.
    const QString path = qEnvironmentVariable(childFileVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs in the child process of ReadsTypedValuesInANewProcess";
    const UserDefaults defaults(path);
    expectSample(defaults);
}

TEST_F(UserDefaultsTest, WritesWholeDoublesWithAFractionAndSortsKeys)
{
    {
        UserDefaults defaults(file());
        ASSERT_TRUE(defaults.set(QStringLiteral("zeta"), 15.0));
        ASSERT_TRUE(defaults.set(QStringLiteral("alpha"), 15));
        ASSERT_TRUE(defaults.synchronize());
    }
    QFile written(file());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // Compares the exact bytes. The fraction in 15.0 is what lets a later reading tell a double
    // from the integer 15. Keys come out sorted although zeta was set first, so the text does not
    // depend on the order of the calls.
    EXPECT_EQ(text, "{\n  \"alpha\": 15,\n  \"zeta\": 15.0\n}\n");
}

TEST_F(UserDefaultsTest, ReadsAFileWrittenByHand)
{
    QFile handWritten(file());
    ASSERT_TRUE(handWritten.open(QIODevice::WriteOnly));
    // Covers what the store itself may not write but a person may: an exponent, escapes, a
    // surrogate pair for one character, a mixed list and a null.
    handWritten.write(R"({ "flag": false, "size": 1e1, "whole": -7, "name": "a\u00e9\ud83d\ude00\/",
                         "list": ["x", 1], "empty": {}, "nothing": null })");
    handWritten.close();
    const UserDefaults defaults(file());
    EXPECT_EQ(defaults.boolean(QStringLiteral("flag")), false);
    // The way the number is written decides its type: 1e1 equals ten but has an exponent, so it
    // reads as a double, while -7 reads as an integer.
    EXPECT_EQ(defaults.object(QStringLiteral("size")).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.integer(QStringLiteral("whole")), -7);
    EXPECT_EQ(defaults.string(QStringLiteral("name")), QStringLiteral("aé😀/"));
    EXPECT_FALSE(defaults.stringList(QStringLiteral("list")).has_value()) << "not every element is text";
    EXPECT_EQ(defaults.dictionary(QStringLiteral("empty")), QVariantMap());
    // A null counts as no value at all, the same as a key that was left out.
    EXPECT_FALSE(defaults.contains(QStringLiteral("nothing")));
}

// Each typed reading gives nothing when the stored type does not fit, instead of converting. Two
// conversions are allowed: an integer reads as a number (1 as 1.0), and a number reads as text
// (0.5 as "0.5"). A fraction does not read as an integer, nor a flag as text.
TEST_F(UserDefaultsTest, TypedReadingsTakeOnlyTheirOwnType)
{
    UserDefaults defaults(file());
    ASSERT_TRUE(defaults.set(QStringLiteral("text"), QStringLiteral("NO")));
    ASSERT_TRUE(defaults.set(QStringLiteral("yes"), QStringLiteral("Yes")));
    ASSERT_TRUE(defaults.set(QStringLiteral("one"), 1));
    ASSERT_TRUE(defaults.set(QStringLiteral("half"), 0.5));
    ASSERT_TRUE(defaults.set(QStringLiteral("flag"), true));

    EXPECT_FALSE(defaults.boolean(QStringLiteral("text")).has_value());
    EXPECT_FALSE(defaults.boolean(QStringLiteral("one")).has_value());
    // The second argument is the answer for a missing key, so this form returns a plain value
    // rather than an optional.
    EXPECT_TRUE(defaults.boolean(QStringLiteral("missing"), true));
    EXPECT_FALSE(defaults.number(QStringLiteral("text")).has_value());
    EXPECT_EQ(defaults.number(QStringLiteral("one")), 1.0);
    EXPECT_EQ(defaults.number(QStringLiteral("missing"), 15.0), 15.0);
    EXPECT_FALSE(defaults.integer(QStringLiteral("half")).has_value());
    EXPECT_EQ(defaults.string(QStringLiteral("half")), QStringLiteral("0.5"));
    EXPECT_FALSE(defaults.string(QStringLiteral("flag")).has_value());

    // The lenient reading.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("text")));
    // The lenient reading accepts words and numbers that the strict one refuses: "Yes" and 1 are
    // true, "NO" and a missing key are false.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("yes")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("one")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("missing")));
}

TEST_F(UserDefaultsTest, RefusesValuesWithoutAStoredTypeAndRemovesKeys)
{
    UserDefaults defaults(file());
    ASSERT_TRUE(defaults.set(QStringLiteral("kept"), QStringLiteral("value")));
    // JSON has no way to write a NaN. A refused value must return false and leave the earlier one
    // in place, which is why the same key is used throughout.
    EXPECT_FALSE(defaults.set(QStringLiteral("kept"), std::nan("")));
    EXPECT_FALSE(defaults.set(QStringLiteral("kept"), QByteArray("bytes")));
    // One unsuitable element, here a raw C string pointer, is enough to refuse the whole list.
    EXPECT_FALSE(
        defaults.set(QStringLiteral("kept"),
                     QVariantList{QStringLiteral("a"), QVariant::fromValue(QObject::staticMetaObject.className())}));
    EXPECT_EQ(defaults.string(QStringLiteral("kept")), QStringLiteral("value"));

    EXPECT_TRUE(defaults.contains(QStringLiteral("kept")));
    defaults.remove(QStringLiteral("kept"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("kept")));
    ASSERT_TRUE(defaults.set(QStringLiteral("other"), 3));
    // Setting an invalid QVariant is a removal, and it counts as success.
    ASSERT_TRUE(defaults.set(QStringLiteral("other"), QVariant()));
    EXPECT_FALSE(defaults.contains(QStringLiteral("other")));
}

// A file that does not read as settings is kept beside under a new name and
// reported once; the store starts empty and writes a file of its own. A pipe
// is refused without waiting for a writer, a huge file without reading it.
TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptBesideAndReportedOnce)
{
    // The file is closed when the helper returns, so the bytes are on disk before a store opens
    // the path.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // One kind of unreadable file: how to make it at a given path, and a piece of the message the
    // store must report for it.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* problem;
    };
    const Case cases[] = {
        {"a syntax error", [&](const QString& path) { write(path, "{ \"editorTheme\": \"Ink\", "); },
         "The file is not a JSON object."},
        {"a pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "is not a regular file"},
        {"a file of a gigabyte",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(1) << 30)); // sparse: costs no disk
         },
         "larger than 4 MB"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a path of its own, such as a-syntax-error.json, so that files kept aside
        // by one row cannot affect the next.
        const QString path = file(QString::fromUtf8(row.name).replace(u' ', u'-') + QStringLiteral(".json"));
        row.make(path);
        // Taken before the store opens the path, to compare with the file found under the new name
        // afterwards.
        const qint64 sizeBefore = QFileInfo(path).size();
        {
            UserDefaults defaults(path);
            const auto unreadable = defaults.takeUnreadableFile();
            ASSERT_TRUE(unreadable.has_value());
            // Taking the report empties it, so the user hears of the problem a single time.
            EXPECT_FALSE(defaults.takeUnreadableFile().has_value()) << "said once";
            EXPECT_TRUE(unreadable->problem.contains(QString::fromUtf8(row.problem)))
                << qPrintable(unreadable->problem);
            ASSERT_TRUE(unreadable->keptAs.has_value());
            EXPECT_TRUE(
                QRegularExpression(QRegularExpression::escape(path) + QStringLiteral(R"(\.unreadable-\d{4}-\d\d-\d\d)"))
                    .match(*unreadable->keptAs)
                    .hasMatch())
                << qPrintable(*unreadable->keptAs);
            EXPECT_EQ(QFileInfo(*unreadable->keptAs).size(), sizeBefore) << "the very file, untouched";
            EXPECT_FALSE(defaults.contains(QStringLiteral("editorTheme")));
            // The damaged file is out of the way by now, so the store may write a new one at the
            // original path. It holds this key alone, since nothing was carried over.
            ASSERT_TRUE(defaults.set(QStringLiteral("editorFontSize"), 16.0));
            EXPECT_TRUE(defaults.synchronize());
        }
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "{\n  \"editorFontSize\": 16.0\n}\n");
        EXPECT_FALSE(UserDefaults(path).takeUnreadableFile().has_value()) << "a second start finds nothing to say";
    }

    // A name already taken that day is never replaced.
    const QString path = file(QStringLiteral("a-syntax-error.json"));
    // The first row left a valid file at this path and a kept file beside it. Damaging the path
    // again asks for the same dated name a second time, so the new file gets "-2" and both stay in
    // the folder.
    write(path, "[");
    UserDefaults again(path);
    const auto unreadable = again.takeUnreadableFile();
    ASSERT_TRUE(unreadable && unreadable->keptAs);
    EXPECT_TRUE(unreadable->keptAs->endsWith(QStringLiteral("-2"))) << qPrintable(*unreadable->keptAs);
    EXPECT_EQ(QDir(m_folder.path()).entryList({QStringLiteral("a-syntax-error.json.unreadable-*")}).size(), 2);
}

// Where the file cannot be moved aside, it is never written over: the store
// keeps its values for this run only.
TEST_F(UserDefaultsTest, AnUnreadableFileThatCannotBeMovedIsNeverWritten)
{
    // A regular file stands where the path needs a folder, so the settings file can neither be
    // opened nor renamed, whatever rights the user running the test has.
    QFile notAFolder(file(QStringLiteral("plain")));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QString path = file(QStringLiteral("plain/defaults.json"));
    UserDefaults defaults(path);
    const auto unreadable = defaults.takeUnreadableFile();
    ASSERT_TRUE(unreadable.has_value());
    // The problem is still reported, but without a new name, because nothing was moved.
    EXPECT_FALSE(unreadable->keptAs.has_value());
    EXPECT_EQ(defaults.filePath(), path);
    ASSERT_TRUE(defaults.set(QStringLiteral("editorFontSize"), 16.0));
    EXPECT_EQ(defaults.number(QStringLiteral("editorFontSize")), 16.0);
    // Setting and reading go on working in memory; only the write reports failure.
    EXPECT_FALSE(defaults.synchronize());
    // Hidden entries are listed too, so a temporary file left behind by the failed write would
    // show up.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain")});
}

TEST(UserDefaultsStandard, LivesInTheConfigFolder)
{
    EXPECT_EQ(UserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kelvo/Kelvo.json"));
}

} // namespace

// The settings are written as Kelvo's own files are: a link at their place is
// neither replaced nor followed into the file it leads to; a pipe put there
// while Kelvo runs is left as it is and nothing waits on it.
TEST_F(UserDefaultsTest, WritesReplaceOnlyARegularFileAndNeverALink)
{
    const QString path = file();
    const QString outside = file(QStringLiteral("outside.json"));
    {
        QFile other(outside);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("{\n  \"editorTheme\": \"Ink\"\n}\n");
    }
    // The settings path becomes a link to a valid file elsewhere. Reading follows it, but writing
    // must fail, leaving both the link and its target as they were.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(path).constData()), 0);
    {
        UserDefaults defaults(path);
        EXPECT_EQ(defaults.string(QStringLiteral("editorTheme")), QStringLiteral("Ink")) << "read through the link";
        ASSERT_TRUE(defaults.set(QStringLiteral("editorFontSize"), 16.0));
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_EQ(defaults.number(QStringLiteral("editorFontSize")), 16.0) << "kept for the run";
    }
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    QFile outsideFile(outside);
    ASSERT_TRUE(outsideFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(outsideFile.readAll(), "{\n  \"editorTheme\": \"Ink\"\n}\n");

    // This store opens while the link still leads to a readable file. The path is then swapped for
    // a pipe, so the change is met only at the write. Removing the path removes the link, not the
    // file it points to.
    UserDefaults defaults(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(defaults.set(QStringLiteral("editorFontSize"), 18.0));
    EXPECT_FALSE(defaults.synchronize());
    struct stat info { };
    // The lstat call looks at the entry itself without following a link and without opening it, so
    // the check cannot block on the pipe.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(defaults.number(QStringLiteral("editorFontSize")), 18.0) << "kept for the run";
}

// Another process's changes come in at the next synchronize; a key changed
// here since the file was last written keeps its value here.
TEST_F(UserDefaultsTest, TakesOtherProcessesChangesExceptWhereOursAreNewer)
{
    // Both stores start from a = 1 and b = 1. The other one writes 2 to a, b and c; this one then
    // sets b to 3. After the merge a and c are 2, taken from the file, and b is 3 because the
    // change here had not been written yet.
    UserDefaults here(file());
    ASSERT_TRUE(here.set(QStringLiteral("a"), 1));
    ASSERT_TRUE(here.set(QStringLiteral("b"), 1));
    ASSERT_TRUE(here.synchronize());
    {
        UserDefaults elsewhere(file());
        ASSERT_TRUE(elsewhere.set(QStringLiteral("a"), 2));
        ASSERT_TRUE(elsewhere.set(QStringLiteral("b"), 2));
        ASSERT_TRUE(elsewhere.set(QStringLiteral("c"), 2));
        ASSERT_TRUE(elsewhere.synchronize());
    }
    ASSERT_TRUE(here.set(QStringLiteral("b"), 3));
    ASSERT_TRUE(here.synchronize());
    EXPECT_EQ(here.integer(QStringLiteral("a")), 2);
    EXPECT_EQ(here.integer(QStringLiteral("b")), 3);
    EXPECT_EQ(here.integer(QStringLiteral("c")), 2);
    // A third store reads the file from the start, which proves that the merged values were
    // written and not just held in memory.
    UserDefaults reread(file());
    EXPECT_EQ(reread.integer(QStringLiteral("b")), 3);
    EXPECT_EQ(reread.integer(QStringLiteral("c")), 2);
}
