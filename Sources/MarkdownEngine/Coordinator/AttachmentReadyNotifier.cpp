/*
 * Emits the signal in the posting thread, on one object created thread-safely at first use.
 */
#include "MarkdownEngine/Coordinator/AttachmentReadyNotifier.h"

namespace MarkdownEngine {

AttachmentReadyNotifier& AttachmentReadyNotifier::instance()
{
    static AttachmentReadyNotifier notifier;
    return notifier;
}

void AttachmentReadyNotifier::post()
{
    emit instance().attachmentReady();
}

} // namespace MarkdownEngine
