/*
 * Keeps the backlinks list current and turns a plain mention of a note into a link. A mention is
 * checked against the present text before it is replaced, in the open document if the note is
 * open, otherwise in its file. A stale mention or a conflict with the disk ends in a refreshed
 * list instead of a write. A successful link is reported and followed by a new scan, so the list
 * drops what was just linked.
 */
#include "Kelvo/State/AppState.h"

#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"

#include <Editor/Links/Backlinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Localized.h>

namespace Kelvo {

namespace {

// Open notes and listed notes are compared by this path, so two spellings of one file's location
// count as the same note.
QString resolvedPath(const Platform::FileURL& url)
{
    return Editor::MarkdownFile(url.standardized()).canonicalPath();
}

} // namespace

QHash<QString, QString> AppState::backlinkTextOverrides() const
{
    QHash<QString, QString> texts;
    // If two open documents resolve to the same file, the text of the first one is used.
    for (const OpenDocument* document : m_documents) {
        const QString key = resolvedPath(document->url());
        if (!texts.contains(key))
            texts.insert(key, document->text());
    }
    return texts;
}

void AppState::refreshBacklinks(const Platform::FileURL& url)
{
    // The index is brought up to date first, because the scan below is given its file list. This
    // happens even when no scanner is set.
    m_index->refresh();
    const auto& root = m_workspace->root();
    const QString relativePath = root ? Editor::WorkspaceFile::relativePathOf(url, *root) : url.lastPathComponent();
    if (m_backlinksScanner)
        m_backlinksScanner->update(Editor::WorkspaceFile(url, relativePath), m_index->files(), backlinkTextOverrides());
}

// Says that the list was out of date and scans again, for the target if there is one, else for the
// active note. With neither, only the message appears.
void AppState::mentionMoved(const std::optional<Editor::WorkspaceFile>& target)
{
    setStatusMessage(Editor::Localized::string(
        QStringLiteral("That note has changed since the list was made. The list has been refreshed.")));
    if (target)
        refreshBacklinks(target->url);
    else if (const OpenDocument* active = activeDocument())
        refreshBacklinks(active->url());
}

void AppState::linkMention(const Editor::WorkspaceFile& note, const Editor::WorkspaceSearch::Hit& hit,
                           const QString& name, const std::optional<Editor::WorkspaceFile>& target)
{
    if (!hit.documentRange || name.isEmpty())
        return;
    m_index->refresh();
    // The name written into the link comes from the refreshed file list. Without a target the
    // given name is used as it stands.
    const QString linkName = target ? Editor::WorkspaceLinks::wikiName(*target, m_index->files()) : name;
    const Platform::TextRange range = *hit.documentRange;

    // The list was made earlier: the text must still hold a plain mention
    // of the name at the recorded place.
    const auto linked = [&](const QString& text) -> std::optional<QString> {
        // The length is tested first, so the range is known to lie inside the text before it is
        // examined.
        if (text.size() < range.location + range.length || !Editor::WikiLinks::isUnlinkedMention(range, text, true))
            return std::nullopt;
        const QString mention = text.mid(range.location, range.length);
        if (mention.compare(name, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // A note named by hand with what a wiki link cannot carry ("C#").
        if (target && !Editor::WorkspaceLinks::isWikiLinkable(linkName))
            return QString(text).replace(range.location, range.length,
                                         Editor::WorkspaceLinks::markdownLink(mention, note.url, target->url));
        // The note's wording is kept: for a link name "Plan", the mention "Plan" becomes [[Plan]]
        // and "plan" becomes [[Plan|plan]].
        const QString link = mention == linkName
                                 ? QStringLiteral("[[") + linkName + QStringLiteral("]]")
                                 : QStringLiteral("[[") + linkName + u'|' + mention + QStringLiteral("]]");
        return QString(text).replace(range.location, range.length, link);
    };

    OpenDocument* document = nullptr;
    const QString notePath = resolvedPath(note.url);
    for (OpenDocument* candidate : m_documents)
        if (!document && resolvedPath(candidate->url()) == notePath)
            document = candidate;

    if (document) {
        // While text is being composed in the active note nothing is replaced, and no message is
        // shown.
        if (isActive(document) && isComposing())
            return;
        // Asked before the text is touched, so a change on disk that the document has not taken in
        // is raised as a conflict and not written over.
        const auto change = diskSync().unseenDiskChange(*document, std::nullopt);
        if (!change) {
            // A changed file that cannot be read: nothing may be written over it.
            reportFileError(change.error(), couldNotCompleteFileOperation);
            return;
        }
        if (*change) {
            setSyncConflict(**change);
            mentionMoved(target);
            return;
        }
        const auto text = linked(document->text());
        if (!text) {
            mentionMoved(target);
            return;
        }
        // A caret behind the mention moves with the text. With "Plan" at 10 and the caret at 20,
        // [[Plan]] adds 4 characters and the caret goes to 24; a caret inside or right at the end
        // of the mention stays.
        qsizetype caret = document->caret();
        if (range.location + range.length < caret)
            caret += text->size() - document->text().size();
        documentsController().synchronizeEditorContents(*text, document, caret);
        document->setText(*text);
        caret = std::clamp<qsizetype>(caret, 0, text->size());
        if (caret != document->caret()) {
            emit document->aboutToChange();
            document->storeCaret(caret);
            document->caretState().updateCaret(caret);
        }
        // The document already holds the link here. A failed save skips the success message, and
        // the list is refreshed only if a conflict is now set.
        if (!save(document, false)) {
            if (m_syncConflict)
                mentionMoved(target);
            return;
        }
    } else {
        const Editor::MarkdownFile file(note.url.standardized());
        // The identity is taken before the text, so it cannot belong to a file newer than the text
        // that was read.
        const auto seen = file.diskIdentity();
        const auto first = file.read(true);
        if (!first) {
            reportFileError(first.error(), couldNotCompleteFileOperation);
            return;
        }
        const auto text = linked(*first);
        if (!text) {
            mentionMoved(target);
            return;
        }
        // Changed by another program since the read: not written.
        const auto outcome
            = NoteWriting::write(file, *text, NoteWriting::Known{seen, {*first}}, m_environment.writeStep);
        if (outcome.isConflicted()) {
            mentionMoved(target);
            return;
        }
        if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value)) {
            reportFileError(failed->error, couldNotCompleteFileOperation);
            return;
        }
        // This file was written without an open document, so the workspace is rescanned before the
        // list is refreshed.
        m_workspace->rescan();
    }
    setStatusMessage(Editor::Localized::string(QStringLiteral("Linked “%@” in %@."), {name, note.name}));
    if (target)
        refreshBacklinks(target->url);
    else if (const OpenDocument* active = activeDocument())
        refreshBacklinks(active->url());
}

} // namespace Kelvo
