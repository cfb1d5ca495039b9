/*
 * Turns the first bytes of a note into a few lines of plain text. `load` runs `loadNow` on a
 * background pool; that takes the bytes from `head`, decodes them and passes them to `text`, which
 * picks the lines to show and sends them through `plain`. A file that cannot be read or decoded
 * ends as an empty string, not as an error. The patterns are compiled once, at first use, and then
 * shared by the pool's threads.
 */
#include <Editor/Model/RecentDocumentPreview.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/Regex.h>

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QStringDecoder>

namespace Editor {

namespace {

// Stateless decoding treats a sequence cut off at the end as an error instead of holding it for
// more input; `head` relies on that.
bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// One rewriting step: whatever `pattern` matches gives way to `replacement`, where "$1" stands for
// the first group, so "[[Note|label]]" leaves "label".
struct Replacement {
    const char16_t* pattern;
    const char16_t* replacement;
};

// The markup taken out of a line, in this order.
constexpr Replacement markup[] = {
    {uR"(^#{1,6}\s*)", u""},
    {uR"(^(?:[-*+]|\d+[.)])\s+)", u""},
    {uR"(^\[[ xX]\]\s*)", u""},
    {uR"(!\[[^\]]*\]\([^\)]*\))", u""},
    {uR"(\[\[[^\[\]|]*\|([^\[\]]*)\]\])", u"$1"},
    {uR"(\[\[([^\[\]]*)\]\])", u"$1"},
    {uR"(\[([^\]]*)\]\([^\)]*\))", u"$1"},
    {uR"(<[^>]*>)", u""},
};
// Underscores go only at the edge of a word: "_word_" becomes "word", while "snake_case" keeps its
// own.
constexpr Replacement emphasis[] = {
    {uR"(\*{1,3}|~~)", u""},
    {uR"((?<![[:alnum:]])_+|_+(?![[:alnum:]]))", u""},
};

struct CompiledStep {
    // Empty when the pattern did not compile; `applying` then skips this step and still runs the
    // others.
    std::optional<Platform::Regex> pattern;
    QString replacement;
};

template <std::size_t count> QList<CompiledStep> compiled(const Replacement (&table)[count])
{
    QList<CompiledStep> steps;
    for (const auto& step : table) {
        auto pattern = Platform::Regex::compile(step.pattern);
        steps.append({pattern ? std::optional(*pattern) : std::nullopt, QString::fromUtf16(step.replacement)});
    }
    return steps;
}

QString applying(const QList<CompiledStep>& steps, QString line)
{
    for (const auto& step : steps) {
        if (step.pattern)
            line = step.pattern->replacingMatches(line, step.replacement);
    }
    return line;
}

} // namespace

QFuture<QString> RecentDocumentPreview::load(const Platform::FileURL& url)
{
    // The URL is captured by value, because the job may start after the caller's reference is
    // gone.
    return QtConcurrent::run(&Platform::Background::taskPool(), [url] { return loadNow(url); });
}

QString RecentDocumentPreview::loadNow(const Platform::FileURL& url)
{
    const auto bytes = head(url);
    if (!bytes)
        return {};
    return text(MarkdownFile::decode(*bytes).value_or(QString()));
}

std::optional<QByteArray> RecentDocumentPreview::head(const Platform::FileURL& url)
{
    if (NoteTextCache::shared().leadsOutside(url))
        return std::nullopt;
    auto read = readWholeFile(url, byteLimit);
    if (!read)
        return std::nullopt;
    QByteArray bytes = std::move(*read);
    // The byte limit can fall inside a character, so bytes are dropped from the end until the rest
    // decodes. An invalid byte further up takes everything after it along.
    while (!bytes.isEmpty() && !isValidUtf8(bytes))
        bytes.chop(1);
    return bytes;
}

QString RecentDocumentPreview::text(const QString& markdown)
{
    const QStringList lines = markdown.split(u'\n');
    QStringList output;
    bool inFrontMatter = false;
    bool inFence = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimmedSpacesAndTabs(lines[index]);
        // Only the very first line can open front matter. If no second "---" comes within the
        // bytes read, every line is skipped and the preview is empty.
        if (index == 0 && line == u"---") {
            inFrontMatter = true;
            continue;
        }
        if (inFrontMatter) {
            if (line == u"---")
                inFrontMatter = false;
            continue;
        }
        if (line.startsWith(QStringLiteral("```")) || line.startsWith(QStringLiteral("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        // A level-one heading is left out only while nothing has been put out yet; a later one is
        // shown without its signs, as is "## Part" anywhere.
        if (output.isEmpty()) {
            static const auto title = Platform::Regex::compile(uR"(^#\s+\S)");
            if (title && title->hasMatch(line))
                continue;
        }
        const QString plainLine = plain(line);
        // Lines that end up empty do not count towards the line limit.
        if (!plainLine.isEmpty())
            output << plainLine;
        if (output.size() == lineLimit)
            break;
    }
    QString result = output.join(u'\n');
    // The ellipsis comes on top of the limit, so a cut preview has 321 units.
    if (result.size() > characterLimit)
        result = result.left(characterLimit) + QChar(0x2026);
    return result;
}

QString RecentDocumentPreview::plain(const QString& original)
{
    static const QStringList breaks{QStringLiteral("---"), QStringLiteral("***"), QStringLiteral("___"),
                                    QStringLiteral("- - -")};
    // Tested before the steps below, which would take "- - -" for a list item and leave "- -".
    if (breaks.contains(original))
        return {};
    QString line = original;
    while (line.startsWith(u'>'))
        line = trimmedSpacesAndTabs(line.mid(1));
    static const QList<CompiledStep> markupSteps = compiled(markup);
    static const QList<CompiledStep> emphasisSteps = compiled(emphasis);
    // The order matters. Images go before links, or "![a](b)" would leave "!a"; the list marker
    // goes before the task box, whose pattern holds only at the line's start: "- [x] Buy" becomes
    // "[x] Buy", then "Buy".
    line = applying(markupSteps, line);
    line.remove(u'`');
    line = applying(emphasisSteps, line);
    line.replace(QStringLiteral("\\\\"), QString());
    line.replace(QStringLiteral(" \\| "), QStringLiteral(" \u00B7 "));
    return trimmedSpacesAndTabs(line);
}

} // namespace Editor
