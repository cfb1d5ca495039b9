#pragma once

#include "ParseMemory.h"

#include <QtCore/QArrayData>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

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
//
// A string that is no repeat is copied into a block shared with the strings
// made after it, each holding a reference to the block: a long note has
// thousands of destinations and HTML spans, and one heap allocation apiece,
// freed one by one with the document, cost more than the parse spent on
// them. A block lives as long as one of its strings; the strings stay
// values (a string changed while a twin holds the block is copied first,
// and one left alone may grow over the room of its dead neighbours).
//
// Once a parse has placed more than small blocks should hold (a long
// note's), its next blocks are whole huge pages: the heap's small blocks
// were memory new to the process on its first parse, a fault for every
// page, and they were most of that parse's faults.
class RepeatedStrings {
public:
    RepeatedStrings() = default;
    // A copy starts with no strings of its own.
    RepeatedStrings(const RepeatedStrings&) { }
    RepeatedStrings& operator=(const RepeatedStrings&) { return *this; }
    // A move hands over the strings, the block and the units placed, so
    // that a parse's passes fill the same blocks.
    RepeatedStrings(RepeatedStrings&& other) noexcept { *this = std::move(other); }
    RepeatedStrings& operator=(RepeatedStrings&& other) noexcept
    {
        if (this == &other)
            return *this;
        letBlockGo();
        m_slots = std::move(other.m_slots);
        m_block = std::exchange(other.m_block, nullptr);
        m_free = std::exchange(other.m_free, nullptr);
        m_room = std::exchange(other.m_room, 0);
        m_blockSize = std::exchange(other.m_blockSize, firstBlock);
        m_smallBlockUnits = std::exchange(other.m_smallBlockUnits, 0);
        return *this;
    }
    ~RepeatedStrings() { letBlockGo(); }

    // `text` as a string, shared with the last equal one this gave out.
    // The empty text is made as its view makes it, never shared.
    QString operator()(QStringView text)
    {
        if (text.isEmpty())
            return text.toString();
        QString& slot = m_slots[slotOf(text)];
        if (slot.size() != text.size() || QStringView(slot) != text)
            slot = placed(text);
        return slot;
    }

private:
    using Data = QTypedArrayData<char16_t>;

    static constexpr size_t slotCount = 128;
    // In UTF-16 units. Blocks grow from the first to the largest, so that a
    // keystroke's re-parse of one link holds a small one; a long string has
    // its own allocation.
    static constexpr qsizetype firstBlock = 256;
    static constexpr qsizetype largestBlock = 4096;
    static constexpr qsizetype longestPlaced = 512;
    // Units of blocks taken before the next block is a huge page: a short
    // note never reaches it, and a long one pays a fault for each of the
    // first blocks' pages only.
    static constexpr qsizetype hugeBlocksAfter = qsizetype(32) << 10;
    // A huge block is allocated twice a huge page large, so that a whole
    // one lies in it wherever the heap places it.
    static constexpr qsizetype hugeBlockUnits = qsizetype(2 * ParseMemory::hugePageBytes / sizeof(char16_t));
    // In UTF-16 units: only a huge block's room is handed back, never a
    // small block's (a keystroke's re-parse).
    static constexpr qsizetype roomWorthReleasing = largestBlock * 16;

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

    QString placed(QStringView text)
    {
        // With its terminating zero, as every allocated string has one.
        const qsizetype units = text.size() + 1;
        if (units > m_room) {
            // Also when the next block could not hold it.
            if (units > longestPlaced || units > m_blockSize)
                return text.toString();
            letBlockGo();
            if (m_smallBlockUnits >= hugeBlocksAfter) {
                takeHugeBlock();
            } else {
                const qsizetype size = m_blockSize;
                m_blockSize = std::min(m_blockSize * 2, largestBlock);
                auto [block, start] = Data::allocate(size);
                m_block = block;
                m_free = start;
                m_room = size;
                m_smallBlockUnits += size;
            }
        }
        char16_t* at = m_free;
        std::memcpy(at, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        at[text.size()] = u'\0';
        m_free += units;
        m_room -= units;
        m_block->ref();
        return QString(QString::DataPointer(m_block, at, text.size()));
    }

    // Strings are placed from the first whole huge page of the block on;
    // the units before it are never written, so the system never hands
    // them over.
    void takeHugeBlock()
    {
        auto [block, start] = Data::allocate(hugeBlockUnits);
        m_block = block;
        m_free = start;
        m_room = hugeBlockUnits;
        const auto [pages, bytes] = ParseMemory::hugePagesWithin(start, size_t(hugeBlockUnits) * sizeof(char16_t));
        if (bytes > 0) {
            m_free = reinterpret_cast<char16_t*>(pages);
            m_room = qsizetype(bytes / sizeof(char16_t));
        }
    }

    // Drops this one's own reference to the block it places strings in. The
    // room left in a huge block goes back first, while the reference held
    // here keeps every string of the block from growing into it: a long
    // note's first parse fills a fraction of its huge page, all of it
    // resident for as long as the document keeps a string of it.
    void letBlockGo()
    {
        if (!m_block)
            return;
        if (m_room >= roomWorthReleasing)
            ParseMemory::releasePages(m_free, size_t(m_room) * sizeof(char16_t));
        if (!m_block->deref())
            Data::deallocate(m_block);
        m_block = nullptr;
        m_room = 0;
    }

    std::array<QString, slotCount> m_slots;
    Data* m_block = nullptr;
    char16_t* m_free = nullptr;
    qsizetype m_room = 0;
    qsizetype m_blockSize = firstBlock;
    // The units of the small blocks taken so far.
    qsizetype m_smallBlockUnits = 0;
};

} // namespace MarkdownEngine
