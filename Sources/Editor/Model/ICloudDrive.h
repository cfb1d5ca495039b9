#pragma once

#include <Editor/Model/MarkdownFileError.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {

enum class CloudItemState {
    current,
    notDownloaded,
    downloading,
    uploading,
    conflict,
};

// The six ubiquity values the state of an item is judged from; an absent
// value is one the service did not give.
struct CloudResourceValues {
    std::optional<bool> isUbiquitous;
    std::optional<bool> isNotDownloaded; // the downloading status says "not downloaded"
    std::optional<bool> isDownloading;
    std::optional<bool> isUploading;
    std::optional<bool> isUploaded;
    std::optional<bool> hasUnresolvedConflicts;
};

// One version of an item kept by the cloud service.
struct CloudFileVersion {
    QString identifier;
    std::optional<QDateTime> modificationDate;
    Platform::FileURL url; // where the version's content can be read
};

// Where iCloud Drive comes from. Linux has no iCloud service: the default
// provider reports it unavailable (no storage folder, so no item is in it,
// no states, coordination runs the access at once, no versions); tests
// install a fake. Every operation may be called from any thread.
class ICloudDriveProvider {
public:
    virtual ~ICloudDriveProvider() = default;

    // The storage folder that holds iCloud items ("Mobile Documents"); none
    // when the service does not exist here.
    virtual std::optional<Platform::FileURL> mobileDocuments() const { return std::nullopt; }

    // Fresh ubiquity values of an item; none when the query fails.
    virtual std::optional<CloudResourceValues> resourceValues(const Platform::FileURL&) const { return std::nullopt; }

    // Asks for an item's content; returns at once, refusals are silent.
    virtual void startDownloading(const Platform::FileURL&) { }

    // Runs `access` under the service's coordination of the item, handing it
    // the location to use. Gives the coordinator's own error, if any; the
    // accessor may not have run then.
    using Accessor = std::function<void(const Platform::FileURL&)>;
    virtual std::optional<MarkdownFileError> coordinate(const Platform::FileURL& item, bool forWriting,
                                                        const Accessor& access)
    {
        Q_UNUSED(forWriting);
        access(item);
        return std::nullopt;
    }

    virtual QList<CloudFileVersion> unresolvedConflictVersions(const Platform::FileURL&) const { return {}; }
    virtual void markResolved(const Platform::FileURL&, const CloudFileVersion&) { }
    virtual std::expected<void, MarkdownFileError> removeOtherVersions(const Platform::FileURL&) { return {}; }
};

// The one place that knows about iCloud Drive: locations, containment, item
// states, downloads, coordinated reads and writes, conflict versions. The
// service itself comes from the installed provider.
class ICloudDrive {
public:
    static std::shared_ptr<ICloudDriveProvider> provider();
    // Installs a provider (tests install a fake); none restores the default.
    static void setProvider(std::shared_ptr<ICloudDriveProvider> provider);

    // Home + "Library/Mobile Documents" unless the provider names its own.
    static Platform::FileURL mobileDocuments();
    static Platform::FileURL driveURL();
    static Platform::FileURL defaultVault();
    static bool isAvailable();

    static bool contains(const Platform::FileURL& url);
    static std::optional<CloudItemState> state(const Platform::FileURL& url);
    static bool needsDownload(const Platform::FileURL& url);
    // The states worth a badge (not current), keyed by standardized path.
    static QHash<QString, CloudItemState> states(const QList<Platform::FileURL>& urls);
    static void startDownloading(const Platform::FileURL& url);

    static std::expected<QByteArray, MarkdownFileError> coordinatedRead(const Platform::FileURL& url);
    static std::expected<Platform::FileSystem::Written, MarkdownFileError>
    coordinatedWrite(const QByteArray& bytes, const Platform::FileURL& url,
                     const std::optional<Platform::FileIdentity>& unchangedSince = std::nullopt);

    // Newest first; a version without a date counts as the most distant past.
    static QList<CloudFileVersion> conflictVersions(const Platform::FileURL& url);
    static std::expected<void, MarkdownFileError> resolveConflicts(const Platform::FileURL& url);

    // The state rules, open for tests.
    static std::optional<CloudItemState> stateFromValues(const CloudResourceValues& values);
};

} // namespace Editor
