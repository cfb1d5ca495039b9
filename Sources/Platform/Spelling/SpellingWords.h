#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QStringView>

#include <vector>

namespace Platform::SpellingWords {

// The words of the text that spell checking reads, as ranges shifted by
// base: runs of letters (with their combining marks) joined by apostrophes
// between letters ("don't", "l’homme"). Left out: runs holding digits or
// underscores ("mp3", "snake_case"), and every word of a piece between
// blanks that names an address or a file: "://", "@", a backslash, a
// leading "/", "~/", "./" or "www.", two slashes, or a dot between two
// letters or digits ("example.com", "notes.md").
std::vector<TextRange> words(QStringView text, qsizetype base = 0);

} // namespace Platform::SpellingWords
