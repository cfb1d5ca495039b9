#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QStringView>

#include <optional>

namespace Platform::Ascii {

// The fast path of a literal search for an ASCII term: the term is compared
// unit by unit, ASCII letters without case when asked, and any unit beyond
// ASCII fails the comparison. Callers that fold case in full still have to
// look near the other characters ("ß", the Kelvin sign, ligatures fold into
// ASCII); the scan tells them whether there were any. It looks for the
// term's rarest-looking byte first, sixteen bytes at a time where SSE2 is
// there. Safe on any thread.
class LiteralSearch {
public:
    // None for a term that is empty or not ASCII.
    static std::optional<LiteralSearch> make(QStringView term, bool caseSensitive);

    struct Hit {
        qsizetype position = -1;      // where the term starts; -1 when it is not in the rest of the text
        bool scannedOnlyASCII = true; // when not found: every unit from `from` to the end was ASCII
    };

    // The first place at or after `from` where the term stands: in raw bytes
    // (any ASCII-compatible encoding), or in UTF-16 text.
    Hit find(QByteArrayView bytes, qsizetype from = 0) const;
    Hit find(QStringView text, qsizetype from = 0) const;

    qsizetype size() const { return m_term.size(); }
    bool isCaseSensitive() const { return m_caseSensitive; }

private:
    LiteralSearch(QByteArray term, bool caseSensitive);

    QByteArray m_term; // lower-cased when case is ignored
    bool m_caseSensitive;
    qsizetype m_anchor; // the term's rarest-looking byte, scanned for first
};

// Whether a unit beyond ASCII folds in full into ASCII letters, alone or
// before a mark: "ß", "ẞ", "ſ", the Kelvin sign, "İ", the Latin ligatures
// ("ﬁ", "ﬆ", …) and a few letters such as "ẖ" or "ŉ". Only near these can a
// full-folding search for an ASCII term find what the plain scan missed.
bool foldsIntoASCII(char16_t unit);
// Whether any unit of the text does.
bool holdsUnitFoldingIntoASCII(QStringView text);
// Whether raw note bytes answer an ASCII term as their text would: they are
// UTF-8 (which notes are decoded as first) without NUL (a text that is not
// may be UTF-16) and hold no unit that folds into ASCII. An ASCII term such
// bytes lack, in any letter case, is then not in the text either.
bool bytesMatchTextForASCIITerms(QByteArrayView bytes);

} // namespace Platform::Ascii
