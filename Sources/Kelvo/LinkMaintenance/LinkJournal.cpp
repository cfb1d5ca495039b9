/*
 * Turns pending relocations and rewrite checkpoints into the bytes of a journal and a log, and
 * back. A workspace root picks the journal's name, and that name picks the log's. `write` stores
 * what `encode` makes and `append` what `encodeLine` makes, while `decode` and `replay` take bytes
 * the caller has already read. No state is kept between calls, so the order of writes is the
 * caller's to keep. Failures come back as values: `decode` gives all or nothing, `replay` keeps
 * what it read before the failure.
 */
#include "Kelvo/LinkMaintenance/LinkJournal.h"

#include <Editor/Model/KelvoPaths.h>

#include <Platform/Core/CrashProbe.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/LineLog.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <cerrno>

#include <unistd.h>

namespace Kelvo::LinkJournal {

namespace {

QByteArray compact(const QJsonObject& object)
{
    // In JSON "/" occurs only inside strings, where "\/" is the same character.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace('/', "\\/");
}

// Valid JSON whose top level is an array fails just as malformed bytes do. `error` is set only on
// failure.
std::optional<QJsonObject> object(const QByteArray& bytes, QString& error)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("The link-update record is not readable JSON.");
        return std::nullopt;
    }
    return document.object();
}

} // namespace

Platform::FileURL folder()
{
    return Editor::KelvoPaths::support().appending(QStringLiteral("ReferenceUpdates"));
}

Platform::FileURL journalURL(const Platform::FileURL& root)
{
    // The hex digest is 64 characters without a slash, however long the path. It cannot be turned
    // back into the path, so the journal stores its root too, and `loadJournal` compares that
    // before using the entries.
    const QByteArray digest = QCryptographicHash::hash(root.path().toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder().appending(QString::fromLatin1(digest) + QStringLiteral(".json"));
}

Platform::FileURL logURL(const Platform::FileURL& journal)
{
    // Both files share a folder: `<digest>.json` gives `<digest>.json.log`.
    return Platform::FileURL(journal.path() + QStringLiteral(".log"));
}

QByteArray encode(const Contents& contents)
{
    QJsonArray operations;
    // Notes are written only for an operation that is listed and is not `unlisted`. With A and B
    // listed, C not, and `unlisted` naming B, the flags are true, false, false. An empty
    // `unlisted` equals no id, so `listed` alone decides.
    for (const Editor::PendingLinkRelocation& operation : contents.operations)
        operations.append(operation.toJson(operation.listed && operation.id != contents.unlisted));
    return compact(QJsonObject{{QStringLiteral("root"), contents.root.toQUrl().toString(QUrl::FullyEncoded)},
                               {QStringLiteral("operations"), operations}});
}

std::expected<Contents, QString> decode(const QByteArray& bytes)
{
    QString error;
    const auto journal = object(bytes, error);
    if (!journal)
        return std::unexpected(error);
    const QJsonValue root = journal->value(QStringLiteral("root"));
    // A root that is not a string, or a URL that strict parsing refuses, ends in the same error
    // below.
    const auto rootURL
        = root.isString() ? Platform::FileURL::fromQUrl(QUrl(root.toString(), QUrl::StrictMode)) : std::nullopt;
    if (!rootURL)
        return std::unexpected(QStringLiteral("The link journal has no valid \"root\"."));
    const QJsonValue operations = journal->value(QStringLiteral("operations"));
    if (!operations.isArray())
        return std::unexpected(QStringLiteral("The link journal has no valid \"operations\"."));
    Contents contents{*rootURL, {}, std::nullopt};
    // One bad entry refuses the whole journal. File order is kept because a note's present place
    // is found by following it through the later operations.
    for (const QJsonValue& entry : operations.toArray()) {
        auto operation = Editor::PendingLinkRelocation::fromJson(entry);
        if (!operation)
            return std::unexpected(operation.error().localizedDescription());
        contents.operations.append(std::move(*operation));
    }
    return contents;
}

std::expected<void, Editor::MarkdownFileError> write(const Platform::FileURL& journal, const Contents& contents)
{
    const QString folderPath = journal.deletingLastPathComponent().path();
    // `mkpath` also succeeds when the folder exists. It returns no error code, so a failure is
    // reported as EACCES.
    if (!QDir().mkpath(folderPath))
        return std::unexpected(
            Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(EACCES, folderPath)));
    if (auto written = Platform::FileSystem::writeAtomically(journal, encode(contents), {.ownFile = true});
        !written)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(written.error()));
    return {};
}

QByteArray encodeLine(const Editor::ReferenceUpdateCheckpoint& checkpoint)
{
    // Compact JSON escapes line feeds inside strings, so the one added here is the only one in the
    // record and `replay` can split on it.
    return compact(checkpoint.toJson()) + '\n';
}

std::expected<void, Editor::MarkdownFileError> append(const Platform::FileURL& log,
                                                      const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints)
{
    QByteArray line;
    for (const Editor::ReferenceUpdateCheckpoint& checkpoint : checkpoints)
        line += encodeLine(checkpoint);
#ifdef KELVO_CRASH_PROBES
    // Simulates a crash inside an append: half the bytes are synced, then the process is killed. A
    // single line of 100 bytes leaves 50, without a line feed.
    if (Platform::CrashProbe::tearsNextAppend()) {
        (void)Platform::FileSystem::appendDurably(log, QByteArrayView(line).first(line.size() / 2));
        Platform::CrashProbe::kill();
    }
#endif
    if (auto appended = Platform::FileSystem::appendLineDurably(log, line); !appended)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(appended.error()));
    return {};
}

std::expected<void, Editor::MarkdownFileError> removeLog(const Platform::FileURL& log)
{
    // The C call would stop at a NUL and could unlink a different, shorter path.
    if (log.holdsNul())
        return std::unexpected(
            Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(EINVAL, log.path())));
    if (::unlink(log.systemPath().constData()) != 0 && errno != ENOENT)
        return std::unexpected(
            Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(errno, log.path())));
    return {};
}

Replay replay(const QByteArray& bytes)
{
    Replay result;
    // "A\nB\nto" splits into A, B and "to", and "A\nB\n" into A, B and an empty piece. Empty input
    // still gives one piece, so there is a last one to remove.
    QList<QByteArray> pieces = bytes.split('\n');
    // After the last line feed comes either nothing or a torn line.
    pieces.removeLast();
    for (const QByteArray& piece : pieces) {
        if (piece.isEmpty())
            continue;
        QString error;
        const auto line = object(piece, error);
        if (!line) {
            // Reading stops instead of skipping the line, since for each file a later line
            // overrides earlier ones. With A, a bad line and C, the result holds A and the error.
            result.error = error;
            break;
        }
        auto checkpoint = Editor::ReferenceUpdateCheckpoint::fromJson(*line);
        if (!checkpoint) {
            result.error = checkpoint.error().localizedDescription();
            break;
        }
        result.checkpoints.append(std::move(*checkpoint));
    }
    return result;
}

} // namespace Kelvo::LinkJournal
