#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace MarkdownEngine {

// One ATX heading found in a note's plain text.
struct OutlineEntry {
    int level = 1;
    // UTF-16 offset of the first code unit of the heading's line.
    qsizetype lineStart = 0;
    // UTF-16 offset of the heading's first "#".
    qsizetype contentStart = 0;
    // Never empty: "Untitled" stands in for a blank title.
    QString title;

    friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// One heading of a parsed document, for the outline panel
// (MarkdownDocument::outline()).
struct MarkdownOutlineItem {
    qint64 id = 0;
    int level = 1;
    QString title;

    friend bool operator==(const MarkdownOutlineItem&, const MarkdownOutlineItem&) = default;
};

// The headings of a note, read line by line from its text without parsing
// the document. Pure functions; safe on any thread.
class MarkdownOutline {
public:
    MarkdownOutline() = delete;

    static QList<OutlineEntry> entries(const QString& text);
    // The ATX level (1-6) of a line that starts with its "#" run, or nothing.
    // Also the block tokenizer's test for heading lines.
    static std::optional<int> headingLevel(QStringView line);
    // The first entry whose title equals `title` ignoring case, else the
    // first whose title contains it.
    static std::optional<OutlineEntry> entry(QStringView title, const QList<OutlineEntry>& entries);
    // What the editor selects to reveal a heading: from its first "#" to the
    // end of its line, line break excluded, clamped into the text.
    static Platform::TextRange range(const OutlineEntry& entry, const QString& text);
};

} // namespace MarkdownEngine
