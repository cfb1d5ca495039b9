#pragma once

#include <Highlighter/SyntaxLanguage.h>
#include <Highlighter/SyntaxToken.h>

#include <QtCore/QString>

#include <vector>

namespace Highlighter {

// Runs the scanning loop of the language's dialect over the text and gives
// the tokens found, in text order and without overlaps.
std::vector<SyntaxToken> scanTokens(const QString& text, const SyntaxLanguage& language);

} // namespace Highlighter
