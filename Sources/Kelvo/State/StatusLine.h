#pragma once

#include "Kelvo/State/PublishedField.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// What the status bar says: the last message, and how many notes' references
// still wait to be updated. The state owns it; anything that reports sets it.
class StatusLine final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Each assignment is a message of its own, announced even when equal:
    // the same failure twice shows twice.
    const std::optional<QString>& message() const { return m_message; }
    void setMessage(std::optional<QString> message)
    {
        if (!isSameValue(m_message, message))
            emit aboutToChange();
        m_message = std::move(message);
        emit messageChanged();
    }
    QString messageText() const { return m_message.value_or(QString()); }

    KELVO_PUBLISHED(int, pendingReferenceFiles, setPendingReferenceFiles, 0)

signals:
    void aboutToChange();
    void messageChanged();
    void pendingReferenceFilesChanged();

private:
    std::optional<QString> m_message;
};

} // namespace Kelvo
