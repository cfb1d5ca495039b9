#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <Platform/Core/Strings.h>

namespace Kelvo {

OpenDocument* AppState::activeDocument() const
{
    if (!m_activeID)
        return nullptr;
    for (OpenDocument* document : m_documents)
        if (document->id() == *m_activeID)
            return document;
    return nullptr;
}

bool AppState::contains(const OpenDocument* document) const
{
    return document && m_documents.contains(document);
}

bool AppState::isActive(const OpenDocument* document) const
{
    return document && m_activeID && *m_activeID == document->id();
}

bool AppState::isComposing() const
{
    return m_editor.textView && m_editor.textView->isComposingText();
}

void AppState::setActiveID(std::optional<QString> id)
{
    if (id == m_activeID)
        return;
    emit aboutToChange();
    m_activeID = std::move(id);
    emit activeIDChanged();
    m_reveals->clear();
    m_wikiCompletion->close();
    m_tagCompletion->close();
    m_slashMenu->close();
    m_actions.proxy = &m_editor;
    const OpenDocument* active = activeDocument();
    m_actions.fileURL = active ? std::optional(active->url()) : std::nullopt;
}

void AppState::reportFileError(const Editor::MarkdownFileError& error, const QString& title)
{
    const QString description = error.localizedDescription();
    setStatusMessage(description);
    setAlert(AppAlert(Editor::Localized::string(title), description));
}

void AppState::reportFailure(const QString& description, const QString& title)
{
    setStatusMessage(description);
    setAlert(AppAlert(Editor::Localized::string(title), description));
}

void AppState::warn(const QString& title, const std::optional<QString>& message)
{
    setAlert(AppAlert(title, message));
}

} // namespace Kelvo
