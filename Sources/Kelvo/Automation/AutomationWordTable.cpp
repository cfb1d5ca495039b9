// Where the words of the script take numbers: the arguments that the whole
// script is checked for before it runs (a non-finite one refuses the script).

#include "Kelvo/Automation/AutomationScript.h"

#include <QtCore/QHash>

namespace Kelvo::AutomationScript {

namespace {

// Part 1 is the argument, part 2 the third part. A field with a separator is
// the piece at that place of the part cut at the separator.
struct NumberField {
    int part;
    char16_t separator = 0;
    int piece = 0;
};

const QHash<QString, QList<NumberField>>& numberTable()
{
    static const QHash<QString, QList<NumberField>> table{
        {QStringLiteral("resize"), {{1}, {2, u'|', 0}}}, // width:height|title|screen
        {QStringLiteral("searchhit"), {{2}}},            // name:line
        {QStringLiteral("quickmove"), {{1}}},
        {QStringLiteral("templatemove"), {{1}}},
        {QStringLiteral("graphhover"), {{1}}},             // node or "off"
        {QStringLiteral("graphfocus"), {{1}}},             // node or a direction
        {QStringLiteral("graphzoom"), {{1}}},              // factor or "in", "out", "reset"
        {QStringLiteral("graphpan"), {{1}, {2, u':', 0}}}, // dx:dy
        {QStringLiteral("graphforce"), {{1, u'=', 1}}},    // name=value
        {QStringLiteral("graphdrag"), {{1}, {2, u':', 0}, {2, u':', 1}, {2, u':', 2}}}, // node:dx:dy[:frames]
        {QStringLiteral("graphpanrun"), {{1}, {2, u':', 0}, {2, u':', 1}}},             // dx:dy[:frames]
        {QStringLiteral("graphat"), {{1}}},
        {QStringLiteral("localgraph"), {{1}}},
        {QStringLiteral("wait"), {{1}}},
        {QStringLiteral("select"), {{1, u',', 0}, {1, u',', 1}}}, // location,length
    };
    return table;
}

} // namespace

QList<QStringView> numberFields(const QStringList& parts)
{
    QList<QStringView> fields;
    if (parts.isEmpty())
        return fields;
    const auto found = numberTable().constFind(parts.first());
    if (found == numberTable().constEnd())
        return fields;
    for (const NumberField& field : *found) {
        if (field.part >= parts.size())
            continue;
        const QStringView part = parts[field.part];
        if (!field.separator) {
            fields << part;
            continue;
        }
        const QList<QStringView> pieces = part.split(QChar(field.separator));
        if (field.piece < pieces.size())
            fields << pieces[field.piece];
    }
    return fields;
}

} // namespace Kelvo::AutomationScript
