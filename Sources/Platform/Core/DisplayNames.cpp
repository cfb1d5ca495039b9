/*
 * Turns names into display text by writing certain characters out as eight-unit codes, and keeps
 * positions in step with the longer result. One scan builds the text for both shown() and
 * shortened(); the position functions build nothing and count the written-out characters ahead of
 * a position instead. Both ways rest on the same test, so a mark computed for one kind fits only
 * text shown with that kind.
 */
#include "DisplayNames.h"

#include <algorithm>
#include <vector>

namespace Platform::DisplayNames {

namespace {

// "<U+202E>": every hidden character is in the BMP, one unit with four hex
// digits.
constexpr qsizetype writtenOutLength = 8;

bool isWrittenOut(QChar c, Kind kind)
{
    return kind == Kind::name ? isHiddenCharacter(c.unicode()) : isDirectionControl(c.unicode());
}

// The text with the characters `kind` hides written out; `insideCode`, when
// given, marks each unit of a code after its "<".
QString writtenOut(QStringView name, Kind kind, std::vector<bool>* insideCode = nullptr)
{
    const auto hidden = [kind](QChar c) { return isWrittenOut(c, kind); };
    if (!insideCode && std::none_of(name.begin(), name.end(), hidden))
        return name.toString();
    QString result;
    result.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (hidden(c)) {
            result += QStringLiteral("<U+%1>").arg(uint(c.unicode()), 4, 16, QChar(u'0')).toUpper();
            if (insideCode) {
                // All eight units are marked, then the "<" is cleared: a cut just before it leaves
                // the code whole.
                insideCode->resize(size_t(result.size()), true);
                (*insideCode)[size_t(result.size() - writtenOutLength)] = false;
            }
        } else {
            result += c;
            if (insideCode)
                insideCode->push_back(false);
        }
    }
    return result;
}

} // namespace

QString shown(QStringView name, Kind kind)
{
    return writtenOut(name, kind);
}

qsizetype shownPosition(QStringView name, qsizetype position, Kind kind)
{
    const QStringView before = name.first(std::clamp<qsizetype>(position, 0, name.size()));
    const qsizetype codes
        = std::count_if(before.begin(), before.end(), [kind](QChar c) { return isWrittenOut(c, kind); });
    // Each code takes eight units where one stood. In "a", U+202E, "b", position 2 has one such
    // character before it and becomes 2 + 7 = 9, where the "b" stands.
    return position + (writtenOutLength - 1) * codes;
}

Platform::TextRange shownRange(QStringView name, Platform::TextRange range, Kind kind)
{
    return Platform::TextRange::fromBounds(shownPosition(name, range.location, kind),
                                           shownPosition(name, range.end(), kind));
}

QString shortened(QStringView name, qsizetype maximumLength)
{
    std::vector<bool> insideCode;
    insideCode.reserve(size_t(name.size()));
    const QString written = writtenOut(name, Kind::name, &insideCode);
    if (written.size() <= maximumLength || maximumLength < 3)
        return written;
    // The cuts fall between units: before `head`, and before size - `tail`.
    qsizetype head = (maximumLength - 1) / 2;
    // One unit goes to the ellipsis: a maximum of 80 leaves 39 for the head and 40 for the tail.
    qsizetype tail = maximumLength - 1 - head;
    while (head > 0 && (written[head - 1].isHighSurrogate() || insideCode[size_t(head)]))
        --head;
    while (tail > 0 && (written[written.size() - tail].isLowSurrogate() || insideCode[size_t(written.size() - tail)]))
        --tail;
    QString result = written.first(head);
    result += QChar(0x2026);
    result += QStringView(written).last(tail);
    return result;
}

} // namespace Platform::DisplayNames
