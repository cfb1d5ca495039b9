/*
 * Sends real key, mouse, input-method and paste input to a MarkdownTextView and compares the text,
 * the selection and the delegate calls that result with literals. Recorder turns each callback
 * into a string in call order, so one list comparison checks both which notifications came and in
 * what order. The fixture's load() must come first in a test step: it sets text and caret and then
 * empties that list. Time comes from a number the fixture owns, so the Return guard is tested
 * without sleeping. The tests of the static helpers and of the key binding table need no widget.
 */
#include <MarkdownEngine/TextView/MarkdownKeyBindings.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QUndoStack>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <Support/TextViewDump.h>

using namespace MarkdownEngine;
using Platform::TextRange;

using KelvoTest::dump;

namespace {

struct Recorder : MarkdownTextViewDelegate {
    QStringList events;
    // Keeps the last image the view handed over; load() resets neither this nor imageMarkdown, so
    // both carry over within a test.
    std::optional<PastedImage> image;
    QString imageMarkdown;

    // The whole text is stored with the event, so a comparison also proves that the view already
    // held its final text when it called.
    void textViewDidChange(MarkdownTextView& view) override { events << "text:" + view.text(); }
    void textViewDidChangeSelection(MarkdownTextView&) override { events << "selection"; }
    // Asks the view during the callback instead of remembering a state, so hasMarkedText() has to
    // be up to date before the delegate is told.
    void textViewDidChangeMarkedText(MarkdownTextView& view) override
    {
        events << (view.hasMarkedText() ? "marked" : "unmarked");
    }
    void textViewWillBeginMarkedText(MarkdownTextView&) override { events << "begin"; }
    void didPerform(MarkdownTextView&, const MarkdownEditorCommand&) override { events << "performed"; }
    void didActivateWebLink(MarkdownTextView&, const QUrl& url) override { events << "web:" + url.toString(); }
    void didActivateTag(MarkdownTextView&, const QString& tag) override { events << "tag:" + tag; }
    // The returned optional is engaged even when imageMarkdown is empty. The paste test uses that
    // difference: an empty string takes the image and inserts nothing.
    std::optional<QString> markdownForPastedImage(MarkdownTextView&, const PastedImage& pasted) override
    {
        image = pasted;
        return imageMarkdown;
    }
    // Matches by prefix so that "text:" counts text changes whatever their content; "marked" would
    // not count "unmarked", which merely ends with it.
    qsizetype count(const QString& prefix) const
    {
        return std::count_if(events.begin(), events.end(), [&](const QString& e) { return e.startsWith(prefix); });
    }
};

class MarkdownTextViewTest : public ::testing::Test {
protected:
    // The fixed size keeps line wrapping and click positions independent of a default window size.
    // Events are processed at the end so that showing and focusing are over before a test sends
    // its first input.
    void SetUp() override
    {
        view.setEditorDelegate(recorder);
        // The lambda reads the member at each call, so a test moves the view's clock simply by
        // adding to now.
        view.setUptimeSource([this] { return now; });
        view.resize(500, 300);
        view.show();
        view.setFocus();
        QApplication::processEvents();
    }
    // Brings the view to a known start. The event list is cleared last, so whatever the calls
    // before it report is not counted. The undo test relies on the loaded text leaving no step on
    // the undo stack, since it expects exactly two steps afterwards.
    void load(const QString& text, qsizetype caret)
    {
        view.setText(text);
        view.setSelectedRange(TextRange{caret, 0});
        view.resetInputNotifications();
        recorder->events.clear();
    }
    // Sends one input-method event with the cursor at the end of the preedit. A call with text in
    // preedit starts or updates a composition; an empty preedit with a commit string ends it.
    // sendEvent delivers at once, so expectations can follow directly.
    void compose(const QString& preedit, const QString& commit = {})
    {
        QInputMethodEvent event(preedit,
                                {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QApplication::sendEvent(&view, &event);
    }

    // Declared before the view and so destroyed after it: the delegate still exists while the view
    // is torn down.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    MarkdownTextView view;
    double now = 100;
};

// A typed character changes both text and caret and must give one event of each, the text first;
// an arrow key moves the caret and must give no text event.
TEST_F(MarkdownTextViewTest, OneKeyPressPublishesOneTextAndOneSelectionChange)
{
    load(QStringLiteral("ab"), 2);
    QTest::keyClick(&view, Qt::Key_C);
    EXPECT_EQ(recorder->events, (QStringList{"text:abc", "selection"}));

    recorder->events.clear();
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(recorder->events, (QStringList{"selection"}));

    // Nested transactions publish once, at the end of the outermost.
    recorder->events.clear();
    view.beginInputTransaction();
    // Each apply passes the whole new text with its selection. The intermediate "xabc" must not
    // show up in the events, just the final "xyabc" once the transaction ends.
    view.apply({QStringLiteral("xabc"), TextRange{1, 0}});
    view.apply({QStringLiteral("xyabc"), TextRange{3, 0}});
    EXPECT_TRUE(recorder->events.isEmpty());
    view.endInputTransaction();
    EXPECT_EQ(recorder->events, (QStringList{"text:xyabc", "selection"}));

    // Styling changes nothing the delegate hears of.
    recorder->events.clear();
    view.setApplyingStyle(true);
    // The caret really moves here, from 3 to 0, so the silence comes from the flag and not from a
    // lack of change. Clearing the flag must not publish the move late either.
    view.setSelectedRange(TextRange{0, 0});
    view.setApplyingStyle(false);
    EXPECT_TRUE(recorder->events.isEmpty());
}

TEST_F(MarkdownTextViewTest, CompositionPublishesOnceAfterCommitAndRefusesReplacements)
{
    load(QStringLiteral("a"), 1);
    compose(QStringLiteral("k"));
    // A new preedit replaces the previous one: after "k" and then "ka" the text is "a" plus "ka",
    // not "akka".
    compose(QStringLiteral("ka"));
    EXPECT_TRUE(view.isComposingText());
    EXPECT_EQ(view.text(), QStringLiteral("aka")); // the preedit is in the storage
    // The refusal is reported by the false result; the bold command has no result, so the
    // unchanged text below shows that it did nothing.
    EXPECT_FALSE(view.replace(TextRange{0, 1}, QStringLiteral("z")));
    view.perform(MarkdownEditorCommands::Bold{});
    EXPECT_EQ(view.text(), QStringLiteral("aka"));
    // Two preedit updates give one "begin" and one "marked". There is no text event yet although
    // text() already contains the preedit, so a delegate does not take unfinished input for an
    // edit.
    EXPECT_EQ(recorder->events, (QStringList{"begin", "marked"}));

    compose(QString(), QStringLiteral("か"));
    // The order matters to a delegate: the composition is reported as over before the text that it
    // committed, and the selection comes last.
    EXPECT_EQ(recorder->events, (QStringList{"begin", "marked", "unmarked", "text:aか", "selection"}));
    EXPECT_FALSE(view.isComposingText());
    // The very replacement refused above now succeeds, which ties the refusal to the composition
    // and not to the range. In the dump "|" is the caret and "[...]" a selection.
    EXPECT_TRUE(view.replace(TextRange{0, 1}, QStringLiteral("z")));
    EXPECT_EQ(dump(view), QStringLiteral("z|か"));

    // A configuration set while composing waits for the composition to end,
    // and applying it keeps the horizontal inset the editor view centred the text with.
    view.setTextContainerInset(QSizeF(120, 4));
    compose(QStringLiteral("x"));
    MarkdownEditorConfiguration config = view.config();
    config.inlinePlaceholder = QStringLiteral("later");
    config.textInsets.vertical = 9;
    view.setConfig(config);
    // The layout manager must still hold the old configuration here, as a composition is in
    // progress.
    EXPECT_NE(view.markdownLayoutManager().config().inlinePlaceholder, QStringLiteral("later"));
    compose(QString(), QStringLiteral("x"));
    EXPECT_EQ(view.markdownLayoutManager().config().inlinePlaceholder, QStringLiteral("later"));
    // The width 120 was set on the view and survives; the height comes from the configuration and
    // goes from 4 to 9.
    EXPECT_EQ(view.textContainerInset(), QSizeF(120, 9));
}

TEST_F(MarkdownTextViewTest, EachEditIsOneUndoStepAndTypingCoalesces)
{
    load(QStringLiteral("word"), 4);
    QTest::keyClicks(&view, QStringLiteral(" more"));
    view.selectAll();
    view.perform(MarkdownEditorCommands::Bold{});
    EXPECT_EQ(view.text(), QStringLiteral("**word more**"));
    // The five key presses of " more" join into one step and the bold command makes the second.
    EXPECT_EQ(view.undoStack()->count(), 2);
    recorder->events.clear();
    view.undo();
    // Undo brings back the selection from before the command as well as the text, and reports it
    // as a single text change although a marker went from either end.
    EXPECT_EQ(dump(view), QStringLiteral("[word more]"));
    EXPECT_EQ(recorder->count("text:"), 1);
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("word|"));
}

TEST_F(MarkdownTextViewTest, CommandsRunThroughThePureTransforms)
{
    load(QString(), 0);
    view.perform(MarkdownEditorCommands::Bold{});
    // With nothing selected the command inserts a placeholder and selects it, so the next typed
    // character replaces the word and stays between the markers.
    EXPECT_EQ(dump(view), QStringLiteral("**[text]**"));
    EXPECT_EQ(recorder->count("performed"), 1);
    // The text holds no table, so this command has nothing to work on and must not be reported as
    // performed: the count stays at 1.
    view.perform(MarkdownEditorCommands::CopyTable{});
    EXPECT_EQ(recorder->count("performed"), 1);

    // Caret 7 lies after the "t" of "task", not in the brackets: the command finds the checkbox
    // from elsewhere on its line.
    load(QStringLiteral("- [ ] task\n"), 7);
    view.perform(MarkdownEditorCommands::ToggleTaskCheckbox{});
    EXPECT_EQ(view.text(), QStringLiteral("- [x] task\n"));

    // The key table reaches the same commands; the keypad flag is masked.
    load(QStringLiteral("x"), 1);
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(view.text(), QStringLiteral("x**text**"));
}

// After Return ends a list, an input method may send the list marker once more. Both halves insert
// the same "- "; what differs is the time that has passed since the key.
TEST_F(MarkdownTextViewTest, ReturnGuardDropsAnInputMethodEchoOnlyInsideItsInterval)
{
    load(QStringLiteral("- item\n- "), 9);
    QTest::keyClick(&view, Qt::Key_Return); // ends the list, the caret on an empty line
    const QString ended = view.text();
    const TextRange caret = view.selectedRange();
    // The clock has not moved since Return, so the marker is dropped and the text stays as the key
    // left it.
    view.insertText(QStringLiteral("- "));
    EXPECT_EQ(view.text(), ended);

    load(ended, caret.location);
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier); // keypad Enter is Return
    const QString afterEnter = view.text();
    // With the clock moved on by 0.8 the same insertion must go through. Comparing sizes shows its
    // two characters without depending on where Enter left the caret.
    now += 0.8;
    view.insertText(QStringLiteral("- "));
    EXPECT_EQ(view.text().size(), afterEnter.size() + 2);

    // Return inside a line arms nothing.
    load(QStringLiteral("ab"), 1);
    // Again no time passes, so the insertion goes through because of where Return was pressed and
    // not because an interval ran out.
    QTest::keyClick(&view, Qt::Key_Return);
    view.insertText(QStringLiteral("- "));
    EXPECT_TRUE(view.text().contains(QStringLiteral("- ")));
}

TEST_F(MarkdownTextViewTest, PastePrefersAnImageThenHTMLThenText)
{
    load(QStringLiteral("ab"), 1);
    recorder->imageMarkdown = QStringLiteral("![](p.png)");
    QMimeData all;
    // The bytes are not a real picture, so the paste cannot depend on decoding them.
    all.setData(QStringLiteral("image/png"), QByteArray("png"));
    all.setHtml(QStringLiteral("<b>bold</b>"));
    all.setText(QStringLiteral("plain"));
    EXPECT_TRUE(view.paste(&all));
    // The image becomes a paragraph of its own: "ab" is split at caret 1 and a blank line is put
    // on each side.
    EXPECT_EQ(view.text(), QStringLiteral("a\n\n![](p.png)\n\nb"));
    ASSERT_TRUE(recorder->image);
    // The image came as data and not as a file, and the delegate can tell the two apart.
    EXPECT_FALSE(recorder->image->isFile());

    load(QStringLiteral("- "), 2);
    QMimeData html;
    html.setHtml(QStringLiteral("<p>one</p><p><b>two</b></p>"));
    html.setText(QStringLiteral("plain"));
    EXPECT_TRUE(view.paste(&html));
    // The second paragraph is indented by two spaces, the width of "- ", which keeps it inside the
    // list item instead of ending the list.
    EXPECT_EQ(view.text(), QStringLiteral("- one\n\n  **two**"));

    load(QStringLiteral("x"), 1);
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    // False does not mean that nothing was pasted: plain text goes in as the next line shows,
    // while image and HTML pastes answer true.
    EXPECT_FALSE(view.paste(&text));
    EXPECT_EQ(dump(view), QStringLiteral("xplain|"));

    // An image the host cannot store is consumed silently.
    recorder->imageMarkdown.clear();
    // The same data also carries HTML and plain text, so the unchanged text shows that an image
    // taken without a result does not fall back to them.
    EXPECT_TRUE(view.paste(&all));
    EXPECT_EQ(view.text(), QStringLiteral("xplain"));
}

TEST_F(MarkdownTextViewTest, CopyWritesMarkdownAndCutIsOneUndoStep)
{
    load(QStringLiteral("a **b** c"), 0);
    // Five characters from 2 cover "**b**" with its markers, so the clipboard gets the Markdown
    // source under both formats.
    view.setSelectedRange(TextRange{2, 5});
    view.cut();
    // The data belongs to the clipboard and holds until its content changes, so it is read before
    // anything else is copied.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), QStringLiteral("**b**"));
    EXPECT_EQ(data->data(QStringLiteral("text/markdown")), QByteArray("**b**"));
    EXPECT_EQ(view.text(), QStringLiteral("a  c"));
    view.undo();
    EXPECT_EQ(dump(view), QStringLiteral("a [**b**] c"));
}

TEST_F(MarkdownTextViewTest, ClicksOpenWebLinksAndTagsButNotTheirMarkers)
{
    const QString note = QStringLiteral("[site](https://example.org) #area/sub and more");
    load(note, 0);
    // Attributes and the tag fragment are set by hand, in place of a styling pass. The link covers
    // all 27 characters, its destination included; the role on 6 to 26 is what has to keep a click
    // on the destination from opening it.
    view.textStorage().addAttribute(Platform::TextAttribute::kelvoLink, QUrl(QStringLiteral("https://example.org")),
                                    TextRange{0, 27});
    view.textStorage().addAttribute(Platform::TextAttribute::kelvoRole, QStringLiteral("linkDestination"),
                                    TextRange{6, 21});
    MarkdownEditorFragment tag;
    tag.range = TextRange{28, 9};
    tag.role = MarkdownEditorFragmentRole::tag;
    view.setFragments(MarkdownEditorFragmentStore({tag}));
    // Layout rectangles are relative to the text container, so its origin is added to get a point
    // in the viewport.
    auto pointAt = [&](qsizetype index) {
        const QRectF box = view.layoutManager().boundingRect(TextRange{index, 1});
        return (box.center() + view.textContainerOrigin()).toPoint();
    };
    // Test clicks are apart by the double-click interval in their own times,
    // so each is a single click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(2));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(12));               // the destination is source
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, pointAt(2)); // Shift selects
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(31));
    // Three of the four clicks fall on link characters, but just the plain click on the label
    // counts. The tag is reported without its "#".
    EXPECT_EQ(recorder->count("web:"), 1);
    EXPECT_TRUE(recorder->events.contains(QStringLiteral("web:https://example.org")));
    EXPECT_TRUE(recorder->events.contains(QStringLiteral("tag:area/sub")));

    MarkdownEditorConfiguration raw = view.config();
    raw.rawSourceMode = true;
    view.setConfig(raw);
    // The point that opened the link above answers no URL once the source is shown raw.
    EXPECT_FALSE(view.webLinkURL(QPointF(pointAt(2))));
}

// Deletion keys move the hidden markers with the text, as typing does, so
// that they stay on their characters until the next pass.
TEST_F(MarkdownTextViewTest, DeletionKeysMoveHiddenMarkersWithTheText)
{
    struct Case {
        TextRange selection;
        Qt::Key key;
        qsizetype shift;
    };
    // Each deletion lies wholly before both marker pairs, so both move by the same amount:
    // Backspace at 2 removes "b" and takes the pairs from 3 and 9 to 2 and 8; removing the
    // selected "ab" takes them to 1 and 7.
    const Case cases[] = {
        {{2, 0}, Qt::Key_Backspace, -1},
        {{0, 0}, Qt::Key_Delete, -1},
        {{0, 2}, Qt::Key_Backspace, -2},
    };
    for (const Case& c : cases) {
        load(QStringLiteral("ab **bold** x"), 0);
        std::vector<MarkdownEditorFragment> markers(2);
        markers[0].range = TextRange{3, 2};
        markers[1].range = TextRange{9, 2};
        for (MarkdownEditorFragment& marker : markers) {
            marker.role = MarkdownEditorFragmentRole::emphasisMarker;
            marker.isHidden = true;
        }
        view.markdownLayoutManager().update(MarkdownEditorFragmentStore(markers), view.config().theme);
        view.setSelectedRange(c.selection);
        QTest::keyClick(&view, c.key);
        const std::vector<TextRange> expected{TextRange{3 + c.shift, 2}, TextRange{9 + c.shift, 2}};
        // The layout's collapsed ranges and the view's fragments must agree with each other, and
        // the text check proves that the moved range still lies on the asterisks. If one lagged
        // behind, a visible letter would be hidden instead.
        EXPECT_EQ(view.markdownLayoutManager().collapsed(), expected) << int(c.key);
        EXPECT_EQ(view.fragments().hiddenRanges(), expected) << int(c.key);
        EXPECT_EQ(view.text().mid(3 + c.shift, 2), QStringLiteral("**"));
    }
}

TEST(MarkdownTextViewPieces, ChangedSourceRangeNeverSplitsASurrogatePair)
{
    struct Case {
        QString before, after;
        TextRange replaced, inserted;
    };
    // The two emoji share their first UTF-16 unit, so a plain comparison would give {2, 1}; the
    // range is widened to the whole pair, {1, 2}. Equal texts give empty ranges at the end. For
    // "aaa" to "aa" the common start is matched first, so the last "a" counts as removed.
    const Case cases[] = {
        {QStringLiteral("a\U0001F600"), QStringLiteral("a\U0001F603"), {1, 2}, {1, 2}},
        {QStringLiteral("abc"), QStringLiteral("abxc"), {2, 0}, {2, 1}},
        {QStringLiteral("same"), QStringLiteral("same"), {4, 0}, {4, 0}},
        {QStringLiteral("aaa"), QStringLiteral("aa"), {2, 1}, {2, 0}},
    };
    for (const Case& c : cases) {
        // The first range counts in the old text and the second in the new one; they start at the
        // same place.
        const auto [replaced, inserted] = MarkdownTextView::changedSourceRange(c.before, c.after);
        EXPECT_EQ(replaced, c.replaced) << c.before.toStdString();
        EXPECT_EQ(inserted, c.inserted) << c.before.toStdString();
    }
}

TEST(MarkdownTextViewPieces, BareListMarkersAndWikiTargets)
{
    // Leading spaces, either delimiter after a number, a task box and digits of other scripts are
    // accepted, here an Arabic-Indic three.
    for (const char16_t* yes : {u"- ", u"1. ", u"12) ", u"- [x] ", u"\u0663. ", u"  * "})
        EXPECT_TRUE(MarkdownTextView::isBareListMarker(QString::fromUtf16(yes)));
    // Refused are a marker without its trailing space, one with content after it, a letter as
    // number, a rule of dashes, a lone space and a number without delimiter.
    for (const char16_t* no : {u"-", u"- word ", u"a. ", u"--- ", u" ", u"1 "})
        EXPECT_FALSE(MarkdownTextView::isBareListMarker(QString::fromUtf16(no)))
            << QString::fromUtf16(no).toStdString();

    using Target = std::pair<QString, std::optional<QString>>;
    // Spaces around both parts are trimmed and the shown text after "|" is dropped.
    EXPECT_EQ(MarkdownTextView::wikiTarget(QStringLiteral(" Note # Part |shown")),
              Target(QStringLiteral("Note"), QStringLiteral("Part")));
    // An empty part after "#" counts as no heading at all, while a missing note name stays an
    // empty string beside its heading.
    EXPECT_EQ(MarkdownTextView::wikiTarget(QStringLiteral("Note#")), Target(QStringLiteral("Note"), std::nullopt));
    EXPECT_EQ(MarkdownTextView::wikiTarget(QStringLiteral("#Part")), Target(QString(), QStringLiteral("Part")));
}

// Each binding is found from its own key, and a character typed alone or
// with Shift finds none (the quick answer for typed keys loses no command).
TEST(MarkdownKeyBindingsTable, EachSequenceFindsItsBindingAndTypedCharactersNone)
{
    for (const MarkdownKeyBinding& entry : MarkdownKeyBindings::all()) {
        const QKeyCombination combination = entry.sequence[0];
        const QKeyEvent event(QEvent::KeyPress, int(combination.key()), combination.keyboardModifiers());
        // Compares addresses, so the lookup must return a pointer into the table itself. Two
        // entries with the same key would fail here too, as one lookup cannot return both.
        EXPECT_EQ(MarkdownKeyBindings::binding(event), &entry) << entry.action.toStdString();
    }
    // Shift-8 arrives as "*": read as the key below, with Ctrl a command.
    const QKeyEvent bullet(QEvent::KeyPress, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier,
                           QStringLiteral("*"));
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(MarkdownKeyBindings::binding(bullet), nullptr);
    EXPECT_EQ(MarkdownKeyBindings::binding(bullet)->action, QStringLiteral("bulletList"));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
    } typed[] = {
        {Qt::Key_A, Qt::NoModifier, "a"},           {Qt::Key_Z, Qt::ShiftModifier, "Z"},
        {Qt::Key_Asterisk, Qt::ShiftModifier, "*"}, {Qt::Key_Return, Qt::NoModifier, "\r"},
        {Qt::Key_1, Qt::KeypadModifier, "1"},
    };
    for (const auto& key : typed) {
        const QKeyEvent event(QEvent::KeyPress, key.key, key.modifiers, QString::fromLatin1(key.text));
        EXPECT_EQ(MarkdownKeyBindings::binding(event), nullptr) << key.text;
    }
}

TEST(MarkdownKeyBindingsTable, NoTwoActionsShareASequence)
{
    const auto& table = MarkdownKeyBindings::all();
    // Maps each sequence to the action that took it first, so that a failure can name both.
    QHash<QKeySequence, QString> seen;
    for (const MarkdownKeyBinding& binding : table) {
        EXPECT_FALSE(binding.sequence.isEmpty()) << binding.action.toStdString();
        EXPECT_FALSE(seen.contains(binding.sequence))
            << binding.action.toStdString() << " and " << seen.value(binding.sequence).toStdString();
        seen.insert(binding.sequence, binding.action);
    }
    // No command takes a key the text view itself answers.
    const QKeySequence::StandardKey own[] = {QKeySequence::Undo,
                                             QKeySequence::Redo,
                                             QKeySequence::Copy,
                                             QKeySequence::Cut,
                                             QKeySequence::Paste,
                                             QKeySequence::SelectAll,
                                             QKeySequence::MoveToNextWord,
                                             QKeySequence::MoveToPreviousWord,
                                             QKeySequence::MoveToStartOfDocument,
                                             QKeySequence::MoveToEndOfDocument,
                                             QKeySequence::DeleteStartOfWord,
                                             QKeySequence::DeleteEndOfWord,
                                             QKeySequence::SelectNextWord,
                                             QKeySequence::SelectPreviousWord};
    for (QKeySequence::StandardKey key : own) {
        // A standard key can have several sequences, depending on the platform, so each of them is
        // compared with the table.
        for (const QKeySequence& sequence : QKeySequence::keyBindings(key)) {
            // An entry without a command may share such a key; one with a command would compete
            // with the view's own handling.
            for (const MarkdownKeyBinding& binding : table)
                EXPECT_TRUE(!binding.command || binding.sequence != sequence) << binding.action.toStdString();
        }
    }
}

TEST_F(MarkdownTextViewTest, PictureOfTypedMarkdown)
{
    load(QString(), 0);
    QTest::keyClicks(&view, QStringLiteral("Typed in the live editor"));
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("- a list item"));
    // Return after a list item starts the next one, so "second" is typed without a marker and
    // still ends up as "- second".
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("second"));
    EXPECT_EQ(view.text(), QStringLiteral("Typed in the live editor\n- a list item\n- second"));
    // Checks that the widget renders and the file can be written, not what the picture shows. The
    // name is fixed, so each run overwrites the last picture.
    ASSERT_TRUE(view.grab().save(QDir::temp().filePath(QStringLiteral("kelvo-markdown-textview.png"))));
}

} // namespace
