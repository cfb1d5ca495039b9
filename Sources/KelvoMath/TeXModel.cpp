/*
 * Answers questions about a formula tree that depend on the kind of node, and converts enum values
 * and typed characters to text. atomClass and containsMissing pick a branch for the held
 * alternative and go on into child nodes, so their call depth follows the depth of the tree. They
 * keep no cache and change nothing, and each call walks the nodes again. The other functions are
 * plain lookups that need no tree.
 */
#include <KelvoMath/TeXModel.h>

namespace KelvoMath {

namespace {

// Joins several lambdas into one callable for std::visit. An exact match is preferred to a generic
// lambda, which makes a const auto& case act as the default.
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};

// Optional children such as a radical's index or a superscript may be null and then count as
// holding nothing missing.
bool holdsMissing(const TeXNodePtr& node)
{
    return node && node->containsMissing();
}

} // namespace

QString rawValue(TeXFontRole role)
{
    // Without a default label a compiler can warn when a new role lacks a case. Such a value would
    // reach the null string at the end.
    switch (role) {
    case TeXFontRole::italic:
        return QStringLiteral("italic");
    case TeXFontRole::roman:
        return QStringLiteral("roman");
    case TeXFontRole::bold:
        return QStringLiteral("bold");
    case TeXFontRole::boldItalic:
        return QStringLiteral("boldItalic");
    case TeXFontRole::blackboard:
        return QStringLiteral("blackboard");
    case TeXFontRole::calligraphic:
        return QStringLiteral("calligraphic");
    case TeXFontRole::fraktur:
        return QStringLiteral("fraktur");
    case TeXFontRole::sansSerif:
        return QStringLiteral("sansSerif");
    case TeXFontRole::monospace:
        return QStringLiteral("monospace");
    case TeXFontRole::symbol:
        return QStringLiteral("symbol");
    }
    return {};
}

QString rawValue(TeXAccent accent)
{
    switch (accent) {
    case TeXAccent::hat:
        return QStringLiteral("hat");
    case TeXAccent::check:
        return QStringLiteral("check");
    case TeXAccent::tilde:
        return QStringLiteral("tilde");
    case TeXAccent::acute:
        return QStringLiteral("acute");
    case TeXAccent::grave:
        return QStringLiteral("grave");
    case TeXAccent::dot:
        return QStringLiteral("dot");
    case TeXAccent::doubleDot:
        return QStringLiteral("doubleDot");
    case TeXAccent::breve:
        return QStringLiteral("breve");
    case TeXAccent::macron:
        return QStringLiteral("macron");
    case TeXAccent::vector:
        return QStringLiteral("vector");
    }
    return {};
}

QString rawValue(TeXMatrixKind kind)
{
    switch (kind) {
    case TeXMatrixKind::plain:
        return QStringLiteral("plain");
    case TeXMatrixKind::parenthesized:
        return QStringLiteral("parenthesized");
    case TeXMatrixKind::bracketed:
        return QStringLiteral("bracketed");
    case TeXMatrixKind::braced:
        return QStringLiteral("braced");
    case TeXMatrixKind::verticalBar:
        return QStringLiteral("verticalBar");
    case TeXMatrixKind::doubleBar:
        return QStringLiteral("doubleBar");
    case TeXMatrixKind::cases:
        return QStringLiteral("cases");
    case TeXMatrixKind::aligned:
        return QStringLiteral("aligned");
    case TeXMatrixKind::gathered:
        return QStringLiteral("gathered");
    case TeXMatrixKind::small:
        return QStringLiteral("small");
    }
    return {};
}

// Wrappers such as scripts, accents, bars and styles take the class of what they hold, so a
// relation with a superscript is still a relation. The wrapped node must not be null. The generic
// case covers rows, spacing and missing nodes: a plus sign in braces is a row and so counts as
// ordinary, not binary. A new node type would fall into that case without a compile error.
TeXAtomClass TeXNode::atomClass() const
{
    return std::visit(Overloaded{
                          [](const Atom& atom) { return atom.atomClass; },
                          [](const LargeOperator&) { return TeXAtomClass::largeOperator; },
                          [](const Fraction&) { return TeXAtomClass::inner; },
                          [](const Stack&) { return TeXAtomClass::inner; },
                          [](const Radical&) { return TeXAtomClass::inner; },
                          [](const Delimited&) { return TeXAtomClass::inner; },
                          [](const Matrix&) { return TeXAtomClass::inner; },
                          [](const Scripts& scripts) { return scripts.base->atomClass(); },
                          [](const Accent& accent) { return accent.node->atomClass(); },
                          [](const Bar& bar) { return bar.node->atomClass(); },
                          [](const Styled& styled) { return styled.node->atomClass(); },
                          [](const Phantom& phantom) { return phantom.node->atomClass(); },
                          [](const auto&) { return TeXAtomClass::ordinary; },
                      },
                      value);
}

// There is no generic case here, so a node type added to the variant will not compile until it
// gets a branch. The search stops at the first hit: a fraction whose numerator holds a Missing
// node gives true without a look at the denominator.
bool TeXNode::containsMissing() const
{
    return std::visit(Overloaded{
                          [](const Missing&) { return true; },
                          [](const Atom&) { return false; },
                          [](const LargeOperator&) { return false; },
                          [](const Spacing&) { return false; },
                          [](const Row& row) {
                              for (const auto& child : row.children)
                                  if (holdsMissing(child))
                                      return true;
                              return false;
                          },
                          [](const Fraction& f) { return holdsMissing(f.numerator) || holdsMissing(f.denominator); },
                          [](const Stack& s) { return holdsMissing(s.top) || holdsMissing(s.bottom); },
                          [](const Radical& r) { return holdsMissing(r.body) || holdsMissing(r.index); },
                          [](const Scripts& s) {
                              return holdsMissing(s.base) || holdsMissing(s.superscript)
                                     || holdsMissing(s.subscriptNode);
                          },
                          [](const Delimited& d) { return holdsMissing(d.body); },
                          [](const Accent& a) { return holdsMissing(a.node); },
                          [](const Bar& b) { return holdsMissing(b.node); },
                          [](const Styled& s) { return holdsMissing(s.node); },
                          [](const Phantom& p) { return holdsMissing(p.node); },
                          [](const Matrix& m) {
                              // The environment name itself is the error, so the node counts even
                              // if its cells hold nothing missing.
                              if (m.isUnknown)
                                  return true;
                              for (const auto& row : m.rows)
                                  for (const auto& cell : row)
                                      if (holdsMissing(cell))
                                          return true;
                              return false;
                          },
                      },
                      value);
}

// A character outside the basic plane takes two units, so it comes out as two replacement
// characters when its units are passed in turn.
QChar unitCharacter(char16_t unit)
{
    const QChar character(unit);
    return character.isSurrogate() ? QChar(QChar::ReplacementCharacter) : character;
}

// Changes just the drawn text. The parser takes the atom class from the typed character, so a
// hyphen is drawn as U+2212 but classed as binary through its own case.
QString mathGlyph(QChar character)
{
    switch (character.unicode()) {
    case u'-':
        return QString(QChar(0x2212));
    case u'*':
        return QString(QChar(0x2217));
    case u'\'':
        return QString(QChar(0x2032));
    case u'"':
        return QString(QChar(0x2033));
    default:
        return QString(character);
    }
}

} // namespace KelvoMath
