/*
 * Clips a requested change to the text, applies it and gathers what changed until the outermost
 * transaction closes. A mutator opens a transaction, changes m_text, calls noteEdit and closes the
 * transaction; that order matters, since noteEdit clips against the length after the change.
 * Without an outer beginEditing, a single call is a whole transaction and reaches the observers
 * before it returns. An attribute change whose clipped range is empty returns first and leaves the
 * revisions alone.
 */
#include "Platform/Text/TextStorage.h"

#include <algorithm>
#include <optional>

namespace Platform {

TextStorage::TextStorage(AttributedText text)
    : m_text(std::move(text))
{
}

void TextStorage::beginEditing()
{
    ++m_editDepth;
}

void TextStorage::endEditing()
{
    // An end without a begin is ignored, so the depth can't fall below zero.
    if (m_editDepth == 0)
        return;
    if (--m_editDepth > 0 || !m_pending)
        return;
    m_pending = false;
    m_edit.revision = ++m_revision;
    if (m_edit.charactersChanged)
        ++m_characterRevision;
    // m_pending and m_edit are reset before the observers run: an observer that edits the storage
    // opens a fresh transaction instead of adding to this one.
    const TextStorageEdit edit = m_edit;
    m_edit = {};
    // A copy: an observer may add or remove observers.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers)
        observer(edit);
}

TextRange TextStorage::clip(TextRange range) const
{
    // With a length of 10, {8, 7} becomes 8..10 and {12, 3} becomes the empty range at 10.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length());
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, length());
    return TextRange::fromBounds(start, stop);
}

void TextStorage::noteEdit(TextRange newRange, qsizetype changeInLength, bool characters, bool backgroundsOnly)
{
    if (!m_pending) {
        m_pending = true;
        m_edit = TextStorageEdit{newRange, changeInLength, characters, !characters, 0, backgroundsOnly && !characters};
        return;
    }
    // One change that needs layout clears the flag for the rest of the transaction.
    m_edit.backgroundsOnly = m_edit.backgroundsOnly && backgroundsOnly && !characters;
    // Earlier ranges lying after this edit move with it; then join.
    TextRange earlier = m_edit.editedRange;
    const qsizetype oldEnd = newRange.end() - changeInLength; // end of the replaced range before
    // An earlier edit at 10..12 followed by 3 units inserted at 4: oldEnd is 4, the earlier range
    // moves to 13..15 and the union is 4..15.
    if (earlier.location >= oldEnd)
        earlier = earlier.shifted(changeInLength);
    else if (earlier.end() > newRange.location)
        earlier.length = std::max<qsizetype>(earlier.length + changeInLength, 0);
    // An overlapped range was resized instead: 5..15 with 7..10 deleted becomes 5..12. A deletion
    // larger than the range leaves length 0, and its location may then lie past the end, which the
    // clip corrects.
    m_edit.editedRange = earlier.united(newRange);
    m_edit.editedRange = clip(m_edit.editedRange);
    m_edit.changeInLength += changeInLength;
    m_edit.charactersChanged |= characters;
    m_edit.attributesChanged |= !characters;
}

void TextStorage::replaceCharacters(TextRange range, const QString& replacement)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty() && replacement.isEmpty())
        return;
    beginEditing();
    m_text.replaceCharacters(clipped, replacement);
    noteEdit(TextRange{clipped.location, replacement.size()}, replacement.size() - clipped.length, true);
    endEditing();
}

void TextStorage::replaceCharacters(TextRange range, const AttributedText& replacement)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty() && replacement.isEmpty())
        return;
    beginEditing();
    m_text.replaceCharacters(clipped, replacement);
    noteEdit(TextRange{clipped.location, replacement.length()}, replacement.length() - clipped.length, true);
    endEditing();
}

void TextStorage::setAttributedText(AttributedText text)
{
    beginEditing();
    // Read before the move, because length() asks m_text. There is no early return here: an empty
    // text replacing an empty one still counts as a change of characters.
    const qsizetype oldLength = length();
    m_text = std::move(text);
    noteEdit(fullRangeOf(length()), length() - oldLength, true);
    endEditing();
}

TextRange TextStorage::fullRangeOf(qsizetype length)
{
    return TextRange{0, length};
}

void TextStorage::setAttributes(const TextAttributes& attributes, TextRange range)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    beginEditing();
    m_text.setAttributes(attributes, clipped);
    noteEdit(clipped, 0, false);
    endEditing();
}

void TextStorage::setAttributes(std::span<const AttributeRun> runs)
{
    setRuns(runs, false);
}

void TextStorage::setBackgrounds(std::span<const AttributeRun> runs)
{
    setRuns(runs, true);
}

void TextStorage::setRuns(std::span<const AttributeRun> runs, bool backgroundsOnly)
{
    if (runs.empty())
        return;
    // Taken from the first and last run alone, which is why the runs must be sorted. Gaps count as
    // edited: runs at 2..4 and 10..12 give 2..12.
    const TextRange covered = clip(TextRange::fromBounds(runs.front().range.location, runs.back().range.end()));
    if (covered.isEmpty())
        return;
    beginEditing();
    m_text.setAttributes(runs);
    noteEdit(covered, 0, false, backgroundsOnly);
    endEditing();
}

void TextStorage::addAttributes(const TextAttributes& attributes, TextRange range)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    beginEditing();
    m_text.addAttributes(attributes, clipped);
    noteEdit(clipped, 0, false);
    endEditing();
}

void TextStorage::addAttributesInOrder(const std::vector<AttributedText::Layer>& layers)
{
    std::optional<TextRange> covered;
    bool backgroundsOnly = true;
    for (const AttributedText::Layer& layer : layers) {
        // Layers outside the text or without attributes have no say in the range or in
        // backgroundsOnly.
        const TextRange clipped = clip(layer.range);
        if (clipped.isEmpty() || layer.attributes.isEmpty())
            continue;
        covered = covered ? covered->united(clipped) : clipped;
        backgroundsOnly = backgroundsOnly && layer.attributes.size() == 1
                          && layer.attributes.contains(TextAttribute::backgroundColor);
    }
    if (!covered)
        return;
    beginEditing();
    m_text.addAttributesInOrder(layers);
    noteEdit(*covered, 0, false, backgroundsOnly);
    endEditing();
}

void TextStorage::addAttribute(AttributeKey key, const AttributeValue& value, TextRange range)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    beginEditing();
    m_text.addAttribute(key, value, clipped);
    noteEdit(clipped, 0, false);
    endEditing();
}

void TextStorage::removeAttribute(AttributeKey key, TextRange range)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    beginEditing();
    m_text.removeAttribute(key, clipped);
    // Losing the background colour spares the layout; removing another key counts as a change that
    // may need it.
    noteEdit(clipped, 0, false, key == TextAttribute::backgroundColor);
    endEditing();
}

int TextStorage::addObserver(Observer observer)
{
    const int id = m_nextObserverID++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void TextStorage::removeObserver(int id)
{
    // Ids are not reused, so one already removed matches nothing.
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

} // namespace Platform
