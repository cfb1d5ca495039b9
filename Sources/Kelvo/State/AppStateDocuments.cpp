#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <Platform/Core/Strings.h>

namespace Kelvo {

namespace {

// Two URLs name one note when their standardized, link-resolved paths are equal.
bool sameNote(const Platform::FileURL& a, const Platform::FileURL& b)
{
    return Editor::MarkdownFile(a.standardized()).canonicalPath() ==
           Editor::MarkdownFile(b.standardized()).canonicalPath();
}

} // namespace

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
    emit aboutToChange();
    const bool changed = id != m_activeID;
    m_activeID = std::move(id);
    emit activeIDChanged();
    if (!changed)
        return;
    m_reveals->clear();
    m_wikiCompletion->close();
    m_tagCompletion->close();
    m_slashMenu->close();
    m_actions.proxy = &m_editor;
    const OpenDocument* active = activeDocument();
    m_actions.fileURL = active ? std::optional(active->url()) : std::nullopt;
}

OpenDocument* AppState::open(const Platform::FileURL& url, bool select)
{
    const Editor::MarkdownFile file(url.standardized());
    for (OpenDocument* document : m_documents) {
        if (!sameNote(document->url(), file.url()))
            continue;
        if (!select)
            return document;
        return activate(document) ? document : nullptr;
    }
    const auto text = file.read(true);
    if (!text) {
        if (text.error().code == Editor::MarkdownFileError::Code::notDownloaded) {
            openWhenDownloaded(url, select);
            return nullptr;
        }
        reportFileError(text.error(), QStringLiteral("Could Not Open Document"));
        return nullptr;
    }
    if (!prepareForDocumentSwitch())
        return nullptr;
    auto* document = new OpenDocument(file, *text, this);
    if (const auto caret = m_session.caret(url); caret && *caret != document->caret()) {
        emit document->aboutToChange();
        document->storeCaret(*caret);
        document->caretState().updateCaret(*caret);
    }
    replaceOpenDocument(document);
    if (select) {
        setActiveID(document->id());
        // A note made active shows in the editor, as activating one does.
        hideGraph();
    }
    updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url); });
    if (select) {
        m_workspace->select(url);
        m_assets->setDocument(url.standardized());
    }
    scheduleSessionSave();
    return document;
}

bool AppState::activate(OpenDocument* document)
{
    if (!contains(document))
        return false;
    if (!isActive(document) && !prepareForDocumentSwitch())
        return false;
    setActiveID(document->id());
    hideGraph();
    m_workspace->select(document->url());
    updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(document->url()); });
    m_assets->setDocument(document->url().standardized());
    scheduleSessionSave();
    return true;
}

bool AppState::prepareForDocumentSwitch()
{
    OpenDocument* active = activeDocument();
    if (!active)
        return true;
    if (isComposing()) {
        setStatusMessage(Editor::Localized::string(QStringLiteral("Finish the current input before switching documents.")));
        return false;
    }
    if (!m_pendingWrites.contains(active->id()) && !active->isDirty())
        return true;
    return save(active, false);
}

void AppState::selectDocument(const std::optional<QString>& id)
{
    if (!id)
        return;
    for (OpenDocument* document : m_documents) {
        if (document->id() == *id) {
            activate(document);
            return;
        }
    }
}

void AppState::replaceOpenDocument(OpenDocument* document)
{
    for (OpenDocument* open : QList<OpenDocument*>(m_documents))
        detach(open);
    emit aboutToChange();
    m_documents.append(document);
    emit documentsChanged();
    observe(document);
}

void AppState::detach(OpenDocument* document)
{
    if (!document)
        return;
    const QString id = document->id();
    m_autosaves.erase(id);
    m_writeAgainWhenDone.remove(id);
    m_pendingWrites.erase(id);
    m_documentObservers.erase(id);
    emit aboutToChange();
    const bool removed = m_documents.removeAll(document) > 0;
    emit documentsChanged();
    if (m_activeID == id)
        setActiveID(std::nullopt);
    if (const OpenDocument* active = activeDocument()) {
        m_assets->setDocument(active->url().standardized());
        m_workspace->select(active->url());
    } else {
        m_workspace->select(std::nullopt);
    }
    scheduleSessionSave();
    // Delayed work holds documents weakly; it finds this one gone.
    if (removed)
        document->deleteLater();
}

bool AppState::openWikiLink(const QString& link, const std::optional<QString>& heading)
{
    const auto target = Editor::WikiLinks::target(link);
    if (!target)
        return false;
    const auto note = Editor::WikiLinks::resolve(*target, m_index->files());
    if (!note)
        return false;
    if (!open(note->url, true))
        return false;
    if (heading && !Platform::trimmedWhitespace(*heading).isEmpty())
        m_reveals->request(MarkdownEngine::EditorReveal::heading(*heading));
    applyPendingReveal();
    return true;
}

void AppState::applyPendingReveal()
{
    auto* coordinator = m_editor.coordinator();
    const OpenDocument* active = activeDocument();
    if (!m_reveals->hasPending() || !coordinator || !m_activeID || coordinator->documentId() != *m_activeID ||
        !m_editor.textView || !active || m_editor.textView->text() != active->text())
        return;
    const auto reveal = m_reveals->take();
    if (!reveal)
        return;
    if (const auto* range = std::get_if<MarkdownEngine::EditorReveal::Range>(&reveal->value))
        coordinator->selectAndReveal(range->range);
    else if (const auto* find = std::get_if<MarkdownEngine::EditorReveal::Find>(&reveal->value))
        coordinator->revealLine(find->line, find->query);
    else if (const auto* heading = std::get_if<MarkdownEngine::EditorReveal::Heading>(&reveal->value))
        coordinator->revealHeading(heading->title);
}

void AppState::synchronizeEditorContents(const QString& text, OpenDocument* document, qsizetype caret)
{
    auto* coordinator = m_editor.coordinator();
    auto* textView = m_editor.textView.data();
    if (!document || document->text() == text || !isActive(document) || !coordinator ||
        coordinator->documentId() != document->id() || !textView || textView->isComposingText() ||
        textView->text() != document->text())
        return;
    const QString& old = document->text();
    // The common prefix and suffix in UTF-16 units, pulled back onto
    // character boundaries so no cluster is split.
    const qsizetype shorter = std::min(old.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < shorter && old[prefix] == text[prefix])
        ++prefix;
    while (prefix > 0 && (!Platform::isGraphemeBoundary(old, prefix) || !Platform::isGraphemeBoundary(text, prefix)))
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && (!Platform::isGraphemeBoundary(old, old.size() - suffix) ||
                          !Platform::isGraphemeBoundary(text, text.size() - suffix)))
        --suffix;
    const Platform::TextRange replaced{prefix, old.size() - suffix - prefix};
    const QString replacement = text.mid(prefix, text.size() - suffix - prefix);
    textView->breakUndoCoalescing();
    textView->replace(replaced, replacement, Platform::TextRange{caret, 0});
    textView->breakUndoCoalescing();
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

void AppState::retargetDocument(OpenDocument* document, const Platform::FileURL& url)
{
    retargetDocuments({{document, url}});
}

} // namespace Kelvo
