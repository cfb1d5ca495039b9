/*
 * Latches the finished state before announcing it, so repeated calls stay silent.
 */
#include "Kelvo/Automation/PendingWork.h"

namespace Kelvo {

void PendingWork::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

} // namespace Kelvo
