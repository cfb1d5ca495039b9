/*
 * Answers where the cloud folders are and what state their items are in, and runs reads, writes
 * and conflict clean-up through an exchangeable provider. State queries first check that the item
 * lies inside the provider's storage, then reduce its resource values to one state. Reads and
 * writes do their file work inside the provider's `coordinate` callback, at the location it passes
 * in.
 */
#include <Editor/Model/ICloudDrive.h>

#include <Editor/Model/FileReading.h>
#include <Editor/Model/MarkdownFile.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <mutex>

namespace Editor {

namespace {

std::mutex providerLock;

// Holds the one shared provider; callers take `providerLock` around each use of the reference.
std::shared_ptr<ICloudDriveProvider>& installedProvider()
{
    static std::shared_ptr<ICloudDriveProvider> provider = std::make_shared<ICloudDriveProvider>();
    return provider;
}

QString normalisedPath(const Platform::FileURL& url)
{
    return url.resolvingSymlinks().standardized().path();
}

} // namespace

// Returns a counted copy, so the lock is not held during provider calls and a provider replaced
// meanwhile lives until its callers are done.
std::shared_ptr<ICloudDriveProvider> ICloudDrive::provider()
{
    std::lock_guard guard(providerLock);
    return installedProvider();
}

void ICloudDrive::setProvider(std::shared_ptr<ICloudDriveProvider> provider)
{
    std::lock_guard guard(providerLock);
    // Null puts the default provider back, so `provider()` never returns null.
    installedProvider() = provider ? std::move(provider) : std::make_shared<ICloudDriveProvider>();
}

// Without a folder from the provider this still gives a path under the home folder, so a result
// does not mean that the drive exists.
Platform::FileURL ICloudDrive::mobileDocuments()
{
    if (const auto folder = provider()->mobileDocuments())
        return *folder;
    return Platform::FileURL(QDir::homePath()).appending(QStringLiteral("Library/Mobile Documents"));
}

Platform::FileURL ICloudDrive::driveURL()
{
    return mobileDocuments().appending(QStringLiteral("com~apple~CloudDocs"));
}

Platform::FileURL ICloudDrive::defaultVault()
{
    return driveURL().appending(QStringLiteral("Kelvo"));
}

bool ICloudDrive::isAvailable()
{
    // Asked first because `driveURL` would otherwise fall back to the home folder path, where a
    // plain folder could pass the test.
    if (!provider()->mobileDocuments())
        return false;
    return QFileInfo(driveURL().path()).isDir();
}

bool ICloudDrive::contains(const Platform::FileURL& url)
{
    const auto folder = provider()->mobileDocuments();
    if (!folder)
        return false;
    // Links are resolved on both sides, so a note reached through a link into the storage counts
    // as inside.
    const QString path = normalisedPath(url);
    const QString storage = normalisedPath(*folder);
    return Platform::isPathInside(path, storage);
}

// The order of the tests decides when several values hold: a conflict hides any transfer, and a
// missing download hides an upload. For example, an item both not downloaded and uploading gives
// `notDownloaded`.
std::optional<CloudItemState> ICloudDrive::stateFromValues(const CloudResourceValues& values)
{
    if (values.isUbiquitous != true)
        return std::nullopt;
    if (values.hasUnresolvedConflicts == true)
        return CloudItemState::conflict;
    if (values.isNotDownloaded == true)
        return values.isDownloading == true ? CloudItemState::downloading : CloudItemState::notDownloaded;
    if (values.isUploading == true)
        return CloudItemState::uploading;
    // Not yet uploaded counts as uploading even when no transfer is running.
    if (values.isUploaded == false)
        return CloudItemState::uploading;
    return CloudItemState::current;
}

std::optional<CloudItemState> ICloudDrive::state(const Platform::FileURL& url)
{
    if (!contains(url))
        return std::nullopt;
    const auto values = provider()->resourceValues(url);
    if (!values)
        return std::nullopt;
    return stateFromValues(*values);
}

bool ICloudDrive::needsDownload(const Platform::FileURL& url)
{
    const auto itemState = state(url);
    // An item without a state equals neither value, so files outside the storage need no download.
    return itemState == CloudItemState::notDownloaded || itemState == CloudItemState::downloading;
}

QHash<QString, CloudItemState> ICloudDrive::states(const QList<Platform::FileURL>& urls)
{
    QHash<QString, CloudItemState> result;
    for (const auto& url : urls) {
        const auto itemState = state(url);
        // A path absent from the result is therefore either current or has no cloud state.
        if (!itemState || *itemState == CloudItemState::current)
            continue;
        // Keys are standardized but links stay unresolved, so look-ups must build the path the
        // same way.
        result.insert(url.standardized().path(), *itemState);
    }
    return result;
}

void ICloudDrive::startDownloading(const Platform::FileURL& url)
{
    provider()->startDownloading(url);
}

std::expected<QByteArray, MarkdownFileError> ICloudDrive::coordinatedRead(const Platform::FileURL& url)
{
    // This error stands if the coordinator reports success without having run the callback.
    std::expected<QByteArray, MarkdownFileError> result
        = std::unexpected(MarkdownFileError::of(MarkdownFileError::Code::missing));
    const auto coordinatorError = provider()->coordinate(url, false, [&](const Platform::FileURL& location) {
        auto bytes = readNoteBytes(location);
        if (bytes)
            result = std::move(*bytes);
        else
            result = std::unexpected(MarkdownFileError::fromSystem(bytes.error()));
    });
    // A coordinator error wins over whatever the callback stored.
    if (coordinatorError)
        return std::unexpected(*coordinatorError);
    return result;
}

std::expected<Platform::FileSystem::Written, MarkdownFileError>
ICloudDrive::coordinatedWrite(const QByteArray& bytes, const Platform::FileURL& url,
                              const std::optional<Platform::FileIdentity>& unchangedSince)
{
    std::expected<Platform::FileSystem::Written, MarkdownFileError> accessorResult;
    const auto coordinatorError = provider()->coordinate(url, true, [&](const Platform::FileURL& location) {
        // `unchangedSince` goes on to `replace` unaltered, and a failure there is returned through
        // `accessorResult`.
        accessorResult = MarkdownFile::replace(bytes, location, unchangedSince);
    });
    if (coordinatorError)
        return std::unexpected(*coordinatorError);
    return accessorResult;
}

QList<CloudFileVersion> ICloudDrive::conflictVersions(const Platform::FileURL& url)
{
    QList<CloudFileVersion> versions = provider()->unresolvedConflictVersions(url);
    // Newest first, undated versions last; the stable sort keeps the provider's order among equal
    // dates and among undated ones.
    std::stable_sort(versions.begin(), versions.end(), [](const CloudFileVersion& a, const CloudFileVersion& b) {
        if (!b.modificationDate)
            return a.modificationDate.has_value();
        if (!a.modificationDate)
            return false;
        return *a.modificationDate > *b.modificationDate;
    });
    return versions;
}

std::expected<void, MarkdownFileError> ICloudDrive::resolveConflicts(const Platform::FileURL& url)
{
    // One provider is kept for the whole sequence, so a `setProvider` meanwhile cannot split it.
    // Each version is marked resolved before the others are removed, and the removal's result is
    // what the caller gets.
    const auto service = provider();
    for (const auto& version : service->unresolvedConflictVersions(url))
        service->markResolved(url, version);
    return service->removeOtherVersions(url);
}

} // namespace Editor
