#include "Automation/GraphBenchCommands.h"

namespace Kelvo::GraphBenchCommands {

namespace {

// The arguments after the word, cut at every ":".
QStringList pointerPieces(const QStringList& parts)
{
    return parts.mid(1).join(u':').split(u':', Qt::SkipEmptyParts);
}

// kelvo-bench links this file whole, so its scripts find the words from the
// first step on.
[[maybe_unused]] const bool installedAtStart = (install(), true);

} // namespace

void install()
{
    UIDriver::benchmarkCommands = &command;
}

std::optional<QString> command(const QString& word, const QString&, const QStringList& parts, AppState& state,
                               EditorHandle&)
{
    if (word == u"graphbench")
        return frameBenchmark(parts.mid(1).join(u':'), state);
    if (word == u"graphdrag")
        return dragFrames(pointerPieces(parts), state);
    if (word == u"graphpanrun")
        return panFrames(pointerPieces(parts), state);
    return std::nullopt;
}

} // namespace Kelvo::GraphBenchCommands
