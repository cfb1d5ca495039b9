#pragma once

#include <QtCore/QStringList>

namespace Editor {

// Picks and orders the tag names offered while a tag is typed after "#":
// the whole name equal to the query, then names beginning with it, then
// names whose last segment begins with it, then names containing it; the
// caller's order decides ties (the tag index gives most-used first). Case
// is ignored, accents and widths are not. Pure; safe on any thread.
class TagCompletion {
public:
    // The query is not trimmed: a space is part of it.
    static QStringList rank(const QStringList& names, const QString& query, qsizetype limit);
};

} // namespace Editor
