// Opening notes, switching between them and showing them in the editor.
#include "Kelvo/Documents/DocumentsController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/Storage/StorageController.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <MarkdownEngine/Coordinator/CoordinatorText.h>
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
    for (OpenDocument* document : m_parts.openDocuments.documents()) {
        if (!sameNote(document->url(), file.url()))
            continue;
        if (!select)
            return document;
        return activate(document) ? document : nullptr;
    }
    // A note of the folder that is a link to a file elsewhere (someone
    // else's, in a shared folder) opens only once the user agrees, then as
    // that file, like any note from outside the folder.
    if (m_parts.workspace.linksOutside(file.url())) {
        m_parts.outsideQuestion.ask(file.url().resolvingSymlinks(), FolderLinkQuestion::Reason::noteLinksOutside);
        return nullptr;
    }
    const auto text = file.read(true);
    if (!text) {
        if (text.error().code == Editor::MarkdownFileError::Code::notDownloaded) {
            m_storage.openWhenDownloaded(url, select);
            return nullptr;
        }
        m_parts.report.fileError(text.error(), QStringLiteral("Could Not Open Document"));
        return nullptr;
    }
    if (!prepareForDocumentSwitch())
        return nullptr;
    auto* document = new OpenDocument(file, *text, &m_parts.owner);
    if (const auto caret = m_parts.session().caret(url); caret && *caret != document->caret()) {
        emit document->aboutToChange();
        document->storeCaret(*caret);
        document->caretState().updateCaret(*caret);
    }
    document->storeTop(m_parts.session().top(url));
    replaceOpenDocument(document);
    if (select) {
        m_parts.setActiveID(document->id());
        // A note made active shows in the editor, as activating one does.
        m_parts.hideGraph();
    }
    m_parts.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url); });
    if (select) {
        m_parts.workspace.select(url);
        m_parts.assets.setDocument(url.standardized());
    }
    m_parts.scheduleSessionSave();
    return document;
}

bool DocumentsController::activate(OpenDocument* document)
{
    if (!m_parts.openDocuments.contains(document))
        return false;
    if (!m_parts.openDocuments.isActive(document) && !prepareForDocumentSwitch())
        return false;
    m_parts.setActiveID(document->id());
    m_parts.hideGraph();
    m_parts.workspace.select(document->url());
    m_parts.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(document->url()); });
    m_parts.assets.setDocument(document->url().standardized());
    m_parts.scheduleSessionSave();
    return true;
}

bool DocumentsController::prepareForDocumentSwitch()
{
    OpenDocument* active = m_parts.openDocuments.activeDocument();
    if (!active)
        return true;
    if (m_parts.isComposing()) {
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("Finish the current input before switching documents.")));
        return false;
    }
    if (!m_pendingWrites.contains(active->id()) && !active->isDirty())
        return true;
    return save(active, false) || letGo(active);
}

bool DocumentsController::letGo(OpenDocument* document)
{
    // A conflict's answer needs the note open: the sheet says why it stays.
    if (m_parts.pendingConflict.conflict())
        return false;
    if (!document->isDirty())
        return true;
    const QString title = document->title();
    const auto kept = keepUnsavedText(*document);
    if (!kept) {
        m_parts.report.failure(
            Editor::Localized::string(QStringLiteral("“%@” could not be saved, and its unsaved text could not be kept "
                                                     "aside: %@. The note stays open."),
                                      {title, kept.error().localizedDescription()}),
            QStringLiteral("Could Not Save Document"));
        return false;
    }
    const QString where = Editor::Localized::string(QStringLiteral("The unsaved text of “%@” was kept in “%@”."),
                                                    {title, kept->path()});
    m_parts.statusLine.setMessage(where);
    // Told already when its folder went; otherwise beside why the save failed.
    if (!m_keptAside.contains(document->id())) {
        const auto& shown = m_parts.report.alerts.alert();
        const QString why = shown && shown->message ? *shown->message + u' ' : QString();
        m_parts.report.alert(
            AppAlert(Editor::Localized::string(QStringLiteral("Could Not Save Document")), why + where));
    }
    return true;
}

bool DocumentsController::followMovedFile(OpenDocument* document)
{
    const auto known = document->diskIdentity();
    const QString path = document->url().path();
    if (!known || !m_parts.workspace.contains(document->url()) || m_linkMaintenance.isMoving(document->url())
        || document->file().diskIdentity())
        return false;
    const auto listed = [&] {
        const auto& notes = m_parts.workspace.notes();
        return std::any_of(notes.cbegin(), notes.cend(),
                           [&](const Editor::MarkdownFile& note) { return note.url().path() == path; });
    };
    // The scan that follows the change on disk has not run yet.
    if (listed())
        m_parts.workspace.rescan();
    const qint64 generation = m_parts.workspace.contentGeneration();
    if (m_movedFileSearches.value(document->id(), -1) == generation)
        return false;
    m_movedFileSearches.insert(document->id(), generation);
    for (const Editor::MarkdownFile& note : m_parts.workspace.notes()) {
        // A move keeps the file: its inode, date and size. A new file that
        // took a deleted one's inode has its own date.
        const auto identity = note.diskIdentity();
        if (!identity || identity->device != known->device || identity->inode != known->inode
            || identity->modified != known->modified || identity->size != known->size)
            continue;
        const Platform::FileURL moved = note.url();
        m_keptAside.remove(document->id());
        retargetDocuments({{document, moved}});
        // Retargeting drops the pending autosave: unsaved text still goes.
        if (document->isDirty() && m_parts.settings.autoSave())
            scheduleAutosave(document);
        m_parts.statusLine.setMessage(Editor::Localized::string(QStringLiteral("“%@” was moved to “%@”."),
                                                                {document->title(), m_parts.workspace.relativePath(moved)}));
        return true;
    }
    return false;
}

void DocumentsController::selectDocument(const std::optional<QString>& id)
{
    if (!id)
        return;
    for (OpenDocument* document : m_parts.openDocuments.documents()) {
        if (document->id() == *id) {
            activate(document);
            return;
        }
    }
}

void DocumentsController::replaceOpenDocument(OpenDocument* document)
{
    for (OpenDocument* open : QList<OpenDocument*>(m_parts.openDocuments.documents()))
        detach(open);
    m_parts.setDocuments(m_parts.openDocuments.documents() + QList<OpenDocument*>{document});
    observe(document);
}

void DocumentsController::detach(OpenDocument* document)
{
    if (!document)
        return;
    const QString id = document->id();
    // A note left (another opened, or this one closed) reopens where it was
    // in this session too, not only after a relaunch.
    if (m_parts.openDocuments.contains(document))
        m_parts.updateSession([&](Editor::WorkspaceSession& session) {
            session.remember(document->caret(), document->url(), document->top());
        });
    m_autosaves.erase(id);
    m_writeAgainWhenDone.remove(id);
    m_pendingWrites.erase(id);
    m_observations.erase(id);
    m_movedFileSearches.remove(id);
    m_keptAside.remove(id);
    // What the store kept for a note let go stays there, to be offered.
    forgetKeptText(id, false);
    QList<OpenDocument*> remaining = m_parts.openDocuments.documents();
    const bool removed = remaining.removeAll(document) > 0;
    m_parts.setDocuments(std::move(remaining));
    if (m_parts.openDocuments.activeID() == id)
        m_parts.setActiveID(std::nullopt);
    if (const OpenDocument* active = m_parts.openDocuments.activeDocument()) {
        m_parts.assets.setDocument(active->url().standardized());
        m_parts.workspace.select(active->url());
    } else {
        m_parts.workspace.select(std::nullopt);
    }
    m_parts.scheduleSessionSave();
    // Delayed work holds documents weakly; it finds this one gone.
    if (removed)
        document->deleteLater();
}

bool DocumentsController::openWikiLink(const QString& link, const std::optional<QString>& heading)
{
    const auto target = Editor::WikiLinks::target(link);
    if (!target)
        return false;
    const auto note = Editor::WikiLinks::resolve(*target, m_parts.index.files());
    if (!note)
        return false;
    if (!open(note->url, true))
        return false;
    if (heading && !Platform::trimmedWhitespace(*heading).isEmpty())
        m_parts.reveals.request(MarkdownEngine::EditorReveal::heading(*heading));
    applyPendingReveal();
    return true;
}

void DocumentsController::applyPendingReveal()
{
    auto* coordinator = m_parts.editor.coordinator();
    const OpenDocument* active = m_parts.openDocuments.activeDocument();
    const auto& activeID = m_parts.openDocuments.activeID();
    if (!m_parts.reveals.hasPending() || !coordinator || !activeID || coordinator->documentId() != *activeID
        || !m_parts.editor.textView || !active || m_parts.editor.textView->text() != active->text())
        return;
    const auto reveal = m_parts.reveals.take();
    if (!reveal)
        return;
    if (const auto* range = std::get_if<MarkdownEngine::EditorReveal::Range>(&reveal->value))
        coordinator->selectAndReveal(range->range);
    else if (const auto* find = std::get_if<MarkdownEngine::EditorReveal::Find>(&reveal->value))
        coordinator->revealLine(find->line, find->query);
    else if (const auto* heading = std::get_if<MarkdownEngine::EditorReveal::Heading>(&reveal->value))
        coordinator->revealHeading(heading->title);
}

void DocumentsController::selectInNewNote(OpenDocument& document, Platform::TextRange range)
{
    document.setCaret(range.end());
    m_parts.reveals.request(MarkdownEngine::EditorReveal::range(range));
    applyPendingReveal();
}

void DocumentsController::synchronizeEditorContents(const QString& text, OpenDocument* document, qsizetype caret)
{
    auto* coordinator = m_parts.editor.coordinator();
    auto* textView = m_parts.editor.textView.data();
    if (!document || document->text() == text || !m_parts.openDocuments.isActive(document) || !coordinator
        || coordinator->documentId() != document->id() || !textView || textView->isComposingText()
        || textView->text() != document->text())
        return;
    const QString& old = document->text();
    // The common prefix and suffix in UTF-16 units, pulled back onto
    // character boundaries so no cluster is split.
    auto [prefix, suffix] = MarkdownEngine::CoordinatorText::commonEnds(old, text);
    while (prefix > 0 && (!Platform::isGraphemeBoundary(old, prefix) || !Platform::isGraphemeBoundary(text, prefix)))
        --prefix;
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

namespace {

struct JoinedTyping {
    QString text;
    qsizetype caret = 0;
};

// The text an editor shows once a rename written from `base` landed as
// `written`, while typing took the editor from `base` to `typed`: the
// rename's change goes in beside the typing when the two changed different
// places; none when they overlap (the typing then stands as typed).
std::optional<JoinedTyping> joinTyping(const QString& base, const QString& written, const QString& typed,
                                       qsizetype caret)
{
    const MarkdownEngine::CoordinatorText::CommonEnds renamed
        = MarkdownEngine::CoordinatorText::commonEnds(base, written);
    const MarkdownEngine::CoordinatorText::CommonEnds typing = MarkdownEngine::CoordinatorText::commonEnds(base, typed);
    const qsizetype renamedEnd = base.size() - renamed.suffix;
    qsizetype start = 0; // where the rename's range lies in the typed text
    if (renamedEnd <= typing.prefix)
        start = renamed.prefix;
    else if (base.size() - typing.suffix <= renamed.prefix)
        start = typed.size() - (base.size() - renamed.prefix);
    else
        return std::nullopt;
    const qsizetype length = renamedEnd - renamed.prefix;
    const QString replacement = written.mid(renamed.prefix, written.size() - renamed.suffix - renamed.prefix);
    JoinedTyping joined{QString(typed).replace(start, length, replacement), caret};
    if (caret >= start + length)
        joined.caret += replacement.size() - length;
    else if (caret > start)
        joined.caret = start + std::min(caret - start, replacement.size());
    return joined;
}

} // namespace

void DocumentsController::followWrite(OpenDocument* document, const QString& base, const QString& written,
                                      qsizetype caret)
{
    if (document->text() == base) {
        synchronizeEditorContents(written, document, caret);
        // The write booked the identity of its bytes on the document.
        document->acceptSavedContents(written, caret, document->diskIdentity());
        return;
    }
    // Typed while the write was on its way: the file holds what was written,
    // the editor the typing with the write's change beside it, saved next.
    const auto joined = joinTyping(base, written, document->text(), document->caret());
    if (!joined)
        return;
    synchronizeEditorContents(joined->text, document, joined->caret);
    // A note no editor shows (or one out of step) takes the text itself.
    if (document->text() != joined->text) {
        document->setText(joined->text);
        document->setCaret(joined->caret);
    }
}

void DocumentsController::retargetDocuments(const QList<DocumentMove>& moves)
{
    const std::optional<QString> active = m_parts.openDocuments.activeID();
    for (const auto& [document, url] : moves) {
        if (!m_parts.openDocuments.contains(document))
            continue;
        const QString oldPath = document->url().path();
        cancelAutosave(document->id());
        document->retarget(url);
        const Platform::FileURL moved = document->url();
        m_parts.updateSession([&](Editor::WorkspaceSession& session) {
            for (QString& recent : session.quickOpenRecents)
                if (recent == oldPath)
                    recent = moved.path();
            session.forget(oldPath);
            session.remember(document->caret(), moved, document->top());
            if (session.lastOpenedPath == oldPath)
                session.lastOpenedPath = moved.path();
        });
    }
    m_parts.setActiveID(active);
    if (const OpenDocument* document = m_parts.openDocuments.activeDocument()) {
        const Platform::FileURL url = document->url();
        m_parts.actions.fileURL = url;
        m_parts.workspace.select(url);
        m_parts.assets.setDocument(url.standardized());
        m_parts.updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url); });
    }
    m_parts.scheduleSessionSave();
}

} // namespace Kelvo
