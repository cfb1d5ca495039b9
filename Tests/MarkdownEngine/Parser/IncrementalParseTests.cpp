#include "InlineTestSupport.h"
#include "ParserTestSupport.h"

#include <Support/RandomEdits.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;
using RandomEdits::Edit;

bool sameSpans(const MarkdownInlineList& a, const MarkdownInlineList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MarkdownInline& x, const MarkdownInline& y) {
        return x.kind == y.kind && x.range == y.range && x.contentRange == y.contentRange
               && x.markerRanges == y.markerRanges && sameSpans(x.children, y.children);
    });
}

// The first difference between two parses of the same text, or nothing.
// The updated text is read without writing the waiting keys out, so that
// the next re-parse starts from a document that holds them apart.
std::optional<std::string> difference(const MarkdownDocument& updated, const MarkdownDocument& fresh)
{
    if (updated.textLength() != fresh.text().size()
        || updated.textIn(Platform::TextRange{0, updated.textLength()}) != fresh.text())
        return std::string("texts differ");
    const auto& a = updated.blocks();
    const auto& b = fresh.blocks();
    for (qsizetype index = 0; index < std::max(a.size(), b.size()); ++index) {
        if (index >= a.size() || index >= b.size())
            return "block " + std::to_string(index) + ": counts " + std::to_string(a.size()) + " and "
                   + std::to_string(b.size());
        const MarkdownBlock& x = *a[index];
        const MarkdownBlock& y = *b[index];
        const bool same = x.kind() == y.kind() && describe(x) == describe(y) && sameSpans(x.inlines(), y.inlines())
                          && x.children().size() == y.children().size();
        if (!same)
            return "block " + std::to_string(index) + ":\n  updated " + describe(x) + " "
                   + InlineTest::describe(x.inlines(), true).toStdString() + "\n  fresh   " + describe(y) + " "
                   + InlineTest::describe(y.inlines(), true).toStdString();
    }
    if (updated.linkDefinitions() != fresh.linkDefinitions()
        || updated.footnoteDefinitions() != fresh.footnoteDefinitions())
        return std::string("definitions differ");
    return std::nullopt;
}

// Replays the edits, each re-parse starting from the document before it.
// Counts the re-parses that stayed local, so the test shows it checked them.
// Told, each re-parse is given the edited range widened by up to `widened`
// units on either side (a caller's range need not be the least one).
RandomEdits::Check checkWith(const MarkdownParseOptions& options, int* local = nullptr, bool told = false,
                             qsizetype widened = 0)
{
    return [=](const QString& start, const std::vector<Edit>& edits) -> std::optional<std::string> {
        QString text = start;
        MarkdownDocument document = MarkdownDocument::parse(text, options);
        for (std::size_t step = 0; step < edits.size(); ++step) {
            const qsizetype location = std::clamp<qsizetype>(edits[step].location, 0, text.size());
            text = RandomEdits::applied(text, edits[step]);
            MarkdownDocument::BlockChange change;
            if (told) {
                const qsizetype wider = qsizetype(step) % (widened + 1);
                const Platform::TextRange edited = Platform::TextRange::fromBounds(
                    std::max<qsizetype>(location - wider, 0),
                    std::min(location + edits[step].inserted.size() + wider, text.size()));
                document = MarkdownDocument::parse(text, options, std::move(document), edited, &change);
            } else {
                document = MarkdownDocument::parse(text, options, std::move(document), &change);
            }
            if (local && !change.isWhole)
                ++*local;
            if (auto found = difference(document, MarkdownDocument::parse(text, options)))
                return "after edit " + std::to_string(step) + ", " + *found;
        }
        // The keys written out at last give the same text.
        if (document.text() != text)
            return std::string("the text written out differs");
        return std::nullopt;
    };
}

QString fixture(const char* path)
{
    QFile file(QStringLiteral(KELVO_SOURCE_DIR "/") + QLatin1String(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The core check: thousands of random edits, each re-parse compared with a
// fresh parse of the same text; a failure prints the smallest edit sequence.
TEST(IncrementalParse, EqualsAFreshParseAfterRandomEdits)
{
    const QStringList corpus{fixture("Tests/MarkdownEngine/EditorView/Fixtures/note.md"),
                             fixture("Tests/MarkdownEngine/Layout/Fixtures/preview.md")};
    QRandomGenerator random(18);
    const int rounds = RandomEdits::rounds(60);
    int local = 0;
    for (int round = 0; round < rounds; ++round) {
        const MarkdownParseOptions options;
        // Every other round tells the parse where the edit went.
        const bool told = round % 2 == 1;
        const QString start = round < 2 * int(corpus.size())
                                  ? corpus[round % corpus.size()]
                                  : RandomEdits::generatedNote(random, random.bounded(4, 40));
        ASSERT_FALSE(start.isEmpty());
        std::vector<Edit> edits;
        QString text = start;
        for (int step = 0; step < 60; ++step) {
            edits.push_back(RandomEdits::randomEdit(random, text));
            text = RandomEdits::applied(text, edits.back());
        }
        if (checkWith(options, &local, told, 7)(start, edits)) {
            const RandomEdits::Check check = checkWith(options, nullptr, told, 7);
            ADD_FAILURE() << "round " << round << ": " << RandomEdits::shrunk(start, edits, check);
            return;
        }
    }
    // Most edits re-parse locally; the rest fell back to a whole parse.
    EXPECT_GT(local, rounds * 60 / 4);
}

// Notes long enough that a re-parse splits only the lines near the edit:
// the edits that run past those lines (opened fences, long paragraphs, maths
// openers) must give what a fresh parse gives too.
TEST(IncrementalParse, LongNotesEqualAFreshParseAfterRandomEdits)
{
    QRandomGenerator random(1812);
    const int rounds = RandomEdits::rounds(8);
    for (int round = 0; round < rounds; ++round) {
        const MarkdownParseOptions options;
        QString start;
        while (start.size() < 24000)
            start += RandomEdits::generatedNote(random, random.bounded(4, 40)) + u'\n';
        std::vector<Edit> edits;
        QString text = start;
        for (int step = 0; step < 40; ++step) {
            edits.push_back(RandomEdits::randomEdit(random, text));
            text = RandomEdits::applied(text, edits.back());
        }
        if (checkWith(options)(start, edits)) {
            ADD_FAILURE() << "round " << round << ": " << RandomEdits::shrunk(start, edits, checkWith(options));
            return;
        }
    }
}

// Edits whose effect reaches across blocks, one row each; each compared with
// a fresh parse, and the ones that must stay local checked to re-parse little.
TEST(IncrementalParse, EditsThatReachAcrossBlocks)
{
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("Paragraph %1 with [ref] and [^n] in it.\n\n").arg(i);
    const QString table = QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n");
    const QString list = QStringLiteral("1. one\n2. two\n3. three\n\n");
    const QString note = QStringLiteral("Intro\n\n") + list + table + body + QStringLiteral("[ref]: /far\n");
    const QString plain = QStringLiteral("Intro\n\n") + list + table
                          + QString(body).replace(QLatin1String(" [ref] and [^n]"), QString());
    struct Row {
        const char* name;
        QString before;
        Edit edit;
        bool local;
    };
    const qsizetype listAt = note.indexOf(QLatin1String("2. two"));
    const qsizetype tableAt = note.indexOf(QLatin1String("| a | b |"));
    const Row rows[] = {
        {"fence opened at the top", note, {0, 0, QStringLiteral("```\n")}, false},
        {"fence closed again", QStringLiteral("```\n") + note, {0, 4, {}}, false},
        // Past the lines a re-parse splits first (a note without definitions,
        // which would make these whole parses): a fence left open, a maths
        // block whose closer lies far below, a paragraph longer than those lines.
        {"fence opened above a long note", plain, {0, 0, QStringLiteral("```\n")}, false},
        {"maths opened by emptying the line above",
         QStringLiteral("Lead\n$$\n") + plain + QStringLiteral("end $$\n"),
         {0, 4, {}},
         false},
        {"long paragraph edited at its start",
         QStringLiteral("word ").repeated(1200) + QStringLiteral("\nmore\n\n") + plain,
         {0, 0, QStringLiteral("x")},
         false},
        {"reference definition removed", note, {note.indexOf(QLatin1String("[ref]:")), 12, {}}, false},
        {"reference definition added", note, {note.size(), 0, QStringLiteral("[^n]: a note\n")}, false},
        {"front matter appears",
         QStringLiteral("---\n") + note,
         {note.size() / 2 + 4, 0, QStringLiteral("\n---\n")},
         false},
        {"front matter disappears", QStringLiteral("---\nt: 1\n---\n") + note, {9, 4, {}}, false},
        {"ordered list renumbered", note, {listAt, 1, QStringLiteral("7")}, true},
        {"item inserted in a list", note, {listAt, 0, QStringLiteral("9. nine\n")}, true},
        {"table gains a column", note, {tableAt + 9, 0, QStringLiteral("---|")}, true},
        {"table header gains a cell", note, {tableAt + 8, 0, QStringLiteral(" c |")}, true},
        {"maths block opened", note, {listAt, 0, QStringLiteral("$$\n")}, false},
        {"plain keystroke far down", note, {note.size() / 2, 0, QStringLiteral("x")}, true},
        {"definition joined to an underline below", QStringLiteral("Para\n\n[a]: /url\n\n--\n"), {16, 1, {}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkdownDocument::BlockChange change;
        const QString after = RandomEdits::applied(row.before, row.edit);
        const MarkdownDocument updated
            = MarkdownDocument::parse(after, {}, MarkdownDocument::parse(row.before), &change);
        EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
        if (row.local) {
            EXPECT_FALSE(change.isWhole);
            EXPECT_LE(change.insertedBlocks, 4);
            EXPECT_LE(change.range.length, 200);
        }
    }
}

// Blocks after the edit are taken over with their spans moved, not parsed
// again; a copy of the previous document keeps its own positions.
TEST(IncrementalParse, BlocksAfterTheEditAreTakenOver)
{
    const QString before = QStringLiteral("# Title\n\nfirst *one*\n\nsecond [[link]]\n");
    const QString after = QStringLiteral("# Title\n\nfirst *one* more\n\nsecond [[link]]\n");
    const MarkdownDocument previous = MarkdownDocument::parse(before);
    MarkdownDocument copy = previous;
    const qint64 lastID = previous.blocks().last()->id();
    MarkdownDocument::BlockChange change;
    const MarkdownDocument updated = MarkdownDocument::parse(after, {}, std::move(copy), &change);
    EXPECT_EQ(change.firstBlock, 0); // the heading is within two lines of the edit
    EXPECT_EQ(change.removedBlocks, 2);
    EXPECT_EQ(change.insertedBlocks, 2);
    EXPECT_EQ(change.delta, 5);
    EXPECT_EQ(updated.blocks().last()->id(), lastID);
    EXPECT_EQ(updated.blocks().last()->inlines().first().range.location,
              previous.blocks().last()->inlines().first().range.location + 5);
    EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
    EXPECT_EQ(describe(previous), describe(MarkdownDocument::parse(before)));
}

// Blocks after an edit move by one shared origin: edits in turn below, above
// and between earlier ones keep every unchanged block the same object with
// the positions a fresh parse gives, list markers and table cells included;
// a block held outside the document keeps the positions it had.
TEST(IncrementalParse, MovedBlocksShareOneOriginAcrossEdits)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Para *%1* [[link]]\n\n- item `%1`\n\n| a | b |\n|---|---|\n| %1 | x |\n\n").arg(i);
    MarkdownDocument document = MarkdownDocument::parse(text);
    const MarkdownBlockPointer held = document.blocks().last();
    const std::string heldBefore = describe(*held);
    const MarkdownInlineList heldSpans = held->inlines();
    const qsizetype places[]
        = {text.size() / 2, text.size() / 4, text.size() / 2 + 40, 3, text.size() - 100, text.size() / 4};
    int step = 0;
    for (const qsizetype place : places) {
        SCOPED_TRACE(step++);
        const qsizetype at = text.indexOf(u"Para", place) + 5;
        QHash<qint64, const MarkdownBlock*> objects;
        for (const MarkdownBlockPointer& block : document.blocks())
            objects.insert(block->id(), block.get());
        text.insert(at, QStringLiteral("xy"));
        MarkdownDocument::BlockChange change;
        document = MarkdownDocument::parse(text, {}, std::move(document), &change);
        ASSERT_FALSE(change.isWhole);
        EXPECT_EQ(difference(document, MarkdownDocument::parse(text)), std::nullopt);
        for (qsizetype index = change.firstBlock + change.insertedBlocks; index < document.blocks().size(); ++index)
            if (document.blocks()[index] != held && document.blocks()[index]->id() != held->id()) {
                EXPECT_EQ(objects.value(document.blocks()[index]->id()), document.blocks()[index].get()) << index;
            }
    }
    EXPECT_EQ(describe(*held), heldBefore);
    EXPECT_TRUE(sameSpans(held->inlines(), heldSpans));
}

// Keys typed in one place move the blocks after them without visiting them:
// a copy of the document kept between two keys (as a styling request keeps
// one) must keep its positions all the same, whether the caret stays, goes
// down or comes back up.
TEST(IncrementalParse, AKeptCopyKeepsItsPositionsWhileTypingGoesOn)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Para *%1* [[link]]\n\n- item `%1`\n\n| a | b |\n|---|---|\n| %1 | x |\n\n").arg(i);
    MarkdownDocument document = MarkdownDocument::parse(text);
    const qsizetype places[] = {text.size() / 2, text.size() / 2, text.size() / 2 + 200, text.size() / 4,
                                text.size() / 4, text.size() / 2, 3};
    int step = 0;
    for (const qsizetype place : places) {
        SCOPED_TRACE(step++);
        const MarkdownDocument kept = document;
        const QString keptText = text;
        text.insert(text.indexOf(u"Para", place) + 5, QStringLiteral("x"));
        MarkdownDocument::BlockChange change;
        document = MarkdownDocument::parse(text, {}, std::move(document), &change);
        ASSERT_FALSE(change.isWhole);
        EXPECT_EQ(difference(document, MarkdownDocument::parse(text)), std::nullopt);
        EXPECT_EQ(difference(kept, MarkdownDocument::parse(keptText)), std::nullopt);
        // Typing on without a copy kept, then checked again.
        text.insert(text.indexOf(u"Para", place) + 5, QStringLiteral("y"));
        document = MarkdownDocument::parse(text, {}, std::move(document), &change);
        EXPECT_EQ(difference(document, MarkdownDocument::parse(text)), std::nullopt);
    }
}

// An edit in the body of a long fence or maths block moves the block's end
// and parses nothing; edits that could close the block, or that reach its
// first two lines, are parsed as any other. Each row is compared with a
// fresh parse; `body` rows must keep the one block and parse nothing else.
TEST(IncrementalParse, EditsInsideALongBody)
{
    QString lines;
    for (int i = 0; i < 300; ++i)
        lines += QStringLiteral("> line %1 of the formula [a]: /not-a-definition\n").arg(i);
    const QString quoted = QStringLiteral("Para\n\n> \\[!TIP]\n") + lines + QStringLiteral("> end \\]\n\nAfter [a]\n");
    QString code;
    for (int i = 0; i < 300; ++i)
        code += QStringLiteral("code %1\n").arg(i);
    const QString fenced = QStringLiteral("Para\n\n```js\n") + code + QStringLiteral("```\n\nAfter\n");
    const QString open = QStringLiteral("Para\n\n~~~\n") + code;
    const QString tableOpener = QStringLiteral("Para\n\\[ a | b\n-|-\n") + code + QStringLiteral("\\]\n");
    const qsizetype middleOfQuote = quoted.indexOf(QLatin1String("line 150"));
    const qsizetype middleOfCode = fenced.indexOf(QLatin1String("code 150"));
    struct Row {
        const char* name;
        QString before;
        Edit edit;
        bool body;
    };
    const Row rows[] = {
        {"letter typed in a quoted formula", quoted, {middleOfQuote + 4, 0, QStringLiteral("x")}, true},
        {"quote marker removed in a formula", quoted, {middleOfQuote - 2, 2, {}}, true},
        {"quote marker added in a formula", quoted, {middleOfQuote - 2, 0, QStringLiteral("> ")}, true},
        {"line break typed in a formula", quoted, {middleOfQuote + 4, 0, QStringLiteral("\n")}, true},
        {"formula closed early", quoted, {middleOfQuote + 4, 0, QStringLiteral(" \\]")}, false},
        {"backtick at a line start in a fence", fenced, {middleOfCode, 0, QStringLiteral("`")}, true},
        {"fence closed early", fenced, {middleOfCode, 0, QStringLiteral("```\n")}, false},
        {"tilde line in a backtick fence", fenced, {middleOfCode, 0, QStringLiteral("~~~\n")}, false},
        {"unclosed fence typed into", open, {open.size() / 2, 0, QStringLiteral("x")}, true},
        {"unclosed fence closed", open, {open.indexOf(QLatin1String("code 150")), 0, QStringLiteral("~~~\n")}, false},
        {"closing line edited", fenced, {fenced.indexOf(QLatin1String("```\n\nAfter")), 0, QStringLiteral("x")}, false},
        // The line after an opener decides whether the paragraph above ends
        // at it (a table's delimiter row): never taken as body.
        {"delimiter row under an opener",
         tableOpener,
         {tableOpener.indexOf(QLatin1String("-|-")), 3, QStringLiteral("x")},
         false},
        {"third line of a formula",
         tableOpener,
         {tableOpener.indexOf(QLatin1String("code 0")), 0, QStringLiteral("x")},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkdownDocument::BlockChange change;
        const QString after = RandomEdits::applied(row.before, row.edit);
        const MarkdownDocument previous = MarkdownDocument::parse(row.before);
        const MarkdownDocument updated = MarkdownDocument::parse(after, {}, MarkdownDocument(previous), &change);
        EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
        if (row.body) {
            EXPECT_FALSE(change.isWhole);
            EXPECT_EQ(change.removedBlocks, 1);
            EXPECT_EQ(change.insertedBlocks, 1);
            EXPECT_EQ(previous.blocks()[change.firstBlock]->range(), change.previousRange);
        }
    }
}

// Definitions stay where they are unless the edit changes them: a re-parse
// beside a definition, or over text that only looks like one, stays local;
// one that adds, changes or removes a definition matches a fresh parse.
TEST(IncrementalParse, DefinitionsChangeOnlyWhenTheirLinesDo)
{
    const QString note = QStringLiteral("See [a] and [b].\n\n[a]: /one\n[b]: /two \"title\"\n\nText here\n\n"
                                        "```\n[c]: /in-code\n```\n\nLast [c]\n");
    const qsizetype textAt = note.indexOf(QLatin1String("Text here"));
    const qsizetype definitionAt = note.indexOf(QLatin1String("[b]:"));
    struct Row {
        const char* name;
        Edit edit;
        bool local;
    };
    const Row rows[] = {
        {"letter typed under the definitions", {textAt, 0, QStringLiteral("x")}, true},
        {"bracket typed at a line start", {textAt, 0, QStringLiteral("[")}, true},
        {"title of a definition changed", {definitionAt + 11, 1, QStringLiteral("T")}, false},
        {"destination changed", {definitionAt + 6, 1, QStringLiteral("W")}, false},
        {"definition removed", {definitionAt, 21, {}}, false},
        {"definition added", {textAt, 0, QStringLiteral("[c]: /new\n\n")}, false},
        {"definition made by typing", {textAt, 5, QStringLiteral("[c]: /")}, false},
        {"look-alike typed: text after the destination", {textAt, 0, QStringLiteral("[c]: ")}, true},
        {"look-alike in a fence edited", {note.indexOf(QLatin1String("/in-code")), 1, {}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkdownDocument::BlockChange change;
        const QString after = RandomEdits::applied(note, row.edit);
        const MarkdownDocument updated = MarkdownDocument::parse(after, {}, MarkdownDocument::parse(note), &change);
        EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
        EXPECT_EQ(change.isWhole, !row.local);
    }
}

// A maths closer typed is parsed locally unless an opener above, one that
// found no closer before, may take it: then the whole note is parsed.
TEST(IncrementalParse, MathsClosersTypedAbove)
{
    QString body;
    for (int i = 0; i < 200; ++i)
        body += QStringLiteral("Paragraph %1.\n\n").arg(i);
    const QString closedBelow = body + QStringLiteral("$$\nx^2\n$$\n");
    const QString openAbove = QStringLiteral("$$\n\n") + body;
    const QString bracketAbove = QStringLiteral("\\[ a\n\n") + body;
    const qsizetype at = body.indexOf(QLatin1String("Paragraph 100"));
    struct Row {
        const char* name;
        QString before;
        Edit edit;
        bool local;
    };
    const Row rows[] = {
        {"closer line typed above a closed block", closedBelow, {at, 0, QStringLiteral("$$\n")}, true},
        {"closer ending a paragraph line", closedBelow, {at + 13, 0, QStringLiteral(" $$")}, true},
        {"closer typed below an opener that found none", openAbove, {at + 4, 0, QStringLiteral("$$\n")}, false},
        {"closer with a carriage return after it", openAbove, {at + 4, 0, QStringLiteral("$$ \r\n")}, false},
        {"bracket closer below a bracket opener", bracketAbove, {at + 6, 0, QStringLiteral("\\]\n")}, false},
        {"closer removed", closedBelow, {closedBelow.lastIndexOf(QLatin1String("$$")), 2, {}}, true},
        {"dollar typed below an opener that found none", openAbove, {at + 4, 0, QStringLiteral("$")}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkdownDocument::BlockChange change;
        const QString after = RandomEdits::applied(row.before, row.edit);
        const MarkdownDocument updated
            = MarkdownDocument::parse(after, {}, MarkdownDocument::parse(row.before), &change);
        EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
        EXPECT_EQ(change.isWhole, !row.local);
    }
}

// Told where an edit went, the parse compares only that range: a range
// wider than the edit or the whole text gives the same blocks, and one that
// cannot hold the change in length is not trusted.
TEST(IncrementalParse, ToldTheEditedRange)
{
    QString before;
    for (int i = 0; i < 200; ++i)
        before += QStringLiteral("Para *%1* [[link]]\n\n- item `%1`\n\n").arg(i);
    const qsizetype at = before.indexOf(QLatin1String("Para *100*")) + 5;
    QString after = before;
    after.insert(at, QStringLiteral("typed "));
    struct Row {
        const char* name;
        Platform::TextRange edited;
        bool local;
    };
    const Row rows[] = {
        {"the typed characters", {at, 6}, true},
        {"the lines around them", Platform::TextRange::fromBounds(at - 40, at + 60), true},
        {"the whole text", {0, after.size()}, true},
        {"too short for the change", {at, 2}, true},
        {"past the end", {at, after.size()}, true},
        {"an empty range before the edit", {0, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkdownDocument::BlockChange change;
        const MarkdownDocument updated
            = MarkdownDocument::parse(after, {}, MarkdownDocument::parse(before), row.edited, &change);
        EXPECT_EQ(difference(updated, MarkdownDocument::parse(after)), std::nullopt);
        EXPECT_EQ(change.isWhole, !row.local);
        EXPECT_LE(change.range.length, 200);
        EXPECT_EQ(change.delta, 6);
    }
}

// The editor edits its text in place, and a document sharing that text would
// make every keystroke copy the note. A document whose text is its own keeps
// it so: a re-parse writes the edit into it, a whole parse copies the text in.
TEST(IncrementalParse, TheDocumentsTextStaysItsOwn)
{
    QString text = QStringLiteral("# Title\n\n[ref]: /a\n\nSome [x][ref] words.\n\nThe end.\n");
    MarkdownDocument document = MarkdownDocument::parse(QString(text.constData(), text.size()));
    struct Row {
        const char* name;
        Edit edit;
        bool told;
    };
    const Row rows[] = {
        {"a letter typed", {text.indexOf(u"words"), 0, QStringLiteral("x")}, true},
        {"a line removed", {text.indexOf(u"The end"), 9, {}}, false},
        {"a definition changed: the whole note", {text.indexOf(u"/a") + 2, 0, QStringLiteral("b")}, true},
        {"the same text", {0, 0, {}}, false},
        {"everything replaced", {0, 1000, QStringLiteral("new\n")}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype at = std::clamp<qsizetype>(row.edit.location, 0, text.size());
        text = RandomEdits::applied(text, row.edit);
        const Platform::TextRange edited{at, std::min(row.edit.inserted.size(), text.size() - at)};
        document = row.told ? MarkdownDocument::parse(text, {}, std::move(document), edited)
                            : MarkdownDocument::parse(text, {}, std::move(document));
        EXPECT_EQ(document.text(), text);
        EXPECT_FALSE(document.text().isSharedWith(text));
        EXPECT_EQ(difference(document, MarkdownDocument::parse(text)), std::nullopt);
    }
}
