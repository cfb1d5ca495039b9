#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace MarkdownEngine;
using Platform::AttributedText;
using Platform::TextAttributes;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
namespace A = Platform::TextAttribute;

namespace {

MarkdownEditorFragment make(qsizetype location, qsizetype length, Role role, int priority,
                            TextAttributes attributes = {}, bool hidden = false)
{
    MarkdownEditorFragment fragment;
    fragment.range = {location, length};
    fragment.role = role;
    fragment.priority = priority;
    fragment.attributes = std::move(attributes);
    fragment.isHidden = hidden;
    return fragment;
}

TextAttributes depth(qint64 value)
{
    return TextAttributes{{A::kelvoDepth, value}};
}

std::vector<TextRange> rangesOf(const std::vector<MarkdownEditorFragment>& fragments)
{
    std::vector<TextRange> result;
    for (const auto& fragment : fragments)
        result.push_back(fragment.range);
    return result;
}

} // namespace

TEST(FragmentRole, RawValuesAndSets)
{
    using namespace MarkdownEditorFragmentRoles;
    for (int index = 0; index < count; ++index) {
        const auto role = static_cast<Role>(index);
        EXPECT_EQ(fromRawValue(rawValue(role)), role);
    }
    EXPECT_EQ(rawValue(Role::headingMarker), u"headingMarker"_qs);
    EXPECT_EQ(fromRawValue(u"HeadingMarker"), std::nullopt);
    EXPECT_EQ(fromRawValue(u"nothing"), std::nullopt);
    int decorations = 0, hitTargets = 0;
    for (int index = 0; index < count; ++index) {
        decorations += isDecoration(static_cast<Role>(index));
        hitTargets += isHitTarget(static_cast<Role>(index));
    }
    EXPECT_EQ(decorations, 15);
    EXPECT_EQ(hitTargets, 9);
    EXPECT_TRUE(isDecoration(Role::taskCheckbox) && isHitTarget(Role::taskCheckbox));
    EXPECT_FALSE(isDecoration(Role::link));
}

TEST(FragmentStore, EmptyStore)
{
    const MarkdownEditorFragmentStore& store = MarkdownEditorFragmentStore::empty();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_TRUE(store.roles().empty());
    EXPECT_FALSE(store.isHidden(0));
    EXPECT_FALSE(store.hitTarget(0));
    EXPECT_TRUE(store.fragments(TextRange{0, 100}).empty());
    AttributedText text(u"abc"_qs, depth(9));
    store.apply(text, depth(1));
    EXPECT_EQ(text, AttributedText(u"abc"_qs, depth(1)));
    store.apply(text, {});
    EXPECT_EQ(text, AttributedText(u"abc"_qs));
}

TEST(FragmentStore, SortAndApplicationOrder)
{
    // Input order breaks ties: c before d (same location and priority).
    const std::vector<MarkdownEditorFragment> input{
        make(5, 1, Role::body, 0),          make(0, 4, Role::paragraph, 5),      make(0, 8, Role::heading, 2),
        make(2, 2, Role::tag, 2, depth(3)), make(2, 2, Role::link, 2, depth(4)),
    };
    const MarkdownEditorFragmentStore store(input);
    EXPECT_EQ(rangesOf(store.fragments()), (std::vector<TextRange>{{0, 8}, {0, 4}, {2, 2}, {2, 2}, {5, 1}}));
    EXPECT_EQ(store.fragments()[2].role, Role::tag);

    const auto order = MarkdownEditorFragmentStore::applicationOrder(input);
    std::vector<Role> roles;
    for (const auto& fragment : order)
        roles.push_back(fragment.role);
    // Priority 0 first; among priority 2 the longer heading, then left to right, ties by input order.
    EXPECT_EQ(roles, (std::vector<Role>{Role::body, Role::heading, Role::tag, Role::link, Role::paragraph}));

    AttributedText text(u"0123456789"_qs);
    store.apply(text, {});
    EXPECT_EQ(text.attributeAs<qint64>(A::kelvoDepth, 2), 4); // the later of equal fragments wins
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 2), u"paragraph"_qs);
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 6), u"heading"_qs);
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 9), std::nullopt);
}

TEST(FragmentStore, LongListsWithManyTiesKeepInputOrder)
{
    // Long enough that the sorts leave their short-run paths; few distinct
    // keys, so ties (told apart only by input order) are everywhere.
    QRandomGenerator random(11);
    std::vector<MarkdownEditorFragment> input;
    for (int i = 0; i < 500; ++i)
        input.push_back(make(random.bounded(6), random.bounded(3), Role::body, random.bounded(3), depth(i)));

    auto byLocation = input;
    std::stable_sort(byLocation.begin(), byLocation.end(), [](const auto& a, const auto& b) {
        return a.range.location != b.range.location ? a.range.location < b.range.location : a.priority < b.priority;
    });
    EXPECT_EQ(MarkdownEditorFragmentStore(input).fragments(), byLocation);

    auto byApplication = input;
    std::stable_sort(byApplication.begin(), byApplication.end(), [](const auto& a, const auto& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.range.length != b.range.length)
            return a.range.length > b.range.length;
        return a.range.location < b.range.location;
    });
    EXPECT_EQ(MarkdownEditorFragmentStore::applicationOrder(input), byApplication);

    // The last fragment applied over each character wins.
    AttributedText text(u"0123456789"_qs);
    MarkdownEditorFragmentStore(input).apply(text, {});
    for (qsizetype index = 0; index < 10; ++index) {
        std::optional<qint64> expected;
        for (const auto& fragment : byApplication)
            if (fragment.contains(index))
                expected = fragment.attributes.get<qint64>(A::kelvoDepth);
        EXPECT_EQ(text.attributeAs<qint64>(A::kelvoDepth, index), expected) << index;
    }
}

TEST(FragmentStore, HiddenRangesCoalesce)
{
    const MarkdownEditorFragmentStore touching({make(2, 3, Role::emphasisMarker, 31, {}, true),
                                                make(0, 2, Role::emphasisMarker, 31, {}, true),
                                                make(9, 0, Role::emphasisMarker, 31, {}, true)});
    EXPECT_EQ(touching.hiddenRanges(), (std::vector<TextRange>{{0, 5}}));
    EXPECT_TRUE(touching.isHidden(2));
    EXPECT_TRUE(touching.isHidden(4));
    EXPECT_FALSE(touching.isHidden(5));
    EXPECT_FALSE(touching.isHidden(9)); // an empty fragment hides nothing

    const MarkdownEditorFragmentStore apart({make(0, 2, Role::codeMarker, 31, {}, true),
                                             make(3, 1, Role::codeMarker, 31, {}, true),
                                             make(1, 1, Role::codeMarker, 31, {}, true)});
    EXPECT_EQ(apart.hiddenRanges(), (std::vector<TextRange>{{0, 2}, {3, 1}}));
    EXPECT_FALSE(apart.isHidden(2));
    EXPECT_TRUE(apart.isHidden(3));
}

TEST(FragmentStore, HitTargetsAndQueries)
{
    const MarkdownEditorFragmentStore store({
        make(0, 20, Role::table, 3),
        make(4, 6, Role::link, 0),
        make(4, 6, Role::wikiLink, 1),
        make(5, 2, Role::emphasisMarker, 31), // not a hit target
        make(12, 0, Role::tag, 0),
        make(0, 20, Role::tableCell, 2),
    });
    EXPECT_EQ(store.hitTarget(5)->role, Role::link); // smallest wins; equal lengths: first in store order
    EXPECT_EQ(store.hitTarget(15)->role, Role::table);
    EXPECT_FALSE(store.hitTarget(20));
    EXPECT_EQ(store.hitTarget(12)->role, Role::table); // the empty tag contains nothing

    EXPECT_EQ(store.fragment(5, Role::wikiLink)->range, (TextRange{4, 6}));
    EXPECT_FALSE(store.fragment(12, Role::tag));
    EXPECT_EQ(store.fragments(Role::tag).size(), 1u);        // empty fragments are still listed by role
    EXPECT_EQ(store.fragments(TextRange{10, 5}).size(), 2u); // table, tableCell
    EXPECT_TRUE(store.fragments(TextRange{5, 0}).empty());   // a query of length 0 finds nothing
    EXPECT_EQ(rangesOf(store.decorations(TextRange{4, 1})), (std::vector<TextRange>{{0, 20}, {0, 20}}));
    EXPECT_EQ(store.roles().size(), 6u);
}

TEST(FragmentStore, ApplyClipsToTheText)
{
    const MarkdownEditorFragmentStore store(
        {make(3, 10, Role::heading, 5, depth(1)), make(8, 4, Role::tag, 0, depth(2)), make(1, 0, Role::link, 9)});
    AttributedText text(u"012345"_qs);
    store.apply(text, {});
    EXPECT_EQ(text.attributeAs<qint64>(A::kelvoDepth, 5), 1);
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 2), std::nullopt);
    EXPECT_EQ(text.runCount(), 2);
}

TEST(FragmentStore, HiddenMarkerOverHeading)
{
    const QFont body = MarkdownFont::serif(15);
    MarkdownEditorFragment heading = make(
        0, 10, Role::heading, 5,
        TextAttributes{{A::font, MarkdownFont::serif(28.5, QFont::Bold)}, {A::foregroundColor, QColor(Qt::black)}});
    const auto marker = MarkdownEditorFragment::hidden({0, 2}, Role::headingMarker, body, 0.01);
    EXPECT_DOUBLE_EQ(marker.attributes.get<QFont>(A::font)->pointSizeF(), 0.1);
    EXPECT_EQ(marker.priority, 31);

    const MarkdownEditorFragmentStore store({marker, heading});
    AttributedText text(u"# Title   "_qs);
    store.apply(text, {});
    EXPECT_EQ(text.attributeAs<QColor>(A::foregroundColor, 0), QColor(Qt::transparent));
    EXPECT_DOUBLE_EQ(text.attributeAs<QFont>(A::font, 1)->pointSizeF(), 0.1);
    EXPECT_TRUE(text.attributes(1).flag(A::kelvoHidden));
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 1), u"headingMarker"_qs);
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 2), u"heading"_qs);
    EXPECT_FALSE(text.attributes(2).contains(A::kelvoHidden));
}

TEST(FragmentStore, ReplacementAttributesWinOverAttributes)
{
    MarkdownEditorFragment fragment = make(0, 3, Role::body, 0, depth(1));
    fragment.setReplacementAttributes(depth(2));
    fragment.attributes.set(A::kelvoRole, u"ignored"_qs); // replaced by the role's raw value
    AttributedText text(u"abc"_qs);
    MarkdownEditorFragmentStore({fragment}).apply(text, {});
    EXPECT_EQ(text.attributeAs<qint64>(A::kelvoDepth, 0), 2);
    EXPECT_EQ(text.attributeAs<QString>(A::kelvoRole, 0), u"body"_qs);
}

// A replacement text and replacement attributes are set apart from each
// other, and both count in equality: an empty text is not an absent one.
TEST(FragmentStore, ReplacementsAndEquality)
{
    const MarkdownEditorFragment plain = make(0, 3, Role::link, 5, depth(1));
    const auto changed = [&](auto change) {
        MarkdownEditorFragment fragment = plain;
        change(fragment);
        return fragment;
    };
    using F = MarkdownEditorFragment;
    struct Case {
        const char* name;
        F fragment;
        bool equal;
    };
    const Case cases[] = {
        {"a copy", plain, true},
        {"a replacement text", changed([](F& f) { f.setReplacement(u"x"_qs); }), false},
        {"an empty replacement text", changed([](F& f) { f.setReplacement(QString()); }), false},
        {"replacement attributes", changed([](F& f) { f.setReplacementAttributes(depth(2)); }), false},
        {"both set, then both cleared", changed([](F& f) {
             f.setReplacement(u"x"_qs);
             f.setReplacementAttributes(depth(2));
             f.setReplacement(std::nullopt);
             f.setReplacementAttributes({});
         }),
         true},
        {"another priority", changed([](F& f) { f.priority = 6; }), false},
        {"hidden", changed([](F& f) { f.isHidden = true; }), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.fragment == plain, c.equal) << c.name;

    F both = plain;
    both.setReplacement(u"x"_qs);
    both.setReplacementAttributes(depth(2));
    EXPECT_EQ(both.replacement(), u"x"_qs);
    EXPECT_EQ(both.replacementAttributes(), depth(2));
    F copy = both;
    copy.setReplacement(u"y"_qs); // a copy changes alone
    EXPECT_EQ(both.replacement(), u"x"_qs);
    EXPECT_EQ(copy.replacementAttributes(), depth(2));
}

// apply must equal folding, character by character, every fragment that covers
// the character in application order over the base attributes.
TEST(FragmentStore, ApplyEqualsApplyingFragmentByFragment)
{
    QRandomGenerator random(77);
    const std::vector<Platform::AttributeKey> keys{A::kelvoDepth, A::kelvoCallout, A::kelvoListMarker};
    for (int round = 0; round < 30; ++round) {
        const qsizetype length = 60;
        std::vector<MarkdownEditorFragment> fragments;
        for (int i = 0; i < 80; ++i) {
            const qsizetype start = random.bounded(-5, int(length + 5));
            const qsizetype span = random.bounded(0, 20);
            TextAttributes attributes;
            attributes.set(keys[random.bounded(int(keys.size()))], qint64(random.bounded(4)));
            MarkdownEditorFragment fragment = make(start, span, static_cast<Role>(random.bounded(37)),
                                                   random.bounded(4), attributes, random.bounded(5) == 0);
            if (random.bounded(6) == 0)
                fragment.setReplacementAttributes(TextAttributes{{A::kelvoDepth, qint64(9)}});
            fragments.push_back(fragment);
        }
        const TextAttributes base{{A::kelvoCallout, u"base"_qs}};
        AttributedText applied(QString(length, u'x'));
        MarkdownEditorFragmentStore(fragments).apply(applied, base);

        std::vector<TextAttributes> expected(std::size_t(length), base);
        for (const auto& fragment : MarkdownEditorFragmentStore::applicationOrder(fragments)) {
            for (qsizetype i = std::max<qsizetype>(fragment.range.location, 0);
                 i < std::min(fragment.range.end(), length); ++i) {
                expected[std::size_t(i)].merge(fragment.effectiveAttributes());
                expected[std::size_t(i)].merge(fragment.replacementAttributes());
            }
        }
        for (qsizetype i = 0; i < length; ++i)
            ASSERT_EQ(applied.attributes(i), expected[std::size_t(i)]) << "round " << round << " index " << i;
    }
}

// Fragments of different roles and hidden flags sharing a few attribute lists,
// and runs of pieces under the same layers: apply remembers effective lists
// and merges by list identity, and must still give the fragment-by-fragment
// result. So must one application kept over every round, as a slice's ranges
// keep one: what it derived for one store serves the next, and a base made
// anew where a freed one stood is never taken for it.
TEST(FragmentStore, ApplyWithSharedListsEqualsApplyingFragmentByFragment)
{
    MarkdownEditorFragmentStore::Application shared;
    QRandomGenerator random(99);
    const std::vector<TextAttributes> pool{
        TextAttributes{{A::kelvoDepth, qint64(1)}},
        TextAttributes{{A::kelvoDepth, qint64(2)}, {A::kelvoCallout, u"c"_qs}},
        TextAttributes{{A::kelvoRole, u"own"_qs}, {A::kelvoHidden, false}},
        TextAttributes{},
    };
    for (int round = 0; round < 30; ++round) {
        const qsizetype length = 80;
        std::vector<MarkdownEditorFragment> fragments;
        for (int i = 0; i < 60; ++i) {
            MarkdownEditorFragment fragment = make(
                random.bounded(-3, int(length)), random.bounded(0, 30), static_cast<Role>(random.bounded(4)),
                random.bounded(3) * 10, pool[std::size_t(random.bounded(int(pool.size())))], random.bounded(3) == 0);
            if (random.bounded(8) == 0)
                fragment.setReplacementAttributes(pool[std::size_t(random.bounded(2))]);
            fragments.push_back(fragment);
        }
        const TextAttributes base{{A::kelvoCallout, round % 2 ? u"odd"_qs : u"even"_qs}};
        AttributedText applied(QString(length, u'x'), TextAttributes{{A::kelvoListMarker, u"old"_qs}});
        MarkdownEditorFragmentStore(fragments).apply(applied, base);
        AttributedText appliedShared(QString(length, u'x'));
        MarkdownEditorFragmentStore(fragments).apply(appliedShared, base, shared);

        AttributedText expected(QString(length, u'x'), base);
        for (const auto& fragment : MarkdownEditorFragmentStore::applicationOrder(fragments)) {
            if (fragment.range.length == 0)
                continue;
            expected.addAttributes(fragment.effectiveAttributes(), fragment.range);
            expected.addAttributes(fragment.replacementAttributes(), fragment.range);
        }
        ASSERT_EQ(applied, expected) << "round " << round;
        ASSERT_EQ(appliedShared, expected) << "round " << round;
    }
}

TEST(FragmentStore, HiddenFragmentFromTheConfiguration)
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.bodyFontName = u"Liberation Sans"_qs;
    config.markers.hiddenMarkerFontSize = 0;
    const auto marker = MarkdownEditorFragment::hidden({3, 2}, Role::codeMarker, config);
    const QFont font = *marker.attributes.get<QFont>(A::font);
    EXPECT_EQ(font.family(), u"Liberation Sans"_qs);
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 0.1);
    EXPECT_TRUE(marker.isHidden);
    EXPECT_EQ(marker.effectiveAttributes().get<QString>(A::kelvoRole), u"codeMarker"_qs);
}

// The positional index against a walk over every fragment: long fragments
// (a fence around many spans) among short ones, empty fragments, and queries
// of every size including empty ones and ones past the end.
TEST(FragmentStore, RangeQueriesEqualAWalkOverEveryFragment)
{
    QRandomGenerator random(18);
    for (int round = 0; round < 40; ++round) {
        std::vector<MarkdownEditorFragment> made;
        const int count = random.bounded(1, 400);
        for (int index = 0; index < count; ++index) {
            const qsizetype location = random.bounded(2000);
            const qsizetype length = random.bounded(10) == 0 ? random.bounded(1500) : random.bounded(12);
            const Role role = random.bounded(3) == 0 ? Role::fence : Role::emphasisMarker;
            made.push_back(make(location, length, role, random.bounded(4)));
        }
        const MarkdownEditorFragmentStore store(made);
        for (int query = 0; query < 50; ++query) {
            const TextRange range{random.bounded(2200), random.bounded(5) == 0 ? 0 : random.bounded(300)};
            std::vector<MarkdownEditorFragment> all, decorations;
            for (const MarkdownEditorFragment& fragment : store.fragments()) {
                if (!fragment.intersects(range))
                    continue;
                all.push_back(fragment);
                if (MarkdownEditorFragmentRoles::isDecoration(fragment.role))
                    decorations.push_back(fragment);
            }
            EXPECT_EQ(store.fragments(range), all)
                << "round " << round << " range " << range.location << "+" << range.length;
            EXPECT_EQ(store.decorations(range), decorations) << "round " << round;
        }
    }
}

// A store following chains of edits shares the runs an edit did not reach;
// after each edit it must hold exactly what a stable sort of the kept and
// the added fragments gives, and answer every query as a fresh store of that
// list does. Long fragments reach over many runs, empty ones sit on edges,
// and ties are told apart by their attributes. Chains of edits long enough
// that the lists they made are let go again; the store before each edit
// must still read its own fragments.
TEST(FragmentStore, FollowingEditsEqualsRebuildingTheList)
{
    QRandomGenerator random(1807);
    const auto randomFragment = [&](qsizetype extent, qint64 tag) {
        const qsizetype location = random.bounded(int(std::max<qsizetype>(extent, 1)));
        const qsizetype length = random.bounded(12) == 0 ? random.bounded(800) : random.bounded(8);
        const Role roles[] = {Role::fence, Role::emphasisMarker, Role::link, Role::body};
        return make(location, length, roles[random.bounded(4)], random.bounded(3), depth(tag), random.bounded(4) == 0);
    };
    const auto storeOrder = [](const MarkdownEditorFragment& a, const MarkdownEditorFragment& b) {
        return a.range.location != b.range.location ? a.range.location < b.range.location : a.priority < b.priority;
    };
    for (int round = 0; round < 12; ++round) {
        std::vector<MarkdownEditorFragment> made;
        const qsizetype extent = 3000;
        for (int index = 0; index < random.bounded(50, 1200); ++index)
            made.push_back(randomFragment(extent, index));
        MarkdownEditorFragmentStore store(made);
        std::vector<MarkdownEditorFragment> expected = store.fragments();
        for (int step = 0; step < 80; ++step) {
            // An edit replacing [start, start + removed) by inserted characters,
            // plus a second touched range elsewhere (a caret line, a list).
            const qsizetype start = random.bounded(int(extent));
            const qsizetype removed = random.bounded(3) == 0 ? random.bounded(60) : 0;
            const qsizetype inserted = random.bounded(3) == 0 ? 0 : random.bounded(1, 40);
            const qsizetype delta = inserted - removed;
            const TextRange edit = TextRange{start, removed};
            const TextRange other{random.bounded(int(extent)), random.bounded(30)};
            const auto touches = [&](const MarkdownEditorFragment& fragment, TextRange range) {
                return fragment.range.location <= range.end() && fragment.end() >= range.location;
            };
            // Drop what meets the touched ranges, move what follows the edit.
            const auto transform
                = [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
                if (touches(fragment, edit) || touches(fragment, other))
                    return std::nullopt;
                MarkdownEditorFragment moved = fragment;
                if (moved.range.location >= edit.end())
                    moved.range.location += delta;
                return moved;
            };
            std::vector<MarkdownEditorFragment> added;
            for (int index = 0; index < random.bounded(6); ++index) {
                MarkdownEditorFragment fragment = randomFragment(40, 100000 + step * 10 + index);
                fragment.range.location += start;
                added.push_back(fragment);
            }

            std::vector<MarkdownEditorFragment> kept;
            for (const MarkdownEditorFragment& fragment : expected)
                if (std::optional<MarkdownEditorFragment> result = transform(fragment))
                    kept.push_back(*result);
            kept.insert(kept.end(), added.begin(), added.end());
            std::stable_sort(kept.begin(), kept.end(), storeOrder);
            expected = kept;

            const MarkdownEditorFragmentStore previous = store;
            const std::vector<MarkdownEditorFragment> previousFragments = previous.fragments();
            store = store.replacing({edit, other}, edit.end(), delta, transform, added);
            ASSERT_EQ(store.size(), expected.size()) << "round " << round << " step " << step;
            // Read run by run, past the list each store made once.
            const auto runByRun = [](const MarkdownEditorFragmentStore& of) {
                std::vector<MarkdownEditorFragment> all;
                of.forEachRun([&](const std::shared_ptr<const std::vector<MarkdownEditorFragment>>& list,
                                  std::uint32_t begin, std::uint32_t end, qsizetype shift) {
                    for (std::uint32_t index = begin; index < end; ++index) {
                        all.push_back((*list)[index]);
                        all.back().range.location += shift;
                    }
                });
                return all;
            };
            ASSERT_EQ(runByRun(store), expected) << "round " << round << " step " << step;
            ASSERT_EQ(runByRun(previous), previousFragments) << "round " << round << " step " << step;
            ASSERT_LE(store.heldFragmentCount(), 2 * store.size() + 512);
            const MarkdownEditorFragmentStore fresh(expected);
            for (int query = 0; query < 20; ++query) {
                const qsizetype at = random.bounded(int(extent + 100));
                const TextRange range{at, random.bounded(5) == 0 ? 0 : random.bounded(200)};
                ASSERT_EQ(store.fragments(range), fresh.fragments(range)) << "round " << round << " step " << step;
                ASSERT_EQ(store.decorations(range), fresh.decorations(range));
                ASSERT_EQ(store.isHidden(at), fresh.isHidden(at));
                ASSERT_EQ(store.hitTarget(at), fresh.hitTarget(at));
                ASSERT_EQ(store.fragment(at, Role::link), fresh.fragment(at, Role::link));
                // The test sees each fragment where it now lies, moved runs included.
                const auto linkFromHereOn = [&](const MarkdownEditorFragment& fragment) {
                    return fragment.role == Role::link && fragment.range.location >= at;
                };
                const std::vector<MarkdownEditorFragment> near = fresh.fragments(range);
                ASSERT_EQ(store.containsFragment(range, linkFromHereOn),
                          std::any_of(near.begin(), near.end(), linkFromHereOn))
                    << "round " << round << " step " << step;
                std::optional<TextRange> merged;
                for (TextRange hidden : fresh.hiddenRanges())
                    if (hidden.contains(at))
                        merged = hidden;
                ASSERT_EQ(store.hiddenRange(at), merged) << "at " << at;
            }
            ASSERT_EQ(store.fragments(), expected) << "round " << round << " step " << step;
            ASSERT_EQ(store.hiddenRanges(), fresh.hiddenRanges());
        }
    }
}

// An edit far from most fragments copies only the runs around it: the rest
// of the note's fragments are the same objects, moved by an offset.
TEST(FragmentStore, FollowingAnEditSharesTheRunsItDidNotReach)
{
    std::vector<MarkdownEditorFragment> made;
    for (int index = 0; index < 5000; ++index)
        made.push_back(make(index * 10, 5, Role::emphasisMarker, 0, depth(index)));
    const MarkdownEditorFragmentStore store(made);
    int transformed = 0;
    const MarkdownEditorFragmentStore edited
        = store.replacing({TextRange{25000, 1}}, 25001, 3,
                          [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
                              ++transformed;
                              MarkdownEditorFragment moved = fragment;
                              if (moved.range.location >= 25001)
                                  moved.range.location += 3;
                              return moved;
                          });
    EXPECT_LE(transformed, 256); // one or two runs, not 5,000 fragments
    EXPECT_EQ(edited.size(), 5000u);
    EXPECT_EQ(edited.fragments(TextRange{49990, 10}).front().range, (TextRange{49993, 5}));
    EXPECT_EQ(edited.fragments(TextRange{0, 3}).front().range, (TextRange{0, 5}));
}

// Typing and deleting key after key inside a long paragraph: only the
// fragments at the caret (and the paragraph's own, which spans it) go
// through transform; the rest of the caret's run is sliced, kept or moved,
// not copied. After every key the store holds what following every fragment
// gives, ties at the caret in their order, and it does not fall apart into
// ever more runs.
TEST(FragmentStore, TypingTransformsOnlyTheFragmentsAtTheCaret)
{
    std::vector<MarkdownEditorFragment> made;
    for (int index = 0; index < 5000; ++index)
        made.push_back(make(index * 10, 5, Role::emphasisMarker, index % 2, depth(index)));
    made.push_back(make(24000, 3000, Role::paragraph, 0)); // ties with the marker at 24000
    made.push_back(make(25010, 0, Role::bullet, 1));       // empty, where the caret arrives
    MarkdownEditorFragmentStore store(made);
    std::vector<MarkdownEditorFragment> expected = store.fragments();
    qsizetype caret = 25007;
    for (int key = 0; key < 60; ++key) {
        // Forty letters, then twenty deletions of the character before the caret.
        const bool deleting = key >= 40;
        const TextRange removed = deleting ? TextRange{caret - 1, 1} : TextRange{caret, 0};
        const qsizetype delta = deleting ? -1 : 1;
        const qsizetype start = removed.location;
        const qsizetype removalEnd = removed.end();
        int transformed = 0;
        // As the view follows an edit: what spans it grows or shrinks with it.
        const auto follow = [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            ++transformed;
            MarkdownEditorFragment result = fragment;
            if (fragment.end() <= start)
                return result;
            if (fragment.range.location < removalEnd) {
                const qsizetype newStart = std::min(fragment.range.location, start);
                const qsizetype newEnd = fragment.end() > removalEnd ? fragment.end() + delta : start + (delta > 0);
                result.range = TextRange{newStart, std::max<qsizetype>(newEnd - newStart, 0)};
                return result.range.length > 0 ? std::optional(result) : std::nullopt;
            }
            result.range = fragment.range.shifted(delta);
            return result;
        };
        std::vector<MarkdownEditorFragment> following;
        for (const MarkdownEditorFragment& fragment : expected)
            if (std::optional<MarkdownEditorFragment> result = follow(fragment))
                following.push_back(*result);
        std::stable_sort(following.begin(), following.end(), [](const auto& a, const auto& b) {
            return a.range.location != b.range.location ? a.range.location < b.range.location : a.priority < b.priority;
        });
        expected = std::move(following);
        transformed = 0;
        store = store.replacing({removed}, removalEnd, delta, follow);
        caret += delta;
        EXPECT_LE(transformed, 40) << "key " << key; // not the 128 of a run
        ASSERT_EQ(store.fragments(), expected) << "key " << key;
        ASSERT_EQ(store.fragments(TextRange{caret - 20, 40}), MarkdownEditorFragmentStore(expected).fragments(
                                                                  TextRange{caret - 20, 40}));
    }
    std::size_t runs = 0;
    store.forEachRun([&](const auto&, std::uint32_t, std::uint32_t, qsizetype) { ++runs; });
    EXPECT_LE(runs, 5000u / 128 + 16);
}

// Keys typed at many places leave stretches of many lists: the runs never
// read from more lists than a chain keeps (else every later edit prunes the
// chain again, walking every run), and the store still holds what following
// every fragment gives.
TEST(FragmentStore, TypingAtManyPlacesReadsFromFewLists)
{
    std::vector<MarkdownEditorFragment> made;
    // Enough fragments that the places leave too few pieces to make one list again.
    for (int index = 0; index < 40000; ++index)
        made.push_back(make(index * 10, 5, Role::emphasisMarker, 0, depth(index)));
    MarkdownEditorFragmentStore store(made);
    std::vector<MarkdownEditorFragment> expected = store.fragments();
    for (int place = 0; place < 60; ++place) {
        const qsizetype caret = 1000 + qsizetype(place) * 6011;
        const auto typed = [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            MarkdownEditorFragment result = fragment;
            if (fragment.range.location >= caret)
                result.range.location += 1;
            else if (fragment.end() >= caret)
                result.range.length += 1;
            return result;
        };
        std::vector<MarkdownEditorFragment> following;
        for (const MarkdownEditorFragment& fragment : expected)
            following.push_back(*typed(fragment));
        const MarkdownEditorFragment fresh = make(caret, 1, Role::link, 2, depth(100000 + place));
        following.insert(std::upper_bound(following.begin(), following.end(), fresh,
                                          [](const auto& a, const auto& b) {
                                              return a.range.location != b.range.location
                                                         ? a.range.location < b.range.location
                                                         : a.priority < b.priority;
                                          }),
                         fresh);
        expected = std::move(following);
        store = store.replacing({TextRange{caret, 0}}, caret, 1, typed, {fresh});
        std::set<const void*> lists;
        store.forEachRun([&](const auto& list, std::uint32_t, std::uint32_t, qsizetype) { lists.insert(list.get()); });
        ASSERT_LE(lists.size(), 33u) << "place " << place;
        ASSERT_EQ(store.fragments(), expected) << "place " << place;
    }
}

// Restyling one place after another (fences coloured a slice at a time),
// each pass with the caret's line near the top too: every pass rebuilds the
// caret's run again, and the list of each earlier pass stays alive for the
// one run of it still used. The store keeps one list again before the lists
// it holds reach twice the fragments it has.
TEST(FragmentStore, RestylingPlaceAfterPlaceKeepsFewDeadFragments)
{
    std::vector<MarkdownEditorFragment> made;
    for (int index = 0; index < 5000; ++index)
        made.push_back(make(index * 10, 5, Role::fence, 0, depth(index)));
    MarkdownEditorFragmentStore store(made);
    const auto keep
        = [](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> { return fragment; };
    for (qsizetype at = 1400; at < 50000; at += 700) {
        store = store.replacing({TextRange{20, 1}, TextRange{at, 5}}, 50000, 0, keep,
                                {make(at + 1, 1, Role::fence, 6), make(at + 3, 1, Role::fence, 6)});
        ASSERT_LE(store.heldFragmentCount(), 2 * store.size() + 512) << "at " << at;
    }
    EXPECT_EQ(store.size(), 5000u + 2 * 70);
    const std::vector<MarkdownEditorFragment>& all = store.fragments();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.range.location != b.range.location ? a.range.location < b.range.location : a.priority < b.priority;
    }));
    EXPECT_EQ(store.fragments(TextRange{7000, 5}).size(), 3u);
}

// Edits leave runs moved by offsets and lists kept for a few of their
// fragments; compacted, the store holds the same fragments where they are now.
TEST(FragmentStore, CompactedKeepsTheFragmentsWhereEditsMovedThem)
{
    std::vector<MarkdownEditorFragment> made;
    for (int index = 0; index < 3000; ++index)
        made.push_back(make(index * 10, 5, Role::fence, index % 3, depth(index), index % 7 == 0));
    MarkdownEditorFragmentStore store(made);
    // An insertion of three characters at each place, last place first.
    for (qsizetype at = 25000; at > 1000; at -= 900) {
        const auto moved = [at](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            MarkdownEditorFragment copy = fragment;
            if (copy.range.location >= at)
                copy.range.location += 3;
            return copy;
        };
        store = store.replacing({TextRange{at, 0}}, at, 3, moved, {make(at + 1, 1, Role::tag, 6)});
    }
    const std::vector<MarkdownEditorFragment> before = store.fragments();
    const std::vector<TextRange> hidden = store.hiddenRanges();

    const MarkdownEditorFragmentStore compacted = store.compacted();
    EXPECT_LE(compacted.heldFragmentCount(), compacted.size() + compacted.size() / 8);
    EXPECT_EQ(compacted.fragments(), before);
    EXPECT_EQ(compacted.hiddenRanges(), hidden);
    EXPECT_EQ(compacted.compacted().heldFragmentCount(), compacted.heldFragmentCount());
}
