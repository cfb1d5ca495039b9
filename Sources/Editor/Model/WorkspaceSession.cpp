/*
 * Turns the session record into JSON and back, and keeps its caret, top and recents tables in
 * order. Reading is all or nothing: `fromJson` gives no record if one value has the wrong type,
 * and `load` then falls back to the empty session. The operations on notes change only the value
 * in memory, so a change reaches the disk when `save` is called.
 */
#include <Editor/Model/WorkspaceSession.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/KelvoPaths.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>
#include <sys/stat.h>

namespace Editor {

namespace {

// The one spelling used for keys: storing and looking up a note both pass through here, so a caret
// stored under one spelling of a path is found under another.
QString standardizedPath(const Platform::FileURL& url)
{
    return url.standardized().path();
}

// An empty array gives an empty list, while an absent key gives none, as an undefined value is not
// an array. That is what makes the three lists in `fromJson` required.
std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

// Absent and null both mean none; any other type fails the whole record.
bool readOptional(const QJsonObject& object, const QString& key, std::optional<QString>& field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

// JSON numbers arrive as doubles: only whole values in the signed 64-bit
// range are carets (2^63 itself is out of range).
std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is checked before the cast because converting a double that does not fit in qint64
    // is undefined behaviour. So 12.0 gives 12, while 12.5 and 1e300 give none.
    if (!std::isfinite(number) || number != std::trunc(number) || number < -9223372036854775808.0
        || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(number);
}

// Text positions by note path (carets, the tops of views), as the file keeps them.
QJsonObject positionsObject(const QMap<QString, qint64>& positions)
{
    QJsonObject object;
    for (auto it = positions.begin(); it != positions.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// False when a value is no whole number: the record is then not read.
bool readPositions(const QJsonObject& object, QMap<QString, qint64>& into)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto position = integer(it.value());
        if (!position)
            return false;
        // Entries read before a bad one stay in `into`; the caller has to drop the whole map on
        // false, as `fromJson` does by returning no session.
        into.insert(it.key(), *position);
    }
    return true;
}

} // namespace

const WorkspaceSession& WorkspaceSession::empty()
{
    static const WorkspaceSession session;
    return session;
}

std::optional<WorkspaceSession> WorkspaceSession::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    WorkspaceSession session;
    if (!readOptional(object, QStringLiteral("rootPath"), session.rootPath)
        || !readOptional(object, QStringLiteral("selectedPath"), session.selectedPath)
        || !readOptional(object, QStringLiteral("lastOpenedPath"), session.lastOpenedPath))
        return std::nullopt;

    const auto openPaths = stringList(object.value(QStringLiteral("openPaths")));
    const auto expandedPaths = stringList(object.value(QStringLiteral("expandedPaths")));
    const auto recents = stringList(object.value(QStringLiteral("quickOpenRecents")));
    const QJsonValue carets = object.value(QStringLiteral("carets"));
    const QJsonValue sidebar = object.value(QStringLiteral("sidebarVisible"));
    const QJsonValue outline = object.value(QStringLiteral("outlineVisible"));
    if (!openPaths || !expandedPaths || !recents || !carets.isObject() || !sidebar.isBool() || !outline.isBool())
        return std::nullopt;
    session.openPaths = *openPaths;
    session.expandedPaths = *expandedPaths;
    session.quickOpenRecents = *recents;
    session.sidebarVisible = sidebar.toBool();
    session.outlineVisible = outline.toBool();
    const QJsonValue tops = object.value(QStringLiteral("tops"));
    if (!tops.isUndefined() && !tops.isNull() && !tops.isObject())
        return std::nullopt;
    // `carets` must be an object, but `tops` may be absent or null: `toObject` then gives an empty
    // object, which reads as no tops.
    if (!readPositions(carets.toObject(), session.carets) || !readPositions(tops.toObject(), session.tops))
        return std::nullopt;
    return session;
}

QByteArray WorkspaceSession::toJson() const
{
    // QJsonObject keeps its keys sorted, which is the order the file needs.
    QJsonObject object;
    object.insert(QStringLiteral("openPaths"), QJsonArray::fromStringList(openPaths));
    object.insert(QStringLiteral("expandedPaths"), QJsonArray::fromStringList(expandedPaths));
    object.insert(QStringLiteral("carets"), positionsObject(carets));
    object.insert(QStringLiteral("sidebarVisible"), sidebarVisible);
    object.insert(QStringLiteral("outlineVisible"), outlineVisible);
    object.insert(QStringLiteral("quickOpenRecents"), QJsonArray::fromStringList(quickOpenRecents));
    // An unset path gets no key at all instead of a null, and `readOptional` reads both as unset,
    // so the value survives the round trip.
    if (rootPath)
        object.insert(QStringLiteral("rootPath"), *rootPath);
    if (selectedPath)
        object.insert(QStringLiteral("selectedPath"), *selectedPath);
    if (lastOpenedPath)
        object.insert(QStringLiteral("lastOpenedPath"), *lastOpenedPath);
    if (!tops.isEmpty())
        object.insert(QStringLiteral("tops"), positionsObject(tops));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

WorkspaceSession WorkspaceSession::load()
{
    const auto bytes = readWholeFile(KelvoPaths::session());
    if (!bytes)
        return empty();
    return fromJson(*bytes).value_or(empty());
}

void WorkspaceSession::save() const
{
    KelvoPaths::ensureDirectories();
    // Nothing is reported, as the record's writes never are; whatever is not
    // a regular file at its place (a pipe, a device) is left as it is.
    if (const auto written = Platform::FileSystem::writeAtomically(KelvoPaths::session(), toJson(), {.ownFile = true});
        !written)
        qWarning("Kelvo: the session was not saved: %s", qPrintable(written.error().localizedDescription()));
}

void WorkspaceSession::remember(qint64 caret, const Platform::FileURL& note, std::optional<qint64> top)
{
    const QString key = standardizedPath(note);
    // At 400 carets a new note is turned away, but a note already in the table is still updated.
    // The test is `>=` because a file read with more entries than the limit is not cut down.
    // Returning before both inserts also keeps a top from being stored without its caret.
    if (carets.size() >= maxCarets && !carets.contains(key))
        return;
    carets.insert(key, caret);
    if (top)
        tops.insert(key, *top);
}

// A stored 0 comes back as 0; none means that nothing is recorded for the note.
std::optional<qint64> WorkspaceSession::caret(const Platform::FileURL& note) const
{
    const auto found = carets.constFind(standardizedPath(note));
    if (found == carets.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<qint64> WorkspaceSession::top(const Platform::FileURL& note) const
{
    const auto found = tops.constFind(standardizedPath(note));
    if (found == tops.constEnd())
        return std::nullopt;
    return *found;
}

void WorkspaceSession::forget(const QString& path)
{
    // `path` is used as the key as it stands, unlike in the operations that take a URL, so it must
    // already be in the standardized form. Both maps are cleared together to keep the paths of
    // `tops` among those of `carets`.
    carets.remove(path);
    tops.remove(path);
}

void WorkspaceSession::addRecent(const Platform::FileURL& note)
{
    const QString entry = standardizedPath(note);
    // Taking the old entry out first keeps each note in the list once and means a call adds at
    // most one entry. Dropping a single one is then enough to hold the limit: 30 recents and a new
    // note make 31, and the oldest goes.
    quickOpenRecents.removeAll(entry);
    quickOpenRecents.prepend(entry);
    if (quickOpenRecents.size() > maxRecents)
        quickOpenRecents.removeLast();
    lastOpenedPath = entry;
}

void WorkspaceSession::removeRecent(const Platform::FileURL& note)
{
    const QString entry = standardizedPath(note);
    quickOpenRecents.removeAll(entry);
    // Only removing the last opened note changes `lastOpenedPath`: it passes to the most recent
    // note left, or to none. After `clearRecents` the list is empty, so removing that note leaves
    // none.
    if (lastOpenedPath && *lastOpenedPath == entry) {
        if (quickOpenRecents.isEmpty())
            lastOpenedPath.reset();
        else
            lastOpenedPath = quickOpenRecents.first();
    }
}

void WorkspaceSession::clearRecents()
{
    quickOpenRecents.clear();
}

QList<Platform::FileURL> WorkspaceSession::recentURLs(qsizetype limit) const
{
    QList<Platform::FileURL> urls;
    for (const QString& entry : quickOpenRecents) {
        // Tested before the disk is touched, so a limit of 0 returns an empty list without a
        // single `stat`.
        if (limit >= 0 && urls.size() >= limit)
            break;
        struct stat info { };
        // `stat` follows links, so a link whose target is gone counts as missing. The list's order
        // is kept, most recent first.
        if (::stat(Platform::FileURL(entry).systemPath().constData(), &info) == 0)
            urls.append(Platform::FileURL(entry));
    }
    return urls;
}

} // namespace Editor
