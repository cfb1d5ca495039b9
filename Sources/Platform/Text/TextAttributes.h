#pragma once

#include "Platform/Text/TextParagraphStyle.h"

#include <QtCore/QList>
#include <QtCore/QSharedData>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

namespace Platform {

// The name of a text attribute. Keys are interned: comparing two keys compares
// two integers, and name() gives back the raw text ("font", "Kelvo.role").
class AttributeKey {
public:
    // The keys every part of Kelvo knows, with fixed identities.
    enum Standard : int {
        Font,
        ForegroundColor,
        BackgroundColor,
        ParagraphStyle,
        UnderlineStyle,
        UnderlineColor,
        StrikethroughStyle,
        StrikethroughColor,
        BaselineOffset,
        Kern,
        Link,
        Attachment,
        KelvoHidden,
        KelvoRole,
        KelvoDepth,
        KelvoListMarker,
        KelvoAttachment,
        KelvoTableGrid,
        KelvoFenceBox,
        KelvoCallout,
        WikiLinkID,
        TaskCheckbox,
        KelvoHighlight,
        KelvoInlineCode,
        KelvoHiddenMarker,
        KelvoMarker,
        KelvoLink,
        KelvoIncompleteLink,
        StandardCount
    };

    constexpr AttributeKey(Standard standard)
        : m_id(standard)
    {
    }

    // The key with this raw name; a standard key for a standard name. Thread-safe.
    static AttributeKey named(QStringView rawName);

    QString name() const;
    constexpr int id() const { return m_id; }

    friend constexpr bool operator==(AttributeKey, AttributeKey) = default;
    friend constexpr std::strong_ordering operator<=>(AttributeKey, AttributeKey) = default;

private:
    constexpr explicit AttributeKey(int id, std::nullptr_t)
        : m_id(id)
    {
    }
    int m_id;
};

namespace TextAttribute {
inline constexpr AttributeKey font{AttributeKey::Font};                             // QFont
inline constexpr AttributeKey foregroundColor{AttributeKey::ForegroundColor};       // QColor
inline constexpr AttributeKey backgroundColor{AttributeKey::BackgroundColor};       // QColor
inline constexpr AttributeKey paragraphStyle{AttributeKey::ParagraphStyle};         // TextParagraphStyle
inline constexpr AttributeKey underlineStyle{AttributeKey::UnderlineStyle};         // integer, TextLineStyle
inline constexpr AttributeKey underlineColor{AttributeKey::UnderlineColor};         // QColor
inline constexpr AttributeKey strikethroughStyle{AttributeKey::StrikethroughStyle}; // integer, TextLineStyle
inline constexpr AttributeKey strikethroughColor{AttributeKey::StrikethroughColor}; // QColor
inline constexpr AttributeKey baselineOffset{AttributeKey::BaselineOffset};         // double, points up
inline constexpr AttributeKey kern{AttributeKey::Kern};                             // double, points
inline constexpr AttributeKey link{AttributeKey::Link};                             // QUrl
inline constexpr AttributeKey attachment{AttributeKey::Attachment};                 // TextAttachment

// The engine's own keys, with their raw texts.
inline constexpr AttributeKey kelvoHidden{AttributeKey::KelvoHidden};                 // "Kelvo.hidden"
inline constexpr AttributeKey kelvoRole{AttributeKey::KelvoRole};                     // "Kelvo.role"
inline constexpr AttributeKey kelvoDepth{AttributeKey::KelvoDepth};                   // "Kelvo.depth"
inline constexpr AttributeKey kelvoListMarker{AttributeKey::KelvoListMarker};         // "Kelvo.listMarker"
inline constexpr AttributeKey kelvoAttachment{AttributeKey::KelvoAttachment};         // "Kelvo.attachment"
inline constexpr AttributeKey kelvoTableGrid{AttributeKey::KelvoTableGrid};           // "Kelvo.tableGrid"
inline constexpr AttributeKey kelvoFenceBox{AttributeKey::KelvoFenceBox};             // "Kelvo.fenceBox"
inline constexpr AttributeKey kelvoCallout{AttributeKey::KelvoCallout};               // "Kelvo.callout"
inline constexpr AttributeKey wikiLinkID{AttributeKey::WikiLinkID};                   // "Kelvo.wikiLinkID"
inline constexpr AttributeKey taskCheckbox{AttributeKey::TaskCheckbox};               // "Kelvo.taskCheckbox"
inline constexpr AttributeKey kelvoHighlight{AttributeKey::KelvoHighlight};           // "KelvoHighlight"
inline constexpr AttributeKey kelvoInlineCode{AttributeKey::KelvoInlineCode};         // "KelvoInlineCode"
inline constexpr AttributeKey kelvoHiddenMarker{AttributeKey::KelvoHiddenMarker};     // "KelvoHiddenMarker"
inline constexpr AttributeKey kelvoMarker{AttributeKey::KelvoMarker};                 // "KelvoMarker"
inline constexpr AttributeKey kelvoLink{AttributeKey::KelvoLink};                     // "KelvoLink"
inline constexpr AttributeKey kelvoIncompleteLink{AttributeKey::KelvoIncompleteLink}; // "KelvoIncompleteLink"
} // namespace TextAttribute

// Values of the underline and strikethrough style keys.
namespace TextLineStyle {
inline constexpr qint64 none = 0;
inline constexpr qint64 single = 1;
inline constexpr qint64 thick = 2;
inline constexpr qint64 double_ = 9;
} // namespace TextLineStyle

// A picture that travels as an attribute value. The engine's attachments derive
// from it; the layout manager only needs what is declared here.
class TextAttachment {
public:
    virtual ~TextAttachment();
    virtual QImage image() const { return {}; }
    virtual QSizeF size() const { return {}; }
    // A block attachment stands on a line of its own; an inline one sits in the
    // line, moved up by its baseline offset.
    virtual bool isBlock() const { return false; }
    virtual qreal baselineOffset() const { return 0; }
    virtual qreal lineHeight() const { return size().height(); }
};

using TextAttachmentPointer = std::shared_ptr<const TextAttachment>;

// Integers are qint64: an int given to a value becomes one. Attachments compare by identity.
using AttributeValue
    = std::variant<bool, qint64, double, QString, QColor, QFont, TextParagraphStyle, QUrl, TextAttachmentPointer>;

// A set of attributes: at most one value per key, kept sorted by key.
// Implicitly shared, so copying a run's attributes is a reference count. One
// pointer wide: a long note's attribute runs and fragments hold one each.
class TextAttributes {
public:
    using Entry = std::pair<AttributeKey, AttributeValue>;
    using const_iterator = QList<Entry>::const_iterator;

    TextAttributes() = default;
    TextAttributes(std::initializer_list<Entry> entries);

    bool isEmpty() const { return !m_data || m_data->entries.isEmpty(); }
    qsizetype size() const { return m_data ? m_data->entries.size() : 0; }
    const_iterator begin() const { return entries().cbegin(); }
    const_iterator end() const { return entries().cend(); }

    bool contains(AttributeKey key) const { return value(key) != nullptr; }
    // The value under the key, or null; valid until this set changes.
    const AttributeValue* value(AttributeKey key) const;

    // The value under the key when it holds a T.
    template <typename T> std::optional<T> get(AttributeKey key) const
    {
        if (const AttributeValue* found = value(key))
            if (const T* typed = std::get_if<T>(found))
                return *typed;
        return std::nullopt;
    }
    bool flag(AttributeKey key) const { return get<bool>(key).value_or(false); }

    // A font is stored without underline, overline and strike-out: those are
    // keys of their own, so a later font never changes them.
    void set(AttributeKey key, AttributeValue value);
    void remove(AttributeKey key);
    // Every entry of other replaces the entry under the same key. When the
    // result equals either set it shares that set's list instead of making one.
    void merge(const TextAttributes& other);
    TextAttributes merged(const TextAttributes& other) const;

    friend bool operator==(const TextAttributes& a, const TextAttributes& b) { return a.equals(b); }

    // Sets sharing one list are equal; equal sets need not share. Null for
    // an empty set; only meaningful while the list is kept alive.
    const void* identity() const noexcept { return isEmpty() ? nullptr : m_data->entries.constData(); }

private:
    struct Data : QSharedData {
        QList<Entry> entries;
    };

    bool equals(const TextAttributes& other) const;
    const QList<Entry>& entries() const;
    // The entries to change, this set's own (made when there are none).
    QList<Entry>& ownEntries();

    QSharedDataPointer<Data> m_data; // null or holding at least one entry
};

// Merges remembered by the identities of the two sets, for a pass that lays
// the same few sets over each other thousands of times (a paragraph's style
// under each of its words). Every set it is given is held, so no list it knows
// can be freed and its address reused while the cache lives: a hit can never
// answer for another set. Not thread-safe; meant to live for one pass.
class TextAttributesMergeCache {
public:
    // below.merged(above); valid while the cache lives.
    const TextAttributes& merged(const TextAttributes& below, const TextAttributes& above);
    qsizetype size() const { return qsizetype(m_results.size()); }

private:
    struct Key {
        const void* below;
        const void* above;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept
        {
            const auto a = std::uintptr_t(key.below);
            const auto b = std::uintptr_t(key.above);
            return std::size_t((a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a >> 7)));
        }
    };
    struct Result {
        TextAttributes below;
        TextAttributes above;
        TextAttributes merged;
    };
    std::unordered_map<Key, Result, KeyHash> m_results;
    // The latest answers, indexed by the key's hash: most questions repeat one
    // asked a moment ago, and this spares them the table's lookup.
    struct Recent {
        Key key{nullptr, nullptr};
        const TextAttributes* merged = nullptr;
    };
    std::array<Recent, 64> m_recent{};
};

} // namespace Platform
