#include <Editor/Model/MarkdownFile.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteEncoding.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <Platform/Core/Strings.h>

namespace Editor {

std::expected<QByteArray, Platform::FileSystemError> readNoteBytes(const Platform::FileURL& url)
{
    // The size first: a gigabyte named like a note costs one stat, not a read.
    const auto identity = Platform::FileSystem::identity(url);
    if (identity && identity->size > largestNoteBytes)
        return std::unexpected(Platform::FileSystemError::fromErrno(EFBIG, url.path()));
    auto bytes = readWholeFile(url, largestNoteBytes + 1);
    if (bytes && bytes->size() > largestNoteBytes)
        return std::unexpected(Platform::FileSystemError::fromErrno(EFBIG, url.path()));
    return bytes;
}


namespace {

// The bytes a write replaces, which decide its form and line endings; empty
// when there are none to read.
QByteArray replacedBytes(const Platform::FileURL& url)
{
    return readNoteBytes(url).value_or(QByteArray());
}

bool isBareLineFeed(QStringView text, qsizetype index)
{
    return text[index] == u'\n' && (index == 0 || text[index - 1] != u'\r');
}

bool followsCarriageReturn(QStringView text, qsizetype index)
{
    return index > 0 && text[index - 1] == u'\r';
}

// The whole file decides: a note pasted together from others can begin with
// a run of one ending and hold mostly the other.
bool endsLinesWithCarriageReturns(QStringView text)
{
    qsizetype pairs = 0;
    qsizetype bare = 0;
    for (qsizetype index = text.indexOf(u'\n'); index >= 0; index = text.indexOf(u'\n', index + 1))
        ++(followsCarriageReturn(text, index) ? pairs : bare);
    return pairs > bare;
}

struct Encoded {
    QString text;
    QByteArray bytes;
};

// The text as written over `replaced` and its bytes, in the replaced file's
// form. Text beginning with U+FEFF is written behind a mark, or a read would
// take its first character for the file's mark.
Encoded encoded(const QString& text, const QByteArray& replaced)
{
    const auto before = MarkdownFile::decoded(replaced);
    NoteForm form = before ? before->form : NoteForm();
    if (text.startsWith(QChar(0xFEFF)))
        form.mark = true;
    QString ended = MarkdownFile::withLineEnding(text, before ? QStringView(before->text) : QStringView());
    QByteArray bytes = encodeNote(ended, form);
    return {std::move(ended), std::move(bytes)};
}

} // namespace

MarkdownFile::MarkdownFile(const Platform::FileURL& url)
    : m_url(url.standardized())
{
}

QString MarkdownFile::canonicalPath() const
{
    return m_url.standardized().resolvingSymlinks().path();
}

QString MarkdownFile::name() const
{
    return m_url.deletingPathExtension().lastPathComponent();
}

QString MarkdownFile::displayName() const
{
    return m_url.lastPathComponent();
}

bool MarkdownFile::isMarkdown() const
{
    return markdownExtensions().contains(m_url.pathExtension().toLower());
}

Platform::FileURL MarkdownFile::directory() const
{
    return m_url.deletingLastPathComponent();
}

std::optional<Platform::FileTime> MarkdownFile::modificationDate() const
{
    const auto time = Platform::FileSystem::modificationTime(m_url);
    if (!time)
        return std::nullopt;
    return *time;
}

std::optional<qint64> MarkdownFile::byteCount() const
{
    const auto status = Platform::FileSystem::status(m_url);
    if (!status)
        return std::nullopt;
    return status->size;
}

std::optional<Platform::FileIdentity> MarkdownFile::diskIdentity() const
{
    const auto identity = Platform::FileSystem::identity(m_url);
    if (!identity)
        return std::nullopt;
    return *identity;
}

const QSet<QString>& MarkdownFile::markdownExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("md"),  QStringLiteral("markdown"), QStringLiteral("mdown"),
                                          QStringLiteral("mkd"), QStringLiteral("mdx"),      QStringLiteral("txt")};
    return extensions;
}

std::expected<QByteArray, MarkdownFileError> MarkdownFile::readData(bool downloadIfNeeded) const
{
    if (ICloudDrive::contains(m_url)) {
        const auto state = ICloudDrive::state(m_url);
        if (state == CloudItemState::notDownloaded || state == CloudItemState::downloading) {
            if (downloadIfNeeded)
                ICloudDrive::startDownloading(m_url);
            return std::unexpected(MarkdownFileError::of(MarkdownFileError::Code::notDownloaded));
        }
        return ICloudDrive::coordinatedRead(m_url);
    }
    auto bytes = readNoteBytes(m_url);
    if (!bytes)
        return std::unexpected(MarkdownFileError::fromSystem(bytes.error()));
    return std::move(*bytes);
}

std::expected<QString, MarkdownFileError> MarkdownFile::read(bool downloadIfNeeded) const
{
    const auto bytes = readData(downloadIfNeeded);
    if (!bytes)
        return std::unexpected(bytes.error());
    return decode(*bytes);
}

std::expected<Platform::FileSystem::Written, MarkdownFileError>
MarkdownFile::write(const QString& text, const std::optional<Platform::FileIdentity>& unchangedSince) const
{
    const Encoded note = encoded(text, replacedBytes(m_url));
    const auto written = ICloudDrive::contains(m_url)
                             ? ICloudDrive::coordinatedWrite(note.bytes, m_url, unchangedSince)
                             : replace(note.bytes, m_url, unchangedSince);
    if (!written)
        return written;
    // What a read of the file gives, not the editor's text.
    NoteTextCache::shared().store(note.text, m_url);
    return written;
}

MarkdownFile::LeftoverWrites MarkdownFile::clearLeftoverWrites() const
{
    LeftoverWrites leftovers;
    const QList<Platform::FileURL> found = Platform::FileSystem::leftoverTemporaries(m_url);
    if (found.isEmpty())
        return leftovers;
    const auto note = readWholeFile(m_url);
    for (const Platform::FileURL& leftover : found) {
        const auto bytes = readWholeFile(leftover);
        const auto writing = Platform::FileSystem::digestOfInterruptedWrite(leftover);
        const bool finished = note && writing && Platform::FileSystem::digestOf(*note) == *writing;
        if (note && bytes && (*bytes == *note || finished) && QFile::remove(leftover.path())) {
            leftovers.removed << leftover;
            continue;
        }
        leftovers.kept << leftover;
        if (note && bytes && writing && !finished)
            leftovers.torn << leftover;
    }
    return leftovers;
}

QString MarkdownFile::title(const QString& text) const
{
    // The first 40 line feeds cut the text into at most 41 pieces; the last
    // piece keeps the rest.
    qsizetype start = 0;
    for (int piece = 0; piece < 41 && start <= text.size(); ++piece) {
        qsizetype end = piece < 40 ? text.indexOf(u'\n', start) : -1;
        if (end < 0)
            end = text.size();
        const QStringView line = Platform::trimmedWhitespace(QStringView(text).mid(start, end - start));
        if (line.startsWith(u'#')) {
            qsizetype run = 0;
            while (run < line.size() && line[run] == u'#')
                ++run;
            if (run <= 6) {
                const QStringView rest = Platform::trimmedWhitespace(line.mid(run));
                if (!rest.isEmpty())
                    return rest.toString();
            }
        } else if (!line.isEmpty() && !line.startsWith(u"---")) {
            break;
        }
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return name();
}

std::optional<DecodedNote> MarkdownFile::decoded(const QByteArray& bytes)
{
    for (const auto encoding :
         {NoteEncoding::utf8, NoteEncoding::utf16WithMark, NoteEncoding::utf16LittleEndian,
          NoteEncoding::utf16BigEndian, NoteEncoding::latin1, NoteEncoding::windows1252, NoteEncoding::latin1AnyByte}) {
        if (auto note = decodeNote(bytes, encoding))
            return note;
    }
    return std::nullopt;
}

std::expected<QString, MarkdownFileError> MarkdownFile::decode(const QByteArray& bytes)
{
    auto note = decoded(bytes);
    if (!note)
        return std::unexpected(MarkdownFileError::of(MarkdownFileError::Code::invalidUTF8));
    return std::move(note->text);
}

QByteArray MarkdownFile::encode(const QString& text)
{
    return text.toUtf8();
}

QString MarkdownFile::withLineEnding(const QString& text, QStringView replaced)
{
    if (!text.contains(u'\n'))
        return text;
    // Which line feeds of the text gain a carriage return. The runs the text
    // shares with the replaced text at its start and end are lines the user
    // did not touch: each line feed there keeps the ending it had.
    QList<qsizetype> gaining;
    qsizetype start = 0;
    qsizetype startBefore = 0;
    while (start < text.size() && startBefore < replaced.size()) {
        if (text[start] == replaced[startBefore]) {
            ++start;
            ++startBefore;
        } else if (isBareLineFeed(text, start) && replaced[startBefore] == u'\r'
                   && startBefore + 1 < replaced.size() && replaced[startBefore + 1] == u'\n') {
            gaining << start++;
            startBefore += 2;
        } else {
            break;
        }
    }
    QList<qsizetype> gainingAtEnd;
    qsizetype end = text.size();
    qsizetype endBefore = replaced.size();
    while (end > start && endBefore > startBefore && text[end - 1] == replaced[endBefore - 1]) {
        const bool gains = isBareLineFeed(text, end - 1) && followsCarriageReturn(replaced, endBefore - 1);
        if (gains)
            gainingAtEnd << end - 1;
        --end;
        endBefore -= gains && endBefore - 2 >= startBefore ? 2 : 1;
    }
    // Between them, the edit. With as many line feeds as before, each takes
    // the ending of the one it stands for (a line changed in place, a link
    // rewritten); other line feeds are new and take the file's ending.
    const QStringView edited = QStringView(text).sliced(start, end - start);
    const QStringView editedBefore = replaced.sliced(startBefore, endBefore - startBefore);
    const bool oneForOne = edited.count(u'\n') == editedBefore.count(u'\n');
    const bool carriageReturns = !oneForOne && endsLinesWithCarriageReturns(replaced);
    qsizetype before = editedBefore.indexOf(u'\n');
    for (qsizetype index = edited.indexOf(u'\n'); index >= 0; index = edited.indexOf(u'\n', index + 1)) {
        const bool gains = oneForOne ? followsCarriageReturn(replaced, startBefore + before) : carriageReturns;
        if (gains && isBareLineFeed(text, start + index))
            gaining << start + index;
        if (oneForOne)
            before = editedBefore.indexOf(u'\n', before + 1);
    }
    if (gaining.isEmpty() && gainingAtEnd.isEmpty())
        return text;
    std::reverse(gainingAtEnd.begin(), gainingAtEnd.end());
    gaining << gainingAtEnd;
    QString result;
    result.reserve(text.size() + gaining.size());
    qsizetype copied = 0;
    for (const qsizetype lineFeed : gaining) {
        result.append(QStringView(text).sliced(copied, lineFeed - copied));
        result.append(u'\r');
        copied = lineFeed;
    }
    result.append(QStringView(text).sliced(copied));
    return result;
}

bool MarkdownFile::isWrittenAs(const QString& text, const QString& onDisk)
{
    if (onDisk.size() <= text.size())
        return text == onDisk;
    // The writer only puts carriage returns before line feeds that had none.
    qsizetype disk = 0;
    for (qsizetype index = 0; index < text.size(); ++index, ++disk) {
        if (disk < onDisk.size() && text[index] == onDisk[disk])
            continue;
        if (!isBareLineFeed(text, index) || disk + 1 >= onDisk.size() || onDisk[disk] != u'\r'
            || onDisk[disk + 1] != u'\n')
            return false;
        ++disk;
    }
    return disk == onDisk.size();
}

QByteArray MarkdownFile::encode(const QString& text, const QByteArray& replaced)
{
    return encoded(text, replaced).bytes;
}

std::expected<Platform::FileSystem::Written, MarkdownFileError>
MarkdownFile::replace(const QByteArray& bytes, const Platform::FileURL& url,
                      const std::optional<Platform::FileIdentity>& unchangedSince)
{
    if (QFileInfo(url.path()).isDir())
        return std::unexpected(MarkdownFileError::notWritable(url.lastPathComponent()));
    // The temporary file is "." + name + ".kelvo-write" beside the file a
    // linked note leads to, named after that file.
    Platform::FileSystem::WriteOptions options;
    options.unchangedSince = unchangedSince;
    const auto written = Platform::FileSystem::writeAtomically(url, bytes, options);
    if (!written) {
        const Platform::FileSystemError& error = written.error();
        // Refused under another path than the note's: the folder that would
        // hold the temporary file, which the user is told about, not the note.
        if (error.code == Platform::FileSystemError::Code::permissionDenied && error.path != url.path())
            return std::unexpected(
                MarkdownFileError{MarkdownFileError::Code::message,
                                  QStringLiteral("You don’t have permission to save in the folder “%1”.")
                                      .arg(Platform::FileURL(error.path).lastPathComponent()),
                                  error});
        return std::unexpected(MarkdownFileError::fromSystem(error));
    }
    return *written;
}

} // namespace Editor
