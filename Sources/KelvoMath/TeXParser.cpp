/*
 * Builds a node tree from the token list by recursive descent, with m_index as the cursor that the
 * methods share. parse and parseList collect nodes from parseAtom, which reads one construct and
 * passes it to attachScripts for the marks that follow. The list loop leaves its closing token in
 * place for the caller to consume. Bad input does not stop the parse: missing closers are
 * tolerated, and content nested beyond the limit is replaced by a placeholder node.
 */
#include <KelvoMath/TeXParser.h>

namespace KelvoMath {

using Kind = TeXToken::Kind;

// Counts one level of nesting for as long as a parsing frame lives.
class DepthGuard {
public:
    explicit DepthGuard(TeXParser& parser)
        : m_parser(parser)
    {
        ++m_parser.m_depth;
    }
    // Runs on early returns too, so the count matches the frames that are alive.
    ~DepthGuard() { --m_parser.m_depth; }
    // The comparison is strict, so a frame at exactly maximumDepth is still parsed.
    bool tooDeep() const { return m_parser.m_depth > TeXParser::maximumDepth; }

private:
    TeXParser& m_parser;
};

// m_units stays a view of the text the lexer read, because rawGroupText cuts from it by token
// offsets. The caller's text has to outlive the parser.
TeXParser::TeXParser(QStringView formula, TeXStyle style)
    : m_units(formula)
    , m_tokens(TeXLexer(formula).run())
    , m_style(style)
{
}

TeXNodePtr TeXParser::parse(QStringView formula, TeXStyle style)
{
    TeXParser parser(formula, style);
    std::vector<TeXNodePtr> nodes;
    while (!parser.atEnd()) {
        if (parser.current().kind == Kind::closeBrace)
            break; // an unmatched closing brace ends the whole formula
        if (auto node = parser.parseAtom())
            nodes.push_back(std::move(node));
    }
    return TeXNode::row(std::move(nodes));
}

TeXAtomClass TeXParser::atomClass(QChar character)
{
    switch (character.unicode()) {
    case u'+':
    case u'-':
    case u'*':
    case u'/':
        return TeXAtomClass::binary;
    case u'=':
    case u'<':
    case u'>':
        return TeXAtomClass::relation;
    case u'(':
    case u'[':
        return TeXAtomClass::opening;
    case u')':
    case u']':
        return TeXAtomClass::closing;
    case u',':
        return TeXAtomClass::punctuation;
    default:
        return TeXAtomClass::ordinary;
    }
}

void TeXParser::skipWhitespace()
{
    while (currentIs(Kind::whitespace))
        ++m_index;
}

// A closing brace ends the list for every terminator, so an unclosed bracket cannot run past the
// group around it. Unless the list is waiting for it, a "]" is read as an atom.
std::vector<TeXNodePtr> TeXParser::parseList(Terminator terminator)
{
    std::vector<TeXNodePtr> nodes;
    while (!atEnd()) {
        const TeXToken& token = current();
        if (token.kind == Kind::closeBrace)
            break;
        if (terminator == Terminator::closeBracket && token.kind == Kind::closeBracket)
            break;
        if (terminator == Terminator::rightCommand && token.isCommand(u"right"))
            break;
        if (auto node = parseAtom())
            nodes.push_back(std::move(node));
    }
    return nodes;
}

TeXNodePtr TeXParser::parseAtom()
{
    if (atEnd())
        return nullptr;
    DepthGuard guard(*this);
    if (guard.tooDeep())
        return skipTooDeep();
    const TeXToken& token = current();
    switch (token.kind) {
    case Kind::command: {
        const QString name = token.name;
        ++m_index;
        Handled handled = parseCommand(name);
        if (handled.kind == Handled::Kind::consumed)
            return nullptr;
        return attachScripts(std::move(handled.node));
    }
    case Kind::character: {
        const QChar character = token.character;
        ++m_index;
        // A tie is a non-breaking space in TeX: the same space as a backslash and a blank.
        if (character == u'~')
            return attachScripts(std::move(parseSpacing(QStringLiteral(" ")).node));
        return attachScripts(characterAtom(character));
    }
    case Kind::openBrace: {
        ++m_index;
        auto nodes = parseList(Terminator::none);
        expectCloseBrace();
        // The whole group is the base: in "{ab}^2" the 2 belongs to the row of a and b.
        return attachScripts(TeXNode::row(std::move(nodes)));
    }
    case Kind::openBracket:
        // A bare bracket outside an optional argument is drawn as itself, like a parenthesis.
        ++m_index;
        return attachScripts(TeXNode::atom(QStringLiteral("["), TeXFontRole::italic, TeXAtomClass::opening));
    case Kind::closeBracket:
        ++m_index;
        return attachScripts(TeXNode::atom(QStringLiteral("]"), TeXFontRole::italic, TeXAtomClass::closing));
    case Kind::closeBrace:
    case Kind::supMark:
    case Kind::subMark:
    case Kind::alignment:
    case Kind::rowBreak:
    case Kind::whitespace:
        ++m_index;
        return nullptr;
    }
    return nullptr;
}

TeXNodePtr TeXParser::characterAtom(QChar character)
{
    const bool isDigit = character >= u'0' && character <= u'9';
    return TeXNode::atom(mathGlyph(character), isDigit ? TeXFontRole::roman : TeXFontRole::italic,
                         atomClass(character));
}

// Collects the scripts and limit commands after a base, in whatever order they come. The last
// \limits or \nolimits wins, and a repeated mark replaces the earlier operand. base must not be
// null.
TeXNodePtr TeXParser::attachScripts(TeXNodePtr base)
{
    bool limits = false;
    if (const auto* op = base->as<TeXNode::LargeOperator>())
        limits = m_style == TeXStyle::display && op->takesLimits;
    TeXNodePtr superscript;
    TeXNodePtr subscriptNode;
    while (!atEnd()) {
        const TeXToken& token = current();
        if (token.isCommand(u"limits")) {
            limits = true;
            ++m_index;
        } else if (token.isCommand(u"nolimits")) {
            limits = false;
            ++m_index;
        } else if (token.kind == Kind::supMark) {
            ++m_index;
            superscript = parseScriptOperand();
        } else if (token.kind == Kind::subMark) {
            ++m_index;
            subscriptNode = parseScriptOperand();
        } else if (token.kind == Kind::whitespace) {
            // TeX ignores spaces in maths: "b ^ 2" is b squared.
            ++m_index;
        } else {
            break;
        }
    }
    // An empty group as in "x^{}" gives an empty row, not null, so it still makes a Scripts node.
    // Without a script the limits flag has no effect.
    if (!superscript && !subscriptNode)
        return base;
    return TeXNode::make(TeXNode::Scripts{std::move(base), std::move(superscript), std::move(subscriptNode), limits});
}

// Reads a single token, command or braced group and attaches no scripts to it. In "x^2_3" the 2 is
// returned alone, so the loop in attachScripts finds "_3" and gives it to x; parseAtom would have
// given it to the 2.
TeXNodePtr TeXParser::parseScriptOperand()
{
    skipWhitespace();
    if (atEnd())
        return TeXNode::row();
    DepthGuard guard(*this);
    if (guard.tooDeep())
        return skipTooDeep();
    const TeXToken& token = current();
    switch (token.kind) {
    case Kind::character: {
        const QChar character = token.character;
        ++m_index;
        if (character == u'~')
            return std::move(parseSpacing(QStringLiteral(" ")).node);
        return characterAtom(character);
    }
    case Kind::command: {
        const QString name = token.name;
        ++m_index;
        Handled handled = parseCommand(name);
        return handled.kind == Handled::Kind::consumed ? TeXNode::row() : std::move(handled.node);
    }
    case Kind::openBrace: {
        ++m_index;
        auto nodes = parseList(Terminator::none);
        expectCloseBrace();
        return TeXNode::row(std::move(nodes));
    }
    default:
        ++m_index;
        return TeXNode::row();
    }
}

TeXNodePtr TeXParser::parseGroup()
{
    skipWhitespace();
    if (currentIs(Kind::openBrace)) {
        ++m_index;
        auto nodes = parseList(Terminator::none);
        expectCloseBrace();
        return TeXNode::row(std::move(nodes));
    }
    auto node = parseAtom();
    // Callers get an empty row where parseAtom found nothing to draw, so they need no null check.
    return node ? node : TeXNode::row();
}

// Null means that there is no bracket, while "[]" gives an empty row. Without a bracket the cursor
// goes back, so skipped blanks are left for the next reader.
TeXNodePtr TeXParser::parseOptionalGroup()
{
    const size_t saved = m_index;
    skipWhitespace();
    if (!currentIs(Kind::openBracket)) {
        m_index = saved;
        return nullptr;
    }
    ++m_index;
    auto nodes = parseList(Terminator::closeBracket);
    expectCloseBracket();
    return TeXNode::row(std::move(nodes));
}

// A missing brace is accepted: "{ab" at the end of the formula still gives a row of a and b.
void TeXParser::expectCloseBrace()
{
    skipWhitespace();
    if (currentIs(Kind::closeBrace))
        ++m_index;
}

void TeXParser::expectCloseBracket()
{
    skipWhitespace();
    if (currentIs(Kind::closeBracket))
        ++m_index;
}

// Cuts the text of a braced group from the formula itself, so blanks and backslashes come out as
// typed. For "{a b}" the braces start at 0 and 4, and mid(1, 3) gives "a b". A group that is not
// closed uses up the remaining tokens and gives a null string.
QString TeXParser::rawGroupText()
{
    skipWhitespace();
    if (!currentIs(Kind::openBrace))
        return {};
    int level = 0;
    for (size_t position = m_index; position < m_tokens.size(); ++position) {
        const Kind kind = m_tokens[position].kind;
        if (kind == Kind::openBrace)
            ++level;
        else if (kind == Kind::closeBrace)
            --level;
        if (level == 0) {
            const qsizetype from = m_tokens[m_index].start + 1;
            const qsizetype to = m_tokens[position].start;
            m_index = position + 1;
            return to > from ? m_units.mid(from, to - from).toString() : QString();
        }
    }
    m_index = m_tokens.size();
    return {};
}

// The result has at least one row with one cell, even for an empty environment. "a&b\\c" gives a
// row of two cells and a row of one, so rows may differ in length.
std::vector<std::vector<TeXNodePtr>> TeXParser::parseEnvironmentRows()
{
    std::vector<std::vector<TeXNodePtr>> rows;
    std::vector<TeXNodePtr> cells;
    std::vector<TeXNodePtr> nodes;
    const auto closeCell = [&] {
        cells.push_back(TeXNode::row(std::move(nodes)));
        nodes.clear();
    };
    const auto closeRow = [&] {
        rows.push_back(std::move(cells));
        cells.clear();
    };
    while (!atEnd()) {
        const TeXToken& token = current();
        if (token.isCommand(u"end")) {
            ++m_index;
            rawGroupText(); // not compared with the name that began the environment
            break;
        }
        if (token.kind == Kind::closeBrace) {
            ++m_index;
        } else if (token.kind == Kind::alignment) {
            ++m_index;
            closeCell();
        } else if (token.kind == Kind::rowBreak) {
            ++m_index;
            closeCell();
            closeRow();
        } else {
            const size_t before = m_index;
            auto node = parseAtom();
            nodes.push_back(node ? std::move(node) : TeXNode::row());
            // Makes sure that each pass moves on. If parseAtom returned without reading a token,
            // the loop would otherwise repeat forever.
            if (m_index == before)
                ++m_index;
        }
    }
    closeCell();
    closeRow();
    return rows;
}

// Skips with a loop, not by recursion, up to the brace that closes the current group. In "a{b}c}"
// the inner pair raises and lowers level, and the last brace stops the skip unread, so that the
// enclosing list can end on it.
TeXNodePtr TeXParser::skipTooDeep()
{
    int level = 0;
    while (!atEnd()) {
        const Kind kind = current().kind;
        if (kind == Kind::closeBrace) {
            if (level == 0)
                break;
            --level;
        } else if (kind == Kind::openBrace) {
            ++level;
        }
        ++m_index;
    }
    // A Missing node makes containsMissing true for a formula that was cut short here.
    return TeXNode::missing(QStringLiteral("\u2026"));
}

} // namespace KelvoMath
