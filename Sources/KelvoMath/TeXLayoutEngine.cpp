/*
 * Turns a tree of formula nodes into nested boxes by recursion. layout() picks a routine by the
 * node's type; that routine lays out its children first, in a style it chooses for them, then
 * places the finished boxes by their width, height and depth. Gaps and rule thicknesses are
 * fractions of the current size, so they shrink along with scripts. A child's measures are read
 * before the child is moved into its parent's items, and that order should be kept when a routine
 * is changed.
 */
#include <KelvoMath/TeXLayoutEngine.h>

#include <KelvoMath/TeXSymbolTable.h>

namespace KelvoMath {

namespace {

// Joins several lambdas into one callable, so that std::visit selects the lambda by the type held.
// A node type without a matching lambda fails to compile, and all the lambdas must return the same
// type.
template <class... Cases> struct Overloaded : Cases... {
    using Cases::operator()...;
};

TeXBox makeBox(qreal width, qreal height, qreal depth, std::vector<TeXItem> items = {})
{
    return TeXBox{width, height, depth, std::move(items)};
}

// These are spacing characters rather than combining marks, because layoutAccent measures the
// accent's ink by itself and positions it by that.
QString accentGlyph(TeXAccent accent)
{
    switch (accent) {
    case TeXAccent::hat:
        return QString(QChar(0x02C6));
    case TeXAccent::check:
        return QString(QChar(0x02C7));
    case TeXAccent::tilde:
        return QString(QChar(0x02DC));
    case TeXAccent::acute:
        return QString(QChar(0x00B4));
    case TeXAccent::grave:
        return QString(QChar(0x0060));
    case TeXAccent::dot:
        return QString(QChar(0x02D9));
    case TeXAccent::doubleDot:
        return QString(QChar(0x00A8));
    case TeXAccent::breve:
        return QString(QChar(0x02D8));
    case TeXAccent::macron:
        return QString(QChar(0x00AF));
    case TeXAccent::vector:
        return QString(QChar(0x2192)); // not the combining arrow: it has no advance
    }
    return {};
}

} // namespace

// The metrics object is borrowed, not copied, so it must outlive the engine.
TeXLayoutEngine::TeXLayoutEngine(TeXFontMetrics& metrics, qreal fontSize, std::optional<QColor> color,
                                 QColor missingColor)
    : m_metrics(metrics)
    , m_fontSize(fontSize)
    , m_color(std::move(color))
    , m_missingColor(std::move(missingColor))
{
}

// Each factor is relative to the formula's full size and not to the enclosing style, so nested
// scripts do not multiply: a 20 point formula has 14 point scripts, and 10 point scripts within
// those.
qreal TeXLayoutEngine::styleFactor(TeXStyle style)
{
    switch (style) {
    case TeXStyle::display:
    case TeXStyle::text:
        return 1.0;
    case TeXStyle::script:
        return 0.7;
    case TeXStyle::scriptScript:
        return 0.5;
    }
    return 1.0;
}

TeXBox TeXLayoutEngine::layout(const TeXNode& node, TeXStyle style)
{
    const qreal z = sizeOf(style);
    return std::visit(
        Overloaded{
            [&](const TeXNode::Row& row) { return layoutRow(row.children, style); },
            [&](const TeXNode::Atom& atom) {
                if (atom.glyph.isEmpty())
                    return TeXBox::empty();
                return TeXMetrics::box(atom.glyph, font(atom.role, z, atom.glyph), m_color, m_metrics);
            },
            [&](const TeXNode::LargeOperator& op) { return layoutLargeOperator(op.glyph, style); },
            [&](const TeXNode::Fraction& f) { return layoutFraction(*f.numerator, *f.denominator, style, f.style); },
            [&](const TeXNode::Stack& s) { return layoutStack(*s.top, *s.bottom, style); },
            [&](const TeXNode::Radical& r) { return layoutRadical(*r.body, r.index.get(), style); },
            [&](const TeXNode::Scripts& s) {
                return layoutScripts(*s.base, s.superscript.get(), s.subscriptNode.get(), s.limits, style);
            },
            [&](const TeXNode::Delimited& d) { return layoutDelimited(d.open, d.close, *d.body, style); },
            [&](const TeXNode::Accent& a) { return layoutAccent(*a.node, a.accent, style); },
            [&](const TeXNode::Bar& b) { return layoutBar(*b.node, b.above, style); },
            [&](const TeXNode::Styled& s) { return layout(*s.node, s.style); },
            [&](const TeXNode::Matrix& m) { return layoutMatrix(m.kind, m.rows, style); },
            // Negative space takes no room.
            [&](const TeXNode::Spacing& s) { return makeBox(std::max<qreal>(s.em * z, 0), 0, 0); },
            [&](const TeXNode::Phantom& p) {
                // The content is laid out only for its measures; its items are dropped, so it
                // takes up room but draws nothing.
                const TeXBox inner = layout(*p.node, style);
                return makeBox(inner.width, inner.height, inner.depth);
            },
            [&](const TeXNode::Missing& m) {
                return TeXMetrics::box(m.text, font(TeXFontRole::monospace, 0.85 * z, m.text), m_missingColor,
                                       m_metrics);
            },
        },
        node.value);
}

// Works from left to right and compares with the class already resolved, not the one the neighbour
// started with. In ordinary, binary, binary, ordinary the first binary stays and the second
// becomes ordinary, since its left neighbour is binary. A binary at the start of the row becomes
// ordinary as well.
std::vector<TeXAtomClass> TeXLayoutEngine::resolvedClasses(const std::vector<TeXNodePtr>& children)
{
    std::vector<TeXAtomClass> classes;
    classes.reserve(children.size());
    for (const auto& child : children) {
        TeXAtomClass atomClass = child->atomClass();
        // A binary operator needs an ordinary left neighbour; otherwise it is a sign.
        if (atomClass == TeXAtomClass::binary && (classes.empty() || classes.back() != TeXAtomClass::ordinary))
            atomClass = TeXAtomClass::ordinary;
        classes.push_back(atomClass);
    }
    return classes;
}

TeXBox TeXLayoutEngine::layoutRow(const std::vector<TeXNodePtr>& children, TeXStyle style)
{
    const qreal z = sizeOf(style);
    const auto classes = resolvedClasses(children);
    TeXBox row;
    qreal x = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        TeXBox child = layout(*children[i], style);
        // The table counts in eighteenths of the current size: an entry of 3 at size 12 gives 3 /
        // 18 * 12 = 2 points. The gap goes before each child but the first, so the row has none at
        // its ends.
        if (i > 0)
            x += TeXSymbolTable::spacing(classes[i - 1], classes[i]) / 18.0 * z;
        const qreal width = child.width;
        row.height = std::max(row.height, child.height);
        row.depth = std::max(row.depth, child.depth);
        row.items.push_back(groupItem(std::move(child), x, 0));
        x += width;
    }
    row.width = x;
    return row;
}

TeXBox TeXLayoutEngine::layoutLargeOperator(const QString& glyph, TeXStyle style)
{
    // A named operator ("det", "lim") is a word set upright at the formula's
    // size, as "sin" is; only a symbol (a sum, an integral) grows in display.
    if (!glyph.isEmpty() && glyph.front().isLetter())
        return TeXMetrics::box(glyph, font(TeXFontRole::roman, sizeOf(style), glyph), m_color, m_metrics);
    // A 20 point formula gets a 29 point symbol in display style; the other styles keep their own
    // size.
    const qreal k = style == TeXStyle::display ? 1.45 : 1.0;
    const qreal size = k * sizeOf(style);
    return TeXMetrics::box(glyph, font(TeXFontRole::symbol, size, glyph), m_color, m_metrics);
}

// Sets both parts centred above and below a bar. The bar's lower edge is on the baseline, so its
// thickness counts in the height only. At full size 20 in display style the gap is 3.2 and the bar
// 1.2; a numerator of height 14 and depth 4 then has its baseline at 1.2 + 3.2 + 4 = 8.4, and the
// box's height is 22.4.
TeXBox TeXLayoutEngine::layoutFraction(const TeXNode& numerator, const TeXNode& denominator, TeXStyle style,
                                       TeXFractionStyle fractionStyle)
{
    const qreal S = m_fontSize;
    TeXStyle parts = TeXStyle::script;
    // These starting values serve an automatic fraction in text style and a fraction style that is
    // neither display nor automatic. Such an explicit style keeps gaps of the full size even
    // inside a script; only an automatic fraction scales them down.
    qreal s = S;
    qreal g = 0.12 * S;
    if (fractionStyle == TeXFractionStyle::display
        || (fractionStyle == TeXFractionStyle::automatic && style == TeXStyle::display)) {
        parts = TeXStyle::text;
        g = 0.16 * S;
    } else if (fractionStyle == TeXFractionStyle::automatic && style == TeXStyle::script) {
        s = 0.7 * S;
        g = 0.12 * s;
    } else if (fractionStyle == TeXFractionStyle::automatic && style == TeXStyle::scriptScript) {
        s = 0.5 * S;
        g = 0.12 * s;
    }
    const qreal t = 0.06 * s;
    TeXBox n = layout(numerator, parts);
    TeXBox d = layout(denominator, parts);
    const qreal w = std::max(n.width, d.width) + 0.12 * s;
    TeXBox result;
    result.width = w;
    result.height = n.height + n.depth + g + t;
    result.depth = d.height + d.depth + g;
    result.items.push_back(ruleItem(0, 0, w, t)); // the bar sits on the baseline
    const qreal nx = (w - n.width) / 2, ny = t + g + n.depth;
    const qreal dx = (w - d.width) / 2, dy = -(g + d.height);
    result.items.push_back(groupItem(std::move(n), nx, ny));
    result.items.push_back(groupItem(std::move(d), dx, dy));
    return result;
}

// Centres the pair, gap included, on a line a quarter of the size above the baseline, without a
// bar. At size 20 with two parts of height 10 and depth 2, the total is 26.4, the top edge is at 5
// + 13.2 = 18.2 and the depth is 8.2.
TeXBox TeXLayoutEngine::layoutStack(const TeXNode& top, const TeXNode& bottom, TeXStyle style)
{
    const qreal z = sizeOf(style);
    const TeXStyle parts = style == TeXStyle::display ? TeXStyle::text : TeXStyle::script;
    const qreal g = 0.12 * z;
    const qreal axis = 0.25 * z;
    TeXBox t = layout(top, parts);
    TeXBox b = layout(bottom, parts);
    const qreal total = t.height + t.depth + g + b.height + b.depth;
    const qreal topEdge = axis + total / 2;
    const qreal w = std::max(t.width, b.width);
    TeXBox result;
    result.width = w;
    result.height = std::max<qreal>(topEdge, 0);
    result.depth = std::max<qreal>(total - result.height, 0);
    const qreal tx = (w - t.width) / 2, ty = topEdge - t.height;
    const qreal bx = (w - b.width) / 2, by = topEdge - t.height - t.depth - g - b.height;
    result.items.push_back(groupItem(std::move(t), tx, ty));
    result.items.push_back(groupItem(std::move(b), bx, by));
    return result;
}

TeXBox TeXLayoutEngine::layoutRadical(const TeXNode& body, const TeXNode* index, TeXStyle style)
{
    const qreal z = sizeOf(style);
    TeXBox b = layout(body, style);
    const qreal t = 0.05 * z;
    const qreal c = 0.1 * z;
    const QString surdGlyph(QChar(0x221A));
    TeXBox surd = TeXMetrics::inkBox(surdGlyph, font(TeXFontRole::roman, z, surdGlyph), m_color, m_metrics);
    const qreal needed = b.height + b.depth + c + t;
    const qreal natural = surd.height + surd.depth;
    // A surd of natural height 20 that needs 30 is scaled by 1.5. A natural height of 1 or less is
    // not divided by, which also covers a glyph without ink; the needed height then serves as the
    // factor. The clamp keeps the result between 0.5 and 6, whatever the body's height.
    const qreal scale = std::clamp<qreal>(natural > 1 ? needed / natural : needed, 0.5, 6);
    const qreal sw = surd.width * scale, sh = surd.height * scale, sd = surd.depth * scale;
    const qreal bx = 0.92 * sw; // the body overlaps the surd's last 8 %
    // The surd may come out lower than the body with its gap and rule, because its scale is
    // limited, so the taller of the two sets the height.
    const qreal h = std::max(sh, b.height + c + t);
    TeXBox result;
    result.width = bx + b.width + 0.06 * z;
    result.height = h;
    result.depth = std::max(sd, b.depth);
    result.items.push_back(groupItem(makeBox(sw, sh, sd, {scaledItem(std::move(surd), scale, scale)}), 0, 0));
    // Built before the body is moved away, as it needs its measures. It ends 0.02 of the size
    // short of the box's right edge, which leaves a small margin after the root.
    const TeXItem rule = ruleItem(bx, b.height + c, b.width + 0.04 * z, t);
    result.items.push_back(groupItem(std::move(b), bx, 0));
    result.items.push_back(rule);
    if (index) {
        // The index does not change the box's metrics.
        TeXBox i = layout(*index, TeXStyle::scriptScript);
        // The index ends at 55 % of the surd's width, with its top level with the box. With a surd
        // 20 wide, an index 5 wide starts at 11 - 5 = 6; a wider one is stopped just inside the
        // left edge instead of running out of the box.
        const qreal ix = std::max(0.02 * z, 0.55 * sw - i.width), iy = h - i.height;
        result.items.push_back(groupItem(std::move(i), ix, iy));
    }
    return result;
}

// Sets scripts either above and below the base (limits) or at its right side. Either script may be
// null and is then left out of both the items and the measures. The base keeps its baseline at the
// origin in both forms, so it stays in line with its row.
TeXBox TeXLayoutEngine::layoutScripts(const TeXNode& base, const TeXNode* superscript, const TeXNode* subscriptNode,
                                      bool limits, TeXStyle style)
{
    const qreal z = sizeOf(style);
    // Scripts inside scripts stay at the smallest style, however deep the nesting goes.
    const TeXStyle scriptStyle
        = (style == TeXStyle::script || style == TeXStyle::scriptScript) ? TeXStyle::scriptScript : TeXStyle::script;
    TeXBox b = layout(base, style);
    std::optional<TeXBox> p;
    std::optional<TeXBox> q;
    if (superscript)
        p = layout(*superscript, scriptStyle);
    if (subscriptNode)
        q = layout(*subscriptNode, scriptStyle);
    TeXBox result;
    if (limits) {
        // At size 20 the gap is 3.6. Over a base of height 15, a superscript of height 8 and depth
        // 2 has its baseline at 15 + 3.6 + 2 = 20.6, and the box's height becomes 28.6. The widest
        // of the three sets the width, and the others are centred in it.
        const qreal g = 0.18 * z;
        const qreal w = std::max({b.width, p ? p->width : 0, q ? q->width : 0});
        result.width = w;
        result.height = b.height;
        result.depth = b.depth;
        if (p)
            result.height = b.height + g + p->depth + p->height;
        if (q)
            result.depth = b.depth + g + q->height + q->depth;
        const qreal baseHeight = b.height, baseDepth = b.depth, baseWidth = b.width;
        result.items.push_back(groupItem(std::move(b), (w - baseWidth) / 2, 0));
        if (p) {
            const qreal dy = baseHeight + g + p->depth;
            const qreal dx = (w - p->width) / 2;
            result.items.push_back(groupItem(std::move(*p), dx, dy));
        }
        if (q) {
            const qreal dy = -(baseDepth + g + q->height);
            const qreal dx = (w - q->width) / 2;
            result.items.push_back(groupItem(std::move(*q), dx, dy));
        }
        return result;
    }
    // Scripts at the side; the two shifts do not take each other into account.
    const qreal x = b.width + 0.03 * z;
    result.width = b.width;
    result.height = b.height;
    result.depth = b.depth;
    const qreal baseHeight = b.height, baseDepth = b.depth;
    result.items.push_back(groupItem(std::move(b), 0, 0));
    if (p) {
        // The shift follows the top of a tall base but has a floor for low ones: at size 20 a base
        // 30 high raises the superscript by 23, while one 14 high would give 7 and gets 8.4.
        const qreal u = std::max(baseHeight - 0.35 * z, 0.42 * z);
        result.width = std::max(result.width, x + p->width);
        result.height = std::max(result.height, u + p->height);
        result.items.push_back(groupItem(std::move(*p), x, u));
    }
    if (q) {
        // The drop grows with the subscript's own height, so a tall one does not climb into the
        // base. At size 20, a subscript 10 high under a base without depth goes down 6 + 3.2 =
        // 9.2.
        const qreal v = 0.6 * q->height + std::max(baseDepth, 0.16 * z);
        result.width = std::max(result.width, x + q->width);
        result.depth = std::max(result.depth, v + q->depth);
        result.items.push_back(groupItem(std::move(*q), x, -v));
    }
    return result;
}

TeXBox TeXLayoutEngine::layoutDelimited(const QString& open, const QString& close, const TeXNode& body, TeXStyle style)
{
    const qreal z = sizeOf(style);
    return delimit(open, close, layout(body, style), 0.05 * z, z, style);
}

// Puts stretched delimiters around a finished body, which stays on its own baseline. An empty
// delimiter string leaves out that side and its padding. For a body of height 20 and depth 10 at
// size 20, the target is 34 and the middle 5, so a delimiter 34 high is shifted by 5 - 17 = -12
// and reaches from -12 to 22.
TeXBox TeXLayoutEngine::delimit(const QString& open, const QString& close, TeXBox body, qreal padding, qreal size,
                                TeXStyle style)
{
    const qreal target = body.height + body.depth + 0.2 * size;
    const qreal middle = (body.height - body.depth) / 2;
    TeXBox result;
    qreal x = 0, h = 0, d = 0;
    if (!open.isEmpty()) {
        TeXBox o = stretched(open, target, style);
        const qreal y = middle - (o.height - o.depth) / 2; // the middles line up
        h = std::max<qreal>(o.height + y, 0);
        d = std::max<qreal>(o.depth - y, 0);
        x = o.width + padding;
        result.items.push_back(groupItem(std::move(o), 0, y));
    }
    h = std::max(h, body.height);
    d = std::max(d, body.depth);
    const qreal bodyWidth = body.width;
    result.items.push_back(groupItem(std::move(body), x, 0));
    x += bodyWidth;
    if (!close.isEmpty()) {
        TeXBox c = stretched(close, target, style);
        const qreal y = middle - (c.height - c.depth) / 2;
        h = std::max(h, c.height + y);
        d = std::max(d, c.depth - y);
        const qreal cx = x + padding;
        x += padding + c.width;
        result.items.push_back(groupItem(std::move(c), cx, y));
    }
    result.width = x;
    result.height = h;
    result.depth = d;
    return result;
}

TeXBox TeXLayoutEngine::stretched(const QString& glyph, qreal targetHeight, TeXStyle style)
{
    const qreal z = sizeOf(style);
    TeXBox ink = TeXMetrics::inkBox(glyph, font(TeXFontRole::roman, z, glyph), m_color, m_metrics);
    const qreal natural = ink.height + ink.depth;
    const qreal s = natural > 1 ? targetHeight / natural : targetHeight;
    const qreal scaleY = std::max<qreal>(s, 1); // delimiters grow, never shrink
    const qreal scaleX = std::min<qreal>(scaleY, 1.25);
    const qreal width = ink.width * scaleX, height = ink.height * scaleY, depth = ink.depth * scaleY;
    return makeBox(width, height, depth, {scaledItem(std::move(ink), scaleX, scaleY)});
}

TeXBox TeXLayoutEngine::layoutAccent(const TeXNode& node, TeXAccent accent, TeXStyle style)
{
    const qreal z = sizeOf(style);
    TeXBox b = layout(node, style);
    const QString glyph = accentGlyph(accent);
    TeXBox a = TeXMetrics::inkBox(glyph, font(TeXFontRole::symbol, 0.6 * z, glyph), m_color, m_metrics);
    qreal sx = 1;
    // Only the width is stretched, and by no more than 2.2: an accent 10 wide becomes 15 over a
    // node 15 wide, but 22 over one 40 wide. The test against 1 avoids dividing by a width near
    // zero.
    if (a.width < b.width)
        sx = a.width > 1 ? std::min<qreal>(b.width / a.width, 2.2) : std::min<qreal>(b.width, 2.2);
    const qreal aw = a.width * sx, ah = a.height, ad = a.depth;
    TeXBox result;
    result.width = std::max(b.width, aw);
    result.height = b.height + 0.08 * z + ah;
    result.depth = b.depth;
    // Negative when the accent is wider than the node, so that it overhangs equally on both sides:
    // a node 6 wide under an accent 10 wide gives -2.
    const qreal ax = (b.width - aw) / 2, ay = b.height + 0.08 * z;
    result.items.push_back(groupItem(std::move(b), 0, 0));
    result.items.push_back(groupItem(makeBox(aw, ah, ad, {scaledItem(std::move(a), sx, 1)}), ax, ay));
    return result;
}

TeXBox TeXLayoutEngine::layoutBar(const TeXNode& node, bool above, TeXStyle style)
{
    const qreal z = sizeOf(style);
    TeXBox b = layout(node, style);
    const qreal t = 0.05 * z;
    const qreal g = 0.1 * z;
    TeXBox result;
    result.width = b.width;
    if (above) {
        result.height = b.height + g + t;
        result.depth = b.depth;
        result.items.push_back(ruleItem(0, b.height + g, b.width, t));
    } else {
        result.height = b.height;
        result.depth = b.depth + g + t;
        // A rule's y is its lower edge, hence the thickness in the offset. At size 20 with depth
        // 4, the rule runs from -7 to -6, 2 points below the content.
        result.items.push_back(ruleItem(0, -(b.depth + g + t), b.width, t));
    }
    // The content is added last, once its measures have been read for the rule, but goes to the
    // front so that it comes before the rule in the items.
    result.items.insert(result.items.begin(), groupItem(std::move(b), 0, 0));
    return result;
}

} // namespace KelvoMath
