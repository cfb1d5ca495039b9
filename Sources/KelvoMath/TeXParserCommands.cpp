// What each TeX command turns into: structural commands, decorations, spacing, then the
// symbol table.
#include <KelvoMath/TeXParser.h>
#include <KelvoMath/TeXSymbolTable.h>

namespace KelvoMath {

using Kind = TeXToken::Kind;

namespace {

// The match is exact and case-sensitive, so "big" and "Big" need separate candidates. Each
// candidate must be a null-terminated literal, since its length is found by scanning for the
// terminator.
bool isOneOf(const QString& name, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* candidate : names)
        if (name == QStringView(candidate))
            return true;
    return false;
}

// Closing glyphs of the big delimiter commands.
bool isClosingGlyph(const QString& glyph)
{
    // The glyph is compared rather than the command name, so `\rangle` counts as closing through
    // the U+27E9 it resolves to. A changed closing glyph in the symbol data has to be changed here
    // as well.
    return isOneOf(glyph, {u")", u"]", u"}", u"\u27E9", u"\u230B", u"\u2309", u"|", u"\u2016"});
}

} // namespace

// Asks the three families in turn and falls back to the symbol table. A family must decide on
// `notMine` from the name alone, before it reads any token: the next family starts from the same
// m_index and would otherwise find its arguments gone.
TeXParser::Handled TeXParser::parseCommand(const QString& name)
{
    for (auto family : {&TeXParser::parseStructural, &TeXParser::parseDecoration, &TeXParser::parseSpacing}) {
        Handled handled = (this->*family)(name);
        // `consumed` also ends the search: the command was recognised and merely leaves nothing to
        // draw.
        if (handled.kind != Handled::Kind::notMine)
            return handled;
    }
    // Coming last, the table cannot override a command that a family handles. An unlisted name
    // still gives a node here, so this function does not answer `notMine` itself.
    return Handled::with(tableNode(name));
}

TeXParser::Handled TeXParser::parseStructural(const QString& name)
{
    if (isOneOf(name, {u"frac", u"dfrac", u"tfrac"})) {
        const auto style = name == u"dfrac"   ? TeXFractionStyle::display
                           : name == u"tfrac" ? TeXFractionStyle::text
                                              : TeXFractionStyle::automatic;
        // Both calls read from the shared token position, so their order decides the roles: in
        // `\frac{a}{b}` the first takes a and the second b.
        auto numerator = parseGroup();
        auto denominator = parseGroup();
        return Handled::with(TeXNode::make(TeXNode::Fraction{std::move(numerator), std::move(denominator), style}));
    }
    if (isOneOf(name, {u"binom", u"dbinom", u"tbinom"})) {
        auto top = parseGroup();
        auto bottom = parseGroup();
        // `\binom{n}{k}` becomes a Stack of n over k inside a Delimited node, so the parentheses
        // belong to the node and are not atoms in the row.
        auto stack = TeXNode::make(TeXNode::Stack{std::move(top), std::move(bottom)});
        return Handled::with(
            TeXNode::make(TeXNode::Delimited{QStringLiteral("("), QStringLiteral(")"), std::move(stack)}));
    }
    if (name == u"sqrt") {
        // The index is written before the body, as in `\sqrt[3]{x}`, and has to be read first,
        // although Radical takes the body first.
        auto index = parseOptionalGroup();
        auto body = parseGroup();
        return Handled::with(TeXNode::make(TeXNode::Radical{std::move(body), std::move(index)}));
    }
    if (name == u"left")
        return Handled::with(parseDelimited());
    // parseDelimited steps over the `\right` that ends its own body, so one that arrives here
    // closes nothing. Its delimiter is read and dropped with it; otherwise the ")" of a stray
    // `\right)` would be left behind as an ordinary character.
    if (name == u"right") {
        parseDelimiter();
        return Handled::consumed();
    }
    if (name == u"begin") {
        // The name is taken as raw text, because parsing it as maths would turn it into separate
        // letter atoms. For `array` the column group has to be read before the rows, or it would
        // end up in the first cell.
        const QString environment = rawGroupText();
        if (environment == u"array")
            rawGroupText(); // the column specification is not shown
        const TeXMatrixKind kind = matrixKind(environment);
        // matrixKind answers `plain` both for "matrix" and for names it does not know, so the name
        // is checked again: "matrix" gives plain and false, "foo" gives plain and true, "pmatrix"
        // gives parenthesized and false.
        const bool isUnknown = kind == TeXMatrixKind::plain && environment != u"matrix";
        return Handled::with(TeXNode::make(TeXNode::Matrix{kind, parseEnvironmentRows(), isUnknown}));
    }
    if (name == u"end") {
        // The environment's name goes with the dropped `\end`; left unread, it would be parsed as
        // content.
        rawGroupText();
        return Handled::consumed();
    }
    if (name == u"not")
        return Handled::with(negation(parseScriptOperand()));
    // These names draw nothing. Answering `notMine` instead would send them on to the symbol
    // lookup, which shows an unlisted name as missing.
    if (isOneOf(name, {u"limits", u"nolimits", u"mathstrut", u"relax", u"allowbreak"}))
        return Handled::consumed();
    return Handled::notMine();
}

TeXParser::Handled TeXParser::parseDecoration(const QString& name)
{
    // The argument is not parsed as maths: however long it is, it becomes one roman atom of class
    // ordinary, with no atom spacing between its letters.
    if (isOneOf(name, {u"text", u"textrm", u"textnormal", u"mbox", u"textup"}))
        return Handled::with(TeXNode::atom(rawGroupText(), TeXFontRole::roman, TeXAtomClass::ordinary));
    // The group is parsed with its usual roles first and then rebuilt in the wanted one.
    // `\operatorname` and `\mathrm` have no case in fontRole and get roman from its last line.
    if (isOneOf(name, {u"operatorname", u"mathrm", u"mathbf", u"boldsymbol", u"bm", u"mathit", u"mathbb", u"mathcal",
                       u"mathfrak", u"mathsf", u"mathtt", u"mathnormal"}))
        return Handled::with(recast(parseGroup(), fontRole(name)));
    if (name == u"overline" || name == u"underline")
        return Handled::with(TeXNode::make(TeXNode::Bar{parseGroup(), name == u"overline"}));
    if (name == u"overbrace" || name == u"underbrace")
        return Handled::with(braced(parseGroup(), name == u"overbrace"));
    // Keep this list in step with accentKind: a name added here but not there would be drawn as a
    // vector arrow.
    if (isOneOf(name, {u"hat", u"widehat", u"check", u"tilde", u"widetilde", u"acute", u"grave", u"dot", u"ddot",
                       u"breve", u"bar", u"vec"})) {
        const TeXAccent accent = accentKind(name);
        return Handled::with(TeXNode::make(TeXNode::Accent{parseGroup(), accent}));
    }
    if (isOneOf(name, {u"phantom", u"hphantom", u"vphantom"}))
        return Handled::with(TeXNode::make(TeXNode::Phantom{parseGroup()}));
    if (isOneOf(name, {u"displaystyle", u"textstyle", u"scriptstyle", u"scriptscriptstyle"})) {
        const TeXStyle style = name == u"displaystyle"  ? TeXStyle::display
                               : name == u"textstyle"   ? TeXStyle::text
                               : name == u"scriptstyle" ? TeXStyle::script
                                                        : TeXStyle::scriptScript;
        return Handled::with(TeXNode::make(TeXNode::Styled{parseGroup(), style}));
    }
    return Handled::notMine();
}

TeXParser::Handled TeXParser::parseSpacing(const QString& name)
{
    // Widths are in em. TeX counts maths spaces in mu, 18 to the em: thin is 3 mu (3/18 = 1/6),
    // medium 4 mu (4/18 = 2/9) and thick 5 mu (5/18), the same 3, 4 and 5 that appear in the
    // spacingMu table.
    const auto space = [](double em) { return Handled::with(TeXNode::make(TeXNode::Spacing{em})); };
    if (name == u"quad")
        return space(1);
    if (name == u"qquad")
        return space(2);
    if (name == u"enspace" || name == u"enskip")
        return space(0.5);
    if (name == u"thinspace" || name == u",")
        return space(1.0 / 6.0);
    if (isOneOf(name, {u"medspace", u":", u">"}))
        return space(2.0 / 9.0);
    if (name == u"thickspace" || name == u";")
        return space(5.0 / 18.0);
    // A negative width pulls what follows back by as much as a thin space adds.
    if (name == u"!")
        return space(-1.0 / 6.0);
    if (name == u" ")
        return space(0.25);
    // For an escaped character the command name is the character itself, so it serves as the
    // glyph, and its only character gives the class. Each listed name has exactly one character,
    // which front() relies on.
    if (isOneOf(name, {u"{", u"}", u"%", u"&", u"_", u"#", u"$"}))
        return Handled::with(TeXNode::atom(name, TeXFontRole::roman, atomClass(name.front())));
    // The command name is not passed on, so the class comes from the delimiter that follows and
    // not from an l or r in the name.
    if (isOneOf(name, {u"big", u"Big", u"bigg", u"Bigg", u"bigl", u"Bigl", u"biggl", u"Biggl", u"bigr", u"Bigr",
                       u"biggr", u"Biggr"}))
        return Handled::with(bigDelimiter());
    return Handled::notMine();
}

TeXNodePtr TeXParser::tableNode(const QString& name) const
{
    const auto& symbols = TeXSymbolTable::symbols();
    const auto found = symbols.constFind(name);
    // The backslash is put back so that the reader sees the command as typed, for example `\foo`.
    if (found == symbols.constEnd())
        return TeXNode::missing(QLatin1Char('\\') + name);
    // Large operators get a node of their own because takesLimits has to travel with the glyph; an
    // atom has no place for it.
    if (found->isLargeOperator)
        return TeXNode::make(TeXNode::LargeOperator{found->glyph, found->takesLimits});
    return TeXNode::atom(found->glyph, found->role, found->atomClass);
}

// "\not" negates the symbol after it. What it cannot strike through (a
// group of several atoms, a fraction, nothing at all) is an error in the
// formula, shown in red beside it: drawing the plain relation would say the
// opposite of what was written.
TeXNodePtr TeXParser::negation(TeXNodePtr operand)
{
    // Peels off rows that hold just one child, so `\not{{=}}` reaches the same "=" atom as
    // `\not=`. An empty row or one with several children stops the loop and ends in the error row.
    // `single` only points into `operand`, which is why `operand` is moved no earlier than the
    // last line.
    const TeXNode* single = operand.get();
    while (const auto* row = single->as<TeXNode::Row>()) {
        if (row->children.size() != 1)
            break;
        single = row->children.front().get();
    }
    // Role and class are carried over, so a negated relation keeps the spacing of a relation.
    if (const auto* atom = single->as<TeXNode::Atom>(); atom && !atom->glyph.isEmpty())
        return TeXNode::atom(TeXSymbolTable::negated(atom->glyph), atom->role, atom->atomClass);
    return TeXNode::row({TeXNode::missing(QStringLiteral("\\not")), std::move(operand)});
}

TeXNodePtr TeXParser::parseDelimited()
{
    // Must come before parseList, or the delimiter would become the first atom of the body.
    QString open = parseDelimiter();
    auto body = parseList(Terminator::rightCommand);
    skipWhitespace();
    QString close;
    // The body may also end without a `\right`. Then no token is taken, `close` stays empty and
    // the node is still built from what was read.
    if (!atEnd() && current().isCommand(u"right")) {
        ++m_index;
        close = parseDelimiter();
    }
    return TeXNode::make(TeXNode::Delimited{std::move(open), std::move(close), TeXNode::row(std::move(body))});
}

// A delimiter may sit in braces; they are counted rather than recursed into, so a run of
// opening braces cannot deepen the stack.
QString TeXParser::parseDelimiter()
{
    int braces = 0;
    QString delimiter;
    while (true) {
        skipWhitespace();
        if (atEnd())
            break;
        // The reference stays valid after m_index moves on, because it points into m_tokens, which
        // is not changed here.
        const TeXToken& token = current();
        if (token.kind == Kind::openBrace) {
            ++m_index;
            ++braces;
            continue;
        }
        if (token.kind == Kind::command) {
            ++m_index;
            delimiter = delimiterGlyph(token.name);
        } else if (token.kind == Kind::character) {
            ++m_index;
            // A full stop is TeX's way of asking for no delimiter: the token is taken but the
            // string stays empty.
            if (token.character != u'.')
                delimiter = QString(token.character);
        } else if (token.kind == Kind::openBracket || token.kind == Kind::closeBracket) {
            // Square brackets are delimiters here too, as in ‘\left[ … \right]’.
            delimiter = token.kind == Kind::openBracket ? QStringLiteral("[") : QStringLiteral("]");
            ++m_index;
        }
        // At most one delimiter is read. A token of any other kind is left in place for the
        // caller, and the result is empty.
        break;
    }
    // One closing brace is expected for each one counted: for "{{(}}" the count is 2, the
    // delimiter is "(" and this runs twice.
    for (int i = 0; i < braces; ++i)
        expectCloseBrace();
    return delimiter;
}

// An empty result means that nothing is drawn on that side, either because `\.` asked for it or
// because the name is unknown. Note that `\|` is the double bar, while a typed "|" reaches
// parseDelimiter as a character and stays single.
QString TeXParser::delimiterGlyph(const QString& name)
{
    if (name == u".")
        return {};
    if (name == u"|")
        return QString(QChar(0x2016));
    if (isOneOf(name, {u"{", u"}", u"[", u"]"}))
        return name;
    const auto& symbols = TeXSymbolTable::symbols();
    const auto found = symbols.constFind(name);
    return found == symbols.constEnd() ? QString() : found->glyph;
}

TeXNodePtr TeXParser::bigDelimiter()
{
    const QString delimiter = parseDelimiter();
    // An empty row takes the place of the atom, so a missing delimiter adds neither a glyph nor an
    // atom class to the spacing.
    if (delimiter.isEmpty())
        return TeXNode::row();
    return TeXNode::atom(delimiter, TeXFontRole::roman,
                         isClosingGlyph(delimiter) ? TeXAtomClass::closing : TeXAtomClass::opening);
}

// Builds a new tree with the role replaced and leaves the given nodes unchanged. Glyphs and
// classes stay as they were: in `\mathbf{x_1}` both the base x and the subscript 1 turn bold.
// Children must not be null, apart from the two scripts, which are tested first.
TeXNodePtr TeXParser::recast(const TeXNodePtr& node, TeXFontRole role)
{
    if (const auto* row = node->as<TeXNode::Row>()) {
        std::vector<TeXNodePtr> children;
        children.reserve(row->children.size());
        for (const auto& child : row->children)
            children.push_back(recast(child, role));
        return TeXNode::row(std::move(children));
    }
    if (const auto* atom = node->as<TeXNode::Atom>())
        return TeXNode::atom(atom->glyph, role, atom->atomClass);
    if (const auto* fraction = node->as<TeXNode::Fraction>())
        return TeXNode::make(
            TeXNode::Fraction{recast(fraction->numerator, role), recast(fraction->denominator, role), fraction->style});
    if (const auto* stack = node->as<TeXNode::Stack>())
        return TeXNode::make(TeXNode::Stack{recast(stack->top, role), recast(stack->bottom, role)});
    if (const auto* scripts = node->as<TeXNode::Scripts>())
        return TeXNode::make(TeXNode::Scripts{
            recast(scripts->base, role), scripts->superscript ? recast(scripts->superscript, role) : nullptr,
            scripts->subscriptNode ? recast(scripts->subscriptNode, role) : nullptr, scripts->limits});
    // Kinds without a case above, such as Radical or Accent, come back as the same node, and their
    // content keeps its own roles.
    return node;
}

TeXNodePtr TeXParser::braced(TeXNodePtr node, bool above)
{
    auto bar = TeXNode::make(TeXNode::Bar{std::move(node), above});
    // U+23DE is the curly bracket for the top and U+23DF the one for the bottom.
    auto brace = TeXNode::atom(QString(QChar(above ? 0x23DE : 0x23DF)), TeXFontRole::symbol, TeXAtomClass::ordinary);
    return TeXNode::row({std::move(bar), std::move(brace)});
}

// Case matters: "bmatrix" has square brackets and "Bmatrix" braces, "vmatrix" single bars and
// "Vmatrix" double ones. The final `plain` also covers unknown names, which parseStructural tells
// apart.
TeXMatrixKind TeXParser::matrixKind(const QString& name)
{
    if (name == u"pmatrix" || name == u"matrix*")
        return TeXMatrixKind::parenthesized;
    if (name == u"bmatrix")
        return TeXMatrixKind::bracketed;
    if (name == u"Bmatrix")
        return TeXMatrixKind::braced;
    if (name == u"vmatrix")
        return TeXMatrixKind::verticalBar;
    if (name == u"Vmatrix")
        return TeXMatrixKind::doubleBar;
    if (name == u"cases")
        return TeXMatrixKind::cases;
    if (isOneOf(name, {u"aligned", u"align", u"align*", u"split", u"array"}))
        return TeXMatrixKind::aligned;
    if (isOneOf(name, {u"gathered", u"gather", u"gather*"}))
        return TeXMatrixKind::gathered;
    if (name == u"smallmatrix")
        return TeXMatrixKind::small;
    return TeXMatrixKind::plain;
}

TeXFontRole TeXParser::fontRole(const QString& name)
{
    if (isOneOf(name, {u"mathbf", u"boldsymbol", u"bm"}))
        return TeXFontRole::bold;
    if (name == u"mathit" || name == u"mathnormal")
        return TeXFontRole::italic;
    if (name == u"mathbb")
        return TeXFontRole::blackboard;
    if (name == u"mathcal")
        return TeXFontRole::calligraphic;
    if (name == u"mathfrak")
        return TeXFontRole::fraktur;
    if (name == u"mathsf")
        return TeXFontRole::sansSerif;
    if (name == u"mathtt")
        return TeXFontRole::monospace;
    return TeXFontRole::roman;
}

TeXAccent TeXParser::accentKind(const QString& name)
{
    if (name == u"hat" || name == u"widehat")
        return TeXAccent::hat;
    if (name == u"check")
        return TeXAccent::check;
    if (name == u"tilde" || name == u"widetilde")
        return TeXAccent::tilde;
    if (name == u"acute")
        return TeXAccent::acute;
    if (name == u"grave")
        return TeXAccent::grave;
    if (name == u"dot")
        return TeXAccent::dot;
    if (name == u"ddot")
        return TeXAccent::doubleDot;
    if (name == u"breve")
        return TeXAccent::breve;
    if (name == u"bar")
        return TeXAccent::macron;
    // Of the names parseDecoration passes in, only "vec" gets this far.
    return TeXAccent::vector;
}

} // namespace KelvoMath
