#pragma once

#include <Editor/Model/MarkdownFileError.h>
#include <Editor/Model/NoteEncoding.h>

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <optional>

namespace Editor {

// One note file, named by its standardized URL (links not resolved). Does
// all of a note's file input and output; every operation may run on any
// thread, but writes of one note must not overlap.
class MarkdownFile {
public:
    MarkdownFile() = default;
    explicit MarkdownFile(const Platform::FileURL& url);

    const Platform::FileURL& url() const { return m_url; }

    // The standardized path with symbolic links resolved; also the identity
    // a list of notes is keyed by.
    QString canonicalPath() const;
    QString id() const { return canonicalPath(); }
    // The file name without its extension ("Plan.final" for Plan.final.md).
    QString name() const;
    QString displayName() const;
    bool isMarkdown() const;
    Platform::FileURL directory() const;
    // Asked of the file system each time.
    std::optional<Platform::FileTime> modificationDate() const;
    std::optional<qint64> byteCount() const;
    // What tells whether another program changed the file since it was last
    // read or written (see `Platform::FileIdentity`); absent when the file
    // cannot be reached.
    std::optional<Platform::FileIdentity> diskIdentity() const;

    static const QSet<QString>& markdownExtensions();

    // An iCloud item that is not on this computer is refused with
    // `notDownloaded` (after asking for it when `downloadIfNeeded`); reading
    // never waits for a download.
    std::expected<QString, MarkdownFileError> read(bool downloadIfNeeded = false) const;
    std::expected<QByteArray, MarkdownFileError> readData(bool downloadIfNeeded = false) const;

    // Writes the text through a temporary file that then replaces the note,
    // in the form the note had (see `encode`; the old file is read whole for
    // it). On success the shared note-text cache holds the text as written;
    // on failure the note is as it was. With `unchangedSince`, a note that
    // is no longer that file right before it would be replaced is left alone
    // (`isChangedMeanwhile`). Gives the identity of the bytes written (see
    // `Platform::FileSystem::Written`).
    std::expected<Platform::FileSystem::Written, MarkdownFileError>
    write(const QString& text, const std::optional<Platform::FileIdentity>& unchangedSince = std::nullopt) const;

    // What an interrupted write of this note left behind (see
    // `Platform::FileSystem::leftoverTemporaries`): a leftover whose bytes
    // equal the note's is removed, since it holds nothing the note lacks,
    // and so is one whose write is known to have finished (the note holds
    // the bytes it was writing); any other is kept where it is, for the user
    // to look at. `torn`: the kept ones whose write is known to have left
    // the note holding part of each text.
    struct LeftoverWrites {
        QList<Platform::FileURL> removed;
        QList<Platform::FileURL> kept;
        QList<Platform::FileURL> torn;
    };
    LeftoverWrites clearLeftoverWrites() const;

    // The first heading among the first lines, or the file's name.
    QString title(const QString& text) const;

    // The six encodings in order (UTF-8 first), then Latin-1 for any 8-bit
    // text left; `invalidUTF8` when none reads, and for UTF-8 with a damaged
    // byte, which no 8-bit reading may take. A byte-order mark is the
    // file's, not the text's: every reader of a note gets the text without
    // it. `decoded` also tells the form the bytes had.
    static std::expected<QString, MarkdownFileError> decode(const QByteArray& bytes);
    static std::optional<DecodedNote> decoded(const QByteArray& bytes);
    static QByteArray encode(const QString& text);
    // The exact bytes write() puts in place of the file `replaced`: the
    // text with the replaced file's line endings (`withLineEnding`) in the
    // form it was read in (UTF-16 stays UTF-16, a byte-order mark stays;
    // legacy 8-bit text becomes UTF-8). Digests of a write use this too.
    static QByteArray encode(const QString& text, const QByteArray& replaced);
    // The text as written over the note whose text was `replaced`: a line
    // the edit did not reach keeps its own ending, CR LF or LF, whatever the
    // rest of the file has; a line feed the edit added gains a carriage
    // return when most of the file's line ends are CR LF. Any other text is
    // kept as it is.
    static QString withLineEnding(const QString& text, QStringView replaced);
    // Whether `onDisk`, a note's text as read, is what writing `text` over
    // that note leaves there: the text with none, some or all of its line
    // feeds written as CR LF. Every check of whether the disk still holds
    // the editor's saved text asks this, or the note's own CR LF write would
    // be taken for a change made elsewhere.
    static bool isWrittenAs(const QString& text, const QString& onDisk);
    // The safe replacement: a temporary file "." + name + ".kelvo-write"
    // beside the target, created exclusively without following links (mode
    // 0600), written, synced, given the target's mode and renamed over it.
    // The target is never truncated in place. A linked note keeps its link
    // (the file it leads to is replaced); a note without write permission
    // is refused with `readOnly`. Owner and group are kept (see
    // `Platform::FileSystem::writeAtomically`), and so is the check of
    // `unchangedSince`.
    static std::expected<Platform::FileSystem::Written, MarkdownFileError>
    replace(const QByteArray& bytes, const Platform::FileURL& url,
            const std::optional<Platform::FileIdentity>& unchangedSince = std::nullopt);

    friend bool operator==(const MarkdownFile& a, const MarkdownFile& b) { return a.m_url == b.m_url; }

private:
    Platform::FileURL m_url;
};

inline size_t qHash(const MarkdownFile& file, size_t seed = 0) noexcept
{
    return qHash(file.url(), seed);
}

} // namespace Editor
