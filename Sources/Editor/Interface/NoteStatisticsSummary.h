#pragma once

#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <QtCore/QString>

// The status bar's texts for the statistics of a note or a selection.
namespace Editor::NoteStatisticsSummary {

QString words(const MarkdownEngine::MarkdownTextStatistics& statistics);
// Empty when there is nothing to read.
QString readingTime(const MarkdownEngine::MarkdownTextStatistics& statistics);
QString line(const MarkdownEngine::MarkdownTextStatistics& statistics);
QString detail(const MarkdownEngine::MarkdownTextStatistics& statistics);

} // namespace Editor::NoteStatisticsSummary
