/*
 * Plays an iCloud service from tables in memory. A test scripts item states, conflict versions and
 * a coordination error through the setters, the code under test calls the provider methods, and
 * the test then reads the recorded requests and counts. One mutex guards the tables, the error and
 * the counters, and the getters return copies made under it. Nothing moves on by itself: a
 * requested download, for example, leaves the item's state as it was.
 */
#include "Support/FakeICloudDrive.h"

namespace KelvoTest {

using namespace Editor;

namespace {

// Keys both tables by the standardized path, so URLs that standardize to the same path share an
// entry.
QString keyOf(const Platform::FileURL& url)
{
    return url.standardized().path();
}

} // namespace

FakeICloudDrive::FakeICloudDrive(const Platform::FileURL& storage)
    : m_storage(storage)
{
}

// Starts from an uploaded item with its contents present and changes only the flags that differ. A
// downloading item is still marked as not downloaded, and an uploading one as not yet uploaded.
CloudResourceValues FakeICloudDrive::valuesFor(CloudItemState state)
{
    CloudResourceValues values;
    values.isUbiquitous = true;
    values.isUploaded = true;
    switch (state) {
    case CloudItemState::current:
        break;
    case CloudItemState::notDownloaded:
        values.isNotDownloaded = true;
        break;
    case CloudItemState::downloading:
        values.isNotDownloaded = true;
        values.isDownloading = true;
        break;
    case CloudItemState::uploading:
        values.isUploading = true;
        values.isUploaded = false;
        break;
    case CloudItemState::conflict:
        values.hasUnresolvedConflicts = true;
        break;
    }
    return values;
}

void FakeICloudDrive::setState(const Platform::FileURL& url, CloudItemState state)
{
    setValues(url, valuesFor(state));
}

// A nullopt is stored as an entry of its own, so resourceValues then answers nullopt; an item
// without an entry gets the values of a current one.
void FakeICloudDrive::setValues(const Platform::FileURL& url, const std::optional<CloudResourceValues>& values)
{
    std::lock_guard guard(m_lock);
    m_values.insert(keyOf(url), values);
}

void FakeICloudDrive::setConflictVersions(const Platform::FileURL& url, const QList<CloudFileVersion>& versions)
{
    std::lock_guard guard(m_lock);
    m_versions.insert(keyOf(url), versions);
}

// The error applies to each coordination until this is called again; nullopt clears it.
void FakeICloudDrive::setCoordinatorError(const std::optional<MarkdownFileError>& error, bool runsAccessor)
{
    std::lock_guard guard(m_lock);
    m_coordinatorError = error;
    m_runsAccessorOnError = runsAccessor;
}

QList<Platform::FileURL> FakeICloudDrive::downloadRequests() const
{
    std::lock_guard guard(m_lock);
    return m_downloads;
}

int FakeICloudDrive::coordinatedReads() const
{
    std::lock_guard guard(m_lock);
    return m_reads;
}

int FakeICloudDrive::coordinatedWrites() const
{
    std::lock_guard guard(m_lock);
    return m_writes;
}

int FakeICloudDrive::resourceQueries() const
{
    std::lock_guard guard(m_lock);
    return m_queries;
}

QList<QString> FakeICloudDrive::resolvedVersions() const
{
    std::lock_guard guard(m_lock);
    return m_resolved;
}

std::optional<Platform::FileURL> FakeICloudDrive::mobileDocuments() const
{
    return m_storage;
}

std::optional<CloudResourceValues> FakeICloudDrive::resourceValues(const Platform::FileURL& url) const
{
    std::lock_guard guard(m_lock);
    ++m_queries;
    const auto found = m_values.constFind(keyOf(url));
    if (found == m_values.cend())
        return valuesFor(CloudItemState::current);
    return *found;
}

// Records the request only; a test that wants the item to progress sets its next state itself.
void FakeICloudDrive::startDownloading(const Platform::FileURL& url)
{
    std::lock_guard guard(m_lock);
    m_downloads.append(url);
}

// Counts the call even when the accessor is skipped: with an error set and runsAccessor false, the
// count rises by one, the accessor does not run and the error is returned.
std::optional<MarkdownFileError> FakeICloudDrive::coordinate(const Platform::FileURL& item, bool forWriting,
                                                             const Accessor& access)
{
    std::optional<MarkdownFileError> error;
    bool runs = true;
    {
        std::lock_guard guard(m_lock);
        (forWriting ? m_writes : m_reads) += 1;
        error = m_coordinatorError;
        runs = !error || m_runsAccessorOnError;
    }
    // Runs after the lock is released, because the accessor may call back into this object and
    // std::mutex cannot be locked twice by one thread.
    if (runs)
        access(item);
    return error;
}

QList<CloudFileVersion> FakeICloudDrive::unresolvedConflictVersions(const Platform::FileURL& url) const
{
    std::lock_guard guard(m_lock);
    return m_versions.value(keyOf(url));
}

// Notes the identifier but keeps the version in the table, so it is still listed as unresolved
// until removeOtherVersions drops the entry.
void FakeICloudDrive::markResolved(const Platform::FileURL&, const CloudFileVersion& version)
{
    std::lock_guard guard(m_lock);
    m_resolved.append(version.identifier);
}

// Drops the whole list for the item and succeeds even if there was none.
std::expected<void, MarkdownFileError> FakeICloudDrive::removeOtherVersions(const Platform::FileURL& url)
{
    std::lock_guard guard(m_lock);
    m_versions.remove(keyOf(url));
    return {};
}

} // namespace KelvoTest
