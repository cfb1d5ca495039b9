/*
 * Holds the slash menu's entries as one constant list and finds the ones that fit a typed query.
 * The list is built once and handed out as copies, and the copies get the current time written
 * into the date entry. Ranking lowers and trims the query, scores each entry by its best haystack,
 * sorts by score and then by given order, and stamps the time again on what it returns. Titles are
 * localized on each call, so scores follow the interface language, while the aliases are fixed.
 */
#include <Editor/Search/SlashMenuCatalog.h>

#include <Editor/Localized.h>
#include <Editor/Model/DateCalendar.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace Editor {

namespace {

namespace Commands = MarkdownEngine::MarkdownEditorCommands;

const QString fence = QStringLiteral("```");

// The catalog as data; the one entry whose text depends on the clock gets it
// when the entries are handed out.
const QList<SlashMenuItem>& catalog()
{
    // Built on the first call and shared afterwards; C++ makes the initialization of a local
    // static run once even when threads race here. Callers get a const reference and must copy
    // before changing an entry.
    static const QList<SlashMenuItem> entries = [] {
        const auto heading = [](int level, const QString& detail) {
            // The level goes into the first two aliases, so "h2" equals an alias of the second
            // heading only, while "bt" fits all three headings equally.
            const QString number = QString::number(level);
            return SlashMenuItem{u"Heading %lld"_qs,
                                 detail,
                                 u"textformat.size.larger"_qs,
                                 {u"heading "_qs + number, u"h"_qs + number, u"biaoti"_qs, u"bt"_qs, u"标题"_qs},
                                 level,
                                 Commands::Heading{level}};
        };
        // Both orders matter here. Entries are shown in this order for an empty query and on equal
        // scores, and an alias placed earlier in its list scores better than a later one.
        return QList<SlashMenuItem>{
            heading(1, u"The biggest heading · #"_qs),
            heading(2, u"A second level heading · ##"_qs),
            heading(3, u"A third level heading · ###"_qs),
            {u"Bulleted List"_qs,
             u"Points with dots · -"_qs,
             u"list.bullet"_qs,
             {u"bullet"_qs, u"ul"_qs, u"wuxuliebiao"_qs, u"wxl"_qs, u"无序列表"_qs},
             {},
             Commands::BulletList{}},
            {u"Numbered List"_qs,
             u"Numbered 1. 2. 3."_qs,
             u"list.number"_qs,
             {u"ordered"_qs, u"ol"_qs, u"youxuliebiao"_qs, u"yxl"_qs, u"有序列表"_qs},
             {},
             Commands::OrderedList{}},
            {u"To-Do"_qs,
             u"A task you can tick · - [ ]"_qs,
             u"checklist"_qs,
             {u"todo"_qs, u"task"_qs, u"daiban"_qs, u"db"_qs, u"待办"_qs},
             {},
             Commands::TaskList{}},
            {u"Quote"_qs,
             u"A passage quoted · >"_qs,
             u"text.quote"_qs,
             {u"blockquote"_qs, u"yinyong"_qs, u"yy"_qs, u"引用"_qs},
             {},
             Commands::Blockquote{}},
            {u"Code Block"_qs,
             u"Code with colours · "_qs + fence,
             u"chevron.left.forwardslash.chevron.right"_qs,
             {u"code"_qs, u"daimakuai"_qs, u"dmk"_qs, u"代码块"_qs},
             {},
             Commands::CodeBlock{}},
            {u"Table"_qs,
             u"A table with a header row"_qs,
             u"tablecells"_qs,
             {u"bg"_qs, u"biaoge"_qs, u"表格"_qs},
             {},
             Commands::Table{2, 3}},
            {u"Math Block"_qs,
             u"A LaTeX block · $$"_qs,
             u"function"_qs,
             {u"math"_qs, u"latex"_qs, u"shuxue"_qs, u"sx"_qs, u"数学公式块"_qs},
             {},
             Commands::BlockLatex{}},
            {u"Mermaid Diagram"_qs,
             u"A diagram from text · "_qs + fence + u"mermaid"_qs,
             u"chart.xyaxis.line"_qs,
             {u"mermaid"_qs, u"flowchart"_qs, u"liuchengtu"_qs, u"lct"_qs, u"流程图"_qs},
             {},
             // A block, so it goes on lines of its own as Code Block does.
             Commands::CodeBlock{u"mermaid"_qs}},
            {u"Callout"_qs,
             u"A note in a coloured box · > [!note]"_qs,
             u"exclamationmark.bubble"_qs,
             {u"callout"_qs, u"biaozhu"_qs, u"bz"_qs, u"标注"_qs},
             {},
             Commands::Callout{MarkdownEngine::MarkdownCallout::note}},
            {u"Divider"_qs,
             u"A line across the page · ---"_qs,
             u"minus"_qs,
             {u"hr"_qs, u"rule"_qs, u"fengexian"_qs, u"fgx"_qs, u"分隔线"_qs},
             {},
             Commands::ThematicBreak{}},
            {u"Image"_qs,
             u"A picture on the page · ![](path)"_qs,
             u"photo"_qs,
             {u"pic"_qs, u"tupian"_qs, u"tp"_qs, u"图片"_qs},
             {},
             Commands::Image{}},
            {u"Insert Footnote"_qs,
             u"A note at the end · [^1]"_qs,
             u"textformat.superscript"_qs,
             {u"footnote"_qs, u"jiaozhu"_qs, u"jz"_qs, u"脚注"_qs},
             {},
             Commands::Footnote{}},
            {SlashMenuCatalog::dateAndTimeKey,
             u"Today's date and the time"_qs,
             u"calendar"_qs,
             {u"date"_qs, u"time"_qs, u"riqi"_qs, u"rq"_qs, u"日期时间"_qs},
             {},
             Commands::InsertText{}},
            {u"Wiki Link"_qs,
             u"A link to another note · [[ ]]"_qs,
             u"link"_qs,
             {u"wiki"_qs, u"lianjie"_qs, u"lj"_qs, u"wiki链接"_qs},
             {},
             Commands::WikiLink{}},
            {u"Insert Template"_qs,
             u"A template's text at the caret"_qs,
             u"square.on.square"_qs,
             {u"template"_qs, u"moban"_qs, u"mb"_qs, u"模板"_qs},
             {},
             Commands::InsertText{},
             true},
        };
    }();
    return entries;
}

// Fills in the text that the catalog leaves empty, and leaves other entries as they are. The entry
// is found by its key, so the catalog and this check must use the same constant.
void stampTime(SlashMenuItem& item, const QDateTime& now)
{
    if (item.key == SlashMenuCatalog::dateAndTimeKey && !item.isAppAction)
        item.command = Commands::InsertText{SlashMenuCatalog::dateAndTimeText(now)};
}

// Expects a query that is already lowered and not empty; only the haystacks are lowered here.
// Lower is better, and none means that no haystack contains the query. With English titles, "code"
// is a prefix of "code block" (0 + 4 = 4) and equals the first alias (1), so Code Block scores 1.
std::optional<int> score(const SlashMenuItem& item, const QString& query)
{
    using namespace Platform;
    std::optional<int> best;
    const QStringList haystacks = item.haystacks();
    for (qsizetype i = 0; i < haystacks.size(); ++i) {
        const QString haystack = Unicode::lowercased(haystacks[i]);
        std::optional<int> found;
        // The order of the tests matters: an equal haystack is also a prefix and also contains the
        // query, so the strictest test must come first to give the lowest score.
        if (Unicode::canonicallyEqual(haystack, query))
            found = int(i);
        else if (hasPrefixCanonically(haystack, query))
            found = int(i) + 4;
        else if (containsCanonically(haystack, query))
            found = int(i) + 8;
        if (found && (!best || *found < *best))
            best = found;
    }
    return best;
}

} // namespace

// The three headings share one key, so the level is what tells their ids apart; entries without a
// level get 0.
QString SlashMenuItem::id() const
{
    return key + u'#' + QString::number(level.value_or(0));
}

QString SlashMenuItem::title() const
{
    if (level)
        return Localized::string(u"Heading %lld"_qs, {qlonglong(*level)});
    return Localized::string(key);
}

QString SlashMenuItem::detail() const
{
    return Localized::string(detailKey);
}

// The title must stay first, since the position in this list is the base of the score.
QStringList SlashMenuItem::haystacks() const
{
    return QStringList{title()} + aliases;
}

QList<SlashMenuItem> SlashMenuCatalog::all(const QDateTime& now)
{
    // A copy: the loop below detaches it from the shared catalog, which keeps its empty date text.
    QList<SlashMenuItem> entries = catalog();
    for (SlashMenuItem& item : entries)
        stampTime(item, now);
    return entries;
}

QList<SlashMenuItem> SlashMenuCatalog::writable(const QDateTime& now)
{
    QList<SlashMenuItem> entries = all(now);
    entries.removeIf([](const SlashMenuItem& item) { return item.isAppAction; });
    return entries;
}

QList<SlashMenuItem> SlashMenuCatalog::rank(const QList<SlashMenuItem>& entries, const QString& query, qsizetype limit,
                                            const QDateTime& now)
{
    // A negative limit becomes 0, so the counts below stay between 0 and the size of the list.
    limit = std::max<qsizetype>(limit, 0);
    const QString wanted = Platform::Unicode::lowercased(Platform::trimmedWhitespace(query));
    QList<SlashMenuItem> result;
    if (wanted.isEmpty()) {
        result = entries.first(std::min(limit, entries.size()));
    } else {
        struct Scored {
            int score;
            qsizetype order;
        };
        QList<Scored> scored;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (const auto value = score(entries[i], wanted))
                scored.append({*value, i});
        }
        // Equal scores fall back to the given order. With English titles, "list" is inside both
        // "bulleted list" and "numbered list", 8 each, so the bulleted one stays first.
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            return a.score != b.score ? a.score < b.score : a.order < b.order;
        });
        for (qsizetype i = 0; i < std::min(limit, scored.size()); ++i)
            result.append(entries[scored[i].order]);
    }
    // The entries may have been made earlier with an older time, so the date text is written
    // again. Only the copies in the result change, not the caller's list.
    for (SlashMenuItem& item : result)
        stampTime(item, now);
    return result;
}

QList<SlashMenuItem> SlashMenuCatalog::matches(const QString& query, qsizetype limit, const QDateTime& now)
{
    return rank(all(now), query, limit, now);
}

// The text is fixed when an entry is stamped, not when it is chosen from the menu.
QString SlashMenuCatalog::dateAndTimeText(const QDateTime& now)
{
    return DateCalendar::current().format(now, DateCalendar::Style::long_, DateCalendar::Style::short_);
}

} // namespace Editor
