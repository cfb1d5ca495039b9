/*
 * Keeps one note's current text, saved text, caret and file in step and announces their changes.
 * Every new text goes through `assignText`, which compares it with the saved text for the dirty
 * flag and then refreshes the caret lines. Operations that bring in a new saved text therefore
 * store it before they set the current one.
 */
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Model/NoteTitle.h>

#include <QtCore/QUuid>

#include <algorithm>

namespace Kelvo {

// Members are initialized in declaration order, so `m_file` is ready when the identity and the
// link target are read from it; the `file` parameter has been moved from by then.
OpenDocument::OpenDocument(Editor::MarkdownFile file, const QString& text, QObject* parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , m_savedText(text)
    , m_text(text)
    , m_caretState(new DocumentCaretState(this))
    , m_diskIdentity(m_file.diskIdentity())
    , m_followedName(Editor::NoteTitle::name(text))
    , m_leadsTo(Platform::FileSystem::followingLinks(m_file.url()).value_or(m_file.url()))
{
    m_caretState->updateText(text, 0);
}

QString OpenDocument::title() const
{
    return m_file.url().deletingPathExtension().lastPathComponent();
}

QString OpenDocument::firstLine() const
{
    const Platform::EditedText::Stretches stretches = m_text.stretches();
    qsizetype end = 0;
    // The line may run across the stretches. With "Ti", "tle" and "\nBody" the ends add up to 2 +
    // 3 + 0 = 5, which gives "Title"; without a line break the sum covers the whole text.
    for (const QStringView stretch : {stretches.head, stretches.typed, stretches.tail}) {
        const qsizetype lineEnd = Editor::NoteTitle::firstLineEnd(stretch);
        end += lineEnd;
        if (lineEnd < stretch.size())
            break;
    }
    return stretches.sliced(Platform::TextRange{0, end});
}

void OpenDocument::setText(const QString& text)
{
    assignText(text, nullptr);
}

void OpenDocument::setText(const QString& text, const TextChange& change)
{
    assignText(text, &change);
}

void OpenDocument::assignText(const QString& text, const TextChange* change)
{
    emit aboutToChange();
    // The change is followed only when its lengths fit both texts; otherwise the text is taken
    // whole. With old length 10, prefix 4 and suffix 5, the range replaced is 4 to 5; a new length
    // of 12 puts 3 characters there.
    if (change && change->isConsistent() && change->oldLength == m_text.length()
        && change->newLength == text.size())
        m_text.follow(text, Platform::TextRange::fromBounds(change->prefix, change->oldLength - change->suffix));
    else
        m_text = Platform::EditedText(text);
    // Counted before the signal, so listeners to `textChanged` see the new revision, though still
    // the old dirty flag and caret lines.
    ++m_textRevision;
    emit textChanged();
    setDirty(!m_text.equals(m_savedText));
    // `text` reads as the note's text now does.
    if (change)
        m_caretState->updateText(text, m_storedCaret, *change);
    else
        m_caretState->updateText(text, m_storedCaret);
}

void OpenDocument::setStatistics(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    emit aboutToChange();
    m_statistics = statistics;
}

void OpenDocument::setOutline(const QList<MarkdownEngine::OutlineEntry>& outline)
{
    emit aboutToChange();
    m_outline = outline;
    emit outlineChanged();
}

void OpenDocument::setCaret(qsizetype caret)
{
    if (caret == m_storedCaret)
        return;
    emit aboutToChange();
    m_storedCaret = caret;
    m_caretState->updateCaret(caret);
}

void OpenDocument::reload()
{
    // A failed read leaves both texts, the caret and the known identity as they were.
    auto read = m_file.read(true);
    if (!read) {
        setLoadError(read.error().localizedDescription());
        return;
    }
    m_savedText = *read;
    m_followedName = Editor::NoteTitle::name(*read);
    setText(*read);
    setDirty(false);
    setLoadError(std::nullopt);
    m_diskIdentity = m_file.diskIdentity();
}

void OpenDocument::acceptSavedContents(const QString& text, std::optional<qsizetype> caret,
                                       const std::optional<FileIdentity>& identity)
{
    m_diskIdentity = identity;
    m_savedText = text;
    // The caret is stored ahead of the text, because `assignText` works out the caret lines from
    // the stored one.
    if (caret && *caret != m_storedCaret) {
        emit aboutToChange();
        m_storedCaret = *caret;
        m_caretState->updateCaret(*caret);
    }
    // An equal text is not assigned again, so the revision stays and `textChanged` is not sent.
    if (!m_text.equals(text))
        setText(text);
    setDirty(false);
}

void OpenDocument::retarget(const Platform::FileURL& url)
{
    setFile(Editor::MarkdownFile(url.standardized()));
    // Runs after `setFile`, since the identity is checked against the file at the new place.
    if (m_diskIdentity)
        m_diskIdentity = Platform::FileSystem::carriedIdentity(m_file.url(), *m_diskIdentity);
}

void OpenDocument::applyDiskContents(const QString& text, const std::optional<FileIdentity>& identity)
{
    m_savedText = text;
    m_followedName = Editor::NoteTitle::name(text);
    // A caret at 50 moves to 20 when the new text has 20 characters; done before `setText`, which
    // uses the stored caret.
    m_storedCaret = std::min(m_storedCaret, text.size());
    setText(text);
    setDirty(false);
    setLoadError(std::nullopt);
    m_diskIdentity = identity;
}

void OpenDocument::noteSaved(const QString& text, const std::optional<FileIdentity>& identity)
{
    m_diskIdentity = identity;
    m_savedText = text;
    // If "ab" was written while the user typed on to "abc", the note stays dirty.
    setDirty(!m_text.equals(text));
}

void OpenDocument::setFile(Editor::MarkdownFile file)
{
    emit aboutToChange();
    m_file = std::move(file);
    // When the links cannot be followed, the file's own URL stands in.
    m_leadsTo = Platform::FileSystem::followingLinks(m_file.url()).value_or(m_file.url());
    emit fileChanged();
}

void OpenDocument::setDirty(bool dirty)
{
    emit aboutToChange();
    // `aboutToChange` goes out even for an equal value, `isDirtyChanged` only when the flag flips.
    const bool changed = dirty != m_isDirty;
    m_isDirty = dirty;
    if (changed)
        emit isDirtyChanged(dirty);
}

void OpenDocument::setLoadError(const std::optional<QString>& error)
{
    emit aboutToChange();
    m_loadError = error;
    emit loadErrorChanged();
}

} // namespace Kelvo
