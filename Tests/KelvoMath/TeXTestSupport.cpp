/*
 * Turns formula node trees into one-line text that tests can compare as strings, and supplies a
 * font whose sizes can be worked out by hand. dump tests a node against one type after another and
 * calls itself for the children, while small helpers shorten roles, classes and styles.
 * FakeFontMetrics scales its answers by the font size and logs the fonts asked for. groups picks
 * the nested boxes out of a laid-out box so that their offsets can be checked.
 */
#include "TeXTestSupport.h"

namespace KelvoMathTest {

namespace {

QString roleShort(TeXFontRole role)
{
    switch (role) {
    case TeXFontRole::italic:
        return QStringLiteral("it");
    case TeXFontRole::roman:
        return QStringLiteral("rm");
    case TeXFontRole::bold:
        return QStringLiteral("bf");
    case TeXFontRole::boldItalic:
        return QStringLiteral("bi");
    case TeXFontRole::blackboard:
        return QStringLiteral("bb");
    case TeXFontRole::calligraphic:
        return QStringLiteral("cal");
    case TeXFontRole::fraktur:
        return QStringLiteral("frak");
    case TeXFontRole::sansSerif:
        return QStringLiteral("sf");
    case TeXFontRole::monospace:
        return QStringLiteral("tt");
    case TeXFontRole::symbol:
        return QStringLiteral("sym");
    }
    return {};
}

QString classShort(TeXAtomClass atomClass)
{
    switch (atomClass) {
    case TeXAtomClass::ordinary:
        return QStringLiteral("ord");
    case TeXAtomClass::binary:
        return QStringLiteral("bin");
    case TeXAtomClass::relation:
        return QStringLiteral("rel");
    case TeXAtomClass::opening:
        return QStringLiteral("open");
    case TeXAtomClass::closing:
        return QStringLiteral("close");
    case TeXAtomClass::punctuation:
        return QStringLiteral("punct");
    case TeXAtomClass::largeOperator:
        return QStringLiteral("op");
    case TeXAtomClass::inner:
        return QStringLiteral("inner");
    }
    return {};
}

QString styleName(TeXStyle style)
{
    switch (style) {
    case TeXStyle::display:
        return QStringLiteral("display");
    case TeXStyle::text:
        return QStringLiteral("text");
    case TeXStyle::script:
        return QStringLiteral("script");
    case TeXStyle::scriptScript:
        return QStringLiteral("scriptScript");
    }
    return {};
}

// An empty glyph, or one with a space in it, gets quotes. Otherwise it would vanish or look like
// two entries of a row: a row of x and an empty glyph gives [x ''].
QString quoted(const QString& glyph)
{
    return glyph.isEmpty() || glyph.contains(QLatin1Char(' ')) ? QLatin1Char('\'') + glyph + QLatin1Char('\'') : glyph;
}

} // namespace

QString dump(const TeXNodePtr& node)
{
    // A missing child shows as a word in the text instead of crashing the test, as in
    // frac(null,x).
    if (!node)
        return QStringLiteral("null");
    if (const auto* row = node->as<TeXNode::Row>()) {
        QStringList parts;
        for (const auto& child : row->children)
            parts << dump(child);
        return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    if (const auto* atom = node->as<TeXNode::Atom>()) {
        QString text = quoted(atom->glyph);
        // Italic and ordinary are left out as the defaults. When both suffixes apply, the role
        // comes first, so a bold relation = gives =:bf:rel.
        if (atom->role != TeXFontRole::italic)
            text += QLatin1Char(':') + roleShort(atom->role);
        if (atom->atomClass != TeXAtomClass::ordinary)
            text += QLatin1Char(':') + classShort(atom->atomClass);
        return text;
    }
    // Both values go in through one arg call, so a percent sign with a digit inside the glyph is
    // not taken for a placeholder. A sum that takes limits gives op(∑,L).
    if (const auto* op = node->as<TeXNode::LargeOperator>())
        return QStringLiteral("op(%1%2)").arg(quoted(op->glyph), op->takesLimits ? QStringLiteral(",L") : QString());
    if (const auto* f = node->as<TeXNode::Fraction>()) {
        const QString name = f->style == TeXFractionStyle::display ? QStringLiteral("dfrac")
                             : f->style == TeXFractionStyle::text  ? QStringLiteral("tfrac")
                                                                   : QStringLiteral("frac");
        return QStringLiteral("%1(%2,%3)").arg(name, dump(f->numerator), dump(f->denominator));
    }
    if (const auto* s = node->as<TeXNode::Stack>())
        return QStringLiteral("stack(%1,%2)").arg(dump(s->top), dump(s->bottom));
    // The index is optional and is printed before the body: root(n,x) with it, sqrt(x) without.
    if (const auto* r = node->as<TeXNode::Radical>())
        return r->index ? QStringLiteral("root(%1,%2)").arg(dump(r->index), dump(r->body))
                        : QStringLiteral("sqrt(%1)").arg(dump(r->body));
    if (const auto* s = node->as<TeXNode::Scripts>()) {
        // The superscript is printed before the subscript and an absent script leaves no mark:
        // base x with n above and i below gives scripts(x^n_i).
        QString text = (s->limits ? QStringLiteral("limits(") : QStringLiteral("scripts(")) + dump(s->base);
        if (s->superscript)
            text += QLatin1Char('^') + dump(s->superscript);
        if (s->subscriptNode)
            text += QLatin1Char('_') + dump(s->subscriptNode);
        return text + QLatin1Char(')');
    }
    // Delimiters are not quoted, so an empty one leaves nothing beside its bar: delim(|x|).
    if (const auto* d = node->as<TeXNode::Delimited>())
        return QStringLiteral("delim(%1|%2|%3)").arg(d->open, dump(d->body), d->close);
    if (const auto* a = node->as<TeXNode::Accent>())
        return QStringLiteral("%1(%2)").arg(rawValue(a->accent), dump(a->node));
    if (const auto* b = node->as<TeXNode::Bar>())
        return QStringLiteral("%1(%2)").arg(b->above ? QStringLiteral("over") : QStringLiteral("under"), dump(b->node));
    if (const auto* s = node->as<TeXNode::Styled>())
        return QStringLiteral("%1(%2)").arg(styleName(s->style), dump(s->node));
    if (const auto* m = node->as<TeXNode::Matrix>()) {
        QStringList rows;
        for (const auto& row : m->rows) {
            QStringList cells;
            for (const auto& cell : row)
                cells << dump(cell);
            rows << cells.join(QStringLiteral(" & "));
        }
        return QStringLiteral("matrix:%1{%2}").arg(rawValue(m->kind), rows.join(QStringLiteral(" \\\\ ")));
    }
    if (const auto* s = node->as<TeXNode::Spacing>())
        return QStringLiteral("space(%1)").arg(QString::number(s->em, 'g', 4));
    // Four significant digits keep thirds and sixths short: 0.166667 prints as 0.1667.
    if (const auto* p = node->as<TeXNode::Phantom>())
        return QStringLiteral("phantom(%1)").arg(dump(p->node));
    if (const auto* m = node->as<TeXNode::Missing>())
        return QStringLiteral("missing(%1)").arg(m->text);
    return QStringLiteral("?");
}

TeXFont FakeFontMetrics::font(TeXFontRole role, qreal size, const QString&)
{
    // Each call adds an entry, repeats included, in the order of the calls.
    requestedFonts << QStringLiteral("%1@%2").arg(rawValue(role)).arg(size);
    return TeXFont{QStringLiteral("Fake-") + rawValue(role), false, false, size, false};
}

TeXTextMeasure FakeFontMetrics::measure(const QString& text, const TeXFont& font)
{
    const qreal z = font.size;
    TeXTextMeasure result;
    // The lookup uses the whole text, so an override for x has no effect on xy. An advance of 0.6
    // at size 10 becomes 6.
    if (const auto found = overrides.constFind(text); found != overrides.constEnd()) {
        result.advance = found->advance * z;
        result.ink = TeXInk{found->minX * z, found->minY * z, found->maxX * z, found->maxY * z, false};
        return result;
    }
    // At size 10, ab advances 10 with ink from -2 to 7. A single character outside the basic plane
    // takes two UTF-16 units and so advances 10 as well.
    result.advance = 0.5 * z * text.size();
    if (!text.trimmed().isEmpty())
        result.ink = TeXInk{0, -0.2 * z, result.advance, 0.7 * z, false};
    return result;
}

// Goes one level deep and keeps the order of the items; a caller wanting deeper boxes calls it
// again on a returned box.
std::vector<Placed> groups(const TeXBox& box)
{
    std::vector<Placed> placed;
    for (const auto& item : box.items)
        if (const auto* group = std::get_if<TeXItem::Group>(&item.value))
            placed.push_back({group->box, group->dx, group->dy});
    return placed;
}

} // namespace KelvoMathTest
