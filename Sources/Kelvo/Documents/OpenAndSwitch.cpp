// Opening notes, switching between them and showing them in the editor.
#include "Kelvo/Documents/DocumentsController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/Storage/StorageController.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <Platform/Core/Strings.h>

namespace Kelvo {

namespace {

// Two URLs name one note when their standardized, link-resolved paths are equal.
bool sameNote(const Platform::FileURL& a, const Platform::FileURL& b)
{
    return Editor::MarkdownFile(a.standardized()).canonicalPath()
           == Editor::MarkdownFile(b.standardized()).canonicalPath();
}

} // namespace

OpenDocument* DocumentsController::open(const Platform::FileURL& url, bool select)
{
    const Editor::MarkdownFile file(url.standardized());
    for (OpenDocument* document : m_state.documents()) {
        if (!sameNote(document->url(), file.url()))
            continue;
        if (!select)
            return document;
        return activate(document) ? document : nullptr;
    }
    const auto text = file.read(true);
    if (!text) {
        if (text.error().code == Editor::MarkdownFileError::Code::notDownloaded) {
            m_storage.openWhenDownloaded(url, select);
            return nullptr;
        }
        m_state.reportFileError(text.error(), QStringLiteral("Could Not Open Document"));
        return nullptr;
    }
    if (!prepareForDocumentSwitch())
        return nullptr;
    auto* document = new OpenDocument(file, *text, &m_state);
    if (const auto caret = m_state.session().caret(url); caret && *caret != document->caret()) {
        emit document->aboutToChange();
        document->storeCaret(*caret);
        document->caretState().updateCaret(*caret);
    }
    replaceOpenDocument(document);
    if (select) {
        m_state.setActiveID(document->id());
        // A note made active shows in the editor, as activating one does.
        m_state.hideGraph();
    }
    m_state.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url); });
    if (select) {
        m_state.workspace().select(url);
        m_state.assets().setDocument(url.standardized());
    }
    m_state.scheduleSessionSave();
    return document;
}

bool DocumentsController::activate(OpenDocument* document)
{
    if (!m_state.contains(document))
        return false;
    if (!m_state.isActive(document) && !prepareForDocumentSwitch())
        return false;
    m_state.setActiveID(document->id());
    m_state.hideGraph();
    m_state.workspace().select(document->url());
    m_state.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(document->url()); });
    m_state.assets().setDocument(document->url().standardized());
    m_state.scheduleSessionSave();
    return true;
}

bool DocumentsController::prepareForDocumentSwitch()
{
    OpenDocument* active = m_state.activeDocument();
    if (!active)
        return true;
    if (m_state.isComposing()) {
        m_state.statusLine().setMessage(
            Editor::Localized::string(QStringLiteral("Finish the current input before switching documents.")));
        return false;
    }
    if (!m_pendingWrites.contains(active->id()) && !active->isDirty())
        return true;
    return save(active, false);
}

void DocumentsController::selectDocument(const std::optional<QString>& id)
{
    if (!id)
        return;
    for (OpenDocument* document : m_state.documents()) {
        if (document->id() == *id) {
            activate(document);
            return;
        }
    }
}

void DocumentsController::replaceOpenDocument(OpenDocument* document)
{
    for (OpenDocument* open : QList<OpenDocument*>(m_state.documents()))
        detach(open);
    m_access.setDocuments(m_state.documents() + QList<OpenDocument*>{document});
    observe(document);
}

void DocumentsController::detach(OpenDocument* document)
{
    if (!document)
        return;
    const QString id = document->id();
    m_autosaves.erase(id);
    m_writeAgainWhenDone.remove(id);
    m_pendingWrites.erase(id);
    m_observations.erase(id);
    QList<OpenDocument*> remaining = m_state.documents();
    const bool removed = remaining.removeAll(document) > 0;
    m_access.setDocuments(std::move(remaining));
    if (m_state.activeID() == id)
        m_state.setActiveID(std::nullopt);
    if (const OpenDocument* active = m_state.activeDocument()) {
        m_state.assets().setDocument(active->url().standardized());
        m_state.workspace().select(active->url());
    } else {
        m_state.workspace().select(std::nullopt);
    }
    m_state.scheduleSessionSave();
    // Delayed work holds documents weakly; it finds this one gone.
    if (removed)
        document->deleteLater();
}

bool DocumentsController::openWikiLink(const QString& link, const std::optional<QString>& heading)
{
    const auto target = Editor::WikiLinks::target(link);
    if (!target)
        return false;
    const auto note = Editor::WikiLinks::resolve(*target, m_state.index().files());
    if (!note)
        return false;
    if (!open(note->url, true))
        return false;
    if (heading && !Platform::trimmedWhitespace(*heading).isEmpty())
        m_state.reveals().request(MarkdownEngine::EditorReveal::heading(*heading));
    applyPendingReveal();
    return true;
}

void DocumentsController::applyPendingReveal()
{
    auto* coordinator = m_state.editor().coordinator();
    const OpenDocument* active = m_state.activeDocument();
    const auto& activeID = m_state.activeID();
    if (!m_state.reveals().hasPending() || !coordinator || !activeID || coordinator->documentId() != *activeID
        || !m_state.editor().textView || !active || m_state.editor().textView->text() != active->text())
        return;
    const auto reveal = m_state.reveals().take();
    if (!reveal)
        return;
    if (const auto* range = std::get_if<MarkdownEngine::EditorReveal::Range>(&reveal->value))
        coordinator->selectAndReveal(range->range);
    else if (const auto* find = std::get_if<MarkdownEngine::EditorReveal::Find>(&reveal->value))
        coordinator->revealLine(find->line, find->query);
    else if (const auto* heading = std::get_if<MarkdownEngine::EditorReveal::Heading>(&reveal->value))
        coordinator->revealHeading(heading->title);
}

void DocumentsController::synchronizeEditorContents(const QString& text, OpenDocument* document, qsizetype caret)
{
    auto* coordinator = m_state.editor().coordinator();
    auto* textView = m_state.editor().textView.data();
    if (!document || document->text() == text || !m_state.isActive(document) || !coordinator
        || coordinator->documentId() != document->id() || !textView || textView->isComposingText()
        || textView->text() != document->text())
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
    while (suffix > 0
           && (!Platform::isGraphemeBoundary(old, old.size() - suffix)
               || !Platform::isGraphemeBoundary(text, text.size() - suffix)))
        --suffix;
    const Platform::TextRange replaced{prefix, old.size() - suffix - prefix};
    const QString replacement = text.mid(prefix, text.size() - suffix - prefix);
    textView->breakUndoCoalescing();
    textView->replace(replaced, replacement, Platform::TextRange{caret, 0});
    textView->breakUndoCoalescing();
}

void DocumentsController::retargetDocuments(const QList<DocumentMove>& moves)
{
    const std::optional<QString> active = m_state.activeID();
    for (const auto& [document, url] : moves) {
        if (!m_state.contains(document))
            continue;
        const QString oldPath = document->url().path();
        cancelAutosave(document->id());
        document->retarget(url);
        const Platform::FileURL moved = document->url();
        m_state.updateSession([&](Editor::WorkspaceSession& session) {
            for (QString& recent : session.quickOpenRecents)
                if (recent == oldPath)
                    recent = moved.path();
            session.carets.remove(oldPath);
            session.remember(document->caret(), moved);
            if (session.lastOpenedPath == oldPath)
                session.lastOpenedPath = moved.path();
        });
    }
    m_state.setActiveID(active);
    if (const OpenDocument* document = m_state.activeDocument()) {
        const Platform::FileURL url = document->url();
        m_state.actions().fileURL = url;
        m_state.workspace().select(url);
        m_state.assets().setDocument(url.standardized());
        m_state.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url); });
    }
    m_state.scheduleSessionSave();
}

} // namespace Kelvo
