#include <Highlighter/SyntaxHighlighter.h>

#include <Highlighter/DialectLoops.h>
#include <Highlighter/SyntaxLanguageCatalog.h>

#include <QtCore/QTextBoundaryFinder>

#include <array>

namespace Highlighter {

namespace {

// Below U+0300 every unit is a grapheme cluster of its own (CR LF aside,
// and a line holds no LF), so columns of such a line can be counted in units.
constexpr char16_t firstCombiningUnit = 0x300;

void appendExpandedLine(QString& result, QStringView line, bool simple, int tabWidth)
{
    qsizetype column = 0;
    auto appendTab = [&] {
        const qsizetype spaces = tabWidth - column % tabWidth;
        result.resize(result.size() + spaces, u' ');
        column += spaces;
    };
    if (simple) {
        qsizetype start = 0;
        for (qsizetype tab = line.indexOf(u'\t'); tab >= 0; tab = line.indexOf(u'\t', start)) {
            result.append(line.sliced(start, tab - start));
            column += tab - start;
            appendTab();
            start = tab + 1;
        }
        result.append(line.sliced(start));
        return;
    }
    // Columns count characters as people see them: an emoji is one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView character = line.sliced(start, end - start);
        if (character.size() == 1 && character[0] == u'\t') {
            appendTab();
        } else {
            result.append(character);
            ++column;
        }
        start = end;
    }
}

} // namespace

SyntaxHighlighter::SyntaxHighlighter(SyntaxPalette palette, QFont font, int tabWidth)
    : palette(std::move(palette))
    , font(std::move(font))
    , tabWidth(tabWidth)
{
}

const SyntaxLanguage& SyntaxHighlighter::language(const std::optional<QString>& label)
{
    return SyntaxLanguageCatalog::language(label);
}

QString SyntaxHighlighter::displayName(const std::optional<QString>& label)
{
    return language(label).displayName();
}

QString SyntaxHighlighter::expanded(const QString& text) const
{
    if (tabWidth < 1)
        return text;
    const QStringView view(text);
    qsizetype tab = view.indexOf(u'\t');
    if (tab < 0)
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 4);
    // Jump from tab to tab; the lines between are copied in one piece.
    qsizetype copiedUpTo = 0;
    while (tab >= 0) {
        const qsizetype lineStart = view.first(tab).lastIndexOf(u'\n') + 1;
        qsizetype lineEnd = view.indexOf(u'\n', tab);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = view.sliced(lineStart, lineEnd - lineStart);
        bool simple = true;
        for (QChar c : line)
            simple &= c.unicode() < firstCombiningUnit;
        result.append(view.sliced(copiedUpTo, lineStart - copiedUpTo));
        appendExpandedLine(result, line, simple, tabWidth);
        copiedUpTo = lineEnd;
        tab = view.indexOf(u'\t', lineEnd);
    }
    result.append(view.sliced(copiedUpTo));
    return result;
}

std::optional<Platform::AttributedText> SyntaxHighlighter::attributedCode(const QString& code,
                                                                          const std::optional<QString>& label) const
{
    if (code.isEmpty())
        return std::nullopt;
    const SyntaxLanguage& resolved = SyntaxLanguageCatalog::language(label);
    if (resolved.id() == SyntaxLanguageCatalog::plain().id())
        return std::nullopt;

    using Platform::TextAttribute::font;
    using Platform::TextAttribute::foregroundColor;
    const QString text = expanded(code);
    const Platform::TextAttributes plain{{font, this->font}, {foregroundColor, palette.plain}};

    // One shared attribute set per kind: a token's run then holds a
    // reference, not a copy of the font.
    constexpr int kindCount = int(SyntaxTokenKind::deletion) + 1;
    std::array<std::optional<Platform::TextAttributes>, kindCount> kindAttributes;
    const std::vector<SyntaxToken> tokens = scanTokens(text, resolved);
    std::vector<Platform::AttributeRun> runs;
    runs.reserve(tokens.size());
    auto add = [&](const SyntaxToken& token) {
        std::optional<Platform::TextAttributes>& attributes = kindAttributes[std::size_t(token.kind)];
        if (!attributes)
            attributes = Platform::TextAttributes{{font, this->font}, {foregroundColor, palette.color(token.kind)}};
        runs.push_back(Platform::AttributeRun{token.range, *attributes});
    };
    // Touching tokens of one kind make one run.
    std::optional<SyntaxToken> pending;
    for (const SyntaxToken& token : tokens) {
        if (token.range.end() > text.size())
            continue;
        if (pending && pending->kind == token.kind && pending->range.end() == token.range.location) {
            pending->range.length += token.range.length;
            continue;
        }
        if (pending)
            add(*pending);
        pending = token;
    }
    if (pending)
        add(*pending);
    // Tokens come in order, so the text is built in one pass.
    return Platform::AttributedText::fromRuns(text, runs, plain);
}

} // namespace Highlighter
