#pragma once

#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QHash>
#include <QtCore/QList>

#include <mutex>

namespace KelvoTest {

// A stand-in iCloud service for tests: a folder of the test's choosing plays
// "Mobile Documents", item states come from a table, versions are scripted,
// and requests are counted. Thread-safe.
class FakeICloudDrive final : public Editor::ICloudDriveProvider {
public:
    explicit FakeICloudDrive(const Platform::FileURL& storage);

    // Items without an entry are current iCloud items.
    void setState(const Platform::FileURL& url, Editor::CloudItemState state);
    void setValues(const Platform::FileURL& url, const std::optional<Editor::CloudResourceValues>& values);
    void setConflictVersions(const Platform::FileURL& url, const QList<Editor::CloudFileVersion>& versions);
    // The next coordinations fail with this error (none: they succeed).
    void setCoordinatorError(const std::optional<Editor::MarkdownFileError>& error, bool runsAccessor = false);

    QList<Platform::FileURL> downloadRequests() const;
    int coordinatedReads() const;
    int coordinatedWrites() const;
    int resourceQueries() const;
    QList<QString> resolvedVersions() const;

    std::optional<Platform::FileURL> mobileDocuments() const override;
    std::optional<Editor::CloudResourceValues> resourceValues(const Platform::FileURL& url) const override;
    void startDownloading(const Platform::FileURL& url) override;
    std::optional<Editor::MarkdownFileError> coordinate(const Platform::FileURL& item, bool forWriting,
                                                        const Accessor& access) override;
    QList<Editor::CloudFileVersion> unresolvedConflictVersions(const Platform::FileURL& url) const override;
    void markResolved(const Platform::FileURL& url, const Editor::CloudFileVersion& version) override;
    std::expected<void, Editor::MarkdownFileError> removeOtherVersions(const Platform::FileURL& url) override;

    static Editor::CloudResourceValues valuesFor(Editor::CloudItemState state);

private:
    Platform::FileURL m_storage;
    mutable std::mutex m_lock;
    QHash<QString, std::optional<Editor::CloudResourceValues>> m_values;
    QHash<QString, QList<Editor::CloudFileVersion>> m_versions;
    std::optional<Editor::MarkdownFileError> m_coordinatorError;
    bool m_runsAccessorOnError = false;
    QList<Platform::FileURL> m_downloads;
    int m_reads = 0;
    int m_writes = 0;
    mutable int m_queries = 0;
    QList<QString> m_resolved;
};

} // namespace KelvoTest
