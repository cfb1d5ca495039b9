/*
 * Holds the fixed table from colour names to hexadecimal texts that directiveColor consults once a
 * text has failed as hex digits and as "rgb(...)".
 */
#include "DirectiveColorNames.h"

namespace MarkdownEngine {

// The table is a local static, built on the first call, and the reference stays good until the
// program ends. Keys must be lower case, since directiveColor lower-cases its text before the
// lookup, and values must be texts that colorFromKelvoHex can read.
const QHash<QString, QString>& directiveColorNames()
{
    // "gray" and "grey" are one colour; "mint" has green's value.
    static const QHash<QString, QString> names{
        {QStringLiteral("black"), QStringLiteral("#000000")},  {QStringLiteral("white"), QStringLiteral("#ffffff")},
        {QStringLiteral("red"), QStringLiteral("#e5484d")},    {QStringLiteral("orange"), QStringLiteral("#f76b15")},
        {QStringLiteral("yellow"), QStringLiteral("#f5d90a")}, {QStringLiteral("green"), QStringLiteral("#30a46c")},
        {QStringLiteral("blue"), QStringLiteral("#0091ff")},   {QStringLiteral("purple"), QStringLiteral("#8e4ec6")},
        {QStringLiteral("pink"), QStringLiteral("#e93d82")},   {QStringLiteral("gray"), QStringLiteral("#8b8d98")},
        {QStringLiteral("grey"), QStringLiteral("#8b8d98")},   {QStringLiteral("brown"), QStringLiteral("#ad7f58")},
        {QStringLiteral("teal"), QStringLiteral("#12a594")},   {QStringLiteral("indigo"), QStringLiteral("#3e63dd")},
        {QStringLiteral("cyan"), QStringLiteral("#00a2c7")},   {QStringLiteral("mint"), QStringLiteral("#30a46c")},
    };
    return names;
}

} // namespace MarkdownEngine
