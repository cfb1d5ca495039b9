#pragma once

#include <QtCore/QObject>

// The process-wide announcement that a picture drawn in the background is
// ready ("KelvoMarkdownAttachmentReady"): renderers post it from any thread,
// live editors hear it on the main thread and restyle.
namespace MarkdownEngine {

class AttachmentReadyNotifier : public QObject {
    Q_OBJECT

public:
    static AttachmentReadyNotifier& instance();
    // Callable from any thread.
    static void post();

signals:
    void attachmentReady();

private:
    AttachmentReadyNotifier() = default;
};

} // namespace MarkdownEngine
