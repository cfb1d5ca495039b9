/*
 * Picks the typographic mark for a typed straight quote from the character before it and the
 * locale. replacement() settles the apostrophe first, then takes the locale's pair from marks()
 * and lets opensAfter() choose the side.
 */
#include "Platform/Spelling/SmartQuotes.h"

#include "Platform/Core/Unicode.h"

#include <QtCore/QChar>

namespace Platform::SmartQuotes {

using namespace Unicode;

namespace {

constexpr char16_t apostrophe = u'\u2019';

struct Marks {
    QString open;
    QString close;
};

Marks marks(const QLocale& locale, QLocale::QuotationStyle style)
{
    const Marks english
        = style == QLocale::StandardQuotation ? Marks{u"\u201C"_qs, u"\u201D"_qs} : Marks{u"\u2018"_qs, u"\u2019"_qs};
    // Quotes a placeholder character and splits the result around it. German gives „, the
    // placeholder and “: middle is 1, the left part opens and the rest closes. With nothing on
    // either side, the English pair is used.
    const QString quoted = locale.quoteString(u"\x01", style);
    const qsizetype middle = quoted.indexOf(QChar(1));
    if (middle <= 0 || middle + 1 >= quoted.size())
        return english;
    Marks found{quoted.left(middle), quoted.mid(middle + 1)};
    // The C locale (no language set) quotes with the straight marks themselves.
    for (const QString& mark : {found.open, found.close})
        if (mark == u"\"" || mark == u"'")
            return english;
    return found;
}

bool opensAfter(char32_t before, const QLocale& locale)
{
    if (before == 0 || isWhitespaceOrNewline(before))
        return true;
    switch (QChar::category(before)) {
    case QChar::Punctuation_Open:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_Dash:
        return true;
    default:
        break;
    }
    // An opening mark just typed: a single quote inside a double one.
    for (const QLocale::QuotationStyle style : {QLocale::StandardQuotation, QLocale::AlternateQuotation}) {
        const QString open = marks(locale, style).open.trimmed();
        // Matches only a mark that is exactly one code point, as before holds just one.
        if (open.size() == utf16Length(before) && codePointAt(open, 0) == before)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> replacement(QChar typed, char32_t before, const QLocale& locale)
{
    if (typed != u'"' && typed != u'\'')
        return std::nullopt;
    // Must come before the choice of side: in "don't" the n makes it an apostrophe, whatever the
    // locale's closing mark.
    if (typed == u'\'' && isAlphanumeric(before))
        return QString(QChar(apostrophe));
    const Marks quotes = marks(locale, typed == u'"' ? QLocale::StandardQuotation : QLocale::AlternateQuotation);
    return opensAfter(before, locale) ? quotes.open : quotes.close;
}

} // namespace Platform::SmartQuotes
