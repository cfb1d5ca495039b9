#include "InlineTestSupport.h"
#include "ParserTestSupport.h"

#include <Support/RandomEdits.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;
using RandomEdits::Edit;

bool sameSpans(const QList<MarkdownInline> &a, const QList<MarkdownInline> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MarkdownInline &x, const MarkdownInline &y) {
        return x.kind == y.kind && x.range == y.range && x.contentRange == y.contentRange
            && x.markerRanges == y.markerRanges && sameSpans(x.children, y.children);
    });
}

// The first difference between two parses of the same text, or nothing.
std::optional<std::string> difference(const MarkdownDocument &updated, const MarkdownDocument &fresh)
{
    const auto &a = updated.blocks();
    const auto &b = fresh.blocks();
    for (qsizetype index = 0; index < std::max(a.size(), b.size()); ++index) {
        if (index >= a.size() || index >= b.size())
            return "block " + std::to_string(index) + ": counts " + std::to_string(a.size()) + " and "
                + std::to_string(b.size());
        const MarkdownBlock &x = *a[index];
        const MarkdownBlock &y = *b[index];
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

MarkdownParseOptions withHtml()
{
    MarkdownParseOptions options;
    options.blockHtml = true;
    return options;
}

// Replays the edits, each re-parse starting from the document before it.
// Counts the re-parses that stayed local, so the test shows it checked them.
RandomEdits::Check checkWith(const MarkdownParseOptions &options, int *local = nullptr)
{
    return [options, local](const QString &start, const std::vector<Edit> &edits) -> std::optional<std::string> {
        QString text = start;
        MarkdownDocument document = MarkdownDocument::parse(text, options);
        for (std::size_t step = 0; step < edits.size(); ++step) {
            text = RandomEdits::applied(text, edits[step]);
            MarkdownDocument::BlockChange change;
            document = MarkdownDocument::parse(text, options, std::move(document), &change);
            if (local && !change.isWhole)
                ++*local;
            if (auto found = difference(document, MarkdownDocument::parse(text, options)))
                return "after edit " + std::to_string(step) + ", " + *found;
        }
        return std::nullopt;
    };
}

QString fixture(const char *path)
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
        const MarkdownParseOptions options = round % 3 == 2 ? withHtml() : MarkdownParseOptions();
        const QString start = round < 2 * int(corpus.size()) ? corpus[round % corpus.size()]
                                                              : RandomEdits::generatedNote(random, random.bounded(4, 40));
        ASSERT_FALSE(start.isEmpty());
        std::vector<Edit> edits;
        QString text = start;
        for (int step = 0; step < 60; ++step) {
            edits.push_back(RandomEdits::randomEdit(random, text));
            text = RandomEdits::applied(text, edits.back());
        }
        if (checkWith(options, &local)(start, edits)) {
            const RandomEdits::Check check = checkWith(options);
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
        const MarkdownParseOptions options = round % 2 == 1 ? withHtml() : MarkdownParseOptions();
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
    const QString plain = QStringLiteral("Intro\n\n") + list + table + QString(body).replace(QLatin1String(" [ref] and [^n]"), QString());
    struct Row {
        const char *name;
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
        {"maths opened by emptying the line above", QStringLiteral("Lead\n$$\n") + plain + QStringLiteral("end $$\n"),
         {0, 4, {}}, false},
        {"long paragraph edited at its start",
         QStringLiteral("word ").repeated(1200) + QStringLiteral("\nmore\n\n") + plain, {0, 0, QStringLiteral("x")},
         false},
        {"reference definition removed", note, {note.indexOf(QLatin1String("[ref]:")), 12, {}}, false},
        {"reference definition added", note, {note.size(), 0, QStringLiteral("[^n]: a note\n")}, false},
        {"front matter appears", QStringLiteral("---\n") + note, {note.size() / 2 + 4, 0, QStringLiteral("\n---\n")},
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
    for (const Row &row : rows) {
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
    const QList<MarkdownInline> heldSpans = held->inlines();
    const qsizetype places[] = {text.size() / 2, text.size() / 4, text.size() / 2 + 40, 3, text.size() - 100,
                                text.size() / 4};
    int step = 0;
    for (const qsizetype place : places) {
        SCOPED_TRACE(step++);
        const qsizetype at = text.indexOf(u"Para", place) + 5;
        QHash<qint64, const MarkdownBlock *> objects;
        for (const MarkdownBlockPointer &block : document.blocks())
            objects.insert(block->id(), block.get());
        text.insert(at, QStringLiteral("xy"));
        MarkdownDocument::BlockChange change;
        document = MarkdownDocument::parse(text, {}, std::move(document), &change);
        ASSERT_FALSE(change.isWhole);
        EXPECT_EQ(difference(document, MarkdownDocument::parse(text)), std::nullopt);
        for (qsizetype index = change.firstBlock + change.insertedBlocks; index < document.blocks().size(); ++index)
            if (document.blocks()[index] != held && document.blocks()[index]->id() != held->id())
                EXPECT_EQ(objects.value(document.blocks()[index]->id()), document.blocks()[index].get()) << index;
    }
    EXPECT_EQ(describe(*held), heldBefore);
    EXPECT_TRUE(sameSpans(held->inlines(), heldSpans));
}
