#pragma once

#include "Platform/Text/AttributedText.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace Platform {

// What one editing transaction changed: the range the new characters (or
// changed attributes) occupy now, and the change in length. Ranges are UTF-16
// units of the text after the edit.
struct TextStorageEdit {
    TextRange editedRange;
    qsizetype changeInLength = 0;
    bool charactersChanged = false;
    bool attributesChanged = false;
    quint64 revision = 0;
    // Only backgrounds changed, which are painted behind laid-out lines: no
    // line needs laying out again, only drawing.
    bool backgroundsOnly = false;
};

// The note's exact text with its attribute runs. The text is never normalised:
// CRLF, lone CR and the Unicode separators stay as they are.
//
// Every change happens inside a transaction; nested begin/end pairs join into
// one. Observers hear of a transaction once, when the outermost one ends, with
// the union of its edited ranges; the revision counts transactions that
// changed anything, so background results can tell whether they are stale.
class TextStorage {
public:
    using Observer = std::function<void(const TextStorageEdit&)>;

    TextStorage() = default;
    explicit TextStorage(AttributedText text);

    const QString& string() const { return m_text.string(); }
    const AttributedText& attributedText() const { return m_text; }
    qsizetype length() const { return m_text.length(); }
    quint64 revision() const { return m_revision; }
    // Counts the transactions that changed characters: a reader that noted
    // it knows the text is still the one it saw without keeping a copy.
    quint64 characterRevision() const { return m_characterRevision; }

    void beginEditing();
    void endEditing();
    bool isEditing() const { return m_editDepth > 0; }

    void replaceCharacters(TextRange range, const QString& replacement);
    void replaceCharacters(TextRange range, const AttributedText& replacement);
    void setAttributes(const TextAttributes& attributes, TextRange range);
    // Many writes at once (sorted, not overlapping), one edit over their union.
    void setAttributes(std::span<const AttributeRun> runs);
    // The same for runs that differ from the text's own in their background
    // colour alone (highlights taken off): their lines are drawn again, not
    // laid out again.
    void setBackgrounds(std::span<const AttributeRun> runs);
    void addAttributes(const TextAttributes& attributes, TextRange range);
    // addAttributes for each layer in turn, in one sweep, one edit over their
    // union: laying a pass's fragments one by one shifts the run list each time.
    void addAttributesInOrder(const std::vector<AttributedText::Layer>& layers);
    void addAttribute(AttributeKey key, const AttributeValue& value, TextRange range);
    void removeAttribute(AttributeKey key, TextRange range);
    // The same characters in a buffer of the storage's own, with room for
    // the keystrokes to come (see AttributedText::reserveForEditing); no edit.
    bool reserveForEditing() { return m_text.reserveForEditing(); }
    // Replaces text and attributes together (loading a note).
    void setAttributedText(AttributedText text);

    // Observers are called in the order they were added. The returned id removes one.
    int addObserver(Observer observer);
    void removeObserver(int id);

private:
    TextRange clip(TextRange range) const;
    void setRuns(std::span<const AttributeRun> runs, bool backgroundsOnly);
    void noteEdit(TextRange newRange, qsizetype changeInLength, bool characters, bool backgroundsOnly = false);
    static TextRange fullRangeOf(qsizetype length);

    AttributedText m_text;
    quint64 m_revision = 0;
    quint64 m_characterRevision = 0;
    int m_editDepth = 0;
    // The pending transaction, in the coordinates of the text as it is now.
    bool m_pending = false;
    TextStorageEdit m_edit;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserverID = 1;
};

} // namespace Platform
