// Pictures drawn in the background (diagrams, formulas typeset off the main
// thread) arrive one by one, each announced to every open note. A note
// restyles only its blocks that asked for a picture and got none: a note of
// many diagrams is not styled whole once per diagram, and a note that waits
// for no picture does nothing.

#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include "MarkdownEngine/Coordinator/RestyleScheduler.h"

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

namespace MarkdownEngine {

void MarkdownEditorCoordinator::noteAwaitingPictures(const std::vector<qint64>& awaiting,
                                                     const std::vector<qsizetype>& restyled,
                                                     std::optional<qsizetype> partlyRestyled)
{
    if (!m_awaitingPictures.isEmpty()) {
        const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
        for (const qsizetype index : restyled)
            if (index != partlyRestyled && index < blocks.size())
                m_awaitingPictures.remove(blocks[index]->id());
    }
    for (const qint64 id : awaiting)
        m_awaitingPictures.insert(id);
}

void MarkdownEditorCoordinator::picturesDidArrive()
{
    if (m_awaitingPictures.isEmpty())
        return;
    m_picturesArrived = true;
    // Over a text still to be styled, after its pass (restylePass).
    if (isSettledForIdleWork())
        restyleArrivedPictures();
    else
        scheduleRestyle();
}

void MarkdownEditorCoordinator::restyleArrivedPictures()
{
    m_picturesArrived = false;
    keepLiveBlocks(m_awaitingPictures, m_awaitingPicturesRevision);
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    std::vector<qsizetype> waiting;
    for (qsizetype index = 0; index < blocks.size() && qsizetype(waiting.size()) < m_awaitingPictures.size(); ++index)
        if (m_awaitingPictures.contains(blocks[index]->id()))
            waiting.push_back(index);
    if (waiting.empty())
        return;
    MarkdownDocument::BlockChange unchanged;
    unchanged.isWhole = false;
    ++m_pictureStylePassCount;
    restyleBlocks(waiting, unchanged, caretActiveLines(), {});
    compactFragmentsWhenSettled();
}

} // namespace MarkdownEngine
