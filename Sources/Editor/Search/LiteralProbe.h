#pragma once

#include <Platform/Core/AsciiLiteralSearch.h>

#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>

#include <optional>
#include <utility>

namespace Editor::WorkspaceSearch {

// A quick scan that proves a literal ASCII term absent, so that most notes
// of a rare term are neither decoded nor handed to ICU. It answers "no"
// only where ICU would find nothing: the term is not in the text compared
// unit by unit (ASCII letters without case when asked), and nothing else in
// the text could match it: a file of ASCII bytes only reads as itself in
// every encoding the notes use, and without case a text is also searched
// for characters that fold to ASCII (U+212A, "ß", ...). Any other text is
// "maybe", and ICU decides. Safe on any thread.
class LiteralProbe {
public:
    // None for a term that is empty or not ASCII: it goes to ICU alone.
    static std::optional<LiteralProbe> make(QStringView term, bool caseSensitive);

    // The raw bytes of a note file, before decoding.
    bool mayMatch(QByteArrayView bytes) const;
    // A decoded note text.
    bool mayMatch(QStringView text) const;

private:
    explicit LiteralProbe(Platform::Ascii::LiteralSearch search)
        : m_search(std::move(search))
    {
    }

    Platform::Ascii::LiteralSearch m_search;
};

} // namespace Editor::WorkspaceSearch
