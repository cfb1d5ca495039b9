#pragma once

#include "Platform/Core/TextRange.h"
#include "Platform/Text/TextAttributes.h"

#include <QtCore/QString>

#include <algorithm>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace Platform {

// One stretch of text whose characters all carry the same attributes.
struct AttributeRun {
    TextRange range;
    TextAttributes attributes;

    friend bool operator==(const AttributeRun&, const AttributeRun&) = default;
};

// A QString plus attribute runs. The runs cover the text without gaps or
// overlaps, are sorted by position and are kept coalesced (neighbours always
// differ), so two texts with the same characters and attributes compare equal.
//
// Ranges are UTF-16 code units; a range reaching outside the text is clipped
// to it. Attribute changes cost O(log n + k) for k runs touched (binary search,
// then at most two splits); edits of characters shift the runs after them,
// lazily when the edit stays inside one run: typing moves the pending shift's
// start only as far as the caret moves, not the whole tail of a long note.
class AttributedText {
public:
    AttributedText() = default;
    explicit AttributedText(QString text, const TextAttributes& attributes = {});

    // The text with each run's attributes over its range and the given
    // attributes everywhere else: the same result as constructing with those
    // attributes and calling setAttributes for each run in turn. Runs sorted
    // by position and not overlapping (a scanner's tokens) are laid in one
    // pass, O(n); others in one sweep, O(n log n).
    static AttributedText fromRuns(QString text, std::span<const AttributeRun> runs,
                                   const TextAttributes& attributes = {});
    // The same, taking the runs' sets over instead of sharing them.
    static AttributedText fromRuns(QString text, std::vector<AttributeRun>&& runs,
                                   const TextAttributes& attributes = {});

    // Room for this many runs, for a caller that adds attributes range by range.
    void reserve(qsizetype runCount) { m_runs.reserve(std::size_t(std::max<qsizetype>(runCount, 0))); }

    const QString& string() const { return m_text; }
    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    TextRange fullRange() const { return TextRange{0, m_text.size()}; }

    // Replaces every attribute over the range with these.
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Replaces the attributes over each run's range with its own: the same
    // result as setAttributes for each in turn, but the run vector is spliced
    // once, O(n + k), where single writes shift it each time. The runs are
    // sorted by position and do not overlap.
    void setAttributes(std::span<const AttributeRun> runs);
    // Merges these over the range: each key replaces its earlier value, other keys stay.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void addAttribute(AttributeKey key, const AttributeValue& value, TextRange range);
    void removeAttribute(AttributeKey key, TextRange range);

    // One set of attributes to lay over a range.
    struct Layer {
        TextRange range;
        TextAttributes attributes;
    };
    // Adds every layer, in the given order: the same result as calling
    // addAttributes for each in turn, but in one sweep, O(m log m + s·a) for m
    // layers, s resulting pieces and a layers overlapping at a time. Single
    // changes shift the run vector; a styling pass lays thousands at once.
    // Each distinct merge is made once: pieces under the same layers share
    // one attribute list.
    void addAttributesInOrder(const std::vector<Layer>& layers);

    // The attributes at a position (empty past the end). effectiveRange, when
    // given, receives the run's range.
    const TextAttributes& attributes(qsizetype position, TextRange* effectiveRange = nullptr) const;
    // The value of one key at a position, or nothing. effectiveRange, when
    // given, receives the longest range within limit around the position over
    // which the key has this same value (or is equally absent).
    std::optional<AttributeValue> attribute(AttributeKey key, qsizetype position, TextRange* effectiveRange = nullptr,
                                            std::optional<TextRange> limit = std::nullopt) const;
    template <typename T> std::optional<T> attributeAs(AttributeKey key, qsizetype position) const
    {
        return attributes(position).get<T>(key);
    }

    // The runs that meet the range, clipped to it, in order.
    std::vector<AttributeRun> runs(TextRange range) const;
    std::vector<AttributeRun> runs() const { return runs(fullRange()); }
    qsizetype runCount() const { return qsizetype(m_runs.size()); }

    // Calls visit(TextRange, const TextAttributes&) for each run meeting the
    // range, clipped to it. A visitor returning bool stops on false.
    template <typename Visitor> void forEachRun(TextRange range, Visitor&& visit) const
    {
        const TextRange clipped = clip(range);
        if (clipped.isEmpty())
            return;
        for (std::size_t index = runIndex(clipped.location); index < m_runs.size(); ++index) {
            const qsizetype start = std::max(runStart(index), clipped.location);
            if (start >= clipped.end())
                break;
            const qsizetype stop = std::min(runEnd(index), clipped.end());
            if constexpr (std::is_same_v<std::invoke_result_t<Visitor&, TextRange, const TextAttributes&>, bool>) {
                if (!visit(TextRange::fromBounds(start, stop), m_runs[index].attributes))
                    return;
            } else {
                visit(TextRange::fromBounds(start, stop), m_runs[index].attributes);
            }
        }
    }

    // Calls visit(TextRange, const AttributeValue*) over the range, joining
    // neighbouring runs where the key's value is the same; null where absent.
    template <typename Visitor> void forEachValue(AttributeKey key, TextRange range, Visitor&& visit) const
    {
        std::optional<TextRange> pending;
        const AttributeValue* pendingValue = nullptr;
        forEachRun(range, [&](TextRange runRange, const TextAttributes& attributes) {
            const AttributeValue* value = attributes.value(key);
            if (pending && sameValue(pendingValue, value)) {
                pending->length += runRange.length;
                return;
            }
            if (pending)
                visit(*pending, pendingValue);
            pending = runRange;
            pendingValue = value;
        });
        if (pending)
            visit(*pending, pendingValue);
    }

    AttributedText substring(TextRange range) const;
    void append(const AttributedText& other);
    // Amortised O(1): a builder can append run after run.
    void append(const QString& text, const TextAttributes& attributes);

    // Replaces the characters of the range. The new characters take the
    // attributes of the first replaced character; when the range is empty, of
    // the character before it, or else of the one after it.
    void replaceCharacters(TextRange range, const QString& replacement);
    // Replaces the range with the given text and its own attributes.
    void replaceCharacters(TextRange range, const AttributedText& replacement);
    void insert(qsizetype position, const AttributedText& text) { replaceCharacters(TextRange{position, 0}, text); }
    // The characters in a buffer of this text's own with room to grow (a
    // copy when another holder shares them), so that the edits after it go
    // in place; true when a copy was made.
    bool reserveForEditing();
    void deleteCharacters(TextRange range) { replaceCharacters(range, QString()); }

    friend bool operator==(const AttributedText& a, const AttributedText& b);

private:
    struct Run {
        qsizetype start;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    static bool sameValue(const AttributeValue* a, const AttributeValue* b) { return a == b || (a && b && *a == *b); }

    static constexpr std::size_t noShift = std::size_t(-1);

    TextRange clip(TextRange range) const;
    qsizetype runStart(std::size_t index) const
    {
        return m_runs[index].start + (index >= m_shiftFrom ? m_shift : 0);
    }
    qsizetype runEnd(std::size_t index) const { return index + 1 < m_runs.size() ? runStart(index + 1) : m_text.size(); }
    // Moves the runs from `from` on by delta, folding the pending shift in:
    // only the runs between its old start and `from` are written.
    void shiftRuns(std::size_t from, qsizetype delta);
    // Writes the pending shift into the runs, before anything that inserts,
    // removes or reads runs by their stored starts.
    void settleShift();
    // The run containing the position (0 < position < length).
    std::size_t runIndex(qsizetype position) const;
    // Ensures a run starts at the position and gives its index (the run count at the end).
    std::size_t splitAt(qsizetype position);
    // Joins equal neighbours among runs [first, last].
    void coalesce(std::size_t first, std::size_t last);
    // Runs [first, stop) become the given ones, with one move of the runs after at most.
    void replaceRuns(std::size_t first, std::size_t stop, std::vector<Run> runs);
    template <typename Change> void changeAttributes(TextRange range, Change&& change);

    QString m_text;
    std::vector<Run> m_runs; // sorted by start; empty exactly when the text is
    // Runs from m_shiftFrom on start m_shift further than they say.
    std::size_t m_shiftFrom = noShift;
    qsizetype m_shift = 0;
};

} // namespace Platform
