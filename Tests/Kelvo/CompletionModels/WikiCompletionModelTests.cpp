// Wiki-link completion's model: the table of cases, the anchor and what
// closing announces. Typing into the editor is tested with the completion keys.

#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kelvo::WikiCompletionModel;
using MarkdownEngine::InlineSelectionKind;
using MarkdownEngine::InlineSelectionState;

// The default kind keeps the table short, as most cases type a wiki link.
InlineSelectionState typed(const QString& query, InlineSelectionKind kind = InlineSelectionKind::wikiLink)
{
    // The range starts behind the opener, "![[" with three characters or "[[" with two, and spans
    // the query alone: "n" gives {2, 1}, "dia" in an embed gives {3, 3}. The tag and slash kinds
    // also get 2 here, as those cases are about the kind and not the position.
    const qsizetype opener = kind == InlineSelectionKind::imageEmbed ? 3 : 2;
    return {kind, {{opener, query.size()}, std::nullopt, query}};
}

QList<Editor::WorkspaceFile> files(const QStringList& paths)
{
    // The given path becomes the relative path as it stands and is put under /notes/ for the URL,
    // so a case can compare rows with the strings it passed in.
    QList<Editor::WorkspaceFile> list;
    for (const QString& path : paths)
        list.append(Editor::WorkspaceFile(Platform::FileURL::fromPath("/notes/" + path), path));
    return list;
}

// Keeps the model's order, so comparing the result checks the ranking as well as the content.
QStringList names(const WikiCompletionModel& model)
{
    QStringList names;
    for (const auto& match : model.matches())
        names << match.file.relativePath;
    return names;
}

// One file more than the eight rows, so that n9.md shows where the list is cut.
const QList<Editor::WorkspaceFile> nine
    = files({"n1.md", "n2.md", "n3.md", "n4.md", "n5.md", "n6.md", "n7.md", "n8.md", "n9.md"});

TEST(WikiCompletionModelTest, Cases)
{
    // Three notes, two of them with the same name in different folders, and three files with
    // image-like extensions. The cases expect .png and .JPEG to be listed for an embed but not
    // .tif.
    const auto notes = files(
        {"Project Plan.md", "work/Project Plan.md", "Prose.md", "assets/diagram.png", "Photo.JPEG", "scan.tif"});
    struct Case {
        const char* what;
        // Some cases capture the notes above by reference, which works because both live until the
        // end of this test.
        std::function<void(WikiCompletionModel&)> act;
        int selection;
        QStringList matches;             // in order; empty: hidden
        std::optional<QString> fragment; // commit() afterwards; none: no request
    };
    // Each case states the model after its action and then what a commit gives. An empty list of
    // matches also means the pop-up must be hidden.
    const QList<Case> cases = {
        {"empty query: the first eight by path",
         [](auto& m) { m.update(typed(""), "d", nine, std::nullopt); },
         0,
         {"n1.md", "n2.md", "n3.md", "n4.md", "n5.md", "n6.md", "n7.md", "n8.md"},
         "[[n1]]"},
        {"down from the last wraps to the first",
         [](auto& m) {
             m.update(typed("n"), "d", files({"n1.md", "n2.md", "n3.md"}), std::nullopt);
             // Rows are counted from 0, so 2 is the last of three, and the move by one leads to
             // row 0.
             m.choose(2);
             m.move(1);
         },
         0,
         {"n1.md", "n2.md", "n3.md"},
         "[[n1]]"},
        {"up from the first wraps to the last",
         [](auto& m) {
             m.update(typed("n"), "d", files({"n1.md", "n2.md", "n3.md"}), std::nullopt);
             // A new model starts on row 0, and one step up lands on row 2, n3.md.
             m.move(-1);
         },
         2,
         {"n1.md", "n2.md", "n3.md"},
         "[[n3]]"},
        {"choose outside the rows changes nothing",
         [](auto& m) {
             m.update(typed(""), "d", nine, std::nullopt);
             m.choose(3);
             m.choose(-1);
             // The first number past the end: eight rows have the indices 0 to 7. The ninth file
             // exists but has no row, so it cannot be chosen.
             m.choose(8);
         },
         3,
         {"n1.md", "n2.md", "n3.md", "n4.md", "n5.md", "n6.md", "n7.md", "n8.md"},
         "[[n4]]"},
        {"the highlight stays while its row exists",
         [](auto& m) {
             m.update(typed(""), "d", nine, std::nullopt);
             m.choose(5);
             // The query changes but n1 to n8 still fill the rows, so row 5 stays and remains
             // n6.md.
             m.update(typed("n"), "d", nine, std::nullopt);
         },
         5,
         {"n1.md", "n2.md", "n3.md", "n4.md", "n5.md", "n6.md", "n7.md", "n8.md"},
         "[[n6]]"},
        {"and goes back to the first row when it is gone",
         [](auto& m) {
             m.update(typed(""), "d", nine, std::nullopt);
             m.choose(5);
             // Four rows end at index 3, so row 5 is gone. The highlight returns to 0 and not to
             // the nearest remaining row.
             m.update(typed(""), "d", files({"a.md", "b.md", "c.md", "d.md"}), std::nullopt);
         },
         0,
         {"a.md", "b.md", "c.md", "d.md"},
         "[[a]]"},
        {"a note in a folder completes by name alone",
         [&](auto& m) {
             m.update(typed("project"), "d", notes, std::nullopt);
             // Picks the note inside work/, and the link still leaves the folder out. Embeds
             // differ: they insert the relative path with its extension.
             m.choose(1);
         },
         1,
         {"Project Plan.md", "work/Project Plan.md"},
         "[[Project Plan]]"},
        {"an embed ranks image files and completes their path",
         [&](auto& m) { m.update(typed("dia", InlineSelectionKind::imageEmbed), "d", notes, std::nullopt); },
         0,
         {"assets/diagram.png"},
         "![[assets/diagram.png]]"},
        {"an embed lists upper-case extensions, not short forms",
         [&](auto& m) { m.update(typed("", InlineSelectionKind::imageEmbed), "d", notes, std::nullopt); },
         0,
         {"assets/diagram.png", "Photo.JPEG"},
         "![[assets/diagram.png]]"},
        {"an embed among notes only stays hidden",
         [](auto& m) { m.update(typed("", InlineSelectionKind::imageEmbed), "d", nine, std::nullopt); },
         0,
         {},
         std::nullopt},
        {"a tag closes it",
         [&](auto& m) {
             m.update(typed("pro"), "d", notes, std::nullopt);
             // The query stays the same as in the update before, so the change of kind is what
             // closes the pop-up.
             m.update(typed("pro", InlineSelectionKind::tag), "d", notes, std::nullopt);
         },
         0,
         {},
         std::nullopt},
        {"a slash command closes it",
         [&](auto& m) {
             m.update(typed("pro"), "d", notes, std::nullopt);
             m.update(typed("pro", InlineSelectionKind::slashCommand), "d", notes, std::nullopt);
         },
         0,
         {},
         std::nullopt},
        {"no state closes it",
         [&](auto& m) {
             m.update(typed("pro"), "d", notes, std::nullopt);
             // The files are still given, so having no state is reason enough to close.
             m.update(std::nullopt, "d", notes, std::nullopt);
         },
         0,
         {},
         std::nullopt},
        {"moving while hidden changes nothing",
         [](auto& m) {
             // This model has never been updated; with no rows there is nothing to wrap around,
             // and the highlight stays on 0.
             m.move(1);
             m.move(-1);
         },
         0,
         {},
         std::nullopt},
    };
    for (const auto& test : cases) {
        // A new model for each case, so no highlight carries over from the one before.
        WikiCompletionModel model;
        test.act(model);
        // Rows, visibility and highlight are compared before the commit, which closes the model.
        EXPECT_EQ(names(model), test.matches) << test.what;
        EXPECT_EQ(model.isVisible(), !test.matches.isEmpty()) << test.what;
        EXPECT_EQ(model.selection(), test.selection) << test.what;
        const auto request = model.commit();
        // Turns the request into an optional string, so a refused commit compares equal to a case
        // that expects none.
        EXPECT_EQ(request ? std::optional(request->storageFragment) : std::nullopt, test.fragment) << test.what;
        // Holds on both paths: a commit closes the pop-up, and a refused one finds it hidden
        // already.
        EXPECT_FALSE(model.isVisible()) << test.what;
        if (request) {
            EXPECT_EQ(request->documentId, "d") << test.what;
            // The expected text tells the mode: the embed cases begin with an exclamation mark and
            // the links do not.
            EXPECT_EQ(request->isImageEmbedMode, test.fragment->startsWith(u'!')) << test.what;
            EXPECT_EQ(model.commit(), std::nullopt) << test.what << ": once only";
        }
    }
}

TEST(WikiCompletionModelTest, AnchorIsTheLineBelowTheCaretAndCloseAnnouncesOnce)
{
    WikiCompletionModel model;
    const auto selection = typed("n");
    model.update(selection, "doc", nine, QRectF(30, 100, 2, 17));
    // The caret's rectangle moved down by its own height: 100 + 17 = 117.
    EXPECT_EQ(model.anchor(), QRectF(30, 117, 2, 17));
    // The state is still a wiki link, but without files there are no rows to show, and without a
    // caret rectangle the old anchor must not linger.
    model.update(selection, "doc", {}, std::nullopt);
    EXPECT_FALSE(model.isVisible());
    EXPECT_EQ(model.anchor(), std::nullopt);

    // The same model opens again after having been hidden.
    model.update(selection, "doc", nine, QRectF(0, 0, 1, 10));
    const auto request = model.commit();
    ASSERT_TRUE(request);
    // The request must carry the range and the query exactly as the update gave them, although the
    // commit has closed the model.
    EXPECT_EQ(request->selection.displayRange, selection.selection.displayRange);
    EXPECT_EQ(request->selection.placeholder, "n");

    model.update(selection, "doc", nine, QRectF(0, 0, 1, 10));
    // Created after the update, so the signals of opening are not counted.
    QSignalSpy changes(&model, &WikiCompletionModel::changed);
    model.close();
    // The number is kept and not fixed, since closing announces several fields and changed comes
    // more than once. What counts is that the second close adds nothing to it.
    const auto first = changes.size();
    EXPECT_GT(first, 0);
    model.close();
    EXPECT_EQ(changes.size(), first);
}

} // namespace
