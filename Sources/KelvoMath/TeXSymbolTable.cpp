/*
 * Turns the constant name and glyph lists into lookup tables for TeX symbols, negated glyphs and
 * atom spacing. The lists carry only text, so the font role, atom class and operator flags are
 * attached here, list by list. symbols() fills its table through build(), which asks
 * closingDelimiters() which delimiters close, while spacing() reads its matrix directly.
 */
#include <KelvoMath/TeXSymbolTable.h>

#include <KelvoMath/TeXSymbolData.h>

namespace KelvoMath::TeXSymbolTable {

namespace {

QSet<QString> buildClosingDelimiters()
{
    QSet<QString> names;
    for (const char* name : TeXSymbolData::closingDelimiters)
        names.insert(QString::fromLatin1(name));
    return names;
}

// Later lists replace earlier entries of the same name (the delimiter arrows win over the
// relation arrows).
QHash<QString, TeXSymbol> build()
{
    QHash<QString, TeXSymbol> table;
    // One role, class and pair of flags holds for a whole list. QHash::insert overwrites an
    // existing key, which gives the order of the calls below its meaning.
    const auto insert = [&table](std::span<const TeXSymbolData::Entry> list, TeXFontRole role, TeXAtomClass atomClass,
                                 bool isLargeOperator, bool takesLimits) {
        for (const auto& entry : list) {
            table.insert(QString::fromLatin1(entry.name),
                         TeXSymbol{QString::fromUtf16(entry.glyph), role, atomClass, isLargeOperator, takesLimits});
        }
    };
    using R = TeXFontRole;
    using C = TeXAtomClass;
    insert(TeXSymbolData::greekLower, R::italic, C::ordinary, false, false);
    insert(TeXSymbolData::greekUpper, R::roman, C::ordinary, false, false);
    insert(TeXSymbolData::binaryOperators, R::roman, C::binary, false, false);
    insert(TeXSymbolData::relations, R::roman, C::relation, false, false);
    insert(TeXSymbolData::arrows, R::symbol, C::relation, false, false);
    // Starts the other table's initialization from inside this one, so buildClosingDelimiters()
    // must not call symbols() in turn: re-entering a static that is still initializing is
    // undefined.
    const auto& closing = closingDelimiters();
    for (const auto& entry : TeXSymbolData::delimiters) {
        const QString name = QString::fromLatin1(entry.name);
        table.insert(name, TeXSymbol{QString::fromUtf16(entry.glyph), R::roman,
                                     closing.contains(name) ? C::closing : C::opening, false, false});
    }
    insert(TeXSymbolData::misc, R::symbol, C::ordinary, false, false);
    insert(TeXSymbolData::accents, R::symbol, C::ordinary, false, false);
    // Integrals and big operators differ only in the limits flag; function names share the
    // operator class but set neither flag.
    insert(TeXSymbolData::integralOperators, R::symbol, C::largeOperator, true, false);
    insert(TeXSymbolData::bigOperators, R::symbol, C::largeOperator, true, true);
    insert(TeXSymbolData::namedOperatorsWithLimits, R::roman, C::largeOperator, true, true);
    insert(TeXSymbolData::functionNames, R::roman, C::largeOperator, false, false);
    return table;
}

} // namespace

const QHash<QString, TeXSymbol>& symbols()
{
    static const QHash<QString, TeXSymbol> table = build();
    return table;
}

const QSet<QString>& closingDelimiters()
{
    static const QSet<QString> names = buildClosingDelimiters();
    return names;
}

QString negated(const QString& glyph)
{
    static const QHash<QString, QString> precomposed = [] {
        QHash<QString, QString> table;
        for (const auto& negation : TeXSymbolData::negations)
            table.insert(QString::fromUtf16(negation.glyph), QString::fromUtf16(negation.negated));
        return table;
    }();
    const auto found = precomposed.constFind(glyph);
    // The overlay is a combining mark, so it has to follow the glyph it strikes.
    return found != precomposed.constEnd() ? *found : glyph + QChar(0x0338);
}

int spacing(TeXAtomClass left, TeXAtomClass right)
{
    // The enumerator values are the indices, so reordering TeXAtomClass means reordering the
    // matrix too.
    return TeXSymbolData::spacingMu[static_cast<size_t>(left)][static_cast<size_t>(right)];
}

} // namespace KelvoMath::TeXSymbolTable
