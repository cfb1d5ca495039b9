// The slash menu's and the tag pop-up's models: one table of cases run
// against both, and random operation sequences that must keep the
// invariants.

#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Kelvo::CompletionPopUpModel;
using MarkdownEngine::InlineReplacementRequest;
using MarkdownEngine::InlineSelectionKind;
using MarkdownEngine::InlineSelectionState;

// The height of 17 matters: the anchor is expected one line lower, at y 100 + 17 = 117, with x,
// width and height unchanged.
const QRectF caret(30, 100, 2, 17);

// One model behind the operations the table speaks of. The "few" query
// matches exactly three entries of either model.
class Driver {
public:
    // The drivers are owned and deleted through pointers to this base, so the destructor has to be
    // virtual.
    virtual ~Driver() = default;
    virtual CompletionPopUpModel& model() = 0;
    virtual InlineSelectionKind kind() const = 0;
    virtual QString fewQuery() const = 0;
    // Hides the one difference in how the models are fed: the tag model also takes the list of
    // known tags, while the slash model needs no list from outside.
    virtual void update(const std::optional<InlineSelectionState>& state, std::optional<QRectF> rect) = 0;
    // The request of a commit and the text the highlighted row would give.
    virtual std::optional<InlineReplacementRequest> commit() = 0;
    // Call it with a row of the last list shown. The slash driver ignores the row and gives an
    // empty string, since a slash commit is expected to insert no text of its own.
    virtual QString fragment(int row) const = 0;
    virtual const char* name() const = 0;

    InlineSelectionState typed(const QString& query) const { return typed(query, kind()); }
    static InlineSelectionState typed(const QString& query, InlineSelectionKind kind)
    {
        // The range starts at 4 and is one longer than the query, which makes room for the
        // one-character opener: "pro" gives {4, 4} and the empty query {4, 1}. The query itself
        // travels as the last member, the placeholder.
        return {kind, {{4, query.size() + 1}, std::nullopt, query}};
    }
};

class SlashDriver final : public Driver {
public:
    CompletionPopUpModel& model() override { return m_model; }
    InlineSelectionKind kind() const override { return InlineSelectionKind::slashCommand; }
    QString fewQuery() const override { return QStringLiteral("heading"); }
    void update(const std::optional<InlineSelectionState>& state, std::optional<QRectF> rect) override
    {
        m_model.update(state, QStringLiteral("doc"), rect);
        if (m_model.isVisible())
            m_shown = m_model.matches();
    }
    std::optional<InlineReplacementRequest> commit() override
    {
        // The model returns a pair, the request first and the chosen entry second. The entry is
        // put aside in m_committed so that both drivers can share one return type. A refused
        // commit leaves m_committed as it was, so check the returned request before reading it.
        const auto committed = m_model.commit();
        if (!committed)
            return std::nullopt;
        m_committed = committed->second;
        return committed->first;
    }
    QString fragment(int) const override { return {}; }
    const char* name() const override { return "slash"; }

    Kelvo::SlashMenuModel m_model;
    QList<Editor::SlashMenuItem> m_shown;
    std::optional<Editor::SlashMenuItem> m_committed;
};

class TagDriver final : public Driver {
public:
    // Ten tags, two more than the eight rows shown, so the empty query has to cut the list.
    // Exactly three contain "pro": projects/home, prose and proto. A new tag containing "pro"
    // would break the counts in the table.
    static inline const QStringList tags{"alpha", "projects/home", "beta",  "prose", "gamma",
                                         "delta", "epsilon",       "proto", "zeta",  "eta"};

    CompletionPopUpModel& model() override { return m_model; }
    InlineSelectionKind kind() const override { return InlineSelectionKind::tag; }
    QString fewQuery() const override { return QStringLiteral("pro"); }
    void update(const std::optional<InlineSelectionState>& state, std::optional<QRectF> rect) override
    {
        m_model.update(state, QStringLiteral("doc"), tags, rect);
        // A copy of the rows, taken while they are shown; a hidden model leaves the previous copy
        // in place. fragment() reads from this copy and not from the model.
        if (m_model.isVisible())
            m_shown = m_model.matches();
    }
    std::optional<InlineReplacementRequest> commit() override { return m_model.commit(); }
    // The inserted text is the whole tag with its opener and a closing space, so the tag beta
    // gives "#beta ".
    QString fragment(int row) const override { return u'#' + m_shown[row] + u' '; }
    const char* name() const override { return "tag"; }

    Kelvo::TagCompletionModel m_model;
    QStringList m_shown;
};

// The published fields in the order they were announced; `changed` comes
// before each.
class Announcements {
public:
    // Attach it before the first step, or the announcements of that step are missed. The slots
    // hold a pointer to this object, and m_context as the receiver cuts the connections when it is
    // destroyed.
    explicit Announcements(CompletionPopUpModel& model)
    {
        // Builds one slot for each field. The name is kept as a bare pointer, which is fine for
        // the string literals passed below.
        const auto note = [this](const char* field) {
            return [this, field] {
                // The counter must be exactly 1 here: 0 means the field was announced without a
                // preceding changed, 2 means changed came twice. It then starts again from 0 for
                // the next field.
                EXPECT_EQ(m_pendingChanged, 1) << field << ": changed comes first, once";
                m_pendingChanged = 0;
                m_fields << QString::fromLatin1(field);
            };
        };
        QObject::connect(&model, &CompletionPopUpModel::changed, &m_context, [this] { ++m_pendingChanged; });
        QObject::connect(&model, &CompletionPopUpModel::anchorChanged, &m_context, note("anchor"));
        QObject::connect(&model, &CompletionPopUpModel::matchesChanged, &m_context, note("matches"));
        QObject::connect(&model, &CompletionPopUpModel::selectionChanged, &m_context, note("selection"));
        QObject::connect(&model, &CompletionPopUpModel::isVisibleChanged, &m_context, note("visible"));
    }
    // Hands over the names and empties the list, so the next call returns just what was announced
    // in between. The count of pending changed signals is left alone.
    QStringList take() { return std::exchange(m_fields, {}); }

private:
    QObject m_context;
    QStringList m_fields;
    int m_pendingChanged = 0;
};

using Step = std::function<void(Driver&)>;
const Step all = [](Driver& d) { d.update(d.typed(""), caret); };
// The same rows as with a caret, but the model has nothing to place the pop-up by.
const Step allWithoutCaret = [](Driver& d) { d.update(d.typed(""), std::nullopt); };
const Step few = [](Driver& d) { d.update(d.typed(d.fewQuery()), caret); };
// A query that neither the slash entries nor the tags above match.
const Step nothing = [](Driver& d) { d.update(d.typed("zzqxv"), caret); };
// The caret is still passed, so it is the missing state alone that makes the model close.
const Step absent = [](Driver& d) { d.update(std::nullopt, caret); };
// Gives each model the kind that belongs to the other. The empty query would fill the list if the
// kind were right, so the kind must be what closes it.
const Step otherKind = [](Driver& d) {
    const auto other
        = d.kind() == InlineSelectionKind::tag ? InlineSelectionKind::slashCommand : InlineSelectionKind::tag;
    d.update(Driver::typed("", other), caret);
};
Step move(int step)
{
    // The step is captured by value because the returned function runs long after this call has
    // ended.
    return [step](Driver& d) { d.model().move(step); };
}
Step choose(int row)
{
    return [row](Driver& d) { d.model().choose(row); };
}
const Step close = [](Driver& d) { d.model().close(); };

// An update announces anchor and visible even when they stay the same, as when typing on in an
// open pop-up. The selection is missing because the highlighted row still fits the new rows.
const QStringList opened{"anchor", "matches", "visible"};
// The selection joins in when the highlighted row does not fit. That includes an empty result: row
// 0 is not below a count of 0, so the reset is announced although the number stays 0. The same
// list serves for showing and for hiding by an update.
const QStringList openedAndReset{"anchor", "matches", "selection", "visible"};
// Closing hides first and empties afterwards, so listeners hear of the hiding before the rows go.
// All four names come even if the highlight was already 0 or there was no anchor.
const QStringList closed{"visible", "matches", "selection", "anchor"};

// The expected state after the last step, before the commit that runTable adds. The rows of the
// table fill the members by position, so keep their order.
struct Case {
    const char* what;
    QList<Step> steps;
    bool visible;
    qsizetype count;
    int selection;
    bool anchored;
    QStringList lastAnnouncements; // of the last step
};

// The table copies the steps and lists above while it is initialised, so it must stay below them.
// Wrapping works for steps larger than the list: from row 0 of 3, a move by -4 gives -4, which
// wraps to row 2.
const QList<Case> cases = {
    {"the opener alone: the first eight, the first highlighted", {all}, true, 8, 0, true, opened},
    {"typing on keeps the highlight while it fits", {all, choose(2), few}, true, 3, 2, true, opened},
    {"and puts it back on the first row when it no longer does",
     {all, choose(5), few},
     true,
     3,
     0,
     true,
     openedAndReset},
    {"a query matching nothing hides the pop-up and keeps the anchor",
     {all, nothing},
     false,
     0,
     0,
     true,
     openedAndReset},
    {"deleting back to a match shows it again", {all, nothing, few}, true, 3, 0, true, opened},
    {"up from the first row wraps to the last", {few, move(-1)}, true, 3, 2, true, {"selection"}},
    {"down from the last row wraps to the first", {few, move(-1), move(1)}, true, 3, 0, true, {"selection"}},
    {"a step of several wraps too", {few, move(-4)}, true, 3, 2, true, {"selection"}},
    {"moving while hidden changes nothing", {move(1)}, false, 0, 0, false, {}},
    {"moving while empty changes nothing", {all, nothing, move(1)}, false, 0, 0, true, {}},
    {"choosing a row highlights it", {all, choose(7)}, true, 8, 7, true, {"selection"}},
    {"choosing outside the rows changes nothing", {all, choose(3), choose(8), choose(-1)}, true, 8, 3, true, {}},
    {"close hides and empties in its order", {all, choose(4), close}, false, 0, 0, false, closed},
    {"closing a closed pop-up announces nothing", {all, close, close}, false, 0, 0, false, {}},
    {"no construct closes", {all, absent}, false, 0, 0, false, closed},
    {"a construct of another kind closes", {all, otherKind}, false, 0, 0, false, closed},
    {"without a caret rectangle there is no anchor", {allWithoutCaret}, true, 8, 0, false, opened},
};

// Takes a plain function pointer, so the makers passed in cannot capture anything. Each case gets
// a new driver and thus a model that has never been opened.
void runTable(Driver& (*make)())
{
    for (const Case& test : cases) {
        // The reference is good until the next call of make(), which destroys this driver. The
        // announcements below are local to the loop body and so are gone before that.
        Driver& driver = make();
        CompletionPopUpModel& model = driver.model();
        Announcements announcements(model);
        for (qsizetype i = 0; i < test.steps.size(); ++i) {
            // Drops what earlier steps announced, leaving the last step's names for the
            // comparison.
            announcements.take();
            test.steps[i](driver);
        }
        const std::string what = std::string(driver.name()) + ": " + test.what;
        EXPECT_EQ(announcements.take(), test.lastAnnouncements) << what;
        EXPECT_EQ(model.isVisible(), test.visible) << what;
        EXPECT_EQ(model.matchCount(), test.count) << what;
        EXPECT_EQ(model.selection(), test.selection) << what;
        EXPECT_EQ(model.anchor().has_value(), test.anchored) << what;
        if (test.anchored) {
            // The top moves from 100 to 117, the bottom edge of the caret.
            EXPECT_EQ(*model.anchor(), QRectF(30, 117, 2, 17)) << what << ": the line below the caret";
        }

        // Commit: only while shown; it closes first, then gives the request.
        const int row = model.selection();
        // Row and text are read before the commit, because committing closes the model and resets
        // the highlight to 0.
        const QString fragment = test.visible ? driver.fragment(row) : QString();
        const auto request = driver.commit();
        // A failure here leaves the whole table, not just this case, and keeps the code below from
        // using an empty request.
        ASSERT_EQ(request.has_value(), test.visible) << what;
        if (!request) {
            EXPECT_EQ(announcements.take(), QStringList()) << what << ": a refused commit publishes nothing";
            continue;
        }
        // A commit announces the same four fields in the same order as close().
        EXPECT_EQ(announcements.take(), closed) << what;
        EXPECT_FALSE(model.isVisible()) << what;
        EXPECT_EQ(request->documentId, "doc") << what;
        // The model has closed by now but must still hold the inline selection of its last update,
        // which the request has to carry unchanged.
        EXPECT_EQ(request->selection, model.inlineSelection()->selection) << what;
        EXPECT_EQ(request->storageFragment, fragment) << what;
        EXPECT_FALSE(request->isImageEmbedMode) << what;
        EXPECT_FALSE(driver.commit()) << what << ": once only";
    }
}

// Owns the driver of the running case. It lives outside the tests because captureless makers can
// reach it there; each assignment destroys the driver of the case before.
std::unique_ptr<Driver> current;

TEST(CompletionModelsTest, SlashMenuCases)
{
    runTable([]() -> Driver& { return *(current = std::make_unique<SlashDriver>()); });
    // Reached even when an assertion leaves runTable early, so the last model is destroyed within
    // the test and not at program exit.
    current.reset();
}

TEST(CompletionModelsTest, TagCompletionCases)
{
    runTable([]() -> Driver& { return *(current = std::make_unique<TagDriver>()); });
    current.reset();
}

TEST(CompletionModelsTest, CommitsGiveTheHighlightedEntry)
{
    SlashDriver slash;
    slash.update(slash.typed("heading"), caret);
    // From row 0 to row 1, the second of the three headings.
    slash.m_model.move(1);
    ASSERT_TRUE(slash.commit());
    ASSERT_TRUE(slash.m_committed);
    EXPECT_EQ(slash.m_committed->title(), "Heading 2");

    // "#pro" becomes the whole nested tag and a space.
    TagDriver tags;
    tags.update(tags.typed("pro"), caret);
    ASSERT_EQ(tags.m_model.matches().first(), "projects/home");
    const auto request = tags.commit();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->storageFragment, "#projects/home ");

    // The template entry comes back as the application's own.
    SlashDriver templates;
    templates.update(templates.typed("template"), caret);
    ASSERT_TRUE(templates.commit());
    // The commit above stored the entry, and the flag must survive the way through the model.
    EXPECT_TRUE(templates.m_committed->isAppAction);
}

// Any sequence of updates, moves, choices, closes and commits keeps the
// highlight inside the rows, and an update leaves the pop-up shown exactly
// when it has rows.
TEST(CompletionModelsTest, RandomSequencesKeepTheInvariants)
{
    // The six updates must stay in front, since the loop below tells them by an index under 6.
    // Rows 9 and -1 are outside any list of at most eight, and row 7 fits just a full one.
    const QList<Step> steps{all,     allWithoutCaret, few,       nothing,   absent,    otherKind,  move(1), move(-1),
                            move(3), choose(0),       choose(2), choose(7), choose(9), choose(-1), close};
    for (int seed = 1; seed <= 40; ++seed) {
        // Fixed seeds repeat the same sequence on each run, so the seed and op in a failure
        // message are enough to replay it.
        QRandomGenerator random{quint32(seed)};
        // Odd seeds drive the slash menu and even ones the tags, twenty runs each.
        std::unique_ptr<Driver> driver = seed % 2 ? std::unique_ptr<Driver>(std::make_unique<SlashDriver>())
                                                  : std::unique_ptr<Driver>(std::make_unique<TagDriver>());
        CompletionPopUpModel& model = driver->model();
        for (int op = 0; op < 200; ++op) {
            // One more than the number of steps: with 15 steps the pick runs from 0 to 15, and 15
            // stands for a commit, which has its own expectation.
            const auto pick = random.bounded(int(steps.size()) + 1);
            // Taken before the operation, because a commit hides the pop-up and its result has to
            // match the state it found.
            const bool wasVisible = model.isVisible();
            const bool isUpdate = pick < 6;
            if (pick == steps.size()) {
                EXPECT_EQ(driver->commit().has_value(), wasVisible) << seed << '/' << op;
                EXPECT_FALSE(model.isVisible());
            } else {
                steps[pick](*driver);
            }
            const std::string where
                = std::string(driver->name()) + " seed " + std::to_string(seed) + " op " + std::to_string(op);
            ASSERT_GE(model.selection(), 0) << where;
            if (model.matchCount() > 0) {
                ASSERT_LT(model.selection(), model.matchCount()) << where;
            } else {
                // Without rows the highlight rests on 0, the one value allowed to lie outside the
                // list.
                ASSERT_EQ(model.selection(), 0) << where;
            }
            ASSERT_LE(model.matchCount(), CompletionPopUpModel::limit) << where;
            if (isUpdate) {
                // Checked in both directions after updates, including those that close the model:
                // no state or a wrong kind leaves no rows and nothing shown.
                ASSERT_EQ(model.isVisible(), model.matchCount() > 0) << where;
            }
            if (model.isVisible()) {
                // After any operation at all, a shown pop-up has at least one row.
                ASSERT_GT(model.matchCount(), 0) << where;
            }
        }
    }
}

} // namespace
