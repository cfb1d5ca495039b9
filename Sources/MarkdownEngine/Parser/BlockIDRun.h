#pragma once

#include <QtCore/QtGlobal>

namespace MarkdownEngine {

// While one lives, the blocks its thread makes draw their ids from runs
// taken from the process-wide counter a few hundred at a time: a parse makes
// tens of thousands of blocks, and each draw from the counter is a locked
// instruction. Ids still grow in the order the blocks are made and are never
// reused; those left of a run when it ends go unused. Runs nest (a parse
// within a parse takes runs of its own).
class BlockIDRun {
public:
    BlockIDRun();
    ~BlockIDRun();
    BlockIDRun(const BlockIDRun&) = delete;
    BlockIDRun& operator=(const BlockIDRun&) = delete;

    // The id of the next block made on this thread: from the run in scope,
    // or straight from the counter outside any.
    static qint64 next();

private:
    BlockIDRun* m_previous;
    qint64 m_next = 0;
    qint64 m_end = 0;
};

} // namespace MarkdownEngine
