// The folder search and quick open lines of the dump over a real workspace:
// before any search; a search with folders, hits and a match taken from the
// preview, and quick open's 10 listed of 40 matches (golden text); the cap on
// listed files with whole counts; an expression that does not compile.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/Golden.h"

#include <Kelvo/Automation/UIDump.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>

#include <Editor/Search/FolderSearchModel.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace {

using Kelvo::UIDump;
using KelvoStateTest::writeFile;

// Compares the text that UIDump writes for the folder search and quick open with what the two
// models were told to do. SetUp fills and opens a workspace of 47 notes, of which 45 have topic in
// their names and two hold alpha. search() takes a query all the way from the debounce to its
// published result, so a section read afterwards shows a finished search. Quick open gets its
// query directly, without such a wait.
class SearchSectionsTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Notes/Alpha Folder")));
        writeFile(path(QStringLiteral("Notes/Alpha Folder/Five.md")),
                  "alpha one\nalpha two\nbeta\nalpha three\nalpha four\nalpha five\n");
        writeFile(path(QStringLiteral("Notes/Mixed.md")), "# Mixed\nThe ALPHA case, then Alpha again\n");
        // The numbers are padded to two digits, Topic 01 to Topic 45, so order by name and order
        // by number agree.
        for (int number = 1; number <= 45; ++number)
            writeFile(path(QStringLiteral("Notes/Topic %1.md").arg(number, 2, 10, QChar(u'0'))),
                      QStringLiteral("topic body %1\n").arg(number).toUtf8());
        state->openWorkspace(Platform::FileURL::fromPath(path(QStringLiteral("Notes"))));
        advance(1.0);
    }

    // Runs the folder search for the query to its published result.
    void search(const QString& query)
    {
        // The order matters: passing the debounce on the manual clock starts the search, the
        // background pool then has to finish it, and only after that can the queued events bring
        // the result to the model.
        state->folderSearch().setQuery(query);
        advance(Editor::FolderSearchModel::debounce);
        Platform::Background::waitForIdle(10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ASSERT_FALSE(state->folderSearch().isSearching());
    }

    QString sections() { return UIDump::folderSearchSection(*state) + UIDump::quickOpenSection(*state); }
};

} // namespace

TEST_F(SearchSectionsTest, BeforeAnySearchTheSummaryLinesStandAlone)
{
    // Quick open counts no files here, although the open workspace holds 47: it has not been shown
    // yet.
    EXPECT_EQ(sections(), u"folderSearch: visible=false active=false searching=false query=\"\" files=0 hits=0 "
                          u"truncated=false focus=0\n"
                          u"  scope=all phrase=false case=false regex=false error=-\n"
                          u"  highlighted=- reveal=-\n"
                          u"quickOpen: visible=false loading=false query=\"\" files=0 matches=0 selection=0\n"_qs);

    // A reveal needs no search; it fills its own field and leaves the highlighted one empty.
    state->revealInSidebar(url(QStringLiteral("Notes/Mixed.md")));
    EXPECT_TRUE(UIDump::folderSearchSection(*state).contains(u"\n  highlighted=- reveal=Mixed.md\n"_qs));
}

TEST_F(SearchSectionsTest, ASearchListsFoldersFilesAndTheirFirstHitsAndQuickOpenItsRanking)
{
    state->showFolderSearch();
    search(QStringLiteral("alpha"));
    state->quickOpen().show();
    state->quickOpen().setQuery(QStringLiteral("topic"));
    state->quickOpen().move(2);
    // The golden text depends on the whole sequence above, the moved selection included.
    KelvoTest::expectGolden(QStringLiteral(KELVO_TEST_DATA_DIR "/Automation/search-sections.txt"), sections());
}

TEST_F(SearchSectionsTest, ListedFilesAreCappedWhileTheCountsStayWhole)
{
    // The word topic stands in the bodies of these notes too, so the scope is set to make the
    // names alone decide. The search is never shown here, hence visible=false beside active=true.
    state->folderSearch().setScope(Editor::WorkspaceSearchScope::names);
    search(QStringLiteral("topic"));
    const QString text = UIDump::folderSearchSection(*state);
    EXPECT_TRUE(
        text.startsWith(u"folderSearch: visible=false active=true searching=false query=\"topic\" files=45 "_qs))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"\n  scope=names "_qs));
    // Twenty of the 45 files are listed, while the files field above keeps the full number.
    EXPECT_EQ(text.count(u"\n  searchFile: Topic "_qs), 20);
}

TEST_F(SearchSectionsTest, AFileWithFiveHitsListsThreeAndAnExpressionThatFailsShowsItsError)
{
    search(QStringLiteral("alpha"));
    const QString text = UIDump::folderSearchSection(*state);
    EXPECT_TRUE(text.contains(u"\n  searchFile: Five hits=5\n"
                              u"    searchHit: line=1 match=\"alpha\" preview=\"alpha one\" range={0, 5}\n"
                              u"    searchHit: line=2 match=\"alpha\" preview=\"alpha two\" range={10, 5}\n"
                              u"    searchHit: line=4 match=\"alpha\" preview=\"alpha three\" range={25, 5}\n"
                              u"  searchFile: "_qs)
                || text.endsWith(u"    searchHit: line=4 match=\"alpha\" preview=\"alpha three\" range={25, 5}\n"_qs))
        << text.toStdString();

    state->folderSearch().setRegularExpression(true);
    // The group is never closed, so the expression cannot compile. The search still has to end,
    // which search() asserts.
    search(QStringLiteral("(alpha"));
    const QString failed = UIDump::folderSearchSection(*state);
    EXPECT_TRUE(failed.contains(u" regex=true error="_qs)) << failed.toStdString();
    // A lone "-" stands for no error, so the field must hold something else, and the files of the
    // earlier search must be gone as well.
    EXPECT_FALSE(failed.contains(u" error=-\n"_qs));
    EXPECT_FALSE(failed.contains(u"searchFile:"_qs));
}
