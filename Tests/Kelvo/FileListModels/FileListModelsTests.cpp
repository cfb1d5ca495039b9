// Quick open's and the template picker's models: what each operation
// announces and in which order, re-ranking, the highlight kept or reset,
// wrapping, and Return with nothing to open.

#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Kelvo::QuickOpenModel;
using Kelvo::TemplatePickerModel;
using Purpose = Kelvo::TemplatePickerModel::Purpose;

QList<Editor::WorkspaceFile> notes(const QStringList& paths)
{
    // Each path is placed under a made-up root, "/ws", which is also passed as the workspace.
    // "a/Plan B.md" becomes "/ws/a/Plan B.md", and its relativePath reads "a/Plan B.md" again,
    // which is what names() gives back.
    QList<Editor::WorkspaceFile> list;
    for (const QString& path : paths)
        list.append(Editor::WorkspaceFile::make(Platform::FileURL::fromPath("/ws/" + path),
                                                Platform::FileURL::fromPath("/ws")));
    return list;
}

// The published fields a model announced, by name, in order.
void listen(QuickOpenModel& model, QStringList& heard)
{
    // Makes one slot per field: the field's name is copied into it, while the list is held by
    // reference and so keeps filling after listen() has returned.
    const auto note = [&heard](const char* field) { return [&heard, field] { heard << field; }; };
    QObject::connect(&model, &QuickOpenModel::isVisibleChanged, note("isVisible"));
    QObject::connect(&model, &QuickOpenModel::queryChanged, note("query"));
    QObject::connect(&model, &QuickOpenModel::matchesChanged, note("matches"));
    QObject::connect(&model, &QuickOpenModel::selectionChanged, note("selection"));
    QObject::connect(&model, &QuickOpenModel::filesChanged, note("files"));
    QObject::connect(&model, &QuickOpenModel::loadingChanged, note("loading"));
}

void listen(TemplatePickerModel& model, QStringList& heard)
{
    // Same slots as for quick open, but this model announces a purpose, and no loading signal is
    // listened to.
    const auto note = [&heard](const char* field) { return [&heard, field] { heard << field; }; };
    QObject::connect(&model, &TemplatePickerModel::isVisibleChanged, note("isVisible"));
    QObject::connect(&model, &TemplatePickerModel::purposeChanged, note("purpose"));
    QObject::connect(&model, &TemplatePickerModel::queryChanged, note("query"));
    QObject::connect(&model, &TemplatePickerModel::matchesChanged, note("matches"));
    QObject::connect(&model, &TemplatePickerModel::selectionChanged, note("selection"));
    QObject::connect(&model, &TemplatePickerModel::filesChanged, note("files"));
}

// Keeps the ranked order, so comparing the result with a list of paths checks the ranking as well
// as the content.
QStringList names(const QList<Editor::QuickOpenRanking::Match>& matches)
{
    QStringList result;
    for (const auto& match : matches)
        result << match.file.relativePath;
    return result;
}

// Picked to tell orderings apart: three names match "plan", one of them in a subfolder, and "Note
// 10" stands before "Note 2" so that sorting numbers by value shows. Without a query the list goes
// by path, which puts "a/Plan B.md" first.
const QStringList plans = {"Plan.md", "Planning.md", "a/Plan B.md", "Notes.md", "Note 10.md", "Note 2.md"};

// Each row names a starting point, one operation and everything that operation may announce, in
// exact order. A signal too many, one missing or two swapped fails the row, as does a wrong final
// list, highlight or visibility.
TEST(QuickOpenModel, OperationsAnnounceInOrder)
{
    struct Case {
        const char* what;
        std::function<void(QuickOpenModel&)> before;
        std::function<void(QuickOpenModel&)> act;
        QStringList announced;
        QStringList matches;
        int selection;
        bool visible;
    };
    const auto shown = [](QuickOpenModel& model) { model.show(); };
    // An announcement does not imply a new value: show() announces the selection although it was 0
    // already, and so does setting row -3, which ends up as 0.
    const QList<Case> cases = {
        {"show: visible, first row, loading around the fetch, then ranked",
         nullptr,
         shown,
         {"isVisible", "selection", "loading", "files", "loading", "matches"},
         {"a/Plan B.md", "Note 2.md", "Note 10.md", "Notes.md", "Plan.md", "Planning.md"},
         0,
         true},
        {"a query of spaces lists by path too",
         [](auto& m) { m.show(); },
         [](auto& m) { m.setQuery("   "); },
         {"query", "matches"},
         {"a/Plan B.md", "Note 2.md", "Note 10.md", "Notes.md", "Plan.md", "Planning.md"},
         0,
         true},
        {"the same text again publishes without ranking",
         [](auto& m) {
             // The list already fits "plan" when the same text arrives again, so only the query is
             // announced and the matches are left alone.
             m.show();
             m.setQuery("plan");
         },
         [](auto& m) { m.setQuery("plan"); },
         {"query"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         0,
         true},
        {"typing keeps a highlight that is still inside the list",
         [](auto& m) {
             // Two moves put the highlight on row 2, then "Note 10.md". "pl" leaves three matches,
             // rows 0 to 2, so the number 2 is kept though it now means "Planning.md": the row is
             // kept, not the note.
             m.show();
             m.move(1);
             m.move(1);
         },
         [](auto& m) { m.setQuery("pl"); },
         {"query", "matches"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         2,
         true},
        {"and goes back to the first row past the end",
         [](auto& m) {
             // Moving up from row 0 of six lands on row 5. "plan" leaves only three rows, so 5 is
             // past the end and the highlight returns to 0, announced after the matches.
             m.show();
             m.move(-1);
         },
         [](auto& m) { m.setQuery("plan"); },
         {"query", "matches", "selection"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         0,
         true},
        {"up from the first row wraps to the last",
         [](auto& m) {
             // "plan" leaves rows 0 to 2, so one step up from 0 gives 2.
             m.show();
             m.setQuery("plan");
         },
         [](auto& m) { m.move(-1); },
         {"selection"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         2,
         true},
        {"down from the last wraps to the first",
         [](auto& m) {
             // The setup already wraps up to row 2, the last of three, so the tested step down has
             // to come round to 0.
             m.show();
             m.setQuery("plan");
             m.move(-1);
         },
         [](auto& m) { m.move(1); },
         {"selection"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         0,
         true},
        {"one match: the highlight stays",
         [](auto& m) {
             // With a single row, a step down wraps from 0 to 0. The selection is announced all
             // the same.
             m.show();
             m.setQuery("planning");
         },
         [](auto& m) { m.move(1); },
         {"selection"},
         {"Planning.md"},
         0,
         true},
        {"no matches: moving does nothing",
         [](auto& m) {
             // With no rows there is nothing to wrap around, so unlike the single-row case not
             // even the selection is announced.
             m.show();
             m.setQuery("zzz");
         },
         [](auto& m) { m.move(1); },
         {},
         {},
         0,
         true},
        {"hidden: moving does nothing", nullptr, [](auto& m) { m.move(1); }, {}, {}, 0, false},
        {"hidden: typing publishes the text and empties the list",
         nullptr,
         [](auto& m) { m.setQuery("plan"); },
         {"query", "matches", "selection"},
         {},
         0,
         false},
        {"close: hidden, then emptied; the query stays",
         [](auto& m) {
             // Visibility goes first, so listeners learn that the panel is hidden before its rows
             // vanish. The query is not among the announcements because it is kept for the next
             // show().
             m.show();
             m.setQuery("plan");
         },
         [](auto& m) { m.close(); },
         {"isVisible", "matches", "selection", "files"},
         {},
         0,
         false},
        {"close when hidden and empty publishes nothing", nullptr, [](auto& m) { m.close(); }, {}, {}, 0, false},
        {"refresh while hidden does nothing", nullptr, [](auto& m) { m.refresh(); }, {}, {}, 0, false},
        {"refresh while shown lists again and ranks",
         [](auto& m) {
             // Unlike show(), a refresh announces neither loading nor a selection; it only fetches
             // the files again and ranks them by the query in place.
             m.show();
             m.setQuery("plan");
         },
         [](auto& m) { m.refresh(); },
         {"files", "matches"},
         {"Plan.md", "a/Plan B.md", "Planning.md"},
         0,
         true},
        {"Return with no match does nothing and stays shown",
         [](auto& m) {
             // With no highlighted match open() must not hide the panel either, which the empty
             // list of announcements and the final visibility both check.
             m.show();
             m.setQuery("zzz");
         },
         [](auto& m) { m.open(); },
         {},
         {},
         0,
         true},
        {"a row set from outside is clamped at 0",
         [](auto& m) { m.show(); },
         [](auto& m) { m.setSelection(-3); },
         {"selection"},
         {"a/Plan B.md", "Note 2.md", "Note 10.md", "Notes.md", "Plan.md", "Planning.md"},
         0,
         true},
    };
    // Every row has a model of its own, so no query, highlight or list carries over from one row
    // to the next.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        QuickOpenModel model;
        model.listFiles = [] { return notes(plans); };
        if (row.before)
            row.before(model);
        // Listening starts only after the setup steps have run, so their announcements are not
        // counted as the operation's.
        QStringList heard;
        listen(model, heard);
        // Counts the notices given ahead of changes. There must be one for each field announced:
        // showing the panel announces six, the two for loading included, and so needs six notices.
        int before = 0;
        QObject::connect(&model, &QuickOpenModel::aboutToChange, [&] { ++before; });
        row.act(model);
        EXPECT_EQ(heard, row.announced);
        EXPECT_EQ(before, heard.size()) << "each field is announced beforehand";
        EXPECT_EQ(names(model.matches()), row.matches);
        EXPECT_EQ(model.selection(), row.selection);
        EXPECT_EQ(model.isVisible(), row.visible);
        // Whatever the operation was, a hidden model must hold neither matches nor files.
        if (!model.isVisible()) {
            EXPECT_TRUE(model.matches().isEmpty());
            EXPECT_TRUE(model.files().isEmpty());
        }
    }
}

TEST(QuickOpenModel, OpenHidesThenOpensTheHighlightedNote)
{
    QuickOpenModel model;
    // The closure below reads this list by reference, so changing it later changes what the next
    // show() or refresh() fetches.
    QStringList listed = {"Plan.md", "Planning.md"};
    model.listFiles = [&] { return notes(listed); };
    QStringList opened;
    model.openFile = [&](const Editor::WorkspaceFile& file) {
        EXPECT_FALSE(model.isVisible()) << "the panel is gone before the note opens";
        opened << file.relativePath;
    };
    // Typing while hidden leaves the list empty but keeps the text, which show() then uses for
    // ranking. The template picker differs here: its show() clears the query.
    model.setQuery("plan");
    model.show(); // the query typed last time ranks the fresh list
    EXPECT_EQ(names(model.matches()), (QStringList{"Plan.md", "Planning.md"}));
    model.move(1);
    // Without a highlighted row there would be nothing to read on the next line, so the test stops
    // here.
    ASSERT_TRUE(model.highlighted());
    EXPECT_EQ(model.highlighted()->file.relativePath, "Planning.md");
    // The callback above checks that the model is already hidden when it runs, so open() has to
    // hide first and call openFile afterwards.
    model.open();
    EXPECT_EQ(opened, QStringList{"Planning.md"});
    EXPECT_EQ(model.query(), "plan");

    // Shown again: the query stays, the notes are those of now, first row lit.
    listed = {"Planning.md", "Plan.md", "Plans 2.md"};
    // The highlight was on row 1 when the note was opened and must be back at 0 now. The list is
    // given with "Planning.md" first, yet comes out last: the ranking decides the order, not the
    // fetch.
    model.show();
    EXPECT_EQ(names(model.matches()), (QStringList{"Plan.md", "Plans 2.md", "Planning.md"}));
    EXPECT_EQ(model.selection(), 0);
    listed.removeOne("Plan.md");
    model.refresh();
    EXPECT_EQ(names(model.matches()), (QStringList{"Plans 2.md", "Planning.md"}));

    // Without closures: an empty list, and Return only closes.
    QuickOpenModel bare;
    // With neither closure set, show() still makes the panel visible and the list simply stays
    // empty.
    bare.show();
    EXPECT_TRUE(bare.isVisible());
    EXPECT_TRUE(bare.matches().isEmpty());
}

TEST(QuickOpenModel, ListsAtMostFortyNotes)
{
    // Five notes more than the limit. Sorted as plain text, "Note 10" would come before "Note 2"
    // and the fortieth row would be "Note 45.md"; by value it is "Note 40.md".
    QStringList many;
    for (int index = 1; index <= 45; ++index)
        many << QString("Note %1.md").arg(index);
    QuickOpenModel model;
    model.listFiles = [&] { return notes(many); };
    model.show();
    ASSERT_EQ(model.matches().size(), QuickOpenModel::limit);
    EXPECT_EQ(model.matches().last().file.relativePath, "Note 40.md"); // numbers by value
    // Wrapping goes by the rows listed, not the files fetched: up from row 0 gives 39, not 44.
    model.move(-1);
    EXPECT_EQ(model.selection(), 39);
}

// Works like the quick open table. The main difference is in show(), which takes a purpose and
// starts with an empty query.
TEST(TemplatePickerModel, OperationsAnnounceInOrder)
{
    struct Case {
        const char* what;
        std::function<void(TemplatePickerModel&)> before;
        std::function<void(TemplatePickerModel&)> act;
        QStringList announced;
        QStringList matches;
        int selection;
        bool visible;
    };
    // Already in the order an empty query lists them, so it serves both as the files fetched and
    // as the expected full list.
    const QStringList all = {"Templates/Daily.md", "Templates/Meeting.md", "Templates/Work/Meeting Notes.md"};
    const QList<Case> cases = {
        {"show: purpose, visible, empty query, first row, fetched, ranked",
         nullptr,
         [](auto& m) { m.show(Purpose::insert); },
         {"purpose", "isVisible", "query", "selection", "files", "matches"},
         all,
         0,
         true},
        {"show after a query: the setter ranks the old list first",
         [](auto& m) {
             // Closing keeps "meet" but empties the list. The next show() clears the query through
             // the setter, which ranks the still empty list and resets the highlight; show() then
             // resets it itself before fetching. That is why matches and selection each appear
             // twice.
             m.show(Purpose::newNote);
             m.setQuery("meet");
             m.close();
         },
         [](auto& m) { m.show(Purpose::newNote); },
         {"purpose", "isVisible", "query", "matches", "selection", "selection", "files", "matches"},
         all,
         0,
         true},
        {"typing ranks; the highlight is kept inside the list",
         [](auto& m) {
             // One step down gives row 1, and "meet" leaves two rows, so 1 is still inside and no
             // selection is announced.
             m.show(Purpose::newNote);
             m.move(1);
         },
         [](auto& m) { m.setQuery("meet"); },
         {"query", "matches"},
         {"Templates/Meeting.md", "Templates/Work/Meeting Notes.md"},
         1,
         true},
        {"and reset past its end",
         [](auto& m) {
             // Up from row 0 of three lands on 2. "meet" leaves rows 0 and 1, so the highlight
             // goes back to 0.
             m.show(Purpose::newNote);
             m.move(-1);
         },
         [](auto& m) { m.setQuery("meet"); },
         {"query", "matches", "selection"},
         {"Templates/Meeting.md", "Templates/Work/Meeting Notes.md"},
         0,
         true},
        {"up wraps to the last",
         [](auto& m) { m.show(Purpose::newNote); },
         [](auto& m) { m.move(-1); },
         {"selection"},
         all,
         2,
         true},
        {"down wraps to the first",
         [](auto& m) {
             // The setup wraps to row 2, the last of three, so the tested step must come round to
             // 0.
             m.show(Purpose::newNote);
             m.move(-1);
         },
         [](auto& m) { m.move(1); },
         {"selection"},
         all,
         0,
         true},
        {"a query that matches nothing empties the list",
         [](auto& m) { m.show(Purpose::newNote); },
         [](auto& m) { m.setQuery("zzz"); },
         {"query", "matches", "selection"},
         {},
         0,
         true},
        {"then Return does nothing and the picker stays",
         [](auto& m) {
             // Nothing may be announced here: with no row to choose, commit() neither hides the
             // picker nor touches its query.
             m.show(Purpose::newNote);
             m.setQuery("zzz");
         },
         [](auto& m) { m.commit(); },
         {},
         {},
         0,
         true},
        {"clearing the query brings the rows back, first row lit",
         [](auto& m) {
             // The empty result had already put the highlight at 0, which is inside the refilled
             // list, so only the query and the matches are announced.
             m.show(Purpose::newNote);
             m.setQuery("zzz");
         },
         [](auto& m) { m.setQuery(""); },
         {"query", "matches"},
         all,
         0,
         true},
        {"close keeps purpose and query",
         [](auto& m) {
             // Neither purpose nor query is among the announcements, which is how the row shows
             // that both are left as they were.
             m.show(Purpose::insert);
             m.setQuery("d");
         },
         [](auto& m) { m.close(); },
         {"isVisible", "matches", "selection", "files"},
         {},
         0,
         false},
        {"close when hidden and empty publishes nothing", nullptr, [](auto& m) { m.close(); }, {}, {}, 0, false},
        {"hidden: moving does nothing", nullptr, [](auto& m) { m.move(1); }, {}, {}, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        TemplatePickerModel model;
        model.listFiles = [&] { return notes(all); };
        if (row.before)
            row.before(model);
        // As for quick open, listening begins after the setup, and each field announced must have
        // had its own notice of change.
        QStringList heard;
        listen(model, heard);
        int before = 0;
        QObject::connect(&model, &TemplatePickerModel::aboutToChange, [&] { ++before; });
        row.act(model);
        EXPECT_EQ(heard, row.announced);
        EXPECT_EQ(before, heard.size());
        EXPECT_EQ(names(model.matches()), row.matches);
        EXPECT_EQ(model.selection(), row.selection);
        EXPECT_EQ(model.isVisible(), row.visible);
    }
}

TEST(TemplatePickerModel, CommitHidesThenChoosesForThePurposeShown)
{
    TemplatePickerModel model;
    QStringList listed = {"Templates/Daily.md", "Templates/Meeting.md"};
    model.listFiles = [&] { return notes(listed); };
    QList<std::pair<QString, Purpose>> chosen;
    // Records the purpose as it stands during the call, when the picker is already hidden, so
    // closing must not have reset it by then.
    model.choose = [&](const Editor::WorkspaceFile& file) {
        EXPECT_FALSE(model.isVisible());
        chosen.append({file.relativePath, model.purpose()});
    };
    model.show(Purpose::newNote);
    // "mee" leaves only "Templates/Meeting.md", so the commit takes that row without any move.
    model.setQuery("mee");
    model.commit();
    model.show(Purpose::insert); // opened twice: the second purpose, an empty field, the full list
    EXPECT_EQ(model.purpose(), Purpose::insert);
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(names(model.matches()), listed);
    // Up from row 0 of two wraps to row 1, "Templates/Meeting.md" again. The two choices then
    // differ only in their purpose, so a purpose left over from the first showing would be
    // noticed.
    model.move(-1);
    model.commit();
    EXPECT_EQ(chosen, (QList<std::pair<QString, Purpose>>{{"Templates/Meeting.md", Purpose::newNote},
                                                          {"Templates/Meeting.md", Purpose::insert}}));
    EXPECT_EQ(model.purpose(), Purpose::insert) << "kept after closing";

    // No templates: the picker opens with no rows and Return does nothing.
    listed.clear();
    // The second purpose is still in place from the last showing, and the fetched list is now
    // empty. Return must leave the picker open and must not call `choose`, so the count stays at
    // 2.
    model.show(Purpose::newNote);
    EXPECT_TRUE(model.matches().isEmpty());
    model.commit();
    EXPECT_TRUE(model.isVisible());
    EXPECT_EQ(chosen.size(), 2);
}

} // namespace
