#include "DisplayNames.h"

#include <algorithm>
#include <vector>

namespace Platform::DisplayNames {

namespace {

// "<U+202E>": every direction control has four hex digits.
constexpr qsizetype writtenOutLength = 8;

} // namespace

QString shown(QStringView name)
{
    // Every direction control is in the BMP: one unit each.
    const auto isControl = [](QChar c) { return isDirectionControl(c.unicode()); };
    if (std::none_of(name.begin(), name.end(), isControl))
        return name.toString();
    QString result;
    result.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (isControl(c))
            result += QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
        else
            result += c;
    }
    return result;
}

qsizetype shownPosition(QStringView name, qsizetype position)
{
    const QStringView before = name.first(std::clamp<qsizetype>(position, 0, name.size()));
    const qsizetype controls = std::count_if(before.begin(), before.end(),
                                             [](QChar c) { return isDirectionControl(c.unicode()); });
    return position + (writtenOutLength - 1) * controls;
}

Platform::TextRange shownRange(QStringView name, Platform::TextRange range)
{
    return Platform::TextRange::fromBounds(shownPosition(name, range.location), shownPosition(name, range.end()));
}

QString shortened(QStringView name, qsizetype maximumLength)
{
    // Every hidden character is in the BMP: one unit each.
    QString written;
    written.reserve(name.size());
    std::vector<bool> insideCode; // a unit of a written-out code after its "<"
    for (const QChar c : name) {
        if (isHiddenCharacter(c.unicode())) {
            written += QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
            insideCode.resize(size_t(written.size()), true);
            insideCode[size_t(written.size() - writtenOutLength)] = false;
        } else {
            written += c;
            insideCode.push_back(false);
        }
    }
    if (written.size() <= maximumLength || maximumLength < 3)
        return written;
    // The cuts fall between units: before `head`, and before size - `tail`.
    qsizetype head = (maximumLength - 1) / 2;
    qsizetype tail = maximumLength - 1 - head;
    while (head > 0 && (written[head - 1].isHighSurrogate() || insideCode[size_t(head)]))
        --head;
    while (tail > 0
           && (written[written.size() - tail].isLowSurrogate() || insideCode[size_t(written.size() - tail)]))
        --tail;
    QString result = written.first(head);
    result += QChar(0x2026);
    result += QStringView(written).last(tail);
    return result;
}

} // namespace Platform::DisplayNames
