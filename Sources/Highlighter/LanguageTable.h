#pragma once

#include <Highlighter/SyntaxLanguage.h>

#include <utility>
#include <vector>

// The catalog's data: the language records in catalog order and the alias
// table. Read through SyntaxLanguageCatalog, which builds them once.
namespace Highlighter::LanguageTable {

std::vector<SyntaxLanguage> records();

// (alias, id) pairs; every alias is unique.
const std::vector<std::pair<const char*, const char*>>& aliases();

} // namespace Highlighter::LanguageTable
