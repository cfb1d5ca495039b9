#include "Platform/Text/TextAttributes.h"

#include <QtCore/QHash>

#include <algorithm>
#include <mutex>
#include <vector>

namespace Platform {

namespace {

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
        static_assert(std::size(standard) == AttributeKey::StandardCount);
        for (const char16_t* name : standard) {
            ids.insert(QString::fromUtf16(name), int(names.size()));
            names.push_back(QString::fromUtf16(name));
        }
    }
};

KeyRegistry& registry()
{
    static KeyRegistry instance;
    return instance;
}

auto findEntry(const QList<TextAttributes::Entry>& entries, AttributeKey key)
{
    return std::lower_bound(entries.cbegin(), entries.cend(), key,
                            [](const TextAttributes::Entry& entry, AttributeKey k) { return entry.first < k; });
}

void stripDecorations(AttributeKey key, AttributeValue& value)
{
    if (key != TextAttribute::font)
        return;
    if (QFont* font = std::get_if<QFont>(&value)) {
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
    std::lock_guard lock(keys.mutex);
    const QString name = rawName.toString();
    const auto found = keys.ids.constFind(name);
    if (found != keys.ids.cend())
        return AttributeKey(found.value(), nullptr);
    const int id = int(keys.names.size());
    keys.names.push_back(name);
    keys.ids.insert(name, id);
    return AttributeKey(id, nullptr);
}

QString AttributeKey::name() const
{
    KeyRegistry& keys = registry();
    std::lock_guard lock(keys.mutex);
    return keys.names.at(std::size_t(m_id));
}

TextAttachment::~TextAttachment() = default;

TextAttributes::TextAttributes(std::initializer_list<Entry> entries)
{
    m_entries.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

const AttributeValue* TextAttributes::value(AttributeKey key) const
{
    const auto found = findEntry(m_entries, key);
    if (found == m_entries.cend() || found->first != key)
        return nullptr;
    return &found->second;
}

void TextAttributes::set(AttributeKey key, AttributeValue value)
{
    stripDecorations(key, value);
    const auto found = findEntry(m_entries, key);
    const qsizetype index = found - m_entries.cbegin();
    if (found != m_entries.cend() && found->first == key) {
        if (!(found->second == value))
            m_entries[index].second = std::move(value);
        return;
    }
    m_entries.insert(index, Entry{key, std::move(value)});
}

void TextAttributes::remove(AttributeKey key)
{
    const auto found = findEntry(m_entries, key);
    if (found != m_entries.cend() && found->first == key)
        m_entries.remove(found - m_entries.cbegin());
}

bool TextAttributes::equals(const TextAttributes& other) const
{
    const qsizetype count = m_entries.size();
    if (count != other.m_entries.size())
        return false;
    if (count == 0 || identity() == other.identity())
        return true;
    // Keys and cheap values first: sets that differ mostly differ in a colour
    // or a flag, and comparing two fonts compares their family lists.
    auto cheap = [](const AttributeValue& value) {
        return std::holds_alternative<bool>(value) || std::holds_alternative<qint64>(value)
               || std::holds_alternative<double>(value) || std::holds_alternative<QColor>(value)
               || std::holds_alternative<TextAttachmentPointer>(value);
    };
    for (qsizetype index = 0; index < count; ++index) {
        const Entry& mine = m_entries[index];
        const Entry& theirs = other.m_entries[index];
        if (mine.first != theirs.first || mine.second.index() != theirs.second.index())
            return false;
        if (cheap(mine.second) && !(mine.second == theirs.second))
            return false;
    }
    for (qsizetype index = 0; index < count; ++index) {
        const AttributeValue& mine = m_entries[index].second;
        if (!cheap(mine) && !(mine == other.m_entries[index].second))
            return false;
    }
    return true;
}

void TextAttributes::merge(const TextAttributes& other)
{
    if (other.isEmpty() || identity() == other.identity())
        return;
    if (isEmpty()) {
        m_entries = other.m_entries;
        return;
    }
    // Both lists are sorted. A first pass, without allocating, tells whether
    // the result is one of the two sets: merging a set over one with the same
    // keys (a token's font and colour over the plain ones) or over a set that
    // already holds it is then only a reference count.
    bool keepsMine = true;   // every entry of other is here with the same value
    bool takesTheirs = true; // every key here is also in other
    qsizetype resultSize = 0;
    auto mine = m_entries.cbegin();
    auto theirs = other.m_entries.cbegin();
    while (mine != m_entries.cend() || theirs != other.m_entries.cend()) {
        ++resultSize;
        if (theirs == other.m_entries.cend() || (mine != m_entries.cend() && mine->first < theirs->first)) {
            takesTheirs = false;
            ++mine;
        } else if (mine == m_entries.cend() || theirs->first < mine->first) {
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
    if (takesTheirs) {
        m_entries = other.m_entries;
        return;
    }
    QList<Entry> result;
    result.reserve(resultSize);
    mine = m_entries.cbegin();
    theirs = other.m_entries.cbegin();
    while (mine != m_entries.cend() || theirs != other.m_entries.cend()) {
        if (theirs == other.m_entries.cend() || (mine != m_entries.cend() && mine->first < theirs->first)) {
            result.append(*mine++);
        } else {
            if (mine != m_entries.cend() && mine->first == theirs->first)
                ++mine;
            result.append(*theirs++);
        }
    }
    m_entries = std::move(result);
}

TextAttributes TextAttributes::merged(const TextAttributes& other) const
{
    TextAttributes result = *this;
    result.merge(other);
    return result;
}

const TextAttributes& TextAttributesMergeCache::merged(const TextAttributes& below, const TextAttributes& above)
{
    if (above.isEmpty())
        return below;
    if (below.isEmpty())
        return above;
    const Key key{below.identity(), above.identity()};
    Recent& recent = m_recent[KeyHash()(key) % m_recent.size()];
    if (recent.merged && recent.key == key)
        return *recent.merged;
    const auto [found, inserted] = m_results.try_emplace(key);
    if (inserted) {
        found->second.below = below;
        found->second.above = above;
        found->second.merged = below;
        found->second.merged.merge(above);
    }
    recent = Recent{key, &found->second.merged};
    return found->second.merged;
}

} // namespace Platform
