/*
 * Tests text that carries attributes in runs, together with the shared attribute sets those runs
 * hold. Fixed cases pin down ranges, inheritance and coalescing. Random ones apply the same edits
 * to the text and to a plain model, or build one result by two routes, and require both to agree.
 * Throughout, a range is a location and a length, runs cover the text without gaps, and
 * neighbouring runs differ. The random generators have fixed seeds, so a failure comes back on the
 * next run.
 */
#include <Platform/Text/AttributedText.h>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>

using namespace Platform;
namespace A = Platform::TextAttribute;

namespace {

// The runs written as text: "[0,3){Kelvo.role=x} [3,5){}" makes a failure readable.
QString describe(const AttributedText& text)
{
    QStringList parts;
    for (const AttributeRun& run : text.runs()) {
        QStringList entries;
        // Strings, integers and flags are printed in full. Other values, such as fonts, appear as
        // an ellipsis, so equal descriptions do not prove equal texts; tests that need that
        // compare the texts too.
        for (const auto& [key, value] : run.attributes) {
            QString shown;
            if (const auto* s = std::get_if<QString>(&value))
                shown = *s;
            else if (const auto* i = std::get_if<qint64>(&value))
                shown = QString::number(*i);
            else if (const auto* b = std::get_if<bool>(&value))
                shown = *b ? u"true"_qs : u"false"_qs;
            else
                shown = u"…"_qs;
            entries << key.name() + u'=' + shown;
        }
        parts << u"[%1,%2){%3}"_qs.arg(run.range.location).arg(run.range.end()).arg(entries.join(u','));
    }
    return parts.join(u' ');
}

// A set with a single role, the short way to tell runs apart in the tests below.
TextAttributes role(const QString& name)
{
    return TextAttributes{{A::kelvoRole, name}};
}

// Runs of roles a, b, c over a text of the given length: gaps, runs reaching
// past either end, empty and negative lengths, and now and then (one in
// stepBackOneIn) a step back, so that the runs come out of order.
std::vector<AttributeRun> randomRuns(QRandomGenerator& random, qsizetype length, int stepBackOneIn)
{
    std::vector<AttributeRun> runs;
    // Starts between -2 and 2, so some first runs begin before the text and others leave a gap at
    // its start.
    qsizetype position = random.bounded(-2, 3);
    while (position < length + 3) {
        // From -1 to 5, which includes negative and empty lengths on purpose.
        const qsizetype size = random.bounded(-1, 6);
        runs.push_back({TextRange{position, size}, role(QString(QChar(u'a' + random.bounded(3))))});
        // The next run normally starts 0 to 2 characters after this one ends; a step back moves it
        // up to 3 before that. The average step is forward, so the loop comes to an end.
        position += size + (random.bounded(stepBackOneIn) == 0 ? -random.bounded(4) : random.bounded(3));
    }
    return runs;
}

} // namespace

TEST(AttributeKey, StandardAndCustomNames)
{
    EXPECT_EQ(A::kelvoRole.name(), u"Kelvo.role"_qs);
    EXPECT_EQ(A::kelvoLink.name(), u"KelvoLink"_qs);
    EXPECT_EQ(A::wikiLinkID.name(), u"Kelvo.wikiLinkID"_qs);
    // Looking up a built-in name gives the built-in key itself, not a second key with the same
    // name.
    EXPECT_EQ(AttributeKey::named(u"Kelvo.hidden"), A::kelvoHidden);
    const AttributeKey custom = AttributeKey::named(u"Example.custom");
    EXPECT_EQ(AttributeKey::named(u"Example.custom"), custom);
    EXPECT_NE(custom, A::font);
    EXPECT_EQ(custom.name(), u"Example.custom"_qs);
}

TEST(TextAttributes, SetMergeRemoveAndTypedReads)
{
    // The plain 2 is held as a 64-bit integer, which is the type the typed reading must ask for.
    TextAttributes attributes{{A::kelvoDepth, 2}, {A::kelvoHidden, true}};
    EXPECT_EQ(attributes.get<qint64>(A::kelvoDepth), 2);
    EXPECT_TRUE(attributes.flag(A::kelvoHidden));
    EXPECT_FALSE(attributes.get<QString>(A::kelvoDepth)); // wrong type gives nothing

    // In a merge the incoming set wins for keys both have, so depth turns from 2 to 3. Role is new
    // and hidden stays, which makes three keys.
    attributes.merge(TextAttributes{{A::kelvoDepth, 3}, {A::kelvoRole, u"quote"_qs}});
    EXPECT_EQ(attributes.get<qint64>(A::kelvoDepth), 3);
    EXPECT_EQ(attributes.size(), 3);
    attributes.remove(A::kelvoHidden);
    EXPECT_FALSE(attributes.contains(A::kelvoHidden));
    // Insertion order does not matter for equality.
    EXPECT_EQ(attributes, (TextAttributes{{A::kelvoRole, u"quote"_qs}, {A::kelvoDepth, 3}}));
}

TEST(TextAttributes, FontNeverCarriesDecorations)
{
    QFont struck(u"DejaVu Sans"_qs, 12);
    struck.setStrikeOut(true);
    struck.setUnderline(true);
    TextAttributes attributes{{A::strikethroughStyle, TextLineStyle::single}};
    // Underline and strikeout are attributes of their own, so they are stripped from a font as it
    // is stored, while its other traits stay. The strikethrough set earlier as an attribute is not
    // touched by this.
    attributes.set(A::font, struck);
    const QFont stored = *attributes.get<QFont>(A::font);
    EXPECT_FALSE(stored.strikeOut());
    EXPECT_FALSE(stored.underline());
    EXPECT_EQ(stored.pointSize(), 12);
    EXPECT_EQ(attributes.get<qint64>(A::strikethroughStyle), TextLineStyle::single);
}

// Every run and fragment of a long note holds a set: one pointer each,
// shared between copies, and a change to one copy never reaches the others.
TEST(TextAttributes, CopiesShareOneSetAndChangeApart)
{
    // The set must remain a single pointer; a second member would enlarge every run.
    EXPECT_EQ(sizeof(TextAttributes), sizeof(void*));
    const TextAttributes original{{A::kelvoDepth, 2}, {A::kelvoHidden, true}};
    // Each row is one way to change a set. All of them must first separate the copy from the list
    // it shares with the original.
    const struct {
        const char* name;
        void (*change)(TextAttributes&);
    } cases[] = {
        {"set a new key", [](TextAttributes& set) { set.set(A::kelvoRole, u"quote"_qs); }},
        {"set a key again", [](TextAttributes& set) { set.set(A::kelvoDepth, 5); }},
        {"remove a key", [](TextAttributes& set) { set.remove(A::kelvoHidden); }},
        {"merge",
         [](TextAttributes& set) {
             set.merge({{A::kelvoDepth, 4}, {A::kelvoRole, u"quote"_qs}});
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TextAttributes copy = original;
        // Confirms that the copy really shares its list before the change; without that the checks
        // below would prove nothing about separating.
        ASSERT_EQ(copy.identity(), original.identity());
        testCase.change(copy);
        EXPECT_NE(copy, original);
        EXPECT_NE(copy.identity(), original.identity());
        EXPECT_EQ(original.size(), 2);
        EXPECT_EQ(original.get<qint64>(A::kelvoDepth), 2);
        EXPECT_TRUE(original.flag(A::kelvoHidden));
    }

    TextAttributes same = original;
    // Setting a value that is already there changes nothing, so the copy keeps sharing the list.
    same.set(A::kelvoDepth, 2);
    EXPECT_EQ(same.identity(), original.identity());

    TextAttributes emptied = original;
    emptied.remove(A::kelvoDepth);
    emptied.remove(A::kelvoHidden);
    EXPECT_TRUE(emptied.isEmpty());
    EXPECT_EQ(emptied.begin(), emptied.end());
    // Empty sets hold no list at all. One emptied by removals is therefore equal to one that was
    // never filled.
    EXPECT_EQ(emptied.identity(), nullptr);
    EXPECT_EQ(emptied, TextAttributes());
    emptied.merge(original);
    // Merging into an empty set adopts the other list instead of building an equal one.
    EXPECT_EQ(emptied.identity(), original.identity());
}

TEST(AttributedText, LaterFontReplacesEarlierWholeAndKeepsDecorations)
{
    AttributedText text(u"abcdef"_qs);
    QFont bold(u"DejaVu Serif"_qs, 20);
    bold.setBold(true);
    // The bold font covers the whole text, the underline [0,3) and the strikethrough [2,6). The
    // plain font then replaces [1,5).
    text.addAttribute(A::font, bold, {0, 6});
    text.addAttribute(A::underlineStyle, TextLineStyle::single, {0, 3});
    text.addAttribute(A::strikethroughStyle, TextLineStyle::single, {2, 4});
    const QFont plain(u"DejaVu Sans Mono"_qs, 11);
    text.addAttribute(A::font, plain, {1, 4});

    // Index 2 lies under all of them: it must show the plain font with nothing left of the bold
    // one, and still have both decorations. Indexes 0 and 5 lie outside the replacement and stay
    // bold.
    const QFont replaced = *text.attributeAs<QFont>(A::font, 2);
    EXPECT_EQ(replaced.family(), u"DejaVu Sans Mono"_qs);
    EXPECT_FALSE(replaced.bold()); // replaced whole, not merged
    EXPECT_EQ(text.attributeAs<qint64>(A::underlineStyle, 2), TextLineStyle::single);
    EXPECT_EQ(text.attributeAs<qint64>(A::strikethroughStyle, 2), TextLineStyle::single);
    EXPECT_TRUE(text.attributeAs<QFont>(A::font, 0)->bold());
    EXPECT_TRUE(text.attributeAs<QFont>(A::font, 5)->bold());
}

TEST(AttributedText, SetAddRemoveKeepRunsCoalesced)
{
    AttributedText text(u"0123456789"_qs, role(u"paragraph"_qs));
    // Splits the single run in three, since characters 2 to 4 now differ from those around them.
    text.addAttribute(A::kelvoHidden, true, {2, 3});
    EXPECT_EQ(
        describe(text),
        u"[0,2){Kelvo.role=paragraph} [2,5){Kelvo.hidden=true,Kelvo.role=paragraph} [5,10){Kelvo.role=paragraph}"_qs);

    // With the difference gone the three runs are equal again and must join into one.
    text.removeAttribute(A::kelvoHidden, {0, 10});
    EXPECT_EQ(describe(text), u"[0,10){Kelvo.role=paragraph}"_qs);

    // Two writes to the same range, the second restoring the original role: the split made by the
    // first may not survive.
    text.setAttributes(role(u"heading"_qs), {3, 4});
    text.setAttributes(role(u"paragraph"_qs), {3, 4});
    EXPECT_EQ(text.runCount(), 1);

    text.setAttributes({}, {8, 100}); // clipped to the text
    EXPECT_EQ(describe(text), u"[0,8){Kelvo.role=paragraph} [8,10){}"_qs);
    text.addAttributes(role(u"x"_qs), {-5, 0}); // empty after clipping: nothing
    EXPECT_EQ(text.runCount(), 2);
}

TEST(AttributedText, AttributeAtGivesLongestEffectiveRange)
{
    // Depth covers [0,8) and role [4,12), which gives three runs: [0,4), [4,8) and [8,12).
    AttributedText text(u"aaaabbbbcccc"_qs);
    text.addAttribute(A::kelvoDepth, 1, {0, 8});
    text.addAttribute(A::kelvoRole, u"r"_qs, {4, 8}); // splits the depth run in two

    TextRange effective;
    // Asking for one key looks past run borders where only other keys change. Depth is the same in
    // the first two runs, so the range is [0,8) although index 5 lies in the second.
    EXPECT_EQ(text.attribute(A::kelvoDepth, 5, &effective), AttributeValue(qint64(1)));
    EXPECT_EQ(effective, (TextRange{0, 8}));
    // An absent value has a range too: the stretch over which the key is missing.
    EXPECT_EQ(text.attribute(A::kelvoDepth, 9, &effective), std::nullopt);
    EXPECT_EQ(effective, (TextRange{8, 4}));
    // The last argument limits the search, so the range found is cut to [3,6).
    text.attribute(A::kelvoDepth, 5, &effective, TextRange{3, 3});
    EXPECT_EQ(effective, (TextRange{3, 3}));

    // Asking for the whole set gives the run itself, here [4,8), because role changes at 4.
    text.attributes(5, &effective);
    EXPECT_EQ(effective, (TextRange{4, 4}));
    // An index equal to the length is allowed and gives an empty set.
    EXPECT_TRUE(text.attributes(12).isEmpty());
}

TEST(AttributedText, ForEachValueJoinsRunsWithTheSameValue)
{
    AttributedText text(u"abcdefgh"_qs);
    text.addAttribute(A::kelvoHidden, true, {0, 4});
    text.addAttribute(A::kelvoRole, u"a"_qs, {0, 2});
    text.addAttribute(A::kelvoRole, u"b"_qs, {2, 6});
    std::vector<std::pair<TextRange, bool>> seen;
    // The range [1,7) crosses three runs, but hidden changes only at 4. The callback therefore
    // sees [1,4) with a value and [4,7) with a null pointer for the missing one.
    text.forEachValue(A::kelvoHidden, {1, 6}, [&](TextRange range, const AttributeValue* value) {
        seen.emplace_back(range, value != nullptr);
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(TextRange{1, 3}, true));
    EXPECT_EQ(seen[1], std::make_pair(TextRange{4, 3}, false));

    int visited = 0;
    // Returning false stops the walk. The text has three runs, and the second call ends it.
    text.forEachRun(text.fullRange(), [&](TextRange, const TextAttributes&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);
}

TEST(AttributedText, ReplaceCharactersShiftsRunsAndInherits)
{
    // One edit of the text "aaBBcc", and the runs expected after it as describe prints them.
    struct Case {
        const char* name;
        TextRange range;
        QString replacement;
        QString expected;
    };
    // Starting text "aaBBcc": roles a on [0,2), B on [2,4), c on [4,6).
    const Case cases[] = {
        {"insert inherits the character before",
         {2, 0},
         u"xx"_qs,
         u"[0,4){Kelvo.role=a} [4,6){Kelvo.role=B} [6,8){Kelvo.role=c}"_qs},
        {"insert at start inherits the first",
         {0, 0},
         u"x"_qs,
         u"[0,3){Kelvo.role=a} [3,5){Kelvo.role=B} [5,7){Kelvo.role=c}"_qs},
        {"replace inherits the first replaced", {1, 3}, u"y"_qs, u"[0,2){Kelvo.role=a} [2,4){Kelvo.role=c}"_qs},
        {"delete joins equal neighbours", {2, 2}, QString(), u"[0,2){Kelvo.role=a} [2,4){Kelvo.role=c}"_qs},
        {"delete everything", {0, 6}, QString(), QString()},
        {"append at end", {6, 0}, u"z"_qs, u"[0,2){Kelvo.role=a} [2,4){Kelvo.role=B} [4,7){Kelvo.role=c}"_qs},
    };
    // Each also with the text held elsewhere (the editor keeps the previous
    // one), which must not change.
    for (const Case& c : cases) {
        for (const bool shared : {false, true}) {
            AttributedText text(u"aaBBcc"_qs);
            text.setAttributes(role(u"a"_qs), {0, 2});
            text.setAttributes(role(u"B"_qs), {2, 2});
            text.setAttributes(role(u"c"_qs), {4, 2});
            // A second QString sharing the same buffer forces the edit to make its own copy. If it
            // wrote in place, this string would change as well.
            const QString held = shared ? text.string() : QString();
            text.replaceCharacters(c.range, c.replacement);
            EXPECT_EQ(describe(text), c.expected) << c.name;
            // The characters are checked against QString's own replace, separately from the runs.
            EXPECT_EQ(text.string(), u"aaBBcc"_qs.replace(c.range.location, c.range.length, c.replacement)) << c.name;
            EXPECT_EQ(held, shared ? u"aaBBcc"_qs : QString()) << c.name;
        }
    }

    AttributedText into(u"abc"_qs, role(u"x"_qs));
    AttributedText piece(u"12"_qs, role(u"y"_qs));
    // An inserted attributed text keeps its own attributes instead of inheriting, so the single
    // run of x is split around it.
    into.insert(1, piece);
    EXPECT_EQ(into.string(), u"a12bc"_qs);
    EXPECT_EQ(describe(into), u"[0,1){Kelvo.role=x} [1,3){Kelvo.role=y} [3,5){Kelvo.role=x}"_qs);
}

TEST(AttributedText, SubstringAndAppendRoundTrip)
{
    AttributedText text(u"hello world"_qs);
    text.addAttribute(A::kelvoRole, u"w1"_qs, {0, 5});
    text.addAttribute(A::kelvoRole, u"w2"_qs, {6, 5});
    const AttributedText head = text.substring({0, 7});
    // The length reaches past the end and is clipped, leaving [7,11).
    const AttributedText tail = text.substring({7, 100});
    EXPECT_EQ(describe(head), u"[0,5){Kelvo.role=w1} [5,6){} [6,7){Kelvo.role=w2}"_qs);
    AttributedText joined = head;
    joined.append(tail);
    // The cut at 7 went through "world", so both pieces carry w2 at the seam. Unless those runs
    // join, the result has one run more than the original.
    EXPECT_EQ(joined, text); // the seam is coalesced again
    joined.append(u"!"_qs, role(u"w2"_qs));
    // Runs of a substring count from its own start: [6,12) in the joined text becomes [0,6).
    EXPECT_EQ(describe(joined.substring({6, 6})), u"[0,6){Kelvo.role=w2}"_qs);
}

// Random operations against a model that keeps one attribute set per character.
TEST(AttributedText, RandomOperationsMatchAPerCharacterModel)
{
    QRandomGenerator random(20261212);
    for (int round = 0; round < 40; ++round) {
        AttributedText text(QString(40, u'x'));
        std::vector<TextAttributes> model(40);
        // The start may equal the length and the length may be 0, so empty ranges and positions at
        // the very end come up too.
        auto randomRange = [&](qsizetype length) {
            const qsizetype start = random.bounded(int(length + 1));
            return TextRange{start, qsizetype(random.bounded(int(length - start + 1)))};
        };
        for (int step = 0; step < 200; ++step) {
            const TextRange range = randomRange(text.length());
            const AttributeKey key = random.bounded(2) ? A::kelvoRole : A::kelvoDepth;
            const AttributeValue value = key == A::kelvoRole ? AttributeValue(QString(QChar(u'a' + random.bounded(3))))
                                                             : AttributeValue(qint64(random.bounded(3)));
            // Each operation is done on the text and repeated character by character on the model.
            // The last choice changes nothing and compares a substring instead.
            switch (random.bounded(5)) {
            case 0:
                text.addAttribute(key, value, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model[i].set(key, value);
                break;
            case 1:
                text.removeAttribute(key, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model[i].remove(key);
                break;
            case 2: {
                TextAttributes replacement;
                replacement.set(key, value);
                text.setAttributes(replacement, range);
                for (qsizetype i = range.location; i < range.end(); ++i)
                    model[i] = replacement;
                break;
            }
            case 3: {
                // Half of the edits are keystrokes: a few characters inside or beside one run.
                const TextRange edited
                    = random.bounded(2)
                          ? range
                          : TextRange{range.location, std::min<qsizetype>(random.bounded(3), range.length)};
                const qsizetype inserted = random.bounded(4);
                // The expected inheritance: the first replaced character, else the one before the
                // insertion, else the first in the text, else nothing. It is read before the model
                // changes, because the edit may remove the very character it comes from.
                TextAttributes inherited = edited.length > 0     ? model[edited.location]
                                           : edited.location > 0 ? model[edited.location - 1]
                                           : !model.empty()      ? model[0]
                                                                 : TextAttributes{};
                // Typed text may bring its own attributes (the typing attributes).
                if (random.bounded(2)) {
                    TextAttributes typing;
                    typing.set(A::kelvoRole, AttributeValue(QString(QChar(u'a' + random.bounded(3)))));
                    // Half of the typed pieces match the attributes around them, which must then
                    // join the neighbouring run instead of forming a new one.
                    if (random.bounded(2))
                        typing = inherited;
                    text.replaceCharacters(edited, AttributedText(QString(inserted, u'y'), typing));
                    inherited = typing;
                } else {
                    text.replaceCharacters(edited, QString(inserted, u'y'));
                }
                // The model follows in two steps, removing first and inserting after, so the
                // position stays valid for both.
                model.erase(model.begin() + edited.location, model.begin() + edited.end());
                model.insert(model.begin() + edited.location, inserted, inherited);
                break;
            }
            default: {
                const AttributedText part = text.substring(range);
                ASSERT_EQ(part.length(), range.length);
                for (qsizetype i = 0; i < range.length; ++i)
                    ASSERT_EQ(part.attributes(i), model[range.location + i]);
                break;
            }
            }
            ASSERT_EQ(text.length(), qsizetype(model.size()));
            // Runs cover the text without gaps, neighbours differ, and every character matches.
            qsizetype expectedStart = 0;
            // The invariants are checked after every step and not only at the end, so a failure
            // points to the operation that caused it.
            const std::vector<AttributeRun> runs = text.runs();
            for (std::size_t r = 0; r < runs.size(); ++r) {
                ASSERT_EQ(runs[r].range.location, expectedStart);
                ASSERT_GT(runs[r].range.length, 0);
                if (r > 0) {
                    ASSERT_FALSE(runs[r].attributes == runs[r - 1].attributes);
                }
                for (qsizetype i = runs[r].range.location; i < runs[r].range.end(); ++i)
                    ASSERT_EQ(runs[r].attributes, model[i]) << "round " << round << " step " << step;
                expectedStart = runs[r].range.end();
            }
            // The last run must end exactly at the end of the text; the loop alone would not
            // notice missing runs.
            ASSERT_EQ(expectedStart, text.length());
        }
    }
}

// Keystrokes inside runs move the runs after them lazily: typing that
// wanders back and forth across the text, with reads, copies and
// comparisons between the keys, sees every run where a per-character model
// has it, and equals the same text built afresh.
TEST(AttributedText, KeystrokesWanderingAcrossRunsKeepEveryRunInPlace)
{
    QRandomGenerator random(20261216);
    AttributedText text;
    std::vector<TextAttributes> model;
    // Thirty runs of five characters, 150 in all, with depth cycling through 0, 1 and 2 so that no
    // two neighbours are equal and every run stays separate.
    for (int run = 0; run < 30; ++run) {
        TextAttributes attributes;
        attributes.set(A::kelvoDepth, AttributeValue(qint64(run % 3)));
        text.append(QString(5, u'x'), attributes);
        model.insert(model.end(), 5, attributes);
    }
    qsizetype caret = 70;
    for (int key = 0; key < 400; ++key) {
        // Mostly near the last key, now and then anywhere.
        caret = random.bounded(4) == 0 ? qsizetype(random.bounded(int(text.length())))
                                       : std::clamp<qsizetype>(caret + random.bounded(7) - 3, 1, text.length() - 1);
        // Deletes about once in three keys, and only while more than 20 characters remain, so the
        // text cannot run empty.
        if (random.bounded(3) == 0 && text.length() > 20) {
            text.deleteCharacters(TextRange{caret, 1});
            model.erase(model.begin() + caret);
        } else {
            const qsizetype typed = 1 + random.bounded(2);
            text.replaceCharacters(TextRange{caret, 0}, QString(typed, u'y'));
            model.insert(model.begin() + caret, typed, model[std::size_t(caret - 1)]);
            caret += typed;
        }
        ASSERT_EQ(text.length(), qsizetype(model.size()));
        for (const qsizetype at : {qsizetype(0), caret - 1, text.length() / 2, text.length() - 1})
            ASSERT_EQ(text.attributes(at), model[std::size_t(at)]) << "key " << key << " at " << at;
        qsizetype expectedStart = 0;
        for (const AttributeRun& run : text.runs()) {
            ASSERT_EQ(run.range.location, expectedStart) << "key " << key;
            for (qsizetype i = run.range.location; i < run.range.end(); ++i)
                ASSERT_EQ(run.attributes, model[std::size_t(i)]) << "key " << key << " at " << i;
            expectedStart = run.range.end();
        }
        // Rebuilt from its own runs, the text must compare equal in both directions. A comparison
        // that overlooked moves still pending on one side would fail in one of them.
        const AttributedText afresh = AttributedText::fromRuns(text.string(), text.runs());
        ASSERT_TRUE(text == afresh && afresh == text) << "key " << key;
        if (key % 50 == 0) {
            // A copy edited elsewhere parts from the original.
            AttributedText copy = text;
            // The new character takes the attributes of the one before it, so deleting it again
            // must bring the copy back to equality, runs included.
            copy.replaceCharacters(TextRange{1, 0}, QStringLiteral("z"));
            ASSERT_FALSE(copy == text);
            copy.deleteCharacters(TextRange{1, 1});
            ASSERT_TRUE(copy == text);
            // Typed into, then pasted whole: its runs land where they read.
            AttributedText pasted(QStringLiteral("ab"));
            // Pasting the whole text at the front must carry all its runs over at their true
            // places. The two characters after it have no attributes and form the last run, as the
            // expected list spells out.
            pasted.replaceCharacters(TextRange{0, 0}, text);
            ASSERT_EQ(pasted.runs(), AttributedText::fromRuns(text.string() + QStringLiteral("ab"), [&] {
                std::vector<AttributeRun> runs = text.runs();
                runs.push_back({TextRange{text.length(), 2}, TextAttributes()});
                return runs;
            }()).runs()) << "key " << key;
        }
    }
}

// Keys in the first half of a long text move the characters before them,
// into room kept before the first one: random keys and pastes, mostly near
// the top, with copies taken and edited between them, read as the same
// edits of a plain string do, and the text stays one terminated buffer.
TEST(AttributedText, EditsNearTheTopOfALongTextReadAsAPlainString)
{
    // Each edit is made twice, on the attributed text and on an ordinary QString, and the strings
    // must match after every key.
    QRandomGenerator random(20261218);
    QString plain;
    for (int index = 0; index < 20000; ++index)
        plain.append(QChar(u'a' + index % 26));
    AttributedText text(plain);
    std::optional<std::pair<AttributedText, QString>> copy;
    for (int key = 0; key < 3000; ++key) {
        const qsizetype length = plain.size();
        // Three edits in four fall within the first 300 of some 20000 characters, where moving the
        // short part in front is the cheaper way.
        const qsizetype at = random.bounded(4) == 0 ? qsizetype(random.bounded(int(length)))
                                                    : qsizetype(random.bounded(std::min(int(length), 300)));
        // About a third of the keys remove up to five characters, cut short where the text ends.
        const qsizetype removed = std::min<qsizetype>(random.bounded(3) == 0 ? random.bounded(6) : 0, length - at);
        // One key in forty pastes up to 2999 characters, enough to use up room kept at the front;
        // the rest insert at most two.
        const QString inserted = random.bounded(40) == 0 ? QString(random.bounded(1, 3000), QChar(u'0' + key % 10))
                                                         : QString(random.bounded(3), QChar(u'A' + key % 26));
        text.replaceCharacters(TextRange{at, removed}, inserted);
        plain.replace(at, removed, inserted);
        ASSERT_EQ(text.string(), plain) << "key " << key;
        // Qt promises a terminating zero after a string's data, and moving characters within the
        // buffer must keep it in place.
        ASSERT_EQ(text.string().constData()[plain.size()], QChar(u'\0')) << "key " << key;
        if (key % 97 == 0) {
            // A copy parts from the text at its first edit, in either.
            if (copy) {
                // The text has had 97 edits since this copy was taken. The copy must still read as
                // it did then, with only this insertion added.
                copy->first.replaceCharacters(TextRange{1, 0}, QStringLiteral("z"));
                copy->second.insert(1, u'z');
                ASSERT_EQ(copy->first.string(), copy->second) << "key " << key;
            }
            copy.emplace(text, plain);
        }
    }
    // The last copy is taken at key 2910, so it has to outlast 89 further edits to the text.
    ASSERT_EQ(copy->first.string(), copy->second);
}

// A long text reserved for editing while another holder shares it is copied
// once, with room on both sides: keys at its top and at its end then go into
// that one buffer, the holder's text stays as it was, and the text reads as
// the same edits of a plain string.
TEST(AttributedText, ReservedLongTextTakesKeysAtEitherEndInPlace)
{
    const QString held(20000, u'a');
    QString plain = held;
    AttributedText text(held);
    // True says that a copy was made: held shares the buffer here. The second call at the end
    // returns false, as the text is by then its sole owner and has the room.
    ASSERT_TRUE(text.reserveForEditing());
    // Finds where the allocation begins, not where the characters do. Keys at the top move the
    // first character into the free space before it, so the plain data pointer would change even
    // without a new buffer.
    const auto buffer = [&text] { return text.string().constData() - text.string().data_ptr().freeSpaceAtBegin(); };
    const QChar* const reserved = buffer();
    for (int key = 0; key < 200; ++key) {
        // Even keys type at the end, odd ones near the top at key / 2: key 1 at 0, key 3 at 1, key
        // 5 at 2.
        const qsizetype at = key % 2 ? key / 2 : plain.size();
        // Every seventh key also replaces the character before it. The first odd key to do so is
        // 13, at position 6, so the start of the range stays above zero.
        const qsizetype removed = key % 7 == 6 ? 1 : 0;
        text.replaceCharacters(TextRange{at - removed, removed}, QStringLiteral("k"));
        plain.replace(at - removed, removed, u"k"_qs);
        ASSERT_EQ(text.string(), plain) << "key " << key;
        // The room reserved on both sides must last for all 200 keys without another allocation.
        ASSERT_EQ(buffer(), reserved) << "key " << key;
    }
    EXPECT_EQ(held, QString(20000, u'a'));
    EXPECT_FALSE(text.reserveForEditing());
}

TEST(TextParagraphStyle, ValueSemantics)
{
    TextParagraphStyle a;
    a.setHeadIndent(24);
    a.setTabStops({{28, TextAlignment::left}});
    // The copy is equal until one of the two is changed, and the change stays with that one.
    TextParagraphStyle b = a;
    EXPECT_EQ(a, b);
    b.setLineSpacing(3);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.lineSpacing(), 0);
    EXPECT_EQ(b.headIndent(), 24);

    AttributedText text(u"line"_qs);
    text.addAttribute(A::paragraphStyle, a, text.fullRange());
    EXPECT_EQ(text.attributeAs<TextParagraphStyle>(A::paragraphStyle, 0)->headIndent(), 24);
}

TEST(AttributedText, AddingLayersInOrderEqualsAddingThemOneByOne)
{
    QRandomGenerator random(99);
    for (int round = 0; round < 50; ++round) {
        AttributedText sequential(QString(50, u'x'));
        sequential.addAttribute(A::kelvoCallout, u"base"_qs, {random.bounded(50), random.bounded(50)});
        // Both texts start from the same runs. One takes the layers singly and the other in a
        // single sweep, where a later layer must still win over an earlier one.
        AttributedText swept = sequential;
        std::vector<AttributedText::Layer> layers;
        for (int i = 0; i < 40; ++i) {
            TextAttributes attributes;
            // Key and kind of value are drawn separately, so a key may hold a number in one layer
            // and text in the next.
            attributes.set(random.bounded(2) ? A::kelvoDepth : A::kelvoRole,
                           random.bounded(2) ? AttributeValue(qint64(random.bounded(3))) : AttributeValue(u"v"_qs));
            if (random.bounded(8) == 0)
                attributes = {};
            // Ranges may begin before the text, end after it, or have a length of zero or less;
            // both routes must clip them alike.
            const TextRange range{random.bounded(-5, 55), random.bounded(-2, 20)};
            layers.push_back({range, attributes});
        }
        // Half the rounds give the layers by location, as the styler does.
        if (round % 2)
            std::stable_sort(layers.begin(), layers.end(),
                             [](const auto& a, const auto& b) { return a.range.location < b.range.location; });
        // Applied after the sorting above, so the two routes see the layers in the same order.
        for (const AttributedText::Layer& layer : layers)
            sequential.addAttributes(layer.attributes, layer.range);
        swept.addAttributesInOrder(layers);
        ASSERT_EQ(describe(swept), describe(sequential)) << "round " << round;
        ASSERT_EQ(swept, sequential);
    }
    AttributedText empty;
    // An empty text has no characters to cover, so a layer may not create a run.
    empty.addAttributesInOrder({{TextRange{0, 3}, role(u"x"_qs)}});
    EXPECT_EQ(empty.runCount(), 0);
}

// Building from runs gives exactly what setting each run in turn gives, in
// order or not, with runs outside the text, empty or equal to their neighbours.
TEST(AttributedText, FromRunsEqualsSettingEachRunInTurn)
{
    // What characters hold when no run covers them. The expected text starts with it everywhere,
    // and the given runs are written over it.
    const TextAttributes base = role(u"base"_qs);
    struct Case {
        const char* name;
        qsizetype length;
        std::vector<AttributeRun> runs;
    };
    // In the overlapping case a covers [0,4) and b then writes [2,6), so the later run wins on 2
    // and 3 and a keeps [0,2). In the clipped case [-2,1) shrinks to the first character, and
    // [4,13) to the last of five.
    const std::vector<Case> cases = {
        {"no runs", 6, {}},
        {"empty text", 0, {{{0, 2}, role(u"a"_qs)}}},
        {"gaps and touching runs", 10, {{{1, 2}, role(u"a"_qs)}, {{3, 2}, role(u"b"_qs)}, {{7, 1}, role(u"a"_qs)}}},
        {"whole text", 4, {{{0, 4}, role(u"a"_qs)}}},
        {"equal neighbours join", 8, {{{0, 2}, role(u"a"_qs)}, {{2, 3}, role(u"a"_qs)}, {{5, 3}, base}}},
        {"clipped and empty", 5, {{{-2, 3}, role(u"a"_qs)}, {{2, 0}, role(u"b"_qs)}, {{4, 9}, role(u"c"_qs)}}},
        {"overlap falls back", 9, {{{0, 4}, role(u"a"_qs)}, {{2, 4}, role(u"b"_qs)}, {{7, 1}, role(u"c"_qs)}}},
        {"out of order", 9, {{{5, 2}, role(u"a"_qs)}, {{1, 2}, role(u"b"_qs)}, {{6, 3}, role(u"c"_qs)}}},
    };
    for (const Case& test : cases) {
        AttributedText expected(QString(test.length, u'x'), base);
        for (const AttributeRun& run : test.runs)
            expected.setAttributes(run.attributes, run.range);
        const AttributedText built = AttributedText::fromRuns(QString(test.length, u'x'), test.runs, base);
        EXPECT_EQ(describe(built), describe(expected)) << test.name;
        EXPECT_EQ(built, expected) << test.name;
    }

    QRandomGenerator random(314);
    for (int round = 0; round < 100; ++round) {
        const qsizetype length = random.bounded(1, 60);
        // Now and then a step back, to take the general path.
        const std::vector<AttributeRun> runs = randomRuns(random, length, 12);
        AttributedText expected(QString(length, u'x'), base);
        for (const AttributeRun& run : runs)
            expected.setAttributes(run.attributes, run.range);
        ASSERT_EQ(AttributedText::fromRuns(QString(length, u'x'), runs, base), expected) << "round " << round;
    }
}

TEST(AttributedText, AppendingPiecesBuildsCoalescedRuns)
{
    AttributedText built;
    built.reserve(4);
    built.append(u"ab"_qs, role(u"a"_qs));
    // An empty piece must leave no trace. A run of length zero with role z would stand between the
    // two pieces of role a and keep them from joining.
    built.append(QString(), role(u"z"_qs));
    built.append(u"cd"_qs, role(u"a"_qs));
    built.append(u"e"_qs, role(u"b"_qs));
    EXPECT_EQ(built.string(), u"abcde"_qs);
    EXPECT_EQ(describe(built), u"[0,4){Kelvo.role=a} [4,5){Kelvo.role=b}"_qs);

    AttributedText expected(u"abcde"_qs, role(u"a"_qs));
    // The same text made by the other route, whole first and then changed at its last character.
    expected.setAttributes(role(u"b"_qs), {4, 1});
    EXPECT_EQ(built, expected);
}

// Merging may hand back either set's own list: the values must still be the merge's.
TEST(TextAttributes, MergeResultsWhenOneSideCoversTheOther)
{
    const TextAttributes colourAndRole{{A::foregroundColor, QColor(Qt::red)}, {A::kelvoRole, u"x"_qs}};
    struct Case {
        const char* name;
        TextAttributes into;
        TextAttributes other;
        TextAttributes expected;
    };
    // The rows cover each way the keys can relate: one set contains the other, they share a key
    // with a different value, they have none in common, they are the same list, or one is empty.
    const std::vector<Case> cases = {
        {"other covers every key", {{A::kelvoRole, u"a"_qs}}, colourAndRole, colourAndRole},
        {"already holds other", colourAndRole, {{A::kelvoRole, u"x"_qs}}, colourAndRole},
        {"same key, new value",
         colourAndRole,
         {{A::kelvoRole, u"y"_qs}},
         {{A::foregroundColor, QColor(Qt::red)}, {A::kelvoRole, u"y"_qs}}},
        {"disjoint keys",
         {{A::kelvoDepth, 2}},
         colourAndRole,
         {{A::foregroundColor, QColor(Qt::red)}, {A::kelvoRole, u"x"_qs}, {A::kelvoDepth, 2}}},
        {"the same list", colourAndRole, colourAndRole, colourAndRole},
        {"into nothing", {}, colourAndRole, colourAndRole},
        {"nothing into", colourAndRole, {}, colourAndRole},
    };
    for (const Case& test : cases) {
        TextAttributes merged = test.into;
        merged.merge(test.other);
        EXPECT_EQ(merged, test.expected) << test.name;
        // The sources are values: a later change to the result leaves them alone.
        merged.set(A::kelvoHidden, true);
        // The result may share its list with either input, so changing it has to make a copy
        // first. Otherwise the new key would appear in the set it was merged from.
        EXPECT_FALSE(test.other.contains(A::kelvoHidden)) << test.name;
        EXPECT_FALSE(test.into.contains(A::kelvoHidden)) << test.name;
    }
}

// Layers that share one attribute set, over runs that share one too: the
// sweep's reuse of merges must still give the one-by-one result.
TEST(AttributedText, AddingSharedLayersInOrderEqualsAddingThemOneByOne)
{
    // Three sets made once and copied from then on, so their lists have the same identity wherever
    // they turn up. That lets the sweep meet the same pair of lists again.
    const std::vector<TextAttributes> sets = {role(u"r"_qs), TextAttributes{{A::kelvoDepth, 1}},
                                              TextAttributes{{A::kelvoDepth, 2}, {A::kelvoRole, u"q"_qs}}};
    QRandomGenerator random(2718);
    for (int round = 0; round < 60; ++round) {
        AttributedText sequential(QString(60, u'x'), TextAttributes{{A::kelvoCallout, u"c"_qs}});
        // Four writes over the starting run leave stretches that share a list although other runs
        // lie between them.
        for (int i = 0; i < 4; ++i)
            sequential.setAttributes(sets[std::size_t(random.bounded(3))], {random.bounded(60), random.bounded(12)});
        AttributedText swept = sequential;
        std::vector<AttributedText::Layer> layers;
        for (int i = 0; i < 30; ++i) {
            const TextRange range{random.bounded(-3, 60), random.bounded(0, 25)};
            const TextAttributes& attributes = sets[std::size_t(random.bounded(3))];
            layers.push_back({range, attributes});
            // The one-by-one text is built as the layers are drawn, so both see the same order
            // without any sorting.
            sequential.addAttributes(attributes, range);
        }
        swept.addAttributesInOrder(layers);
        ASSERT_EQ(describe(swept), describe(sequential)) << "round " << round;
        ASSERT_EQ(swept, sequential);
    }
}

// The cache answers by the identities of the two lists. It holds every list it
// was given, so a list made after the first ones were dropped can never take a
// dropped list's address and receive its stale merge.
TEST(TextAttributesMergeCache, NeverAnswersForADroppedList)
{
    TextAttributesMergeCache cache;
    QRandomGenerator random(31);
    for (int round = 0; round < 200; ++round) {
        // Both sets are local to the round and give up their lists at its end, which leaves their
        // addresses free for the next round unless the cache still holds them.
        const TextAttributes below{{A::kelvoDepth, qint64(random.bounded(5))}, {A::kelvoRole, u"b"_qs}};
        const TextAttributes above{{A::kelvoRole, QString::number(random.bounded(5))}};
        ASSERT_EQ(cache.merged(below, above), below.merged(above)) << "round " << round;
        // Asked again with the same lists: the remembered merge.
        ASSERT_EQ(&cache.merged(below, above), &cache.merged(below, above));
    }
    const TextAttributes shared = role(u"s"_qs);
    // With one side empty there is nothing to merge, and the reference returned is the argument
    // itself. The caller must keep that argument alive for as long as it uses the result.
    EXPECT_EQ(&cache.merged(TextAttributes{}, shared), &shared);
    EXPECT_EQ(&cache.merged(shared, TextAttributes{}), &shared);
}

// Runs handed over (moved in) give the same text as runs shared, in order or not.
TEST(AttributedText, FromRunsTakenOverEqualsFromRunsShared)
{
    const TextAttributes base{{A::kelvoCallout, u"base"_qs}};
    QRandomGenerator random(2024);
    for (int round = 0; round < 100; ++round) {
        const qsizetype length = random.bounded(0, 50);
        std::vector<AttributeRun> runs = randomRuns(random, length, 10);
        const AttributedText shared = AttributedText::fromRuns(QString(length, u'x'), runs, base);
        // A copy is moved from, so the two builds start from equal lists. The move selects the
        // route that takes the runs over instead of sharing them.
        std::vector<AttributeRun> handedOver = runs;
        ASSERT_EQ(AttributedText::fromRuns(QString(length, u'x'), std::move(handedOver), base), shared)
            << "round " << round;
    }
}

// Many writes in one splice, over text that already has runs: the same runs
// as writing each in turn, coalesced.
TEST(AttributedText, SettingManyRunsAtOnceEqualsSettingEachInTurn)
{
    QRandomGenerator random(2718);
    for (int round = 0; round < 300; ++round) {
        const qsizetype length = random.bounded(0, 60);
        // The starting text already has runs in random places, so the writes have to cut through
        // some and join with others.
        const AttributedText start
            = AttributedText::fromRuns(QString(length, u'x'), randomRuns(random, length, 12), role(u"base"_qs));
        // Sorted and not overlapping, some clipped at either end or empty.
        std::vector<AttributeRun> writes;
        // With odds of one in 2^30 a step back practically does not occur, but a run of length -1
        // can still make the next one start earlier.
        for (AttributeRun& run : randomRuns(random, length, 1 << 30)) {
            // Drops negative lengths and whatever starts before the last kept run ends. What
            // remains is sorted without overlap, which is how the writes are handed over at once
            // below; empty runs stay in.
            if (run.range.length < 0 || (!writes.empty() && run.range.location < writes.back().range.end()))
                continue;
            writes.push_back(std::move(run));
        }
        AttributedText expected = start;
        for (const AttributeRun& run : writes)
            expected.setAttributes(run.attributes, run.range);
        AttributedText spliced = start;
        // The span selects the overload that takes all the writes in one call, where the expected
        // text was given them one at a time.
        spliced.setAttributes(std::span<const AttributeRun>(writes));
        ASSERT_EQ(describe(spliced), describe(expected)) << "round " << round;
        ASSERT_EQ(spliced, expected) << "round " << round;
    }
}
