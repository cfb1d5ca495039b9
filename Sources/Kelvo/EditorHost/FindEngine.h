#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QStringView>

namespace Kelvo::FindEngine {

// The ranges (UTF-16 units, ascending, never overlapping) where the query
// occurs in the text. The query is always literal text: with `wholeWord` it
// must stand between word boundaries at both ends. Case-insensitive search
// folds full case, so a match may differ in length from the query. An empty
// query finds nothing. Pure; any thread.
QList<Platform::TextRange> matches(QStringView text, QStringView query, bool caseSensitive, bool wholeWord);

} // namespace Kelvo::FindEngine
