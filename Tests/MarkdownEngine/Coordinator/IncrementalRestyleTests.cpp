#include <Support/RandomEdits.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Core/HeapMemory.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using namespace MarkdownEngine;
using Platform::AttributedText;
using Platform::TextRange;
using RandomEdits::Edit;

namespace {

// Colours every digit of the code, so a fence whose colours were carried
// over from the wrong text shows in the storage's runs.
struct DigitHighlighter : SyntaxHighlighter {
    std::optional<AttributedText> highlightedCode(const QString& code, const std::optional<QString>&) const override
    {
        AttributedText coloured(code);
        for (qsizetype at = 0; at < code.size(); ++at)
            if (code[at].isDigit())
                coloured.addAttribute(Platform::TextAttribute::foregroundColor, QColor(Qt::red), TextRange{at, 1});
        return coloured;
    }
    QString fingerprint() const override { return QStringLiteral("digits"); }
    bool isReady() const override { return !isLoading; }
    bool isLoading = false;
};

MarkdownEditorConfiguration testConfig(std::shared_ptr<SyntaxHighlighter> highlighter = nullptr)
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEditorTheme::light();
    config.bodyFontName = QStringLiteral("DejaVu Serif");
    config.services.syntaxHighlighter = highlighter ? std::move(highlighter) : std::make_shared<DigitHighlighter>();
    return config;
}

std::string shown(const QString& text)
{
    return RandomEdits::quoted(text);
}

std::string describe(const MarkdownEditorFragment& fragment)
{
    return MarkdownEditorFragmentRoles::rawValue(fragment.role).toStdString() + "@"
           + std::to_string(fragment.range.location) + "+" + std::to_string(fragment.range.length)
           + (fragment.isHidden ? " hidden" : "") + " p" + std::to_string(fragment.priority);
}

// The first difference between the attributes of two texts with the same
// characters, walking both texts' runs side by side (within the range, when
// one is given).
std::optional<std::string> attributeDifference(const AttributedText& a, const AttributedText& b,
                                               std::optional<TextRange> within = std::nullopt)
{
    using Run = std::pair<TextRange, Platform::TextAttributes>;
    const auto runsOf = [&](const AttributedText& text) {
        std::vector<Run> runs;
        text.forEachRun(within.value_or(text.fullRange()),
                        [&](TextRange run, const Platform::TextAttributes& attributes) {
                            runs.emplace_back(run, attributes);
                        });
        return runs;
    };
    const std::vector<Run> x = runsOf(a);
    const std::vector<Run> y = runsOf(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < x.size() && j < y.size()) {
        if (!(x[i].second == y[j].second)) {
            const qsizetype at = std::max(x[i].first.location, y[j].first.location);
            std::string keys;
            for (const auto& [key, value] : x[i].second) {
                const Platform::AttributeValue* other = y[j].second.value(key);
                if (!other || !(*other == value))
                    keys += " " + key.name().toStdString();
            }
            for (const auto& [key, value] : y[j].second)
                if (!x[i].second.value(key))
                    keys += " +" + key.name().toStdString();
            return "attributes differ at " + std::to_string(at) + " in" + keys;
        }
        // The runs cover the text without gaps: step past whichever ends first.
        const qsizetype xEnd = x[i].first.end();
        const qsizetype yEnd = y[j].first.end();
        i += xEnd <= yEnd;
        j += yEnd <= xEnd;
    }
    return std::nullopt;
}

// An editor whose passes follow each edit, and one made fresh for a text.
struct Editor {
    explicit Editor(const QString& text, qsizetype caret, std::shared_ptr<SyntaxHighlighter> highlighter = nullptr)
    {
        view.resize(500, 300);
        coordinator = std::make_unique<MarkdownEditorCoordinator>(testConfig(std::move(highlighter)), view,
                                                                  QStringLiteral("note"));
        coordinator->setText(text, caret);
        coordinator->restyleNow();
    }
    // The whole note styled by the one full pass a coordinator makes when it
    // comes to a text view that already holds the text.
    struct WholePass { };
    static constexpr WholePass wholePass{};
    Editor(const QString& text, qsizetype caret, WholePass)
    {
        view.resize(500, 300);
        view.setText(text);
        view.setSelectedRange(TextRange{caret, 0});
        coordinator = std::make_unique<MarkdownEditorCoordinator>(testConfig(), view, QStringLiteral("note"));
    }
    void edit(const Edit& edit)
    {
        const qsizetype length = view.text().size();
        const qsizetype location = std::clamp<qsizetype>(edit.location, 0, length);
        const TextRange replaced{location, std::clamp<qsizetype>(edit.removed, 0, length - location)};
        view.insertText(edit.inserted, replaced);
        coordinator->restyleNow();
    }
    // The same through an input method: composed, then committed.
    void compose(const Edit& edit)
    {
        view.setMarkedText(edit.inserted, TextRange{edit.inserted.size(), 0}, TextRange{edit.location, edit.removed});
        view.insertText(edit.inserted);
        coordinator->restyleNow();
    }

    MarkdownTextView view;
    std::unique_ptr<MarkdownEditorCoordinator> coordinator;
};

// Everything a pass leaves behind, compared with a fresh editor's.
std::optional<std::string> difference(Editor& updated, Editor& fresh)
{
    MarkdownEditorCoordinator& a = *updated.coordinator;
    MarkdownEditorCoordinator& b = *fresh.coordinator;
    if (updated.view.text() != fresh.view.text())
        return std::string("texts differ");
    const auto& x = a.fragments().fragments();
    const auto& y = b.fragments().fragments();
    for (std::size_t index = 0; index < std::max(x.size(), y.size()); ++index) {
        if (index >= x.size() || index >= y.size() || !(x[index] == y[index])) {
            std::string around;
            for (std::size_t near = index > 2 ? index - 2 : 0; near < index + 3; ++near)
                around += "\n  " + std::to_string(near) + ": "
                          + (near < x.size() ? describe(x[near]) : std::string("none")) + "  |  "
                          + (near < y.size() ? describe(y[near]) : std::string("none"));
            return "fragment " + std::to_string(index) + " (updated | fresh):" + around;
        }
    }
    if (a.fragments().hiddenRanges() != b.fragments().hiddenRanges())
        return std::string("hidden ranges differ");
    const TextRange whole{0, updated.view.text().size()};
    if (a.fragments().decorations(whole) != b.fragments().decorations(whole))
        return std::string("decorations differ");
    if (auto found
        = attributeDifference(updated.view.textStorage().attributedText(), fresh.view.textStorage().attributedText()))
        return "storage " + *found;
    // What the layout manager derived from the store (kept per run of fragments).
    const MarkdownTextViewLayoutManager& updatedLayout = updated.view.markdownLayoutManager();
    const MarkdownTextViewLayoutManager& freshLayout = fresh.view.markdownLayoutManager();
    if (updatedLayout.collapsed() != freshLayout.collapsed())
        return std::string("collapsed ranges differ");
    const auto& pictures = updatedLayout.attachments();
    const auto& freshPictures = freshLayout.attachments();
    if (pictures.size() != freshPictures.size()
        || !std::equal(pictures.begin(), pictures.end(), freshPictures.begin(),
                       [](const auto& p, const auto& q) { return p.range == q.range; }))
        return std::string("attachment runs differ");
    if (!(a.statistics() == b.statistics()))
        return std::string("statistics differ");
    if (a.outlineEntries() != b.outlineEntries())
        return std::string("outlines differ");
    if (a.document().blocks().size() != b.document().blocks().size())
        return std::string("block counts differ");
    return std::nullopt;
}

// Counts the passes that restyled only around the edit, so the test shows it
// checked them.
RandomEdits::Check check(int* incremental = nullptr)
{
    return [incremental](const QString& start, const std::vector<Edit>& edits) -> std::optional<std::string> {
        Editor updated(start, 0);
        for (std::size_t step = 0; step < edits.size(); ++step) {
            updated.edit(edits[step]);
            if (incremental)
                *incremental = updated.coordinator->incrementalStylePassCount();
            Editor fresh(updated.view.text(), updated.view.selectedRange().location);
            fresh.view.setSelectedRange(updated.view.selectedRange());
            fresh.coordinator->restyleNow();
            if (auto found = difference(updated, fresh))
                return "after edit " + std::to_string(step) + " (text " + shown(updated.view.text()) + "): " + *found;
        }
        return std::nullopt;
    };
}

QString fixture(const char* path)
{
    QFile file(QStringLiteral(KELVO_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Six hundred fences of a line of code, each followed by a line of prose.
QString manyFences(QString note)
{
    for (int i = 0; i < 600; ++i)
        note += QStringLiteral(
                    "```\nvalue_%1 = %2 + 7 * 3 # a longer line of code so the fences add up\n```\n\nText %1.\n\n")
                    .arg(i)
                    .arg(i * 31);
    return note;
}

// Whether the first line starting with the text is coloured as code there:
// its seventh character is a digit, which the digit highlighter paints red.
bool isRed(const MarkdownTextView& view, const char* text)
{
    const qsizetype at = view.text().indexOf(QLatin1String(text)) + 6;
    return view.textStorage().attributedText().attributes(at).get<QColor>(Platform::TextAttribute::foregroundColor)
           == QColor(Qt::red);
}

} // namespace

// The core check of the restyle after an edit: random edits of corpus and
// generated notes, each pass compared with a fresh editor on the same text
// and caret (fragments, hidden ranges, decorations, the storage's attributes,
// statistics and outline). A failure prints the smallest edit sequence.
TEST(IncrementalRestyle, EqualsAFreshFullPassAfterRandomEdits)
{
    const QStringList corpus{fixture("Tests/MarkdownEngine/EditorView/Fixtures/note.md"),
                             fixture("Tests/MarkdownEngine/Layout/Fixtures/preview.md")};
    QRandomGenerator random(1812);
    const int rounds = RandomEdits::rounds(12);
    int incremental = 0;
    int total = 0;
    for (int round = 0; round < rounds; ++round) {
        const QString start
            = round < int(corpus.size()) ? corpus[round] : RandomEdits::generatedNote(random, random.bounded(4, 30));
        ASSERT_FALSE(start.isEmpty());
        std::vector<Edit> edits;
        QString text = start;
        for (int step = 0; step < 25; ++step) {
            edits.push_back(RandomEdits::randomEdit(random, text));
            text = RandomEdits::applied(text, edits.back());
        }
        int counted = 0;
        if (check(&counted)(start, edits)) {
            ADD_FAILURE() << "round " << round << ": " << RandomEdits::shrunk(start, edits, check());
            return;
        }
        incremental += counted;
        total += int(edits.size());
    }
    // Most edits took the incremental road; the rest fell back to a full pass.
    EXPECT_GT(incremental, total / 3);
}

// Edits the random test once found to differ from a fresh pass, reduced:
// the text, the caret the last pass styled it with (its line's markers
// shown), and one edit (none: the caret only moves to `movedCaret`).
TEST(IncrementalRestyle, ReducedEditsEqualAFreshFullPass)
{
    struct Row {
        const char* name;
        QString before;
        qsizetype caret;
        std::optional<Edit> edit;
        qsizetype movedCaret = 0;
        bool composed = false;
    };
    const Row rows[] = {
        // An empty quoted fence's content lies where the next block begins,
        // and is made by the fence.
        {"a key a few blocks below, the caret leaving the block after an empty quoted fence",
         QStringLiteral("> ```\nb\n\nc\n\nd\n\ne\n"), 6, Edit{15, 0, QStringLiteral("x")}},
        {"the caret leaves an empty quoted fence for the end", QStringLiteral("> ```\n"), 0, std::nullopt, 6},
        // A task's checkbox is read from the start of the item's content.
        {"a key after an item's box makes it a task", QStringLiteral("- [ ] "), 1, Edit{6, 0, QStringLiteral("-")}},
        // A quote's callout is read from its content.
        {"a key inside a callout's marker", QStringLiteral("> [!NOTE]"), 0, Edit{6, 1, QStringLiteral("|")}},
        // Its fold sign belongs to the marker (shown: the caret stays on its line).
        {"a fold sign typed after a callout's marker", QStringLiteral("> [!NOTE] x\n\nafter"), 11,
         Edit{9, 0, QStringLiteral("-")}},
        {"a blank typed after a fold sign", QStringLiteral("> [!NOTE]-x\n\nafter"), 11,
         Edit{10, 0, QStringLiteral(" ")}},
        // Lines no block holds are scanned for tags as a full pass scans them.
        {"a space typed after a reference definition with a tag", QStringLiteral("x\n\n[#a]: /url\n"), 0,
         Edit{14, 0, QStringLiteral(" ")}},
        // A character replaced by the same one: the text is as the last
        // pass left it, but a key leaves the hidden markers over it alone
        // and a composition rewrites its attributes.
        {"a backslash retyped over itself", QStringLiteral("a\n\n\\]"), 0, Edit{3, 1, QStringLiteral("\\")}},
        {"a composition commits the backslash it replaced", QStringLiteral("a\n\n\\]"), 0,
         Edit{3, 1, QStringLiteral("\\")}, 0, true},
    };
    for (const Row& row : rows) {
        Editor updated(row.before, row.caret);
        if (row.edit && row.composed) {
            updated.compose(*row.edit);
        } else if (row.edit) {
            updated.edit(*row.edit);
        } else {
            updated.view.setSelectedRange(TextRange{row.movedCaret, 0});
            updated.coordinator->restyleNow();
        }
        Editor fresh(updated.view.text(), updated.view.selectedRange().location);
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << row.name;
    }
}

// Edits whose effect reaches across blocks in a long note, one row each, every
// one followed by its undoing; after each the editor must equal a fresh one.
TEST(IncrementalRestyle, EditsThatReachAcrossBlocksInALongNote)
{
    const QString section = QStringLiteral(
        "## Part\n\nSee [ref] and [^n] here, with *emphasis* and `code`.\n\n1. one\n2. two\n3. three\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n- item\n  more\n- item\n\n> quoted\n>\n> again\n\n");
    QString note = QStringLiteral("title: t\n\n");
    const qsizetype size = qEnvironmentVariableIntValue("KELVO_RANDOM_ROUNDS") > 1 ? (1 << 20) : (1 << 16);
    while (note.size() < size)
        note += section;
    note += QStringLiteral("[ref]: /far\n\n[^n]: a note\n");

    Editor updated(note, 0);
    updated.coordinator->styleDeferredBlocksNow();
    const auto expectFresh = [&](const char* row) {
        Editor fresh(updated.view.text(), updated.view.selectedRange().location, Editor::wholePass);
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << row;
    };
    const auto row = [&](const char* name, Edit edit, Edit undo) {
        updated.edit(edit);
        expectFresh(name);
        updated.edit(undo);
        expectFresh(name);
    };
    const QString& text = updated.view.text();
    row("fence opened at the top", {0, 0, QStringLiteral("```\n")}, {0, 4, {}});
    const qsizetype definition = text.indexOf(QLatin1String("[ref]: /far"));
    row("reference definition removed", {definition, 12, {}}, {definition, 0, QStringLiteral("[ref]: /far\n")});
    row("front matter appears", {0, 0, QStringLiteral("---\n")}, {0, 4, {}});
    const qsizetype frontMatterEnd = text.indexOf(QLatin1String("\n\n"));
    updated.edit({0, 0, QStringLiteral("---\n")});
    row("front matter closes and opens", {frontMatterEnd + 5, 0, QStringLiteral("---\n")}, {frontMatterEnd + 5, 4, {}});
    updated.edit({0, 4, {}});
    const qsizetype list = text.indexOf(QLatin1String("2. two"), text.size() / 2);
    row("ordered list renumbered", {list, 1, QStringLiteral("7")}, {list, 1, QStringLiteral("2")});
    const qsizetype table = text.indexOf(QLatin1String("|---|---|"), text.size() / 2);
    row("table gains a column", {table + 9, 0, QStringLiteral("---|")}, {table + 9, 4, {}});
    row("table header gains a cell", {table - 1, 0, QStringLiteral(" c |")}, {table - 1, 4, {}});
    // A list's gutter follows its widest number: the lists beside an edit
    // are restyled whole when they gain or lose items, and left alone else.
    const qsizetype quote = text.indexOf(QLatin1String("> quoted"), text.size() / 2);
    row("a key beside a list", {quote + 8, 0, QStringLiteral("x")}, {quote + 8, 1, {}});
    row("a quote beside a list made an item", {quote, 1, QStringLiteral("-")}, {quote, 1, QStringLiteral(">")});
    // A quote's blank line, styled by no block, made a line of text and a
    // blank line again.
    const qsizetype blank = text.indexOf(QLatin1String("\n>\n"), quote) + 2;
    row("a quote's blank line given text", {blank, 0, QStringLiteral(" x")}, {blank, 2, {}});
    row("a quote's blank line unquoted", {blank - 1, 1, {}}, {blank - 1, 0, QStringLiteral(">")});
    const qsizetype header = text.indexOf(QLatin1String("| a | b |"), text.size() / 2);
    row("a table beside an ordered list made a wider item", {header, 9, QStringLiteral("10. a")},
        {header, 5, QStringLiteral("| a | b |")});
    const qsizetype second = text.indexOf(QLatin1String("2. two"), text.size() / 2);
    row("an ordered list split by a paragraph", {second, 0, QStringLiteral("\ntext\n\n10. ten\n")}, {second, 15, {}});
    EXPECT_GT(updated.coordinator->incrementalStylePassCount(), 4);
}

// A quote's blank line (">" alone) lies in no block, so no block's restyle
// reaches it: typed key by key, a ">" typed on an empty line between two
// quote lines and deleted, and the caret put on it and taken off; after each
// the editor equals a fresh one.
TEST(IncrementalRestyle, AQuotesBlankLinesFollowKeysAndTheCaretAsAFreshPass)
{
    Editor updated(QStringLiteral("Quotes\n\n"), 8);
    MarkdownTextView& view = updated.view;
    const auto expectFresh = [&](const std::string& step) {
        Editor fresh(view.text(), view.selectedRange().location);
        fresh.view.setSelectedRange(view.selectedRange());
        fresh.coordinator->restyleNow();
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << step << " (text " << shown(view.text()) << ")";
    };
    const auto type = [&](const QString& keys) {
        for (const QChar key : keys) {
            updated.edit({view.selectedRange().location, 0, QString(key)});
            expectFresh("typed");
        }
    };
    const auto caretAfter = [&](const QString& found) {
        view.setSelectedRange(TextRange{view.text().indexOf(found) + found.size(), 0});
        updated.coordinator->restyleNow();
        expectFresh("caret after " + shown(found));
    };
    type(QStringLiteral("> first\n>\n> second\n\n> a\n> \n> b\n\n> > a\n> >\n> > b\n\n> e\n>\n>\n> f\n\n> c\n\n> d\n\n"
                        "End."));
    ASSERT_TRUE(view.text().endsWith(u"> c\n\n> d\n\nEnd."));

    caretAfter(QStringLiteral("> c\n"));
    type(QStringLiteral(">"));
    EXPECT_TRUE(view.text().endsWith(u"> c\n>\n> d\n\nEnd."));
    updated.edit({view.selectedRange().location - 1, 1, {}});
    expectFresh("the > deleted");
    updated.edit({view.selectedRange().location, 0, QStringLiteral(">")});
    expectFresh("typed again");
    caretAfter(QStringLiteral("End"));
    caretAfter(QStringLiteral("> >\n"));
    caretAfter(QStringLiteral("> >"));
    caretAfter(QStringLiteral("first\n"));
    caretAfter(QStringLiteral("Quotes"));
    // The caret taken off the first of two blank lines in the turn of an
    // edit elsewhere.
    caretAfter(QStringLiteral("> e\n"));
    view.setSelectedRange(TextRange{0, 0});
    updated.edit({0, 0, QStringLiteral("x")});
    expectFresh("the caret left a blank line for an edit");
    // Typed away from the caret, which stays off the blank lines.
    view.insertText(QStringLiteral(" "), TextRange{view.text().indexOf(u"> \n> b") + 2, 0});
    view.setSelectedRange(TextRange{0, 0});
    updated.coordinator->restyleNow();
    expectFresh("typed on a blank line away from the caret");
}

namespace {

// One step of an edit sequence in a long paragraph. Places are written as
// an anchor (found from the end of the note, where the constructs are) and
// an offset from it. With a caret anchor the caret is put there first, in
// the same turn as the edit unless the caret is restyled alone; an edit
// `away` from the caret leaves the caret where it was, as a replace-all
// does.
struct ParagraphStep {
    const char* anchor = nullptr; // none: no edit, only the caret moves
    qsizetype offset = 0;
    qsizetype removed = 0;
    QString inserted;
    const char* caretAnchor = nullptr;
    qsizetype caretOffset = 0;
    bool away = false;
};

struct ParagraphRow {
    const char* name;
    std::vector<ParagraphStep> steps;
};

qsizetype anchored(const QString& text, const char* anchor, qsizetype offset)
{
    const qsizetype found = text.lastIndexOf(QString::fromUtf8(anchor));
    EXPECT_GE(found, 0) << anchor << " in " << shown(text.right(300));
    return std::max<qsizetype>(found, 0) + offset;
}

// Runs each row's steps on one editor, each pass compared with a fresh one
// on the same text and caret; the number of passes that restyled the
// paragraph only around the edit.
int runParagraphRows(const QString& note, const std::vector<ParagraphRow>& rows)
{
    Editor updated(note, 0);
    for (const ParagraphRow& row : rows) {
        for (std::size_t index = 0; index < row.steps.size(); ++index) {
            const ParagraphStep& step = row.steps[index];
            MarkdownTextView& view = updated.view;
            if (step.caretAnchor) {
                view.setSelectedRange(TextRange{anchored(view.text(), step.caretAnchor, step.caretOffset), 0});
                if (!step.anchor)
                    updated.coordinator->restyleNow();
            }
            if (step.anchor) {
                const TextRange replaced{anchored(view.text(), step.anchor, step.offset), step.removed};
                if (step.away) {
                    // Typed there, then the caret put back where it was.
                    const qsizetype caret = view.selectedRange().location;
                    view.insertText(step.inserted, replaced);
                    const qsizetype delta = step.inserted.size() - replaced.length;
                    view.setSelectedRange(TextRange{caret >= replaced.end() ? caret + delta : caret, 0});
                    updated.coordinator->restyleNow();
                } else {
                    updated.edit({replaced.location, replaced.length, step.inserted});
                }
            }
            Editor fresh(view.text(), view.selectedRange().location);
            fresh.view.setSelectedRange(view.selectedRange());
            fresh.coordinator->restyleNow();
            EXPECT_EQ(difference(updated, fresh), std::nullopt) << row.name << ", step " << index;
        }
    }
    return updated.coordinator->partialBlockPassCount();
}

// A sequence typed and taken back at one place (typed before the anchor,
// it moves the anchor along).
ParagraphRow typedAndTakenBack(const char* name, const char* anchor, qsizetype offset, const QString& typed)
{
    const qsizetype back = offset <= 0 ? offset - typed.size() : offset;
    return {name, {{anchor, offset, 0, typed}, {anchor, back, typed.size(), {}}}};
}

} // namespace

// Keystrokes in a note that is one long paragraph (its line breaks made
// spaces), where the caret's line is the whole note: typed and taken back at
// places that keep, open or close spans, at their edges, and around tags,
// formulas and coloured text; each pass equal to a fresh one. Most keep
// every span but one, and restyle only around it.
TEST(IncrementalRestyle, KeystrokesInOneLongParagraph)
{
    QString note = fixture("Tests/MarkdownEngine/EditorView/Fixtures/note.md");
    ASSERT_FALSE(note.isEmpty());
    while (note.size() < (1 << 15))
        note += note;
    note.replace(u'\n', u' ');
    // Opened by a word, so that the line is a paragraph and not a heading.
    note.prepend(QStringLiteral("Notes "));
    note += QStringLiteral(" plain *emphasis with words* a [link](/to) and `code` then #tag end, "
                           "maths $x^2$ here, <span style=\"color: red\">red words</span> and [[Wiki]] last, "
                           "*with <b>bold</b> inside* done");
    const std::vector<ParagraphRow> rows{
        typedAndTakenBack("letter at the start", "Notes", 0, QStringLiteral("x")),
        typedAndTakenBack("letter in the middle", "plain", -400, QStringLiteral("x")),
        typedAndTakenBack("letter inside emphasis", "with words", 0, QStringLiteral("x")),
        typedAndTakenBack("star inside emphasis", "with words", 0, QStringLiteral("*")),
        typedAndTakenBack("star opening emphasis", "plain", 0, QStringLiteral("*")),
        typedAndTakenBack("letter inside link text", "nk](/to)", 0, QStringLiteral("x")),
        typedAndTakenBack("bracket inside link text", "nk](/to)", 0, QStringLiteral("]")),
        typedAndTakenBack("letter inside code", "de` then", 0, QStringLiteral("x")),
        typedAndTakenBack("backtick inside code", "de` then", 0, QStringLiteral("`")),
        typedAndTakenBack("backtick opening code", "then", 0, QStringLiteral("`")),
        typedAndTakenBack("letter after the emphasis", " a [link]", 0, QStringLiteral("x")),
        typedAndTakenBack("letter before the emphasis", "*emphasis", 0, QStringLiteral("x")),
        typedAndTakenBack("letter at the start of code", "code` then", 0, QStringLiteral("x")),
        typedAndTakenBack("letter at the end of link text", "](/to)", 0, QStringLiteral("x")),
        typedAndTakenBack("letter ending a tag", "#tag", 4, QStringLiteral("x")),
        typedAndTakenBack("space ending a tag", "#tag", 4, QStringLiteral(" ")),
        typedAndTakenBack("letter before a tag's hash", "#tag", 0, QStringLiteral("x")),
        typedAndTakenBack("hash making a tag", "plain", 0, QStringLiteral("#")),
        {"hash of a tag deleted", {{"#tag", 0, 1, {}}, {"tag end", 0, 0, QStringLiteral("#")}}},
        {"emphasis closer deleted", {{"* a [link]", 0, 1, {}}, {" a [link]", 0, 0, QStringLiteral("*")}}},
        {"wiki link opened and closed",
         {{"then", 0, 0, QStringLiteral("[[")},
          {"then", 4, 0, QStringLiteral("]]")},
          {"]] #tag", 0, 2, {}},
          {"[[then", 0, 2, {}}}},
        typedAndTakenBack("letter inside coloured text", " words</span>", 0, QStringLiteral("x")),
        {"colour of a tag changed",
         {{"red\">", 0, 3, QStringLiteral("blue")}, {"blue\">", 0, 4, QStringLiteral("red")}}},
        {"letter inside a formula with the caret there", {{"$x^2$", 2, 0, QStringLiteral("y")}, {"$xy^2$", 2, 1, {}}}},
        typedAndTakenBack("letter beside a formula", "$x^2$", 5, QStringLiteral("x")),
        typedAndTakenBack("letter in emphasis holding other HTML", " inside* done", 0, QStringLiteral("x")),
        typedAndTakenBack("letter at the end", "done", 4, QStringLiteral("x")),
    };
    EXPECT_GT(runParagraphRows(note, rows), 15);
}

// A paragraph of many lines, where the markers show on the caret's line
// only: the caret moves between lines (alone, or in the turn of an edit)
// and edits are made on its line and away from it; each pass equal to a
// fresh one.
TEST(IncrementalRestyle, KeystrokesInAParagraphOfManyLinesAsTheCaretMoves)
{
    QString note = QStringLiteral("Lines ");
    for (int line = 0; line < 400; ++line)
        note += QStringLiteral("line %1: words *emphasis %1* and `code %1` with [link](/to/%1) #tag%1 end\n").arg(line);
    const std::vector<ParagraphRow> rows{
        {"caret to a line", {{nullptr, 0, 0, {}, "line 200:", 5}}},
        typedAndTakenBack("letter on the caret's line", "line 200:", 9, QStringLiteral("x")),
        typedAndTakenBack("letter inside emphasis on the caret's line", "mphasis 200*", 0, QStringLiteral("x")),
        {"caret to the next line", {{nullptr, 0, 0, {}, "line 201:", 5}}},
        typedAndTakenBack("letter on the new caret line", "mphasis 201*", 0, QStringLiteral("x")),
        {"caret moved and typed in one turn",
         {{"line 150:", 9, 0, QStringLiteral("x"), "line 150:", 9}, {"line 150:", 9, 1, {}}}},
        {"edits away from the caret",
         {{"mphasis 300*", 0, 0, QStringLiteral("x"), nullptr, 0, true},
          {"mphasis 300*", -1, 1, {}, nullptr, 0, true},
          {"ode 150`", 0, 0, QStringLiteral("y"), nullptr, 0, true},
          {"ode 150`", -1, 1, {}, nullptr, 0, true}}},
        typedAndTakenBack("line break typed", "line 150:", 9, QStringLiteral("\n")),
    };
    EXPECT_GT(runParagraphRows(note, rows), 6);
}

// A quote of many lines with no bracket, one paragraph, the caret on one of
// its lines: keys restyle around the edit, unless they may make or unmake a
// callout, whose marker is the first bracket pair of the whole quote, on
// whichever line; each pass equal to a fresh one.
TEST(IncrementalRestyle, KeystrokesInALongQuoteAndItsCallout)
{
    QString note = QStringLiteral("Quote\n\n");
    for (int line = 0; line < 300; ++line)
        note += QStringLiteral("> line %1: words *emphasis %1* and `code %1` end\n").arg(line);
    // Typed away from the caret, which stays on line 150.
    const auto away = [](const char* anchor, qsizetype offset, qsizetype removed, const QString& inserted) {
        return ParagraphStep{anchor, offset, removed, inserted, nullptr, 0, true};
    };
    const std::vector<ParagraphRow> rows{
        {"caret into the quote", {{nullptr, 0, 0, {}, "line 150:", 5}}},
        typedAndTakenBack("letter on the caret's line", "line 150:", 9, QStringLiteral("x")),
        typedAndTakenBack("bracket on the caret's line", "line 150:", 9, QStringLiteral("[")),
        {"letter on another line", {away("line 100:", 9, 0, QStringLiteral("x")), away("line 100:", 9, 1, {})}},
        {"callout made by a later line's marker",
         {away("line 200:", 9, 0, QStringLiteral(" [!TIP]")),
          away("line 100:", 9, 0, QStringLiteral("x")),
          away("line 100:", 9, 1, {}),
          away("line 250:", 9, 0, QStringLiteral("x")),
          away("line 250:", 9, 1, {}),
          away("[!TIP]", 1, 1, {}),
          away("[TIP]", 1, 0, QStringLiteral("!"))}},
        {"callout named by an alias before the kind's marker",
         {away("line 10:", 9, 0, QStringLiteral(" [!HINT]")),
          away("line 250:", 9, 0, QStringLiteral("y")),
          away("line 250:", 9, 1, {})}},
    };
    EXPECT_GE(runParagraphRows(note, rows), 6);
}

// A note of many fences shows at once and colours, after idle, the fences
// near the view and none far below it; scrolled through, across edits made
// meanwhile, it ends exactly as a full pass colours it.
TEST(IncrementalRestyle, FencesAreColouredAsTheViewReachesThemAsAFullPassWould)
{
    const QString note = manyFences(QStringLiteral("# Code\n\n"));
    const auto runFor = [](
                            int milliseconds, const std::function<bool()>& done = [] { return false; }) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    struct Case {
        const char* name;
        bool isLoading;          // the highlighter is not ready at the first pass: every fence waits for idle
        std::vector<Edit> edits; // typed while the colouring waits
        bool lastIsCode = true;  // a fence closed early turns the code after it to prose
    };
    const Case cases[] = {
        {"no edit", false, {}},
        {"no edit, loading", true, {}},
        {"typed at the top", true, {{0, 0, QStringLiteral("Intro 42\n\n")}, {2, 0, QStringLiteral("x")}}},
        {"a far fence closed early",
         false,
         {{note.indexOf(QLatin1String("value_550")), 0, QStringLiteral("```\n")}},
         false},
        {"a far fence removed", true, {{note.indexOf(QLatin1String("```\nvalue_520")), 8, {}}}, false},
    };
    for (const Case& c : cases) {
        auto highlighter = std::make_shared<DigitHighlighter>();
        highlighter->isLoading = c.isLoading;
        Editor updated(note, 0, highlighter);
        highlighter->isLoading = false;
        updated.view.show();
        ASSERT_TRUE(updated.coordinator->hasDeferredFences()) << c.name;
        EXPECT_EQ(isRed(updated.view, "value_0"), !c.isLoading) << c.name;
        // An edit far down takes the view with it: back to the top.
        QScrollBar* bar = updated.view.verticalScrollBar();
        for (const Edit& edit : c.edits)
            updated.edit(edit);
        bar->setValue(0);
        // The slices run on the main queue's timers: the near fences are
        // coloured, then nothing more is.
        runFor(20000, [&] { return isRed(updated.view, "value_20"); });
        EXPECT_TRUE(isRed(updated.view, "value_20")) << c.name;
        runFor(300);
        EXPECT_FALSE(isRed(updated.view, "value_400")) << c.name;
        ASSERT_TRUE(updated.coordinator->hasDeferredFences()) << c.name;

        // Down to the end in steps within what counts as near.
        for (int at = 0; at <= bar->maximum(); at += 4 * bar->pageStep()) {
            bar->setValue(at);
            runFor(30);
        }
        bar->setValue(bar->maximum());
        runFor(20000, [&] { return !updated.coordinator->hasDeferredFences(); });
        ASSERT_FALSE(updated.coordinator->hasDeferredFences()) << c.name;

        // The reference: every fence's colours cached, then one full pass.
        Editor fresh(updated.view.text(), updated.view.selectedRange().location);
        fresh.view.setSelectedRange(updated.view.selectedRange());
        fresh.coordinator->colourDeferredFencesNow();
        fresh.coordinator->attachmentDidBecomeReady();
        fresh.coordinator->restyleNow();
        EXPECT_FALSE(fresh.coordinator->hasDeferredFences()) << c.name;
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << c.name;
        EXPECT_EQ(isRed(updated.view, "value_599"), c.lastIsCode) << c.name;
    }
}

namespace {

// A highlighter that keeps every piece of code it was asked to colour.
struct CountingHighlighter : DigitHighlighter {
    std::optional<AttributedText> highlightedCode(const QString& code,
                                                  const std::optional<QString>& language) const override
    {
        coloured.insert(code);
        return DigitHighlighter::highlightedCode(code, language);
    }
    mutable QSet<QString> coloured;
};

// A note of about `size` characters: short fences of unnamed code between
// lines of prose.
QString fencedNote(qsizetype size)
{
    QString note = QStringLiteral("# Code\n\n");
    for (int i = 0; note.size() < size; ++i)
        note += QStringLiteral("```\nvalue_%1 = %2\n```\n\nText %1 of the prose between the fences.\n\n")
                    .arg(i)
                    .arg(i * 31);
    return note;
}

} // namespace

// A long note opened while the highlighter loads colours, once the view is
// shown, the fences of its screen and the next and none pages below (each
// would start the script engine, or guess its language over every grammar);
// a jump far down colours the fences where it lands.
TEST(IncrementalRestyle, AnOpenedNoteColoursTheScreensAboutTheViewAndWhereAJumpLands)
{
    const QString note = fencedNote(300000);
    const auto runUntilRed = [](const MarkdownTextView& view, const char* text) {
        QElapsedTimer waited;
        waited.start();
        while (!isRed(view, text) && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return isRed(view, text);
    };
    auto highlighter = std::make_shared<CountingHighlighter>();
    highlighter->isLoading = true;
    Editor editor(note, 0, highlighter);
    highlighter->isLoading = false;
    EXPECT_TRUE(highlighter->coloured.isEmpty());
    editor.view.show();
    ASSERT_TRUE(runUntilRed(editor.view, "value_0"));
    QElapsedTimer settled;
    settled.start();
    while (settled.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const qsizetype bottom = editor.view.positionAt(QPointF(0, editor.view.viewport()->height()));
    // Two screens and a margin hold the fences coloured.
    const int near = int(note.left(2 * bottom + 2 * 2048).count(QLatin1String("```\nvalue_")));
    EXPECT_LE(highlighter->coloured.size(), near);
    EXPECT_FALSE(isRed(editor.view, QStringLiteral("value_%1 ").arg(near + 1).toLatin1().constData()));
    EXPECT_FALSE(isRed(editor.view, "value_1000 "));
    ASSERT_TRUE(editor.coordinator->hasDeferredFences());

    QScrollBar* bar = editor.view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const qsizetype landed = editor.view.text().indexOf(QLatin1String("value_"), editor.view.positionAt(QPointF(0, 0)));
    const QByteArray fence = editor.view.text().mid(landed, 11).toLatin1();
    EXPECT_TRUE(runUntilRed(editor.view, fence.constData())) << fence.constData();
}

// One keystroke at the top that turns every fence below it inside out
// colours at once only the code near the view; the code far below waits for
// the view to reach it, and then ends as a full pass colours it.
TEST(IncrementalRestyle, AnEditThatRepairsFencesFarBelowLeavesThemForTheView)
{
    const QString note = manyFences(QStringLiteral("# Code\n\nText 10.\n\n"));
    Editor updated(note, 0, std::make_shared<DigitHighlighter>());
    updated.view.show();
    QElapsedTimer waited;
    waited.start();
    while (updated.coordinator->hasDeferredFences() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // An opener above the first fence: the prose between fences becomes code.
    updated.edit({note.indexOf(QLatin1String("Text 10.")), 0, QStringLiteral("```\n")});
    EXPECT_TRUE(isRed(updated.view, "Text 10."));
    EXPECT_TRUE(isRed(updated.view, "Text 20."));
    EXPECT_FALSE(isRed(updated.view, "Text 590."));
    ASSERT_TRUE(updated.coordinator->hasDeferredFences());

    QScrollBar* bar = updated.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    waited.restart();
    while (!isRed(updated.view, "Text 590.") && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(isRed(updated.view, "Text 590."));

    Editor fresh(updated.view.text(), updated.view.selectedRange().location);
    fresh.view.setSelectedRange(updated.view.selectedRange());
    fresh.coordinator->colourDeferredFencesNow();
    fresh.coordinator->attachmentDidBecomeReady();
    fresh.coordinator->restyleNow();
    updated.coordinator->colourDeferredFencesNow();
    EXPECT_EQ(difference(updated, fresh), std::nullopt);
}

// What a copy takes of the note carries its code's colours, far from the
// view too; the fences outside the copied range stay plain.
TEST(IncrementalRestyle, ACopyOfFencesFarFromTheViewIsColoured)
{
    QString note;
    for (int i = 0; i < 4000; ++i)
        note += QStringLiteral("```\nvalue_%1 = %2\n```\n\n").arg(i).arg(i * 31);
    Editor editor(note, 0);
    const qsizetype copied = note.indexOf(QLatin1String("value_3000"));
    const qsizetype after = note.indexOf(QLatin1String("```\nvalue_3090"));
    const auto red = [](const AttributedText& text, qsizetype at) {
        return text.attributes(at).get<QColor>(Platform::TextAttribute::foregroundColor) == QColor(Qt::red);
    };
    ASSERT_FALSE(red(editor.view.textStorage().attributedText(), copied + 6));

    const std::optional<AttributedText> copy
        = editor.coordinator->renditionFor(editor.view, TextRange{copied, after - copied});
    ASSERT_TRUE(copy);
    EXPECT_TRUE(red(*copy, 6));
    EXPECT_TRUE(red(*copy, copy->string().indexOf(QLatin1String("value_3089")) + 6));
    EXPECT_TRUE(red(editor.view.textStorage().attributedText(), copied + 6));
    EXPECT_FALSE(red(editor.view.textStorage().attributedText(), after + 10));
    EXPECT_TRUE(editor.coordinator->hasDeferredFences());
}

// Code already coloured is never coloured again for a key typed in the
// prose above it, whichever pass restyles it: the incremental pass keeps the
// fence's colours, and a full pass (here forced by a picture arriving) finds
// them in the cache though the fence now lies elsewhere. Changed code is
// coloured again.
TEST(IncrementalRestyle, CodeMovedByTypingAboveIsNotColouredAgain)
{
    struct CountingHighlighter : DigitHighlighter {
        std::optional<AttributedText> highlightedCode(const QString& code,
                                                      const std::optional<QString>& language) const override
        {
            ++calls;
            return DigitHighlighter::highlightedCode(code, language);
        }
        mutable int calls = 0;
    };
    auto highlighter = std::make_shared<CountingHighlighter>();
    const QString note = QStringLiteral("Prose here.\n\n```js\nvalue_1 = 1;\n```\n\n```\nvalue_2 = 2\n```\n");
    Editor editor(note, 5, highlighter);
    const int opening = highlighter->calls;
    ASSERT_EQ(opening, 2);
    ASSERT_TRUE(isRed(editor.view, "value_1"));

    for (int key = 0; key < 3; ++key) {
        editor.edit({5, 0, QStringLiteral("x")});
        editor.coordinator->attachmentDidBecomeReady();
        editor.coordinator->restyleNow();
    }
    EXPECT_EQ(highlighter->calls, opening);
    EXPECT_TRUE(isRed(editor.view, "value_1"));
    EXPECT_TRUE(isRed(editor.view, "value_2"));

    editor.edit({editor.view.text().indexOf(QLatin1String("value_1")) + 6, 1, QStringLiteral("3")});
    EXPECT_EQ(highlighter->calls, opening + 1);
    EXPECT_TRUE(isRed(editor.view, "value_3"));
}

// A long note's passes colour the fences near the view and no others (each
// may have its language guessed over every grammar): not the first ones
// below the window at opening, and not more of them in a full pass after the
// view has been laid out, which reaches exactly as far as the first.
TEST(IncrementalRestyle, ALongNoteColoursOnlyTheFencesNearTheView)
{
    const QString note = fencedNote(200000);
    // Fences that reach into the first 16 K characters, the margin below the top.
    const int near = int(note.left(16384).count(QLatin1String("```\nvalue_")));
    auto highlighter = std::make_shared<CountingHighlighter>();
    Editor editor(note, 0, highlighter);
    EXPECT_TRUE(isRed(editor.view, "value_0"));
    EXPECT_LE(highlighter->coloured.size(), near + 1);
    EXPECT_FALSE(isRed(editor.view, QStringLiteral("value_%1 ").arg(near + 2).toLatin1().constData()));

    editor.view.show();
    editor.view.viewport()->repaint();
    editor.coordinator->colourDeferredFencesIn(TextRange{0, 16384});
    ASSERT_TRUE(editor.view.layoutManager().hasLiveLayout(0));
    const qsizetype afterLayout = highlighter->coloured.size();
    editor.coordinator->attachmentDidBecomeReady(); // a full pass
    editor.coordinator->restyleNow();
    EXPECT_EQ(highlighter->coloured.size(), afterLayout);
    EXPECT_LE(afterLayout, near + 1);
}

namespace {

// Longer than a note an opening styles whole: sections of every kind of
// block, with the definitions they use at the end.
QString longNote()
{
    const QString section = QStringLiteral(
        "## Part\n\nSee [ref] and [^n] here, with *emphasis* and `code`.\n\n1. one\n2. two\n3. three\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n- item\n  more\n- item\n\n> quoted #tag\n\n```\nx = 42\n```\n\n");
    QString note = QStringLiteral("# Long\n\n");
    while (note.size() < 160000)
        note += section;
    return note + QStringLiteral("[ref]: /far\n\n[^n]: a note\n");
}

bool runUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

// A long note opens with the blocks near the view styled and the others
// plain, styled afterwards on idle turns; whatever was typed or selected
// meanwhile, it ends as one full pass styles it.
TEST(DeferredStyling, ALongNoteEndsAsOneFullPassStylesIt)
{
    const QString note = longNote();
    const qsizetype far = note.indexOf(QLatin1String("## Part"), note.size() * 3 / 4);
    const qsizetype farItem = note.indexOf(QLatin1String("2. two"), far);
    const qsizetype definition = note.indexOf(QLatin1String("[ref]: /far"));
    struct Case {
        const char* name;
        std::function<void(Editor&)> meanwhile;
    };
    const Case cases[] = {
        {"nothing meanwhile", [](Editor&) {}},
        {"typed at the top",
         [](Editor& editor) {
             editor.edit({2, 0, QStringLiteral("x")});
             editor.edit({9, 0, QStringLiteral("*new* ")});
         }},
        {"typed into plain blocks far below",
         [&](Editor& editor) {
             editor.edit({far + 3, 0, QStringLiteral("x")});
             const qsizetype emphasis = editor.view.text().indexOf(QLatin1String("*emphasis*"), far + 100);
             editor.edit({emphasis + 3, 0, QStringLiteral("x")});
             const qsizetype quote = editor.view.text().indexOf(QLatin1String("quoted"), emphasis);
             editor.edit({quote + 3, 0, QStringLiteral(" *more*")});
         }},
        {"a plain list renumbered far below",
         [&](Editor& editor) {
             editor.edit({farItem, 1, QStringLiteral("7")});
         }},
        {"the caret moved far below",
         [&](Editor& editor) {
             editor.view.setSelectedRange(TextRange{far + 4, 0});
             editor.coordinator->restyleNow();
         }},
        // Slices go on where the last stopped: a view moved between them
        // must not make one skip blocks still plain.
        {"the view scrolled down and back between slices",
         [&](Editor& editor) {
             const auto settledAtTop = [&] {
                 const qsizetype top = editor.view.positionAt(QPointF(0, 0));
                 return runUntil(
                     [&] { return editor.coordinator->hasSettledStyling(editor.view, TextRange{top, 1}); });
             };
             QScrollBar& bar = *editor.view.verticalScrollBar();
             bar.setValue(bar.maximum() / 2);
             ASSERT_TRUE(settledAtTop());
             bar.setValue(bar.maximum() * 3 / 4);
             ASSERT_TRUE(settledAtTop());
             bar.setValue(bar.maximum() / 3);
         }},
        {"a definition removed restyles the whole note",
         [&](Editor& editor) {
             editor.edit({definition, 12, {}});
             EXPECT_FALSE(editor.coordinator->hasDeferredStyling());
         }},
    };
    for (const Case& c : cases) {
        Editor updated(note, 0);
        ASSERT_TRUE(updated.coordinator->hasDeferredStyling()) << c.name;
        const std::vector<MarkdownEditorFragment>& made = updated.coordinator->fragments().fragments();
        ASSERT_FALSE(made.empty()) << c.name;
        EXPECT_LT(made.back().range.location, note.size() / 2) << c.name;

        c.meanwhile(updated);
        // Idle turns style what lies about the view, then stop; what is far
        // from it waits for the view, here for what needs it all.
        ASSERT_TRUE(runUntil([&] { return !updated.coordinator->hasIdleStylingPending(); })) << c.name;
        updated.coordinator->styleDeferredBlocksNow();
        EXPECT_FALSE(updated.coordinator->hasDeferredStyling()) << c.name;
        updated.coordinator->colourDeferredFencesNow();

        Editor fresh(updated.view.text(), updated.view.selectedRange().location, Editor::wholePass);
        fresh.coordinator->colourDeferredFencesNow();
        fresh.coordinator->attachmentDidBecomeReady();
        fresh.coordinator->restyleNow();
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << c.name;
    }
}

// New colours over a long note: the blocks in view take them at once, the
// others keep the old ones until idle turns restyle them (a colour well's
// drag step fits a frame); typed meanwhile or not, the note ends as a fresh
// pass in those colours styles it.
TEST(DeferredStyling, NewColoursReachTheViewAtOnceAndTheRestOnIdleTurns)
{
    const QString note = longNote();
    const qsizetype firstLink = note.indexOf(QLatin1String("[ref]")) + 1;
    const qsizetype lastLink = note.lastIndexOf(QLatin1String("See [ref]")) + 5;
    for (const bool typed : {false, true}) {
        Editor updated(note, 0);
        updated.view.show();
        updated.coordinator->styleDeferredBlocksNow();
        const auto colourAt = [&](qsizetype position) {
            return updated.view.textStorage().attributedText().attributes(position).get<QColor>(
                Platform::TextAttribute::foregroundColor);
        };
        const std::optional<QColor> oldLink = colourAt(lastLink);
        ASSERT_EQ(colourAt(firstLink), oldLink);
        MarkdownEditorConfiguration changed = updated.coordinator->config();
        changed.theme.link = QColor(0x12, 0x34, 0x56);
        ASSERT_NE(oldLink, std::optional<QColor>(changed.theme.link));

        updated.coordinator->update(changed);
        EXPECT_EQ(colourAt(firstLink), changed.theme.link) << typed;
        EXPECT_EQ(colourAt(lastLink), oldLink) << typed;
        EXPECT_TRUE(updated.coordinator->hasDeferredStyling()) << typed;
        if (typed)
            updated.edit({2, 0, QStringLiteral("x")});
        // Far from the view the old colours stay until the view comes.
        ASSERT_TRUE(runUntil([&] { return !updated.coordinator->hasIdleStylingPending(); })) << typed;
        EXPECT_EQ(colourAt(lastLink + (typed ? 1 : 0)), oldLink) << typed;
        QScrollBar* bar = updated.view.verticalScrollBar();
        bar->setValue(bar->maximum());
        ASSERT_TRUE(runUntil([&] { return !updated.coordinator->hasIdleStylingPending(); })) << typed;
        EXPECT_EQ(colourAt(lastLink + (typed ? 1 : 0)), changed.theme.link) << typed;
        updated.coordinator->styleDeferredBlocksNow();
        updated.coordinator->colourDeferredFencesNow();

        Editor fresh(updated.view.text(), updated.view.selectedRange().location, Editor::wholePass);
        fresh.coordinator->update(changed);
        fresh.coordinator->styleDeferredBlocksNow();
        fresh.coordinator->colourDeferredFencesNow();
        fresh.coordinator->attachmentDidBecomeReady();
        fresh.coordinator->restyleNow();
        EXPECT_EQ(difference(updated, fresh), std::nullopt) << typed;
    }
}

// A copy of blocks still plain takes them styled: the markers a full pass
// hides stay out of it.
TEST(DeferredStyling, ACopyOfBlocksLeftPlainIsStyled)
{
    const QString note = longNote();
    Editor editor(note, 0);
    const qsizetype far = note.indexOf(QLatin1String("## Part"), note.size() * 3 / 4);
    ASSERT_TRUE(editor.coordinator->hasDeferredStyling());
    const std::optional<AttributedText> copy = editor.coordinator->renditionFor(editor.view, TextRange{far, 7});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->string(), QStringLiteral("Part"));
    EXPECT_TRUE(editor.coordinator->hasDeferredStyling());

    // Select All and copy: the whole note as a full pass styles it.
    editor.view.selectAll();
    editor.coordinator->restyleNow();
    EXPECT_TRUE(editor.coordinator->hasDeferredStyling());
    Editor fresh(note, 0, Editor::wholePass);
    fresh.view.selectAll();
    fresh.coordinator->restyleNow();
    const TextRange whole{0, note.size()};
    const std::optional<AttributedText> all = editor.coordinator->renditionFor(editor.view, whole);
    const std::optional<AttributedText> freshAll = fresh.coordinator->renditionFor(fresh.view, whole);
    ASSERT_TRUE(all && freshAll);
    EXPECT_EQ(all->string(), freshAll->string());
    EXPECT_EQ(attributeDifference(*all, *freshAll), std::nullopt);
    EXPECT_FALSE(editor.coordinator->hasDeferredStyling());
}

// A long note only read styles the blocks about the view on idle turns and
// leaves those far from it plain. Wherever the view goes (the scroll bar,
// Ctrl+End, a heading of the outline, a find match, the caret's keys), what
// it shows there is styled before anything is painted, as a full pass styles
// it, the view stays where it went, and the rest stays plain.
TEST(DeferredStyling, FarBlocksAreStyledWhereTheViewComes)
{
    QString note = longNote();
    const qsizetype farAt = note.indexOf(QLatin1String("## Part"), note.size() * 3 / 4);
    note.insert(farAt, QStringLiteral("## Far heading\n\nA needle *in* the text.\n\n"));
    const qsizetype needle = note.indexOf(QLatin1String("needle"));
    const auto key = [](Editor& editor, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(&editor.view, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(&editor.view, &release);
    };
    struct Case {
        const char* name;
        std::function<void(Editor&)> go;
        bool revealsCaret;
    };
    const Case cases[] = {
        {"the scroll bar to the end",
         [](Editor& editor) {
             QScrollBar* bar = editor.view.verticalScrollBar();
             bar->setValue(bar->maximum());
         },
         false},
        {"the scroll bar to the end and back to the middle",
         [](Editor& editor) {
             QScrollBar* bar = editor.view.verticalScrollBar();
             bar->setValue(bar->maximum());
             bar->setValue(bar->maximum() / 2);
         },
         false},
        {"Ctrl+End", [&](Editor& editor) { key(editor, Qt::Key_End, Qt::ControlModifier); }, true},
        {"Ctrl+End, then up a line at a time",
         [&](Editor& editor) {
             key(editor, Qt::Key_End, Qt::ControlModifier);
             for (int line = 0; line < 60; ++line)
                 key(editor, Qt::Key_Up);
         },
         true},
        {"a heading of the outline",
         [](Editor& editor) { ASSERT_TRUE(editor.coordinator->revealHeading(QStringLiteral("Far heading"))); },
         true},
        {"a find match", [&](Editor& editor) { editor.coordinator->selectAndReveal(TextRange{needle, 6}); }, true},
    };
    for (const Case& c : cases) {
        Editor editor(note, 0);
        editor.view.show();
        ASSERT_TRUE(runUntil([&] { return !editor.coordinator->hasIdleStylingPending(); })) << c.name;
        ASSERT_FALSE(editor.coordinator->hasSettledStyling(editor.view, TextRange{farAt, 1})) << c.name;

        c.go(editor);
        // Nothing painted yet: what the view shows is styled already (the
        // pass the caret asked for changes only the caret's lines).
        editor.coordinator->restyleNow();
        const qsizetype top = editor.view.positionAt(QPointF(0, 0));
        const qsizetype bottom = editor.view.positionAt(QPointF(0, editor.view.viewport()->height()));
        const TextRange shown = TextRange::fromBounds(top, bottom);
        ASSERT_GT(top, note.size() / 3) << c.name;
        // The caret, where a key or a reveal took it, is on screen.
        const qreal caretTop = editor.view.caretRect(editor.view.selectedRange().location).top()
                               + editor.view.textContainerOrigin().y();
        if (c.revealsCaret) {
            EXPECT_TRUE(caretTop >= 0 && caretTop < editor.view.viewport()->height()) << c.name << ": " << caretTop;
        }
        EXPECT_TRUE(editor.coordinator->hasSettledStyling(editor.view, shown)) << c.name;
        Editor fresh(note, 0, Editor::wholePass);
        fresh.view.setSelectedRange(editor.view.selectedRange());
        fresh.coordinator->restyleNow();
        EXPECT_EQ(attributeDifference(editor.view.textStorage().attributedText(),
                                      fresh.view.textStorage().attributedText(), shown),
                  std::nullopt)
            << c.name;
        // The rest waits still: the opening's first screens are far above.
        ASSERT_TRUE(runUntil([&] { return !editor.coordinator->hasIdleStylingPending(); })) << c.name;
        EXPECT_FALSE(editor.coordinator->hasSettledStyling(editor.view, TextRange{note.size() / 6, 1})) << c.name;

        editor.coordinator->styleDeferredBlocksNow();
        editor.coordinator->colourDeferredFencesNow();
        fresh.coordinator->colourDeferredFencesNow();
        fresh.coordinator->attachmentDidBecomeReady();
        fresh.coordinator->restyleNow();
        EXPECT_EQ(difference(editor, fresh), std::nullopt) << c.name;
    }
}

// The end of a long note's opening hands the heap's free pages back once
// (what its passes freed in the middle of the heap stays resident without
// it); the first paint waits for no trim, and keys after it add none.
TEST(DeferredStyling, TheOpeningEndsWithOneHeapTrimAndKeysAddNone)
{
    const std::uint64_t before = Platform::HeapMemory::releaseCount();
    Editor editor(longNote(), 0);
    ASSERT_TRUE(editor.coordinator->hasDeferredStyling());
    EXPECT_EQ(Platform::HeapMemory::releaseCount(), before);
    ASSERT_TRUE(runUntil([&] { return !editor.coordinator->hasIdleStylingPending(); }));
    EXPECT_EQ(Platform::HeapMemory::releaseCount(), before + 1);

    const qsizetype at = editor.view.text().indexOf(QLatin1String("emphasis"));
    for (const QString& key : {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral(" ")})
        editor.edit({at, 0, key});
    // Nor does the view coming to blocks left plain.
    QScrollBar* bar = editor.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(runUntil([&] { return !editor.coordinator->hasIdleStylingPending(); }));
    EXPECT_EQ(Platform::HeapMemory::releaseCount(), before + 1);
}

// A long note only read is held once: once its opening is styled on idle
// turns, the storage and the document still share the opened text. The
// user's first press in the view gives the storage a buffer of its own: the
// first key then goes into it in place, and the document keeps the keys
// apart from the opened text, with no copy of the note (the opened text
// stays its owner's, untouched), and leaves the note as a fresh pass styles
// it. Read whole, the document's text is written out into a buffer of its
// own.
TEST(DeferredStyling, TheFirstKeyAfterTheOpeningCopiesNoText)
{
    const QString note = longNote();
    Editor editor(note, 0);
    ASSERT_TRUE(editor.coordinator->hasDeferredStyling());
    ASSERT_TRUE(runUntil([&] { return !editor.coordinator->hasIdleStylingPending(); }));
    const QString& stored = editor.view.text();
    const QString& parsed = editor.coordinator->document().text();
    EXPECT_TRUE(stored.isSharedWith(note));
    EXPECT_TRUE(parsed.isSharedWith(note));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(editor.view.viewport(), &press);
    EXPECT_FALSE(stored.isSharedWith(note));
    EXPECT_TRUE(parsed.isSharedWith(note));
    EXPECT_FALSE(parsed.isSharedWith(stored));
    const QChar* storedBuffer = stored.constData();

    const qsizetype at = note.indexOf(QLatin1String("emphasis"), note.size() / 2);
    editor.edit({at, 0, QStringLiteral("x")});
    editor.edit({at + 1, 0, QStringLiteral("y")});
    EXPECT_EQ(editor.view.text().constData(), storedBuffer);
    const MarkdownDocument& document = editor.coordinator->document();
    EXPECT_TRUE(parsed.isSharedWith(note));
    EXPECT_EQ(document.textIn(TextRange{0, document.textLength()}), editor.view.text());
    EXPECT_EQ(document.text(), editor.view.text());
    EXPECT_FALSE(document.text().isSharedWith(note));
    EXPECT_EQ(note, longNote());

    Editor fresh(editor.view.text(), editor.view.selectedRange().location, Editor::wholePass);
    editor.coordinator->styleDeferredBlocksNow();
    editor.coordinator->colourDeferredFencesNow();
    fresh.coordinator->colourDeferredFencesNow();
    fresh.coordinator->attachmentDidBecomeReady();
    fresh.coordinator->restyleNow();
    EXPECT_EQ(difference(editor, fresh), std::nullopt);
}
