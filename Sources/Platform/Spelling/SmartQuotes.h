#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <optional>

namespace Platform::SmartQuotes {

// What a typed straight quote becomes in the language's typography (its
// quotation marks as the locale data gives them: “ ” and ‘ ’ in English, „ “
// and ‚ ‘ in German). The quote opens at the start of the text, after a
// blank or a line break, after an opening bracket, quote or dash, and closes
// anywhere else; a single quote after a letter or digit is the apostrophe
// ’ in every language. Nothing for a character that is no straight quote.
// before is the character before the insertion point (0 at the start).
std::optional<QString> replacement(QChar typed, char32_t before, const QLocale& locale);

} // namespace Platform::SmartQuotes
