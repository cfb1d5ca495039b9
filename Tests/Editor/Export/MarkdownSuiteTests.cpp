// Every example of the CommonMark suite (npm commonmark-spec, its spec.txt)
// and of GFM's extensions (Fixtures/gfm-extension-examples.txt) through the
// parser and the HTML export, both sides normalised as the suite's own runner
// normalises them. Fixtures/suite-exceptions.txt names each example a rule of
// ours decides otherwise, and the examples still waiting for the inline
// reader; every other example must pass. The pass count per section is
// printed.
#include <Editor/Export/HTMLExport.h>

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace Editor;

namespace {

struct Example {
    QString suite;
    int number = 0;
    QString section;
    QString markdown;
    QString html;
};

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The examples of a file in the suite's format: a fence of 32 backticks and
// "example", the Markdown, a line ".", the HTML, the closing fence; "→"
// stands for a tab. Headings outside examples name the sections.
QList<Example> examples(const QString& text, const QString& suite)
{
    const QString fence(32, u'`');
    QList<Example> result;
    QString section;
    const QStringList lines = text.split(u'\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        if (line.startsWith(u"<!-- END TESTS -->"))
            break;
        if (line.startsWith(u'#')) {
            static const QRegularExpression heading(u"^#{1,6} *(.*)$"_qs);
            if (const QRegularExpressionMatch match = heading.match(line); match.hasMatch())
                section = match.captured(1);
            continue;
        }
        if (!line.startsWith(fence + u" example"_qs))
            continue;
        Example example{suite, int(result.size()) + 1, section, {}, {}};
        bool inHTML = false;
        for (++index; index < lines.size() && lines[index] != fence; ++index) {
            if (!inHTML && lines[index] == u".") {
                inHTML = true;
                continue;
            }
            (inHTML ? example.html : example.markdown) += lines[index] + u'\n';
        }
        example.markdown.replace(u'→', u'\t');
        example.html.replace(u'→', u'\t');
        result.append(example);
    }
    return result;
}

// --- The suite runner's normalisation ---
//
// Tags are lower-cased and their attributes sorted; white space runs become
// one space outside "pre", and white space next to a block-level tag goes;
// character references become characters ("<", ">", "&" and the double
// quote written back as references). Two of our own: an attribute without a
// value is written with an empty one (disabled and disabled="" are one
// thing), and GFM's align="x" reads as our style="text-align: x".

bool isBlockTag(const QString& tag)
{
    static const QSet<QString> tags{
        u"article"_qs, u"header"_qs,   u"aside"_qs,    u"hgroup"_qs,     u"blockquote"_qs, u"hr"_qs,
        u"iframe"_qs,  u"body"_qs,     u"li"_qs,       u"map"_qs,        u"button"_qs,     u"object"_qs,
        u"canvas"_qs,  u"ol"_qs,       u"caption"_qs,  u"output"_qs,     u"col"_qs,        u"p"_qs,
        u"colgroup"_qs, u"pre"_qs,     u"dd"_qs,       u"progress"_qs,   u"div"_qs,        u"section"_qs,
        u"dl"_qs,      u"table"_qs,    u"td"_qs,       u"dt"_qs,         u"tbody"_qs,      u"embed"_qs,
        u"textarea"_qs, u"fieldset"_qs, u"tfoot"_qs,   u"figcaption"_qs, u"th"_qs,         u"figure"_qs,
        u"thead"_qs,   u"footer"_qs,   u"tr"_qs,       u"form"_qs,       u"ul"_qs,         u"h1"_qs,
        u"h2"_qs,      u"h3"_qs,       u"h4"_qs,       u"h5"_qs,         u"h6"_qs,         u"video"_qs,
        u"script"_qs,  u"style"_qs};
    return tags.contains(tag);
}

// A character reference at `at` ("&name;", "&#10;", "&#x1F;"): the character
// and the reference's length, or none.
std::optional<std::pair<QString, qsizetype>> reference(QStringView text, qsizetype at)
{
    static const QRegularExpression pattern(u"^&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]*);"_qs);
    const QRegularExpressionMatch match = pattern.match(text.sliced(at).toString());
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    char32_t code = 0;
    if (name.startsWith(u"#x") || name.startsWith(u"#X"))
        code = name.sliced(2).toUInt(nullptr, 16);
    else if (name.startsWith(u'#'))
        code = name.sliced(1).toUInt();
    else {
        static const QHash<QString, char32_t> named{
            {u"amp"_qs, U'&'},   {u"lt"_qs, U'<'},     {u"gt"_qs, U'>'},     {u"quot"_qs, U'"'},
            {u"nbsp"_qs, 0xA0},  {u"copy"_qs, 0xA9},   {u"AElig"_qs, 0xC6},  {u"Dcaron"_qs, 0x10E},
            {u"frac34"_qs, 0xBE}, {u"HilbertSpace"_qs, 0x210B}, {u"DifferentialD"_qs, 0x2146},
            {u"ClockwiseContourIntegral"_qs, 0x2232}, {u"ngE"_qs, 0x2267}, {u"ouml"_qs, 0xF6}, {u"auml"_qs, 0xE4}};
        const auto found = named.constFind(name);
        if (found == named.cend())
            return std::nullopt;
        code = *found;
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    return std::pair{QString::fromUcs4(&code, 1), match.capturedLength(0)};
}

// Text with its references made characters; in data the four that matter
// to markup are written back as references.
QString withReferencesResolved(QStringView text, bool writeBack)
{
    QString result;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const std::optional<std::pair<QString, qsizetype>> found
            = text[at] == u'&' ? reference(text, at) : std::nullopt;
        if (!found) {
            result += text[at];
            continue;
        }
        at += found->second - 1;
        const QString& piece = found->first;
        if (writeBack && piece == u"<")
            result += u"&lt;"_qs;
        else if (writeBack && piece == u">")
            result += u"&gt;"_qs;
        else if (writeBack && piece == u"&")
            result += u"&amp;"_qs;
        else if (writeBack && piece == u"\"")
            result += u"&quot;"_qs;
        else
            result += piece;
    }
    return result;
}

QString escapedAttribute(const QString& value)
{
    QString result;
    for (QChar c : value) {
        if (c == u'&')
            result += u"&amp;"_qs;
        else if (c == u'<')
            result += u"&lt;"_qs;
        else if (c == u'>')
            result += u"&gt;"_qs;
        else if (c == u'"')
            result += u"&quot;"_qs;
        else if (c == u'\'')
            result += u"&#x27;"_qs;
        else
            result += c;
    }
    return result;
}

class Normaliser {
public:
    QString normalised(const QString& html)
    {
        static const QRegularExpression chunks(u"(<!\\[CDATA\\[.*?\\]\\]>|<[^>]*>|[^<]+)"_qs,
                                               QRegularExpression::DotMatchesEverythingOption);
        for (QRegularExpressionMatchIterator it = chunks.globalMatch(html); it.hasNext();) {
            const QString chunk = it.next().captured(0);
            if (chunk.startsWith(u"<![CDATA"))
                m_output += chunk;
            else if (chunk.startsWith(u'<'))
                tag(chunk);
            else
                data(chunk);
        }
        return m_output;
    }

private:
    void tag(const QString& chunk)
    {
        if (chunk.startsWith(u"<!--") || chunk.startsWith(u"<!") || chunk.startsWith(u"<?")) {
            m_output += chunk;
            m_last = Last::other;
            return;
        }
        static const QRegularExpression endTag(u"^</([A-Za-z][A-Za-z0-9-]*)\\s*>$"_qs);
        if (const QRegularExpressionMatch match = endTag.match(chunk); match.hasMatch()) {
            const QString name = match.captured(1).toLower();
            if (name == u"pre")
                m_inPre = false;
            else if (isBlockTag(name))
                chopTrailingSpace();
            m_output += u"</"_qs + name + u'>';
            m_lastTag = name;
            m_last = Last::endTag;
            return;
        }
        static const QRegularExpression startTag(u"^<([A-Za-z][A-Za-z0-9-]*)((?:\\s+[^\\s=/>]+(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s\"'=<>`]+))?)*)\\s*(/?)>$"_qs);
        const QRegularExpressionMatch match = startTag.match(chunk);
        if (!match.hasMatch()) {
            data(chunk);
            return;
        }
        const QString name = match.captured(1).toLower();
        if (name == u"pre")
            m_inPre = true;
        if (isBlockTag(name))
            chopTrailingSpace();
        static const QRegularExpression attribute(u"([^\\s=/>]+)(?:\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s\"'=<>`]+))?"_qs);
        QList<std::pair<QString, QString>> attributes;
        for (QRegularExpressionMatchIterator it = attribute.globalMatch(match.captured(2)); it.hasNext();) {
            const QRegularExpressionMatch one = it.next();
            QString value = one.captured(2);
            if (value.startsWith(u'"') || value.startsWith(u'\''))
                value = value.sliced(1, value.size() - 2);
            QString key = one.captured(1).toLower();
            if (key == u"align") {
                key = u"style"_qs;
                value = u"text-align: "_qs + value;
            }
            attributes.append({key, withReferencesResolved(value, false)});
        }
        std::sort(attributes.begin(), attributes.end());
        m_output += u'<' + name;
        for (const auto& [key, value] : attributes)
            m_output += u' ' + key + u"=\""_qs + escapedAttribute(value) + u'"';
        m_output += u'>';
        m_lastTag = name;
        m_last = match.captured(3).isEmpty() ? Last::startTag : Last::endTag;
    }

    void data(QString text)
    {
        const bool afterTag = m_last == Last::startTag || m_last == Last::endTag;
        const bool afterBlockTag = afterTag && isBlockTag(m_lastTag);
        if (afterTag && m_lastTag == u"br")
            while (text.startsWith(u'\n'))
                text.remove(0, 1);
        if (!m_inPre) {
            static const QRegularExpression whitespace(u"\\s+"_qs);
            text.replace(whitespace, u" "_qs);
        }
        if (afterBlockTag && !m_inPre) {
            text = m_last == Last::startTag ? QString(text).remove(QRegularExpression(u"^\\s+"_qs))
                                            : text.trimmed();
        }
        m_output += withReferencesResolved(text, true);
        m_last = Last::data;
    }

    void chopTrailingSpace()
    {
        while (!m_output.isEmpty() && m_output.back().isSpace())
            m_output.chop(1);
    }

    enum class Last { none, startTag, endTag, data, other };
    QString m_output;
    QString m_lastTag;
    Last m_last = Last::none;
    bool m_inPre = false;
};

QString normalised(const QString& html)
{
    return Normaliser().normalised(html);
}

// What the export adds by its own rules, taken off before comparing: heading
// ids, each ordered item's value, a first item's start of 1, the task item's
// class, the table's hidden separator row; and GFM's table sections, which
// our tables do not write.
QString withoutExportAdditions(QString html)
{
    static const QRegularExpression headingId(u"(<h[1-6]) id=\"[^\"]*\""_qs);
    static const QRegularExpression itemValue(u"(<li[^>]*) value=\"[0-9]+\""_qs);
    static const QRegularExpression separator(u"<tr class=\"separator\">(<td></td>)*</tr>\n?"_qs);
    html.replace(headingId, u"\\1"_qs);
    html.replace(itemValue, u"\\1"_qs);
    html.replace(separator, QString());
    html.replace(u"<ol start=\"1\">"_qs, u"<ol>"_qs);
    html.replace(u"<li class=\"task-item\">"_qs, u"<li>"_qs);
    for (const QString& section : {u"<thead>"_qs, u"</thead>"_qs, u"<tbody>"_qs, u"</tbody>"_qs})
        html.remove(section);
    return html;
}

QString exportedBody(const QString& markdown)
{
    const ExportLook look = ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                                                MarkdownEngine::MarkdownEditorConfiguration::default_(), false, false);
    const QString page = KelvoHTMLExporter::html(markdown, u"Example"_qs, look);
    const QString open = u"<body>\n"_qs;
    const qsizetype start = page.indexOf(open);
    const qsizetype end = page.lastIndexOf(u"</body>\n</html>"_qs);
    if (start < 0 || end < start)
        return {};
    return page.sliced(start + open.size(), end - start - open.size());
}

bool passes(const Example& example)
{
    return normalised(withoutExportAdditions(exportedBody(example.markdown)))
           == normalised(withoutExportAdditions(example.html));
}

// The checked-in list: "[rules]" or "[pending: inline]" opens a part; each
// entry is "suite number: reason".
struct Exceptions {
    QHash<QString, QString> rules;
    QHash<QString, QString> pendingInline;
};

QString key(const QString& suite, int number)
{
    return suite + u' ' + QString::number(number);
}

Exceptions exceptions()
{
    Exceptions result;
    QHash<QString, QString>* part = nullptr;
    static const QRegularExpression entry(u"^(\\S+) ([0-9]+): (.+)$"_qs);
    for (const QString& line : readFile(QStringLiteral(KELVO_TEST_DATA_DIR "/suite-exceptions.txt")).split(u'\n')) {
        if (line == u"[rules]")
            part = &result.rules;
        else if (line == u"[pending: inline]")
            part = &result.pendingInline;
        else if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch() && part)
            part->insert(key(match.captured(1), match.captured(2).toInt()), match.captured(3));
    }
    return result;
}

QList<Example> allExamples()
{
    QList<Example> result
        = examples(readFile(QStringLiteral(KELVO_SOURCE_DIR "/node_modules/commonmark-spec/spec.txt")), u"commonmark"_qs);
    result += examples(readFile(QStringLiteral(KELVO_TEST_DATA_DIR "/gfm-extension-examples.txt")), u"gfm"_qs);
    return result;
}

} // namespace

TEST(MarkdownSuite, NormalisationAsTheRunnerDoes)
{
    EXPECT_EQ(normalised(u"<P CLASS=\"a\"  ID='b'>x\n  y </P>\n<hr />"_qs), u"<p class=\"a\" id=\"b\">x y</p><hr>"_qs);
    EXPECT_EQ(normalised(u"<pre><code>a\n\n  b\n</code></pre>"_qs), u"<pre><code>a\n\n  b\n</code></pre>"_qs);
    EXPECT_EQ(normalised(u"<p>&copy; &#35; &amp; &quot;</p>"_qs), u"<p>© # &amp; &quot;</p>"_qs);
    EXPECT_EQ(normalised(u"<input type=\"checkbox\" disabled>"_qs),
              normalised(u"<input disabled=\"\" type=\"checkbox\">"_qs));
    EXPECT_NE(normalised(u"<p>a</p>"_qs), normalised(u"<p>b</p>"_qs));
}

TEST(MarkdownSuite, EveryExampleButTheListedOnesPasses)
{
    const QList<Example> all = allExamples();
    ASSERT_EQ(std::ranges::count(all, u"commonmark"_qs, &Example::suite), 652)
        << "npm commonmark-spec is missing or not 0.31.2: run scripts/setup.sh";
    ASSERT_GT(std::ranges::count(all, u"gfm"_qs, &Example::suite), 20);
    const Exceptions listed = exceptions();
    ASSERT_FALSE(listed.rules.isEmpty());

    struct Count {
        int passed = 0;
        int total = 0;
    };
    std::map<std::pair<QString, QString>, Count> sections;
    std::map<QString, Count> suites;
    QStringList nowPassing;
    for (const Example& example : all) {
        const bool passed = passes(example);
        Count& section = sections[{example.suite, example.section}];
        ++section.total;
        ++suites[example.suite].total;
        if (passed) {
            ++section.passed;
            ++suites[example.suite].passed;
        }
        const QString name = key(example.suite, example.number);
        if (listed.rules.contains(name) || listed.pendingInline.contains(name)) {
            if (passed)
                nowPassing << name;
            continue;
        }
        EXPECT_TRUE(passed) << qPrintable(name) << " (" << qPrintable(example.section) << ")\n--- Markdown\n"
                            << qPrintable(example.markdown) << "--- expected\n"
                            << qPrintable(normalised(withoutExportAdditions(example.html))) << "\n--- exported\n"
                            << qPrintable(normalised(withoutExportAdditions(exportedBody(example.markdown))));
    }
    for (const auto& [name, count] : sections)
        std::printf("%-10s %-40s %3d of %3d\n", qPrintable(name.first), qPrintable(name.second), count.passed,
                    count.total);
    for (const auto& [name, count] : suites)
        std::printf("%-10s %-40s %3d of %3d\n", qPrintable(name), "(all)", count.passed, count.total);
    // Listed examples that pass now can leave the list.
    if (!nowPassing.isEmpty())
        std::printf("listed but passing: %s\n", qPrintable(nowPassing.join(u", ")));
}
