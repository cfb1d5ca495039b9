/*
 * Drives a coordinator attached to a real text view and checks when it restyles, what it rewrites
 * and what it tells its host. Edits and caret moves go in through the view, a queued restyle runs
 * when a test turns the queue once, and pass counters then show which kind of pass ran. The
 * yardstick for most styling tests is that the storage equals a styling made from scratch for the
 * same text, selection and configuration. A recording host keeps the callbacks in order, and
 * storage observers collect the ranges whose attributes were rewritten. Copying, reveals and
 * completions are covered at the end.
 */
#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <MarkdownEngine/Coordinator/CoordinatorText.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Text/TextStorage.h>

#include <QtCore/QTemporaryFile>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace MarkdownEngine;
using Platform::AttributedText;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

namespace {

// Theme and body font are fixed so that the results do not hang on the defaults. The trace test
// expects this very font name in its output.
MarkdownEditorConfiguration testConfig()
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEditorTheme::light();
    config.bodyFontName = QStringLiteral("DejaVu Serif");
    return config;
}

// The host, recording what it hears as short lines.
struct Host : MarkdownEditorCoordinatorDelegate {
    // In the order heard, each with a prefix that names the callback. load() empties the list, so
    // a test sees just what came after it.
    QStringList events;
    std::optional<InlineSelectionState> inlineSelection;
    // The answer given to a pop-up key: true means that the host has used it.
    bool takesKeys = false;

    // Matches by prefix, so "inline:" counts the "inline:none" lines as well.
    qsizetype count(const QString& prefix) const
    {
        return std::count_if(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(prefix); });
    }

    void coordinatorDidChangeText(MarkdownEditorCoordinator& c) override { events << "text:" + c.text(); }
    void didChangeSelection(MarkdownEditorCoordinator&, const MarkdownSourceEditorState& state) override
    {
        // Records the start of the first range; an empty list of ranges reads as a default range
        // instead of failing.
        events << QStringLiteral("selection:%1").arg(state.selectedRanges.value(0).location);
    }
    void didChangeStatistics(MarkdownEditorCoordinator&, const MarkdownTextStatistics& statistics) override
    {
        events << QStringLiteral("statistics:%1").arg(statistics.characters);
    }
    void didActivateWikiLink(MarkdownEditorCoordinator&, const QString& target,
                             const std::optional<QString>& heading) override
    {
        // A link without a heading still gets the "#", with nothing after it.
        events << "wiki:" + target + "#" + heading.value_or(QString());
    }
    void didActivateTag(MarkdownEditorCoordinator&, const QString& tag) override { events << "tag:" + tag; }
    void didToggleTaskItem(MarkdownEditorCoordinator&, bool isDone) override
    {
        events << (isDone ? "task:done" : "task:open");
    }
    void didChangeInlineSelection(MarkdownEditorCoordinator&, const std::optional<InlineSelectionState>& state) override
    {
        inlineSelection = state;
        events << (state ? "inline:" + state->selection.placeholder : QStringLiteral("inline:none"));
    }
    bool handleInlinePreviewKey(MarkdownEditorCoordinator&, InlinePreviewKey key) override
    {
        events << QStringLiteral("key:%1").arg(int(key));
        return takesKeys;
    }
};

// One turn of the main queue: what was queued before this call runs.
void runOneTurn()
{
    // The null receiver stands for all objects, and the filter delivers queued calls but leaves
    // other posted events, such as layout requests, where they are.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// A fresh full styling of the text with the caret or selection, as the
// coordinator would make it without any history.
AttributedText freshStyling(const QString& text, TextRange selection, const MarkdownEditorConfiguration& config)
{
    // Parses again and uses a new attachment factory, so nothing the coordinator has kept from
    // earlier passes can hide a stale style.
    const MarkdownDocument document = MarkdownDocument::parse(text, config.parseOptions());
    const MarkdownASTStyler::Request request(document, CoordinatorText::editorState(text, {selection}), config,
                                             std::make_shared<MarkdownEditorAttachmentFactory>(config.services));
    return MarkdownASTStyler::style(request).attributedString;
}

// The first position whose attributes differ, or -1.
qsizetype firstDifference(const AttributedText& a, const AttributedText& b)
{
    // Different texts count as differing at 0. It also means that the loop below may use one index
    // for both.
    if (a.string() != b.string())
        return 0;
    for (qsizetype i = 0; i < a.length(); ++i) {
        if (!(a.attributes(i) == b.attributes(i)))
            return i;
    }
    // -1 also covers two empty texts, for which the loop does not run.
    return -1;
}

// A hidden marker stays in the text and carries an attribute, which is what is read here. The
// position must lie inside the text.
bool isHiddenAt(const Platform::TextStorage& storage, qsizetype position)
{
    return storage.attributedText().attributes(position).flag(TextAttribute::kelvoHidden);
}

// Gives each test a visible view, a coordinator for the note "note-1" and a recording host. The
// helpers pair an action with the queue turn it needs, so a test that wants to see the state
// before the pass calls the view directly.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The height of 300 matters to the scrolling test, whose note has to be taller than the
        // view.
        view.resize(500, 300);
        view.show();
        coordinator = std::make_unique<MarkdownEditorCoordinator>(config, view, QStringLiteral("note-1"));
        coordinator->setDelegate(host);
        // Lets work that was queued by showing the view and building the coordinator run before
        // the test starts counting.
        QApplication::processEvents();
    }
    // Clears the events after the turn, so that notices sent late by loading do not leak into the
    // test either.
    void load(const QString& text, qsizetype caret)
    {
        coordinator->setText(text, caret);
        runOneTurn();
        host->events.clear();
    }
    // The turn is needed because a caret move has its restyling queued; without it the pass
    // counters would not have moved yet.
    void moveCaret(qsizetype position)
    {
        view.setSelectedRange(TextRange{position, 0});
        runOneTurn();
    }
    // Plays an input method. A preedit alone starts or continues a composition, and an empty
    // preedit with a commit string ends it and puts the text in.
    void compose(const QString& preedit, const QString& commit = {})
    {
        // Places the composition's cursor behind the preedit text; the length 1 makes it visible.
        QInputMethodEvent event(preedit,
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(&view, &event);
    }
    // Uses the view's present selection and the coordinator's present configuration, since both
    // decide which markers are shown. Call it after the pass has run.
    void expectStorageMatchesFreshStyling()
    {
        const qsizetype at = firstDifference(view.textStorage().attributedText(),
                                             freshStyling(view.text(), view.selectedRange(), coordinator->config()));
        EXPECT_EQ(at, -1) << "first differing position in: " << view.text().toStdString();
    }

    // Tests that change this afterwards hand it over again with update() or build a new
    // coordinator from it.
    MarkdownEditorConfiguration config = testConfig();
    // The owning reference: a test that resets it takes the host away from the coordinator.
    std::shared_ptr<Host> host = std::make_shared<Host>();
    // Declared before the coordinator, so it outlives it.
    MarkdownTextView view;
    // Held by pointer because it needs the shown view first, and because some tests replace it
    // with one built from other services.
    std::unique_ptr<MarkdownEditorCoordinator> coordinator;
};

// --- The restyle loop ---

TEST_F(CoordinatorTest, ChangesOfOneTurnShareOnePassAndRestyleNowEmptiesTheQueue)
{
    load(QStringLiteral("hello"), 5);
    // Counters are compared with a value taken here, because loading has already made passes of
    // its own.
    const int passes = coordinator->fullStylePassCount();
    view.insertText(QStringLiteral("a"));
    view.insertText(QStringLiteral("b"));
    view.insertText(QStringLiteral("c"));
    EXPECT_TRUE(coordinator->isScheduled());
    EXPECT_EQ(coordinator->fullStylePassCount(), passes);
    // The host hears each change at once, even though the three share one styling pass.
    EXPECT_EQ(host->count("text:"), 3);
    runOneTurn();
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);
    // A second turn shows that the pass did not queue another one.
    runOneTurn();
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);

    view.insertText(QStringLiteral("d"));
    // Runs the pass that is due and clears the schedule, so the work item still in the queue finds
    // nothing left to do.
    coordinator->restyleNow();
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 2);
    EXPECT_FALSE(coordinator->isScheduled());
    runOneTurn(); // the queued work item does nothing
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 2);
    expectStorageMatchesFreshStyling();
}

// While an input method is composing, the preedit is not yet part of the note: no revision, no
// text or selection event, no pass. The commit then counts as one ordinary edit.
TEST_F(CoordinatorTest, APassAskedForWhileComposingIsDroppedAndRedoneAfterwards)
{
    load(QStringLiteral("# Title\n\nsome *text*"), 20);
    // Taken before composing, so that the commit can be shown to add exactly one revision.
    const qint64 revision = coordinator->textRevision();
    const int passes = coordinator->fullStylePassCount();
    compose(QStringLiteral("k"));
    compose(QStringLiteral("ka"));
    ASSERT_TRUE(view.isComposingText());
    // Asked for explicitly, to show that the request itself is dropped and does not stay pending
    // until the composition ends.
    coordinator->scheduleRestyle();
    runOneTurn();
    EXPECT_EQ(coordinator->fullStylePassCount(), passes); // dropped
    EXPECT_FALSE(coordinator->isScheduled());
    EXPECT_EQ(coordinator->textRevision(), revision);
    EXPECT_EQ(host->count("text:"), 0);
    EXPECT_EQ(host->count("selection:"), 0);

    compose(QString(), QStringLiteral("か"));
    EXPECT_EQ(coordinator->textRevision(), revision + 1);
    EXPECT_EQ(host->count("text:"), 1);
    // The commit asks for the pass again, which makes up for the dropped one.
    EXPECT_TRUE(coordinator->isScheduled());
    runOneTurn();
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);
    expectStorageMatchesFreshStyling();
}

// Typing the character that opens a fence or closes a front matter restyles
// lines away from the edit: the storage must still end equal to a fresh full
// styling.
TEST_F(CoordinatorTest, TypingThatRestylesDistantLinesLeavesNoStaleStyle)
{
    struct Case {
        QString text;
        QString typeAfter; // the caret goes after the first occurrence
        QString typed;
        QString changedLine; // a line away from the edit whose look must change
    };
    // In the first note the third backtick turns the following lines into code. In the second the
    // third dash closes the front matter; searching for "\n--" skips the opening dashes, which
    // have no line break before them.
    const QList<Case> cases{
        {QStringLiteral("intro\n\n``\nlet x = 1\nlet y = 2\n\nafter\n"), QStringLiteral("``"), QStringLiteral("`"),
         QStringLiteral("let y")},
        {QStringLiteral("---\ntitle: note\ntags: a\n--\n\n# Heading\n\nbody\n"), QStringLiteral("\n--"),
         QStringLiteral("-"), QStringLiteral("title")},
    };
    for (const Case& c : cases) {
        // Puts the caret right after the first match: for "``" that is behind the second backtick,
        // so the typed one completes the fence.
        load(c.text, c.text.indexOf(c.typeAfter) + c.typeAfter.size());
        const qsizetype watched = c.text.indexOf(c.changedLine);
        // Kept so that the check below can prove that the distant line really changed its look.
        const Platform::TextAttributes before = view.textStorage().attributedText().attributes(watched);
        view.insertText(c.typed);
        runOneTurn();
        // Without this a case whose edit changes nothing far away would pass the comparison with a
        // fresh styling and test nothing.
        EXPECT_FALSE(view.textStorage().attributedText().attributes(watched) == before) << c.text.toStdString();
        expectStorageMatchesFreshStyling();

        // And back again.
        view.insertText(QString(), TextRange{view.selectedRange().location - 1, 1});
        runOneTurn();
        // Taking the character out must also withdraw the style from the distant lines.
        expectStorageMatchesFreshStyling();
    }
}

// The typed letter takes its neighbour's styling, role included: the pass has
// nothing to rewrite, so the line is not laid out a second time. At a line's
// end the neighbour is the letter before, not the break (which has no role).
TEST_F(CoordinatorTest, TypingInALongNoteRewritesOnlyAroundTheEdit)
{
    struct Row {
        const char* name;
        const char* lineBreak;
        // "number 100" is 10 characters long, so an offset of 10 puts the caret right before the
        // line break, and 6 puts it behind the r.
        qsizetype offset; // from the start of "number 100"
    };
    for (const Row& row : {Row{"inside a word", "\n", 6}, Row{"at a line's end", "\n", 10},
                           Row{"before a CRLF", "\r\n", 10}, Row{"before a lone CR", "\r", 10}}) {
        QString text;
        for (int line = 0; line < 200; ++line)
            text += QStringLiteral("plain line number %1").arg(line) + QLatin1String(row.lineBreak);
        load(text, text.indexOf(QStringLiteral("number 100")) + row.offset);
        QList<TextRange> edited;
        // The insertion itself reports changed characters and is skipped; what remains are edits
        // that rewrite attributes alone.
        const int id = view.textStorage().addObserver([&](const Platform::TextStorageEdit& edit) {
            if (!edit.charactersChanged)
                edited.append(edit.editedRange);
        });
        view.insertText(QStringLiteral("x"));
        runOneTurn();
        // The observer refers to a list that lives for one round of the loop, so it has to go
        // before the round ends.
        view.textStorage().removeObserver(id);
        // An empty list means that the typed letter already had the right attributes when it was
        // inserted.
        EXPECT_TRUE(edited.isEmpty()) << row.name;
        expectStorageMatchesFreshStyling();
    }
}

TEST_F(CoordinatorTest, APassKeepsTheSelectionAndTheScrollPosition)
{
    QString text;
    // 120 lines make the note taller than the view; every tenth is a heading, so the lines differ
    // in height.
    for (int line = 0; line < 120; ++line)
        text += (line % 10 == 0 ? QStringLiteral("## Heading %1\n") : QStringLiteral("some **text** %1\n")).arg(line);
    load(text, 0);
    view.verticalScrollBar()->setValue(400);
    // The 12 characters are "text** 25", the line break and "so", so the selection runs across two
    // lines.
    const TextRange selection{text.indexOf(QStringLiteral("text** 25")), 12};
    coordinator->select(selection);
    // Set again after selecting, so that a scroll caused by the selection is not mistaken for one
    // caused by the pass.
    view.verticalScrollBar()->setValue(400);
    // Makes sure that the note really scrolls that far; a clamped value would make the later
    // comparison meaningless.
    ASSERT_EQ(view.verticalScrollBar()->value(), 400);

    coordinator->attachmentDidBecomeReady(); // a full pass that rewrites every attribute
    runOneTurn();
    EXPECT_EQ(view.selectedRange(), selection);
    EXPECT_EQ(view.verticalScrollBar()->value(), 400);
    EXPECT_TRUE(coordinator->isRestyled());
}

// "abc" has caret positions 0 to 3: 99 becomes 3, -4 becomes 0, and 2 stays.
TEST_F(CoordinatorTest, SetTextClampsTheCaretAndRestylesAtOnceWithoutReportingInput)
{
    struct Case {
        qsizetype caret;
        qsizetype expected;
    };
    for (const Case c : {Case{99, 3}, Case{-4, 0}, Case{2, 2}}) {
        const int passes = coordinator->fullStylePassCount();
        host->events.clear();
        coordinator->setText(QStringLiteral("abc"), c.caret);
        EXPECT_EQ(view.selectedRange(), (TextRange{c.expected, 0}));
        // Checked before a turn has run, so the pass must have happened inside setText.
        EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);
        EXPECT_FALSE(coordinator->isScheduled());
        // Gives notices that might be queued a chance to arrive before they are counted. Loading a
        // text is not input, so the host should hear neither event.
        runOneTurn();
        EXPECT_EQ(host->count("text:"), 0);
        EXPECT_EQ(host->count("selection:"), 0);
    }
}

TEST_F(CoordinatorTest, AnUnchangedConfigurationCausesNoRestyle)
{
    // Differs from another instance by its fingerprint alone, which is what tells the coordinator
    // whether styling would come out differently.
    struct Highlighter : SyntaxHighlighter {
        QString name;
        QString fingerprint() const override { return name; }
    };
    auto first = std::make_shared<Highlighter>();
    first->name = QStringLiteral("one");
    MarkdownEditorConfiguration changed = config;
    changed.services.syntaxHighlighter = first;
    coordinator->update(changed);
    load(QStringLiteral("```swift\nlet x\n```\n"), 0);

    const int passes = coordinator->fullStylePassCount();
    // The same configuration with the same highlighter must cost nothing.
    coordinator->update(changed);
    EXPECT_EQ(coordinator->fullStylePassCount(), passes);

    // Only the highlighter's fingerprint changes: a full pass.
    auto second = std::make_shared<Highlighter>();
    second->name = QStringLiteral("two");
    changed.services.syntaxHighlighter = second;
    coordinator->update(changed);
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);

    // A style change reaches the text view and restyles.
    changed.bodySize = 21;
    coordinator->update(changed);
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 2);
    // Shows that the new size was passed on to the view and not just used for styling.
    EXPECT_EQ(view.config().bodySize, 21);
    expectStorageMatchesFreshStyling();

    // A new snapshot of the folder's notes styles nothing differently: no
    // pass; a resolver coming or going does.
    struct Resolver : WikiLinkResolver {
        QString name;
        QString fingerprint() const override { return name; }
    };
    // Each step names a resolver's fingerprint and the passes expected. Going from none to "1:20"
    // costs one, the next two fingerprints cost nothing, and the empty name removes the resolver,
    // which costs one again.
    const std::pair<QString, int> steps[] = {{"1:20", 1}, {"2:21", 0}, {"3:21", 0}, {QString(), 1}};
    for (const auto& [name, morePasses] : steps) {
        // Read anew for each step, since the steps build on one another.
        const int before = coordinator->fullStylePassCount();
        auto resolver = std::make_shared<Resolver>();
        resolver->name = name;
        changed.services.wikiLinks = name.isEmpty() ? nullptr : resolver;
        coordinator->update(changed);
        EXPECT_EQ(coordinator->fullStylePassCount(), before + morePasses) << name.toStdString();
    }
}

// New colours alone keep the coloured code (the same highlighter colours the
// same code alike) and rewrite only the runs whose colour changed; a new page
// background, which no run carries, restyles nothing and is only repainted.
// The note ends as a fresh pass styles it. A change of layout still rewrites all.
TEST_F(CoordinatorTest, NewColoursRewriteOnlyWhatTheyTouch)
{
    // Counts how often code is coloured. The counter is mutable because the interface asks through
    // a const method.
    struct Counting : SyntaxHighlighter {
        mutable int calls = 0;
        std::optional<AttributedText> highlightedCode(const QString& code, const std::optional<QString>&) const override
        {
            ++calls;
            return AttributedText(code, {{TextAttribute::foregroundColor, QColor(Qt::red)}});
        }
        // Stays the same under new colours and sizes, so the coordinator can go on using the code
        // it has already had coloured.
        QString fingerprint() const override { return QStringLiteral("counting"); }
    };
    auto highlighter = std::make_shared<Counting>();
    config.services.syntaxHighlighter = highlighter;
    coordinator->update(config);
    const QString text = QStringLiteral("# Title\n\nSome prose with a [link](https://example.com) in it.\n\n"
                                        "```swift\nlet x = 1\n```\n\nMore prose.\n");
    load(text, 0);
    const int calls = highlighter->calls;
    // Guards the later comparison: if loading had coloured no code, an unchanged count would prove
    // nothing.
    ASSERT_GT(calls, 0);
    QList<TextRange> rewritten;
    const int observer = view.textStorage().addObserver([&](const Platform::TextStorageEdit& edit) {
        if (!edit.charactersChanged)
            rewritten.append(edit.editedRange);
    });
    const QString link = QStringLiteral("[link](https://example.com)");
    // The furthest stretch that a new link colour is allowed to reach, from the opening bracket to
    // the closing parenthesis.
    const TextRange linkMarkup{text.indexOf(link), link.size()};

    // touchesAll says that attributes and layout are redone throughout; restyles says whether a
    // full pass runs at all. A background change does neither.
    struct Case {
        const char* name;
        std::function<void(MarkdownEditorConfiguration&)> change;
        bool touchesAll;
        bool restyles;
    };
    const Case cases[] = {
        {"link colour", [](MarkdownEditorConfiguration& c) { c.theme.link = QColor(0x12, 0x34, 0x56); }, false, true},
        {"background", [](MarkdownEditorConfiguration& c) { c.theme.background = QColor(0x20, 0x20, 0x20); }, false,
         false},
        {"body size", [](MarkdownEditorConfiguration& c) { c.bodySize += 2; }, true, true},
    };
    // Each change is made to the fixture's configuration and stays there, so a case starts from
    // the one before it.
    for (const Case& c : cases) {
        rewritten.clear();
        const int passes = coordinator->fullStylePassCount();
        // The last line, "More prose.", is laid out and stays so under new colours.
        view.layoutManager().ensureLayout(TextRange{0, text.size()});
        // Paragraphs count from 0, blank lines included: the title is 0, the fence fills 4 to 6
        // and "More prose." is 8.
        ASSERT_TRUE(view.layoutManager().hasLiveLayout(8));
        c.change(config);
        coordinator->update(config);
        // Holds for the body size as well: even a pass that rewrites everything reuses the
        // coloured code.
        EXPECT_EQ(highlighter->calls, calls) << c.name;
        EXPECT_EQ(view.layoutManager().hasLiveLayout(8), !c.touchesAll) << c.name;
        EXPECT_EQ(coordinator->fullStylePassCount() > passes, c.restyles) << c.name;
        // The view takes the new page background even in the case where no styling pass runs.
        EXPECT_EQ(view.backgroundColor(), config.theme.background) << c.name;
        if (!c.restyles) {
            EXPECT_TRUE(rewritten.isEmpty()) << c.name;
        }
        if (c.touchesAll) {
            // The text ends in a line break, so size - 2 is the full stop of "More prose.": the
            // rewrite has reached the last line.
            EXPECT_TRUE(std::any_of(rewritten.begin(), rewritten.end(),
                                    [&](TextRange range) { return range.contains(text.size() - 2); }))
                << c.name;
        } else {
            // The caret's line and the link at most: the code and the prose below are left alone.
            for (const TextRange range : std::as_const(rewritten))
                EXPECT_LE(range.end(), linkMarkup.end())
                    << c.name << " rewrote " << range.location << "+" << range.length;
        }
        // As a pass that rewrites every attribute leaves it.
        const AttributedText updated = view.textStorage().attributedText();
        // Forces a full rewrite with the same configuration. If the narrower update had left a run
        // behind, the two stylings would differ.
        coordinator->attachmentDidBecomeReady();
        coordinator->restyleNow();
        EXPECT_EQ(firstDifference(view.textStorage().attributedText(), updated), -1) << c.name;
    }
    // The callback refers to a local list and must not outlive this test.
    view.textStorage().removeObserver(observer);
}

// --- The selection-only pass ---

TEST_F(CoordinatorTest, CaretMovesRestyleOnlyTheLinesWithMarkers)
{
    const QString text = QStringLiteral("plain one\nplain two\n# Heading\nplain three\n");
    // Position 20, after two plain lines of ten characters each.
    const qsizetype hash = text.indexOf(u'#');
    load(text, 0);
    const int fullPasses = coordinator->fullStylePassCount();
    const quint64 fragmentRevision = view.fragmentRevision();
    // With the caret on the first line the heading's marker must start out hidden, or the reveal
    // below would show nothing.
    ASSERT_TRUE(isHiddenAt(view.textStorage(), hash));

    // Between plain lines nothing is rewritten.
    moveCaret(text.indexOf(QStringLiteral("two")));
    // A new coordinator starts from 0, and loading counts as a full pass, so the number can be
    // compared directly.
    EXPECT_EQ(coordinator->selectionStylePassCount(), 0);
    EXPECT_EQ(view.fragmentRevision(), fragmentRevision);

    // Onto the heading: its marker shows.
    moveCaret(text.indexOf(QStringLiteral("Heading")) + 2);
    EXPECT_EQ(coordinator->selectionStylePassCount(), 1);
    EXPECT_FALSE(isHiddenAt(view.textStorage(), hash));
    expectStorageMatchesFreshStyling();

    // Along the heading line: nothing to do.
    moveCaret(text.indexOf(QStringLiteral("Heading")) + 4);
    // The active line is the same as before, so its markers are already shown and the count stays
    // at 1.
    EXPECT_EQ(coordinator->selectionStylePassCount(), 1);

    // Away again: hidden.
    moveCaret(text.indexOf(QStringLiteral("three")));
    // Hiding the marker again is a pass of its own.
    EXPECT_EQ(coordinator->selectionStylePassCount(), 2);
    EXPECT_TRUE(isHiddenAt(view.textStorage(), hash));
    expectStorageMatchesFreshStyling();
    // All of this was done without parsing or styling the whole note again.
    EXPECT_EQ(coordinator->fullStylePassCount(), fullPasses);
}

// In both configurations the look does not depend on the caret: raw source shows the markers
// throughout, and the other setting does not reveal them on the active line.
TEST_F(CoordinatorTest, CaretMovesNeverRewriteInRawSourceModeOrWithMarkersNotRevealed)
{
    const QString text = QStringLiteral("plain\n# Heading\nplain *again*\n");
    MarkdownEditorConfiguration raw = config;
    raw.rawSourceMode = true;
    MarkdownEditorConfiguration unrevealed = config;
    unrevealed.markers.revealsMarkersOnActiveLine = false;
    for (const MarkdownEditorConfiguration& changed : {raw, unrevealed}) {
        coordinator->update(changed);
        load(text, 0);
        const AttributedText before = view.textStorage().attributedText();
        // One coordinator serves both rounds, so the count is taken afresh after each load.
        const int passes = coordinator->selectionStylePassCount();
        moveCaret(text.indexOf(QStringLiteral("Heading")));
        moveCaret(text.indexOf(QStringLiteral("again")));
        moveCaret(0);
        EXPECT_EQ(coordinator->selectionStylePassCount(), passes);
        // The counter alone could miss a rewrite made by another kind of pass; comparing the
        // attributes covers that as well.
        EXPECT_EQ(firstDifference(view.textStorage().attributedText(), before), -1);
    }
}

TEST_F(CoordinatorTest, AFindHighlightSurvivesASelectionPassAndClearingRemovesIt)
{
    const QString text = QStringLiteral("find me\n# Heading\n");
    load(text, 0);
    // Empty when the run at that position has no background at all, which differs from having the
    // page's colour.
    const auto background = [&](qsizetype at) {
        return view.textStorage().attributedText().attributes(at).get<QColor>(TextAttribute::backgroundColor);
    };
    // The second range ends before the text begins. It must be ignored without disturbing the
    // valid one.
    coordinator->setFindHighlights({TextRange{text.indexOf(QStringLiteral("Heading")), 7}, TextRange{-5, 2}});
    EXPECT_EQ(background(text.indexOf(QStringLiteral("Heading"))), config.theme.findMatchHighlight);
    moveCaret(text.indexOf(QStringLiteral("Heading")));
    // Moving onto the heading rewrites that line to reveal its marker, and the highlight has to be
    // painted again on top.
    EXPECT_EQ(coordinator->selectionStylePassCount(), 1);
    EXPECT_EQ(background(text.indexOf(QStringLiteral("Heading"))), config.theme.findMatchHighlight);

    coordinator->setFindHighlights({}); // painting only adds
    EXPECT_EQ(background(text.indexOf(QStringLiteral("Heading"))), config.theme.findMatchHighlight);
    coordinator->clearFindHighlights();
    // The heading has no background of its own, so clearing must remove the attribute altogether.
    EXPECT_FALSE(background(text.indexOf(QStringLiteral("Heading"))).has_value());
}

// The three matches cover the cases that differ: inside a code span, inside marked text and in
// plain text.
TEST_F(CoordinatorTest, ClearingFindHighlightsGivesBackTheStylingsBackgroundsWithoutAFullPass)
{
    const QString text = QStringLiteral("plain `code cat` and ==marked cat== cat\n");
    load(text, 0);
    const auto background = [&](qsizetype at) {
        return view.textStorage().attributedText().attributes(at).get<QColor>(TextAttribute::backgroundColor);
    };
    QList<TextRange> matches;
    // Starts each search one past the last hit and ends at -1, collecting the three places where
    // "cat" occurs.
    for (qsizetype at = text.indexOf(QStringLiteral("cat")); at >= 0; at = text.indexOf(QStringLiteral("cat"), at + 1))
        matches.append({at, 3});
    ASSERT_EQ(matches.size(), 3);
    // What the styling itself put under each match, an absent background included. Clearing has to
    // bring back exactly these.
    std::vector<std::optional<QColor>> before;
    for (TextRange match : std::as_const(matches))
        before.push_back(background(match.location + 1));
    // Otherwise the code span would be no different from the plain match, and nothing would have
    // to be restored there.
    ASSERT_TRUE(before[0].has_value()) << "the code span has a background of its own";
    const int passes = coordinator->fullStylePassCount();
    coordinator->setFindHighlights(matches);
    for (TextRange match : std::as_const(matches))
        EXPECT_EQ(background(match.location + 1), config.theme.findMatchHighlight);
    coordinator->clearFindHighlights();
    for (qsizetype i = 0; i < matches.size(); ++i)
        EXPECT_EQ(background(matches[i].location + 1), before[std::size_t(i)]) << i;
    // The backgrounds come back without a full pass, so clearing a search stays cheap in a long
    // note.
    EXPECT_EQ(coordinator->fullStylePassCount(), passes);
}

TEST_F(CoordinatorTest, ANewLineRestylesWithoutWaiting)
{
    load(QStringLiteral("line"), 4);
    const int passes = coordinator->fullStylePassCount();
    view.insertText(QStringLiteral("s"));
    // The typed letter has queued a pass, and no turn follows: the pass counted below must come
    // from the newline callback itself.
    ASSERT_TRUE(coordinator->isScheduled());
    coordinator->textViewDidInsertNewline(view);
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);
    EXPECT_FALSE(coordinator->isScheduled());
}

// Draws a diagram only once told to, as the render helper answers later.
struct LateDiagrams : DiagramImageRenderer {
    // While false, requests come back empty, as for a picture still being made; a test sets it to
    // let the picture arrive.
    bool drawn = false;
    int asked = 0;
    std::optional<EmbeddedImageInfo> render(const QString&, const QString&) override
    {
        // Counted before the early return, so that requests without a result are seen too.
        ++asked;
        if (!drawn)
            return std::nullopt;
        QImage picture(QSize(40, 30), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::blue);
        return EmbeddedImageInfo{picture, QSizeF(40, 30), std::nullopt};
    }
};

// Diagrams are drawn on the page's background: a new one draws the note's
// diagrams again, where a note without any is only repainted.
TEST_F(CoordinatorTest, ANewBackgroundDrawsTheDiagramsAgain)
{
    auto diagrams = std::make_shared<LateDiagrams>();
    diagrams->drawn = true;
    // Destroys the old coordinator first. The assignment below builds the new one before it lets
    // go of the old, and for that moment two of them would share the view.
    coordinator.reset();
    config.services.diagrams = diagrams;
    coordinator = std::make_unique<MarkdownEditorCoordinator>(config, view, QStringLiteral("note-1"));
    load(QStringLiteral("# Title\n\n```mermaid\ngraph TD; A-->B\n```\n\nAfter.\n"), 0);
    // The renderer answers at once here, so the pass that follows comes from the background and
    // not from a late picture.
    ASSERT_FALSE(coordinator->isAwaitingPictures());
    const int asked = diagrams->asked;
    ASSERT_GT(asked, 0);
    const int passes = coordinator->fullStylePassCount();
    config.theme.background = QColor(0x20, 0x20, 0x20);
    coordinator->update(config);
    EXPECT_EQ(coordinator->fullStylePassCount(), passes + 1);
    // The pass alone is not enough: the renderer has to be asked again, because the kept picture
    // was drawn for the old background.
    EXPECT_GT(diagrams->asked, asked);
}

// A picture announced as ready restyles the blocks that wait for one and
// nothing else, at once over a settled text or after a keystroke's pass that
// is due; a note that waits for none does nothing on an announcement.
TEST_F(CoordinatorTest, AnArrivingPictureRestylesOnlyTheBlocksThatWaitForIt)
{
    auto diagrams = std::make_shared<LateDiagrams>();
    coordinator.reset();
    config.services.diagrams = diagrams;
    coordinator = std::make_unique<MarkdownEditorCoordinator>(config, view, QStringLiteral("note-1"));
    // The first round announces the picture over settled text, the second while a keystroke's pass
    // is still queued.
    for (const bool typedFirst : {false, true}) {
        // A diagram of its own each time: the editor keeps the pictures it was given.
        const QString text = QStringLiteral("# Title\n\nBefore the *diagram*.\n\n```mermaid\ngraph TD; A-->%1\n```\n\n"
                                            "After **it**.\n\nFar below.\n")
                                 .arg(typedFirst ? u'C' : u'B');
        diagrams->drawn = false;
        // Puts the caret behind "Far" in the last paragraph, so the letter typed in the second
        // round lands well below the fence.
        load(text, text.indexOf(QStringLiteral("Far")) + 3);
        // The renderer has answered with nothing so far, so the fence must be marked as waiting.
        ASSERT_TRUE(coordinator->isAwaitingPictures());
        if (typedFirst)
            view.insertText(QStringLiteral("x"));
        // Read after typing but before the turn, so the keystroke's pass is still outstanding and
        // is counted below.
        const int fullPasses = coordinator->fullStylePassCount();
        const int picturePasses = coordinator->pictureStylePassCount();
        QList<TextRange> rewritten;
        const int observer = view.textStorage().addObserver([&](const Platform::TextStorageEdit& edit) {
            if (!edit.charactersChanged)
                rewritten.append(edit.editedRange);
        });
        diagrams->drawn = true;
        // Announces that some picture is ready without saying which. The coordinator has to work
        // out which blocks were waiting.
        AttachmentReadyNotifier::post();
        runOneTurn();
        view.textStorage().removeObserver(observer);

        EXPECT_EQ(coordinator->pictureStylePassCount(), picturePasses + 1) << typedFirst;
        // The keystroke accounts for the one full pass; the picture itself must not cause any.
        EXPECT_EQ(coordinator->fullStylePassCount(), fullPasses + (typedFirst ? 1 : 0)) << typedFirst;
        EXPECT_FALSE(coordinator->isAwaitingPictures());
        const auto& blocks = coordinator->document().blocks();
        // The note has a single fence, so the first match is the diagram's block.
        const auto fenceBlock = std::find_if(blocks.begin(), blocks.end(),
                                             [](const MarkdownBlockPointer& block) { return block->kind().isFence(); });
        ASSERT_NE(fenceBlock, blocks.end());
        const TextRange fence = (*fenceBlock)->range();
        // The keystroke's own pass restyles the paragraph it went into.
        ASSERT_FALSE(rewritten.isEmpty());
        // Rewrites must lie within the fence. With a typed letter, ranges behind the fence are
        // allowed as well.
        for (const TextRange range : std::as_const(rewritten))
            EXPECT_TRUE(fence.contains(range) || (typedFirst && range.location > fence.end()))
                << typedFirst << " rewrote " << range.location << "+" << range.length;
        // As a fresh pass with the same pictures styles it.
        const MarkdownASTStyler::Request request(
            MarkdownDocument::parse(view.text(), config.parseOptions()),
            CoordinatorText::editorState(view.text(), {view.selectedRange()}), config,
            coordinator->attachmentFactory());
        // The expected styling uses the coordinator's own attachment factory, so the pictures in
        // both are the same and a difference would lie in the styling.
        EXPECT_EQ(firstDifference(view.textStorage().attributedText(),
                                  MarkdownASTStyler::style(request).attributedString),
                  -1)
            << typedFirst;

        // The diagram has arrived by now, so a second announcement finds nothing waiting: no
        // request, no queued pass, no picture pass.
        const int asked = diagrams->asked;
        AttachmentReadyNotifier::post();
        runOneTurn();
        EXPECT_EQ(diagrams->asked, asked);
        EXPECT_FALSE(coordinator->isScheduled());
        EXPECT_EQ(coordinator->pictureStylePassCount(), picturePasses + 1);
    }
}

TEST_F(CoordinatorTest, HighlightedCodeIsReusedUntilTheCacheOverflows)
{
    // Returns the code without colours, since this test looks only at how often it is asked.
    struct Counting : SyntaxHighlighter {
        mutable int calls = 0;
        std::optional<AttributedText> highlightedCode(const QString& code, const std::optional<QString>&) const override
        {
            ++calls;
            return AttributedText(code);
        }
        QString fingerprint() const override { return QStringLiteral("counting"); }
    };
    auto highlighter = std::make_shared<Counting>();
    MarkdownEditorConfiguration changed = config;
    changed.services.syntaxHighlighter = highlighter;
    coordinator->update(changed);

    // Each fence holds different code, "code 0", "code 1" and so on, so one cached result cannot
    // serve for another.
    const auto fences = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("```\ncode %1\n```\n\n").arg(i);
        return text + QStringLiteral("end");
    };
    struct Case {
        int fences;
        bool atTheStart; // before every fence, so that all of them move
    };
    // After an overflow the cache is empty, but a pass after an edit keeps
    // every unchanged fence's colours, the restyled ones beside it included.
    for (const Case c : {Case{3, false}, Case{70, false}, Case{3, true}, Case{70, true}}) {
        // Loading colours the fences and may ask often; the counter is reset afterwards so that
        // just the edit is measured.
        load(fences(c.fences), 0);
        highlighter->calls = 0;
        const int incremental = coordinator->incrementalStylePassCount();
        view.setSelectedRange(TextRange{c.atTheStart ? 0 : view.text().size(), 0});
        // "Intro" and two line breaks push all fences on by 7 characters, so their colours must be
        // found again at new positions. The "s" at the end moves none of them.
        view.insertText(c.atTheStart ? QStringLiteral("Intro\n\n") : QStringLiteral("s"));
        runOneTurn();
        EXPECT_EQ(highlighter->calls, 0) << c.fences << " fences, at the start " << c.atTheStart;
        // The edit must have gone through the incremental pass, the one that keeps the colours of
        // unchanged blocks.
        EXPECT_EQ(coordinator->incrementalStylePassCount(), incremental + 1);
    }
}

TEST_F(CoordinatorTest, OvertypingCodeColoursTheNewCode)
{
    // Keeps the code it was asked about, so the test can see that the new text was sent and not
    // the old.
    struct Recording : SyntaxHighlighter {
        mutable QStringList asked;
        std::optional<AttributedText> highlightedCode(const QString& code, const std::optional<QString>&) const override
        {
            asked.append(code);
            return AttributedText(code);
        }
        QString fingerprint() const override { return QStringLiteral("recording"); }
    };
    auto highlighter = std::make_shared<Recording>();
    MarkdownEditorConfiguration changed = config;
    changed.services.syntaxHighlighter = highlighter;
    coordinator->update(changed);

    // One character replaced by one: the fence keeps its place and length.
    for (const bool fullPass : {false, true}) {
        load(QStringLiteral("```py\nx = 1 # a\n```\n"), 0);
        // Drops the request made by loading, so what remains comes from the overtyping.
        highlighter->asked.clear();
        const qsizetype hash = view.text().indexOf(u'#');
        view.setSelectedRange(TextRange{hash, 1});
        // Replaces one character by one. Position and length of the fence stay the same, so
        // comparing ranges alone would wrongly keep the old colours.
        view.insertText(QStringLiteral("+"));
        // Both ways to a pass are tried: the immediate full one and the queued one.
        if (fullPass)
            coordinator->restyleNow();
        else
            runOneTurn();
        // Asked exactly once, with the new code including its final line break but without the
        // fence lines.
        EXPECT_EQ(highlighter->asked, QStringList{QStringLiteral("x = 1 + a\n")}) << fullPass;
    }
}

TEST_F(CoordinatorTest, TheStyleTraceWritesOnlyWhenAskedFor)
{
    // Points the process's standard error at a temporary file while a text is set, then puts it
    // back and returns the lines written.
    const auto captured = [&](bool tracing) {
        // Set or removed explicitly, so a variable from the surrounding environment cannot change
        // the outcome.
        if (tracing)
            qputenv("KELVO_TRACE_STYLE", QByteArray());
        else
            qunsetenv("KELVO_TRACE_STYLE");
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        // Sends out what is still buffered from before; otherwise it would end up in the capture
        // file.
        std::fflush(stderr);
        // Keeps a second descriptor for the real standard error, from which it is restored below.
        const int saved = ::dup(2);
        ::dup2(file.handle(), 2);
        coordinator->setText(QStringLiteral("# Title\nbody"), 0);
        // Flushed before the descriptor is restored, or buffered trace lines would go to the real
        // standard error.
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        qunsetenv("KELVO_TRACE_STYLE");
        // Descriptor 2 shared its file position with this file, so the position is now behind the
        // written text.
        file.seek(0);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    };
    EXPECT_TRUE(captured(false).isEmpty());
    const QStringList lines = captured(true);
    // One pass writes three lines: the finished styling, the storage, and the state at the end of
    // the pass. The indexing below relies on that count.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[trace] final   runs=2 "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(" samples=0:"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("[trace] storage runs=2 "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("[trace] end-of-pass runs=2 "))) << lines[2].toStdString();
    // The family comes from the test configuration, so this also shows that the configured font
    // reached the storage.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("DejaVu Serif@15.0"))) << lines[2].toStdString();
}

// --- Copy rendition ---

TEST(CoordinatorRendition, HiddenMarkersGoAndEngineKeysAreDropped)
{
    // Positions: "ab" is 0 and 1, the markers are 2-3 and 6-7, "cd" is 4 and 5, and "ef" is 8 and
    // 9.
    const QString text = QStringLiteral("ab**cd**ef");
    AttributedText styled(text, {{TextAttribute::kern, 1.5}, {TextAttribute::kelvoRole, QStringLiteral("body")}});
    // Begins like the engine's own names but has no dot after the prefix. It is set on the c
    // alone.
    styled.addAttribute(Platform::AttributeKey::named(u"KelvoHiddenMarker"), true, TextRange{4, 1});
    styled.addAttribute(TextAttribute::foregroundColor, QColor(Qt::red), TextRange{0, 10});
    // Makes a hidden fragment. With a replacement, that text takes the place of the range in a
    // copy; without one, the role decides.
    const auto hidden = [](TextRange range, MarkdownEditorFragmentRole role, std::optional<QString> replacement = {}) {
        MarkdownEditorFragment made;
        made.range = range;
        made.role = role;
        made.isHidden = true;
        made.setReplacement(std::move(replacement));
        return made;
    };
    // Given out of text order on purpose or not, the copy must come out in text order: the "A"
    // belongs to position 0 although it is listed third.
    const MarkdownEditorFragmentStore store(std::vector<MarkdownEditorFragment>{
        hidden({2, 2}, MarkdownEditorFragmentRole::emphasisMarker),
        hidden({6, 2}, MarkdownEditorFragmentRole::emphasisMarker),
        hidden({0, 1}, MarkdownEditorFragmentRole::link, QStringLiteral("A")),
        hidden({9, 1}, MarkdownEditorFragmentRole::thematicBreak),
    });
    struct Case {
        TextRange range;
        std::optional<QString> expected;
    };
    // In the full range, a becomes "A", both marker pairs go, and the thematic break in place of f
    // becomes three dashes. The range -3+6 is clipped to the first three characters and cuts the
    // marker at 2, so its first asterisk stays.
    const QList<Case> cases{
        {{0, 10}, QStringLiteral("Abcde\u2014\u2014\u2014")},
        {{3, 4}, QStringLiteral("*cd*")}, // markers cut by the range's edges do not fit: kept as they are
        {{-3, 6}, QStringLiteral("Ab*")},
        {{4, 0}, std::nullopt},
        {{20, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<AttributedText> copy = MarkdownEditorCoordinator::rendition(styled, store, c.range);
        ASSERT_EQ(copy.has_value(), c.expected.has_value()) << c.range.location;
        if (!copy)
            continue;
        EXPECT_EQ(copy->string(), c.expected.value_or(QString())) << c.range.location;
        copy->forEachRun(copy->fullRange(), [&](TextRange, const Platform::TextAttributes& attributes) {
            EXPECT_FALSE(attributes.contains(TextAttribute::kern));
            EXPECT_FALSE(attributes.contains(TextAttribute::kelvoRole));
            // The colour has to reach the replacement text as well as the letters that were kept.
            EXPECT_TRUE(attributes.contains(TextAttribute::foregroundColor));
        });
    }
    // An empty text gives no copy, even for a range with a length.
    EXPECT_EQ(MarkdownEditorCoordinator::rendition(AttributedText(), store, {0, 1}), std::nullopt);
    // Keys without the dot stay.
    const AttributedText whole = *MarkdownEditorCoordinator::rendition(styled, store, {0, 10});
    // The c has moved from 4 to 2, because two marker characters before it were left out and "A"
    // is as long as the a it replaces.
    EXPECT_TRUE(whole.attributes(2).flag(Platform::AttributeKey::named(u"KelvoHiddenMarker")));
}

TEST_F(CoordinatorTest, CopyingFromTheEditorLeavesOutHiddenHeadingMarkers)
{
    const QString text = QStringLiteral("# Heading\n\nbody *text*\n\nlast");
    // The caret goes to the end, away from the heading and the emphasis, so their markers are
    // hidden when the copy is made.
    load(text, text.size());
    const std::optional<AttributedText> copy
        = coordinator->renditionFor(view, TextRange{0, text.indexOf(QStringLiteral("\n\nlast"))});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->string(), QStringLiteral("Heading\n\nbody text"));
    copy->forEachRun(copy->fullRange(), [&](TextRange, const Platform::TextAttributes& attributes) {
        // The dot is part of the prefix: names without it may pass through, as the rendition test
        // above shows.
        for (const auto& entry : attributes)
            EXPECT_FALSE(entry.first.name().startsWith(QStringLiteral("Kelvo."))) << entry.first.name().toStdString();
    });
}

// --- Host callbacks ---

TEST_F(CoordinatorTest, TheHostHearsTextSelectionStatisticsAndLinks)
{
    load(QStringLiteral("one"), 3);
    view.insertText(QStringLiteral("s"));
    // The host is told without waiting for a turn, and in this order. "ones" has four characters,
    // and the caret is behind the last.
    EXPECT_EQ(host->events, (QStringList{"text:ones", "selection:4", "statistics:4"}));

    // Moving along one line: the selection is heard, no restyle is asked for.
    host->events.clear();
    // Runs the pass still due from typing, so that isScheduled below speaks for the caret move
    // alone.
    runOneTurn();
    view.setSelectedRange(TextRange{1, 0});
    // A bare caret move leaves the counts as they are, so no statistics are sent with it.
    EXPECT_EQ(host->events, (QStringList{"selection:1"}));
    EXPECT_FALSE(coordinator->isScheduled());

    view.setSelectedRange(TextRange{1, 2});
    // With a selection the statistics describe the selected text, here two characters.
    EXPECT_EQ(host->events.last(), QStringLiteral("statistics:2"));

    host->events.clear();
    coordinator->didActivateWikiLink(view, QStringLiteral("Target"), QStringLiteral("Part"));
    coordinator->didActivateTag(view, QStringLiteral("idea"));
    EXPECT_EQ(host->events, (QStringList{"wiki:Target#Part", "tag:idea"}));

    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    host->takesKeys = true;
    EXPECT_TRUE(coordinator->handlePopUpKey(view, escape));
    // The host would take keys now, but a letter does not map to a pop-up key, so it stays with
    // the editor.
    EXPECT_FALSE(coordinator->handlePopUpKey(view, letter));
    host.reset(); // the coordinator holds its host weakly
    EXPECT_FALSE(coordinator->handlePopUpKey(view, escape));
}

TEST_F(CoordinatorTest, CheckboxClicksToggleTasksAndReportTheNewState)
{
    const QString text = QStringLiteral("- [ ] task\nplain\n");
    load(text, text.size());
    // Position 3 is the blank between the brackets of the first line.
    coordinator->didToggleCheckbox(view, 3);
    EXPECT_EQ(view.text(), QStringLiteral("- [x] task\nplain\n"));
    // The toggle swaps one character for one, so the text keeps its length and the caret can stay
    // where it was.
    EXPECT_EQ(view.selectedRange(), (TextRange{text.size(), 0}));
    EXPECT_EQ(host->count("task:done"), 1);

    host->events.clear();
    // A position on a line without a task must change nothing and report nothing.
    coordinator->didToggleCheckbox(view, text.indexOf(QStringLiteral("plain")));
    EXPECT_EQ(view.text(), QStringLiteral("- [x] task\nplain\n"));
    EXPECT_TRUE(host->events.isEmpty());
}

TEST_F(CoordinatorTest, PopUpStateFollowsTheCaretAndAChosenCompletionReplacesIt)
{
    load(QStringLiteral("see "), 4);
    // No turn follows: the pop-up state has to be up to date as soon as the text is typed.
    view.insertText(QStringLiteral("[[No"));
    ASSERT_TRUE(coordinator->inlineSelection());
    EXPECT_EQ(coordinator->inlineSelection()->kind, InlineSelectionKind::wikiLink);
    EXPECT_EQ(host->inlineSelection->selection.placeholder, QStringLiteral("No"));
    const qsizetype heard = host->count("inline:");

    // Refreshing with the same state stays silent.
    coordinator->refreshInlineSelection();
    EXPECT_EQ(host->count("inline:"), heard);

    InlineReplacementRequest request{QUuid::createUuid(), QStringLiteral("another-note"),
                                     coordinator->inlineSelection()->selection, QStringLiteral("[[Note]]"), false};
    // The request names another note, as can happen when the note was switched while a pop-up was
    // open, so the text must stay untouched.
    EXPECT_FALSE(coordinator->apply(request));
    EXPECT_EQ(view.text(), QStringLiteral("see [[No"));

    request.documentId = QStringLiteral("note-1");
    EXPECT_TRUE(coordinator->apply(request));
    EXPECT_EQ(view.text(), QStringLiteral("see [[Note]]"));
    // "[[No" at 4 gives way to the eight characters of "[[Note]]", so the caret lands behind them
    // at 4 + 8 = 12.
    EXPECT_EQ(view.selectedRange(), (TextRange{12, 0}));
    EXPECT_FALSE(coordinator->inlineSelection());
    EXPECT_FALSE(host->inlineSelection);
    // Closing the pop-up is reported once, though the replacement changes both text and caret.
    EXPECT_EQ(host->count("inline:none"), 1);

    // No pop-up inside code.
    load(QStringLiteral("`code "), 6);
    view.insertText(QStringLiteral("`"));
    // The code span is known from the styled fragments, so a pass has to run before the caret goes
    // into it.
    runOneTurn();
    // Between "code" and the blank, inside the backticks at 0 and 6.
    coordinator->select(TextRange{5, 0});
    view.insertText(QStringLiteral("[["));
    EXPECT_FALSE(coordinator->inlineSelection());
}

// --- Host operations ---

TEST_F(CoordinatorTest, RevealsSelectLinesMatchesAndHeadings)
{
    const QString text = QStringLiteral("first\nSecond LINE here\n# Title\n");
    load(text, 0);
    struct Case {
        EditorReveal reveal;
        TextRange expected;
    };
    // Lines count from 1 and letter case is ignored: "LINE" is at 13. A query that is absent
    // selects the start of its line, and a line past the end gives the end of the text. A heading
    // is selected with its marker but without the line break, and a range is cut at the end of the
    // text.
    const QList<Case> cases{
        {EditorReveal::find(QStringLiteral("line"), 2), TextRange{13, 4}},
        {EditorReveal::find(QStringLiteral("absent"), 2), TextRange{6, 0}},
        {EditorReveal::find(QString(), 100), TextRange{text.size(), 0}},
        {EditorReveal::heading(QStringLiteral("title")), TextRange{text.indexOf(u'#'), 7}},
        {EditorReveal::range(TextRange{4, 99}), TextRange{4, text.size() - 4}},
    };
    for (const Case& c : cases) {
        coordinator->reveal(c.reveal);
        EXPECT_EQ(view.selectedRange(), c.expected) << c.expected.location;
    }
    // A heading that is not found is reported by the return value.
    EXPECT_FALSE(coordinator->revealHeading(QStringLiteral("nowhere")));
}

TEST_F(CoordinatorTest, FormatStateKnowsWhenTheCaretIsInsideAFence)
{
    const QString text = QStringLiteral("```\ncode\n```\nafter **b");
    load(text, 0);
    struct Case {
        qsizetype caret;
        bool isCodeBlock;
    };
    // Caret 1 is in the opening fence line and does not count, 5 is in the code, 10 is in the
    // closing fence line and does count, and 14 is in the paragraph after it.
    for (const Case c : {Case{1, false}, Case{5, true}, Case{10, true}, Case{14, false}}) {
        coordinator->select(TextRange{c.caret, 0});
        EXPECT_EQ(coordinator->formatState().isCodeBlock, c.isCodeBlock) << c.caret;
    }
    coordinator->select(TextRange{text.size(), 0});
    // The asterisks before the b are not closed, yet typing at the end already counts as bold.
    EXPECT_TRUE(coordinator->formatState().isBold);
}

} // namespace
