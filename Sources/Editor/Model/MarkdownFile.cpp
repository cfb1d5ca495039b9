#include <Editor/Model/MarkdownFile.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteEncoding.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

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

// The lines of a span of text, split at its line feeds: each line's text
// without its carriage returns, and where its line feed stands (the last
// line has none).
struct SpanLine {
    QStringView text;
    qsizetype lineFeed = -1;
};

std::vector<SpanLine> spanLines(QStringView text, qsizetype start, qsizetype end)
{
    std::vector<SpanLine> lines;
    qsizetype from = start;
    for (qsizetype feed = text.indexOf(u'\n', from); feed >= 0 && feed < end; feed = text.indexOf(u'\n', from)) {
        qsizetype stop = feed;
        while (stop > from && text[stop - 1] == u'\r')
            --stop;
        lines.push_back({text.sliced(from, stop - from), feed});
        from = feed + 1;
    }
    lines.push_back({text.sliced(from, end - from), -1});
    return lines;
}

// For each line of `after`, the line of `before` it is (one of a longest run
// of lines the two share, in order), or -1. Myers' greedy search, given up
// past `most` lines added or removed: then no line is kept. Time and memory
// grow with the lines times that bound at worst.
std::vector<qsizetype> keptLines(const std::vector<SpanLine>& before, const std::vector<SpanLine>& after,
                                 qsizetype most)
{
    const qsizetype n = qsizetype(before.size());
    const qsizetype m = qsizetype(after.size());
    std::vector<qsizetype> kept(after.size(), -1);
    // furthest[k]: the furthest line of `before` reached on diagonal k; one
    // copy of the diagonals -d..d kept for each d, to walk back along.
    std::vector<qsizetype> furthest(std::size_t(2 * most + 3), 0);
    const auto at = [&](qsizetype k) -> qsizetype& { return furthest[std::size_t(k + most + 1)]; };
    std::vector<std::vector<qsizetype>> trace;
    for (qsizetype d = 0; d <= most; ++d) {
        trace.emplace_back(furthest.begin() + (most + 1 - d), furthest.begin() + (most + 2 + d));
        for (qsizetype k = -d; k <= d; k += 2) {
            qsizetype x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
            qsizetype y = x - k;
            while (x < n && y < m && before[std::size_t(x)].text == after[std::size_t(y)].text) {
                ++x;
                ++y;
            }
            at(k) = x;
            if (x < n || y < m)
                continue;
            // Back from the end, each step's run of shared lines.
            for (qsizetype step = d; step >= 0; --step) {
                const std::vector<qsizetype>& previous = trace[std::size_t(step)];
                const auto was = [&](qsizetype diagonal) { return previous[std::size_t(diagonal + step)]; };
                const qsizetype diagonal = x - y;
                const qsizetype from
                    = (diagonal == -step || (diagonal != step && was(diagonal - 1) < was(diagonal + 1))) ? diagonal + 1
                                                                                                         : diagonal - 1;
                const qsizetype fromX = step == 0 ? 0 : was(from);
                const qsizetype fromY = step == 0 ? 0 : fromX - from;
                while (x > fromX && y > fromY)
                    kept[std::size_t(--y)] = --x;
                x = fromX;
                y = fromY;
            }
            return kept;
        }
    }
    return kept;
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
    // Between them, the edit. A line found unchanged there (between two
    // edits far apart) keeps its own ending. Of a run of lines changed, each
    // line feed takes the ending of the one it stands for when the run holds
    // as many as before (lines changed in place, a link rewritten); else
    // they are new and take the file's ending.
    std::optional<bool> carriageReturns;
    const auto endLine = [&](qsizetype lineFeed, qsizetype was) {
        if (lineFeed < 0 || !isBareLineFeed(text, lineFeed))
            return;
        if (was < 0 && !carriageReturns)
            carriageReturns = endsLinesWithCarriageReturns(replaced);
        if (was >= 0 ? followsCarriageReturn(replaced, was) : *carriageReturns)
            gaining << lineFeed;
    };
    const std::vector<SpanLine> linesBefore = spanLines(replaced, startBefore, endBefore);
    const std::vector<SpanLine> lines = spanLines(text, start, end);
    // A bound on the work of a save: past it, the edit is one run.
    constexpr qsizetype mostLinesAddedOrRemoved = 256;
    const std::vector<qsizetype> kept = keptLines(linesBefore, lines, mostLinesAddedOrRemoved);
    std::size_t before = 0;
    for (std::size_t line = 0; line < lines.size();) {
        if (kept[line] >= 0) {
            endLine(lines[line].lineFeed, linesBefore[std::size_t(kept[line])].lineFeed);
            before = std::size_t(kept[line]) + 1;
            ++line;
            continue;
        }
        std::size_t runEnd = line;
        while (runEnd < lines.size() && kept[runEnd] < 0)
            ++runEnd;
        const std::size_t runEndBefore = runEnd < lines.size() ? std::size_t(kept[runEnd]) : linesBefore.size();
        std::vector<qsizetype> feeds;
        std::vector<qsizetype> feedsBefore;
        for (std::size_t index = line; index < runEnd; ++index)
            if (lines[index].lineFeed >= 0)
                feeds.push_back(lines[index].lineFeed);
        for (std::size_t index = before; index < runEndBefore; ++index)
            if (linesBefore[index].lineFeed >= 0)
                feedsBefore.push_back(linesBefore[index].lineFeed);
        const bool inPlace = feeds.size() == feedsBefore.size();
        for (std::size_t feed = 0; feed < feeds.size(); ++feed)
            endLine(feeds[feed], inPlace ? feedsBefore[feed] : -1);
        line = runEnd;
        before = runEndBefore;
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
