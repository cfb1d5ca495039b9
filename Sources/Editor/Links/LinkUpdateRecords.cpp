/*
 * Keeps the journal records of link maintenance and turns them into JSON and back. A pending
 * relocation starts with the recorded paths of the notes that need rewriting, `currentURL` follows
 * such a note through later moves, and `acknowledge` strikes paths out as receipts come in. A
 * checkpoint pairs the digests of a file before and after its rewrite with the receipts that
 * rewrite settles. The `fromJson` functions stop at the first field they cannot use and name the
 * record and key, so a half-filled record is never returned.
 */
#include <Editor/Links/LinkUpdateRecords.h>

#include <Editor/Model/MarkdownFile.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonArray>
#include <QtCore/QUrl>

#include <algorithm>
#include <cctype>

namespace Editor {

namespace {

// Fully encoded so that the strict parse in `urlFrom` takes it back unchanged: a file named "100%
// a.md" is written as "100%25%20a.md".
QString urlString(const Platform::FileURL& url)
{
    return url.toQUrl().toString(QUrl::FullyEncoded);
}

std::optional<Platform::FileURL> urlFrom(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // Strict mode makes malformed text invalid, where the default tolerant mode would try to mend
    // it and might name another file.
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return Platform::FileURL::fromQUrl(url);
}

// Standard 36-character form, either case.
std::optional<QUuid> uuidFrom(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid::fromString also takes the form in braces and answers bad text with a null id rather
    // than an error, so the shape is checked before it is called.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Fails a dash place without a dash, a dash anywhere else, and any other character that is
        // not a hex digit. Dashes at 8, 13, 18 and 23 leave groups of 8, 4, 4, 4 and 12 digits: 32
        // digits and 4 dashes make the 36.
        if (dash != (text[i] == u'-') || (!dash && !isxdigit(text[i].toLatin1())))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidString(const QUuid& id)
{
    // QUuid writes lower case; the journal holds upper case. Reading accepts both, so ids are
    // compared as QUuid and not as text.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// An empty key stands for a value that is no object at all, which `localizedDescription` words
// differently.
std::unexpected<LinkRecordError> missing(const char* record, const char* key)
{
    return std::unexpected(LinkRecordError{QString::fromLatin1(record), QString::fromLatin1(key)});
}

} // namespace

QString LinkRecordError::localizedDescription() const
{
    if (key.isEmpty())
        return QStringLiteral("The %1 record is not a JSON object.").arg(record);
    return QStringLiteral("The %1 record has no valid \"%2\".").arg(record, key);
}

QJsonObject workspaceFileToJson(const WorkspaceFile& file)
{
    return QJsonObject{{QStringLiteral("name"), file.name},
                       {QStringLiteral("relativePath"), file.relativePath},
                       {QStringLiteral("folder"), file.folder},
                       {QStringLiteral("url"), urlString(file.url)}};
}

std::optional<WorkspaceFile> workspaceFileFromJson(const QJsonValue& value)
{
    // For anything but an object this gives an empty one, whose lookups are undefined, so the
    // `isObject` test can wait for the joint check below.
    const QJsonObject object = value.toObject();
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue relativePath = object.value(QStringLiteral("relativePath"));
    const QJsonValue folder = object.value(QStringLiteral("folder"));
    const auto url = urlFrom(object.value(QStringLiteral("url")));
    if (!value.isObject() || !name.isString() || !relativePath.isString() || !folder.isString() || !url)
        return std::nullopt;
    // Stored fields come back as written, not derived again.
    WorkspaceFile file;
    file.name = name.toString();
    file.relativePath = relativePath.toString();
    file.folder = folder.toString();
    file.url = *url;
    return file;
}

QJsonObject LinkMaintenanceReceipt::toJson() const
{
    return QJsonObject{{QStringLiteral("operation"), uuidString(operation)},
                       {QStringLiteral("sourcePath"), sourcePath}};
}

std::expected<LinkMaintenanceReceipt, LinkRecordError> LinkMaintenanceReceipt::fromJson(const QJsonValue& value)
{
    static constexpr const char* record = "LinkMaintenanceWorker.Receipt";
    if (!value.isObject())
        return missing(record, "");
    const QJsonObject object = value.toObject();
    const auto operation = uuidFrom(object.value(QStringLiteral("operation")));
    if (!operation)
        return missing(record, "operation");
    const QJsonValue sourcePath = object.value(QStringLiteral("sourcePath"));
    if (!sourcePath.isString())
        return missing(record, "sourcePath");
    return LinkMaintenanceReceipt{*operation, sourcePath.toString()};
}

// `files` keeps the whole list, since the worker builds its rewrite context from it; only
// `remaining` is filtered. Given a.md, b.png and c.md with c.md excluded, all three are stored but
// only the path of a.md remains to be done.
PendingLinkRelocation PendingLinkRelocation::make(const Platform::FileURL& root,
                                                  const WorkspaceLinks::Relocation& relocation,
                                                  const QList<WorkspaceFile>& files,
                                                  const std::optional<Platform::FileURL>& excluding, bool committed)
{
    PendingLinkRelocation record{QUuid::createUuid(), root, relocation, files, {}, committed};
    for (const WorkspaceFile& file : files) {
        if (!MarkdownFile::markdownExtensions().contains(file.url.pathExtension().toLower()))
            continue;
        if (excluding && file.url == *excluding)
            continue;
        // The path from before the move: `currentURL` applies the relocation to it, and receipts
        // must name it in this form to strike it out.
        record.remaining.insert(file.url.path());
    }
    return record;
}

// `following` must hold exactly the records after this one, oldest first. If this one moves a to b
// and the next two move b to c and c to d, the result is d; with those two swapped it would stop
// at c.
Platform::FileURL PendingLinkRelocation::currentURL(const WorkspaceFile& file,
                                                    std::span<const PendingLinkRelocation> following) const
{
    Platform::FileURL url = relocation.applying(file.url);
    for (const PendingLinkRelocation& later : following)
        url = later.relocation.applying(url);
    return url;
}

// True means the operation is in the journal, not that the path was still outstanding, so the same
// receipt may come twice. A record whose last path is struck out stays in the journal; this call
// does not remove it.
bool PendingLinkRelocation::acknowledge(QList<PendingLinkRelocation>& journal, const LinkMaintenanceReceipt& receipt)
{
    const auto it = std::find_if(journal.begin(), journal.end(),
                                 [&](const PendingLinkRelocation& entry) { return entry.id == receipt.operation; });
    if (it == journal.end())
        return false;
    it->remaining.remove(receipt.sourcePath);
    return true;
}

QJsonObject PendingLinkRelocation::toJson(bool withNotes) const
{
    // The short form leaves out both lists and says so with `listed` false, without which
    // `fromJson` would refuse the record. The full form writes no `listed`, as its absence is read
    // as true.
    if (!withNotes)
        return QJsonObject{{QStringLiteral("id"), uuidString(id)},
                           {QStringLiteral("root"), urlString(root)},
                           {QStringLiteral("relocation"), relocation.toJson()},
                           {QStringLiteral("listed"), false},
                           {QStringLiteral("committed"), committed}};
    QJsonArray fileArray;
    for (const WorkspaceFile& file : files)
        fileArray.append(workspaceFileToJson(file));
    QStringList paths(remaining.begin(), remaining.end());
    paths.sort(); // no defined order; sorted keeps the journal's bytes stable
    return QJsonObject{{QStringLiteral("id"), uuidString(id)},
                       {QStringLiteral("root"), urlString(root)},
                       {QStringLiteral("relocation"), relocation.toJson()},
                       {QStringLiteral("files"), fileArray},
                       {QStringLiteral("remaining"), QJsonArray::fromStringList(paths)},
                       {QStringLiteral("committed"), committed}};
}

std::expected<PendingLinkRelocation, LinkRecordError> PendingLinkRelocation::fromJson(const QJsonValue& value)
{
    static constexpr const char* record = "PendingLinkRelocation";
    if (!value.isObject())
        return missing(record, "");
    const QJsonObject object = value.toObject();
    PendingLinkRelocation result;
    const auto id = uuidFrom(object.value(QStringLiteral("id")));
    if (!id)
        return missing(record, "id");
    result.id = *id;
    const auto root = urlFrom(object.value(QStringLiteral("root")));
    if (!root)
        return missing(record, "root");
    result.root = *root;
    const auto relocation = WorkspaceLinks::Relocation::fromJson(object.value(QStringLiteral("relocation")));
    if (!relocation)
        return missing(record, "relocation");
    result.relocation = *relocation;
    // A null is refused here, whereas `committed` below treats null as absent.
    const QJsonValue listed = object.value(QStringLiteral("listed"));
    if (!listed.isUndefined() && !listed.isBool())
        return missing(record, "listed");
    result.listed = listed.toBool(true);
    // An unlisted record comes back with `files` and `remaining` empty. There an empty `remaining`
    // does not mean the work is done, so look at `listed` first.
    if (result.listed) {
        const QJsonValue files = object.value(QStringLiteral("files"));
        if (!files.isArray())
            return missing(record, "files");
        // One bad entry refuses the whole record; skipping it would quietly lose a file that the
        // rewrites have to know about.
        for (const QJsonValue& entry : files.toArray()) {
            const auto file = workspaceFileFromJson(entry);
            if (!file)
                return missing(record, "files");
            result.files.append(*file);
        }
        const QJsonValue remaining = object.value(QStringLiteral("remaining"));
        if (!remaining.isArray())
            return missing(record, "remaining");
        // Repeated paths merge in the set. They are not matched against `files`, and since the
        // worker makes its jobs from `files`, a path found only here never yields one.
        for (const QJsonValue& path : remaining.toArray()) {
            if (!path.isString())
                return missing(record, "remaining");
            result.remaining.insert(path.toString());
        }
    }
    const QJsonValue committed = object.value(QStringLiteral("committed"));
    if (committed.isUndefined() || committed.isNull())
        result.committed = true; // records written before the flag existed
    else if (committed.isBool())
        result.committed = committed.toBool();
    else
        return missing(record, "committed");
    return result;
}

// Both arguments are file bytes as they lie on disk, not decoded text, because the worker compares
// these digests with one taken of the raw bytes it read.
ReferenceUpdateCheckpoint ReferenceUpdateCheckpoint::make(const Platform::FileURL& file, QByteArrayView original,
                                                          QByteArrayView updated,
                                                          const QList<LinkMaintenanceReceipt>& receipts, bool completed)
{
    return ReferenceUpdateCheckpoint{file, digest(original), digest(updated), receipts, completed};
}

// SHA-256 as 64 lower-case hex digits. Digests are compared as strings with those stored in
// earlier checkpoints, so another algorithm or letter case would make finished rewrites look like
// foreign changes.
QString ReferenceUpdateCheckpoint::digest(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject ReferenceUpdateCheckpoint::toJson() const
{
    QJsonArray receiptArray;
    for (const LinkMaintenanceReceipt& receipt : receipts)
        receiptArray.append(receipt.toJson());
    return QJsonObject{{QStringLiteral("file"), urlString(file)},
                       {QStringLiteral("before"), before},
                       {QStringLiteral("after"), after},
                       {QStringLiteral("receipts"), receiptArray},
                       {QStringLiteral("completed"), completed}};
}

std::expected<ReferenceUpdateCheckpoint, LinkRecordError> ReferenceUpdateCheckpoint::fromJson(const QJsonValue& value)
{
    static constexpr const char* record = "ReferenceUpdateCheckpoint";
    if (!value.isObject())
        return missing(record, "");
    const QJsonObject object = value.toObject();
    ReferenceUpdateCheckpoint result;
    const auto file = urlFrom(object.value(QStringLiteral("file")));
    if (!file)
        return missing(record, "file");
    result.file = *file;
    // Only the type of the two digests is checked. A string that is no digest still loads, but it
    // matches no file, and the worker then passes over that note.
    const QJsonValue before = object.value(QStringLiteral("before"));
    if (!before.isString())
        return missing(record, "before");
    const QJsonValue after = object.value(QStringLiteral("after"));
    if (!after.isString())
        return missing(record, "after");
    result.before = before.toString();
    result.after = after.toString();
    const QJsonValue receipts = object.value(QStringLiteral("receipts"));
    if (!receipts.isArray())
        return missing(record, "receipts");
    for (const QJsonValue& entry : receipts.toArray()) {
        auto receipt = LinkMaintenanceReceipt::fromJson(entry);
        // Hands on the receipt's own error, so the message names the receipt record and its key,
        // not the checkpoint.
        if (!receipt)
            return std::unexpected(receipt.error());
        result.receipts.append(*receipt);
    }
    // Has no default, unlike `committed` in the relocation record: a checkpoint that does not say
    // whether its write was completed is refused.
    const QJsonValue completed = object.value(QStringLiteral("completed"));
    if (!completed.isBool())
        return missing(record, "completed");
    result.completed = completed.toBool();
    return result;
}

} // namespace Editor
