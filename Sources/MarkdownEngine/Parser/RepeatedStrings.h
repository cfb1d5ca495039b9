#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>

namespace MarkdownEngine {

// The strings a parse keeps that notes write again and again (a fence's
// language, "</a>", a link repeated): an equal string made a moment before
// is shared instead of copied. On a long note's first parse each copy took
// heap memory new to the process, and every page of it cost a fault; most
// of the fences' and HTML spans' strings were repeats.
//
// Remembers the last string of each of a few slots, chosen by hash: a repeat
// far apart may be copied again, which costs only the memory. One parse on
// one thread.
class RepeatedStrings {
public:
    RepeatedStrings() = default;
    // A copy starts with no strings of its own.
    RepeatedStrings(const RepeatedStrings&) { }
    RepeatedStrings& operator=(const RepeatedStrings&) { return *this; }

    // `text` as a string, shared with the last equal one this gave out.
    // The empty text is made as its view makes it, never shared.
    QString operator()(QStringView text)
    {
        if (text.isEmpty())
            return text.toString();
        QString& slot = m_slots[slotOf(text)];
        if (slot.size() != text.size() || QStringView(slot) != text)
            slot = text.toString();
        return slot;
    }

private:
    static constexpr size_t slotCount = 128;

    // From the length and a few units: a hash of every unit cost more than
    // the copy it saves, and two texts in one slot cost only a copy.
    static size_t slotOf(QStringView text)
    {
        const char16_t* units = text.utf16();
        const size_t size = size_t(text.size());
        const size_t mixed = size * 0x9E3779B1u + units[0] * 31u + units[size / 2] * 131u + units[size - 1] * 1031u
                             + units[size - 1 - size / 4] * 8191u;
        return (mixed ^ mixed >> 7) & (slotCount - 1);
    }
    std::array<QString, slotCount> m_slots;
};

} // namespace MarkdownEngine
