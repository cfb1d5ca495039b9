/*
 * Stores text attributes as lists sorted by key id and shared between copies until one is changed.
 * Names become integer ids through one registry under a mutex, so lookups and merges compare
 * integers and not strings. Reads and writes both find their place by binary search, and merging
 * walks two sorted lists side by side, reusing one of them when it already is the result. The
 * merge cache builds on this: it recognises a set by the address of its list, so it must hold the
 * sets it has answered for.
 */
#include "Platform/Text/TextAttributes.h"

#include <QtCore/QHash>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

// Maps names to ids and back. An id is the name's position in names, and nothing is ever removed,
// so an id stays good for the life of the process. The mutex guards both containers, which must
// grow together.
struct KeyRegistry {
    std::mutex mutex;
    std::vector<QString> names;
    QHash<QString, int> ids;

    KeyRegistry()
    {
        // In the order of AttributeKey::Standard.
        static const char16_t* const standard[] = {
            u"font",
            u"foregroundColor",
            u"backgroundColor",
            u"paragraphStyle",
            u"underlineStyle",
            u"underlineColor",
            u"strikethroughStyle",
            u"strikethroughColor",
            u"baselineOffset",
            u"kern",
            u"link",
            u"attachment",
            u"Kelvo.hidden",
            u"Kelvo.role",
            u"Kelvo.depth",
            u"Kelvo.listMarker",
            u"Kelvo.attachment",
            u"Kelvo.tableGrid",
            u"Kelvo.fenceBox",
            u"Kelvo.callout",
            u"Kelvo.wikiLinkID",
            u"Kelvo.taskCheckbox",
            u"KelvoHighlight",
            u"KelvoInlineCode",
            u"KelvoHiddenMarker",
            u"KelvoMarker",
            u"KelvoLink",
            u"KelvoIncompleteLink",
        };
        // Checks the count only, not the order: two swapped names would still compile, and each
        // key would then answer with the other's name.
        static_assert(std::size(standard) == AttributeKey::StandardCount);
        for (const char16_t* name : standard) {
            ids.insert(QString::fromUtf16(name), int(names.size()));
            names.push_back(QString::fromUtf16(name));
        }
    }
};

// Built on first use, so keys can be named from other static initialisers; the language makes that
// first construction thread-safe.
KeyRegistry& registry()
{
    static KeyRegistry instance;
    return instance;
}

// Gives the first entry whose key is not less than the one asked for, so callers must still check
// for the end and for a different key. With ids 0, 3 and 9, asking for 4 gives the entry of 9, at
// index 2, which is where 4 would be inserted.
auto findEntry(const QList<TextAttributes::Entry>& entries, AttributeKey key)
{
    return std::lower_bound(entries.cbegin(), entries.cend(), key,
                            [](const TextAttributes::Entry& entry, AttributeKey k) { return entry.first < k; });
}

void stripDecorations(AttributeKey key, AttributeValue& value)
{
    if (key != TextAttribute::font)
        return;
    // A value under the font key that is not a QFont passes through unchanged.
    if (QFont* font = std::get_if<QFont>(&value)) {
        // Tested before it is cleared because Qt's setter also marks the property as explicitly
        // set on the font, even when it was already off.
        if (font->underline())
            font->setUnderline(false);
        if (font->overline())
            font->setOverline(false);
        if (font->strikeOut())
            font->setStrikeOut(false);
    }
}

} // namespace

AttributeKey AttributeKey::named(QStringView rawName)
{
    KeyRegistry& keys = registry();
    // Held over both the search and the insertion, or two threads could give one new name two ids.
    std::lock_guard lock(keys.mutex);
    const QString name = rawName.toString();
    const auto found = keys.ids.constFind(name);
    if (found != keys.ids.cend())
        return AttributeKey(found.value(), nullptr);
    // The standard names take 0 to 27, so the first new name gets 28.
    const int id = int(keys.names.size());
    keys.names.push_back(name);
    keys.ids.insert(name, id);
    return AttributeKey(id, nullptr);
}

QString AttributeKey::name() const
{
    KeyRegistry& keys = registry();
    std::lock_guard lock(keys.mutex);
    // Copied out under the lock, since another thread adding a name can move the vector's strings.
    return keys.names.at(std::size_t(m_id));
}

TextAttachment::~TextAttachment() = default;

TextAttributes::TextAttributes(std::initializer_list<Entry> entries)
{
    // An empty list must leave m_data null. Otherwise the room is made once, and the loop goes
    // through set() to sort the entries; for a repeated key the last value wins.
    if (entries.size() > 0)
        ownEntries().reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

const QList<TextAttributes::Entry>& TextAttributes::entries() const
{
    static const QList<Entry> none;
    return m_data ? m_data->entries : none;
}

// Access through the non-const pointer first copies the data if another set shares it. A caller
// must leave at least one entry behind, as m_data is either null or not empty.
QList<TextAttributes::Entry>& TextAttributes::ownEntries()
{
    if (!m_data)
        m_data = new Data;
    return m_data->entries;
}

const AttributeValue* TextAttributes::value(AttributeKey key) const
{
    if (!m_data)
        return nullptr;
    const QList<Entry>& entries = m_data->entries;
    const auto found = findEntry(entries, key);
    if (found == entries.cend() || found->first != key)
        return nullptr;
    return &found->second;
}

void TextAttributes::set(AttributeKey key, AttributeValue value)
{
    stripDecorations(key, value);
    const QList<Entry>& current = entries();
    const auto found = findEntry(current, key);
    // Kept as a number because ownEntries() may switch to a fresh copy, where the iterator would
    // still point into the old list.
    const qsizetype index = found - current.cbegin();
    if (found != current.cend() && found->first == key) {
        // Writing an equal value would needlessly unshare the list and change identity().
        if (!(found->second == value))
            ownEntries()[index].second = std::move(value);
        return;
    }
    ownEntries().insert(index, Entry{key, std::move(value)});
}

void TextAttributes::remove(AttributeKey key)
{
    const QList<Entry>& current = entries();
    const auto found = findEntry(current, key);
    if (found == current.cend() || found->first != key)
        return;
    // Dropping the data with its last entry keeps an empty set null.
    if (current.size() == 1) {
        m_data.reset();
        return;
    }
    ownEntries().remove(found - current.cbegin());
}

bool TextAttributes::equals(const TextAttributes& other) const
{
    const qsizetype count = size();
    if (count != other.size())
        return false;
    // Past this point both sets have entries, so both data pointers can be followed. The same
    // address means the same list, with no values to compare.
    if (count == 0 || identity() == other.identity())
        return true;
    // Keys and cheap values first: sets that differ mostly differ in a colour
    // or a flag, and comparing two fonts compares their family lists.
    auto cheap = [](const AttributeValue& value) {
        return std::holds_alternative<bool>(value) || std::holds_alternative<qint64>(value)
               || std::holds_alternative<double>(value) || std::holds_alternative<QColor>(value)
               || std::holds_alternative<TextAttachmentPointer>(value);
    };
    const QList<Entry>& entries = m_data->entries;
    const QList<Entry>& otherEntries = other.m_data->entries;
    for (qsizetype index = 0; index < count; ++index) {
        const Entry& mine = entries[index];
        const Entry& theirs = otherEntries[index];
        // Both lists are sorted without duplicates, so equal sets have the same key at each index.
        // The type is compared as well, before any value is.
        if (mine.first != theirs.first || mine.second.index() != theirs.second.index())
            return false;
        if (cheap(mine.second) && !(mine.second == theirs.second))
            return false;
    }
    for (qsizetype index = 0; index < count; ++index) {
        const AttributeValue& mine = entries[index].second;
        if (!cheap(mine) && !(mine == otherEntries[index].second))
            return false;
    }
    return true;
}

void TextAttributes::merge(const TextAttributes& other)
{
    if (other.isEmpty() || identity() == other.identity())
        return;
    if (isEmpty()) {
        m_data = other.m_data;
        return;
    }
    // Both lists are sorted. A first pass, without allocating, tells whether
    // the result is one of the two sets: merging a set over one with the same
    // keys (a token's font and colour over the plain ones) or over a set that
    // already holds it is then only a reference count.
    bool keepsMine = true;   // every entry of other is here with the same value
    bool takesTheirs = true; // every key here is also in other
    qsizetype resultSize = 0;
    // Read through a const pointer: a write access would copy the shared set.
    const QList<Entry>& entries = std::as_const(m_data)->entries;
    const QList<Entry>& otherEntries = other.m_data->entries;
    auto mine = entries.cbegin();
    auto theirs = otherEntries.cbegin();
    while (mine != entries.cend() || theirs != otherEntries.cend()) {
        ++resultSize;
        // Take {font, kern} with {another font, link} merged over it, ids 0, 9 and 0, 10. The
        // fonts differ, which clears keepsMine; kern is only here, which clears takesTheirs; link
        // is only there. The result has 3 entries and needs a list of its own.
        if (theirs == otherEntries.cend() || (mine != entries.cend() && mine->first < theirs->first)) {
            takesTheirs = false;
            ++mine;
        } else if (mine == entries.cend() || theirs->first < mine->first) {
            keepsMine = false;
            ++theirs;
        } else {
            if (keepsMine && !(mine->second == theirs->second))
                keepsMine = false;
            ++mine;
            ++theirs;
        }
    }
    if (keepsMine)
        return;
    // Values need no comparing here: the other set wins under each shared key, so holding all the
    // keys is enough.
    if (takesTheirs) {
        m_data = other.m_data;
        return;
    }
    auto merged = new Data;
    QList<Entry>& result = merged->entries;
    result.reserve(resultSize);
    mine = entries.cbegin();
    theirs = otherEntries.cbegin();
    while (mine != entries.cend() || theirs != otherEntries.cend()) {
        if (theirs == otherEntries.cend() || (mine != entries.cend() && mine->first < theirs->first)) {
            result.append(*mine++);
        } else {
            // Under a shared key this set's entry is skipped and the other's is taken, which keeps
            // one entry per key.
            if (mine != entries.cend() && mine->first == theirs->first)
                ++mine;
            result.append(*theirs++);
        }
    }
    // Must come last, as it can free the list that entries and mine still refer to.
    m_data.reset(merged);
}

TextAttributes TextAttributes::merged(const TextAttributes& other) const
{
    TextAttributes result = *this;
    result.merge(other);
    return result;
}

const TextAttributes& TextAttributesMergeCache::merged(const TextAttributes& below, const TextAttributes& above)
{
    // With one side empty the answer is the caller's own object and nothing is stored, so it lives
    // only as long as that argument.
    if (above.isEmpty())
        return below;
    if (below.isEmpty())
        return above;
    const Key key{below.identity(), above.identity()};
    // One of 64 slots. Keys that collide just overwrite each other here, and the table below still
    // has both answers.
    Recent& recent = m_recent[KeyHash()(key) % m_recent.size()];
    if (recent.merged && recent.key == key)
        return *recent.merged;
    const auto [found, inserted] = m_results.try_emplace(key);
    if (inserted) {
        // These copies keep both lists alive, so the addresses in the key cannot come to mean
        // other lists.
        found->second.below = below;
        found->second.above = above;
        found->second.merged = below;
        found->second.merged.merge(above);
    }
    // The pointer stays good as the table grows, because an unordered_map does not move its
    // elements when it rehashes.
    recent = Recent{key, &found->second.merged};
    return found->second.merged;
}

} // namespace Platform
