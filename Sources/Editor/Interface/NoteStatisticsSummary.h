#pragma once

#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <QtCore/QString>

// The status bar's texts for the statistics of a note or a selection.
namespace Editor::NoteStatisticsSummary {

QString words(const MarkdownEngine::MarkdownTextStatistics& statistics);
// Empty when there is nothing to read.
QString readingTime(const MarkdownEngine::MarkdownTextStatistics& statistics);
QString line(const MarkdownEngine::MarkdownTextStatistics& statistics);
// Whether two statistics give the same line (a key that adds a character
// to a word changes only the detail).
bool sameLine(const MarkdownEngine::MarkdownTextStatistics& a, const MarkdownEngine::MarkdownTextStatistics& b);
QString detail(const MarkdownEngine::MarkdownTextStatistics& statistics);

} // namespace Editor::NoteStatisticsSummary
