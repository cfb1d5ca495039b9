#pragma once

#include "Kelvo/State/OpenDocument.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// The open notes and which of them the editor shows: what a view of the
// active note reads and follows. The state owns it and is its only writer
// (opening and closing through the documents controller, switching through
// `AppState::setActiveID`); views hold it const.
class OpenDocuments final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const QList<OpenDocument*>& documents() const { return m_documents; }
    const std::optional<QString>& activeID() const { return m_activeID; }
    OpenDocument* activeDocument() const
    {
        if (m_activeID)
            for (OpenDocument* document : m_documents)
                if (document->id() == *m_activeID)
                    return document;
        return nullptr;
    }
    bool contains(const OpenDocument* document) const { return document && m_documents.contains(document); }
    bool isActive(const OpenDocument* document) const
    {
        return document && m_activeID && *m_activeID == document->id();
    }

    // Each announces only a real change, `aboutToChange` first.
    void setDocuments(QList<OpenDocument*> documents)
    {
        if (documents == m_documents)
            return;
        emit aboutToChange();
        m_documents = std::move(documents);
        emit documentsChanged();
    }
    void setActiveID(std::optional<QString> id)
    {
        if (id == m_activeID)
            return;
        emit aboutToChange();
        m_activeID = std::move(id);
        emit activeIDChanged();
    }

signals:
    void aboutToChange();
    void documentsChanged();
    void activeIDChanged();

private:
    QList<OpenDocument*> m_documents;
    std::optional<QString> m_activeID;
};

} // namespace Kelvo
