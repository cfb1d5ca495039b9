/*
 * Makes files, copies and folders under a free name by looking for one and then creating
 * exclusively. The public makers differ only in the callback they hand to `make`, which owns the
 * search, the test hook and the retries. A name found free is only a guess: the callback's refusal
 * to replace anything is what protects an item that turns up in between.
 */
#include <Editor/Model/FreeName.h>

#include <QtCore/QFile>

#include <cerrno>
#include <sys/stat.h>

namespace Editor::FreeName {

namespace {

// How many names taken between check and use we step over; only a busy
// adversary gets this far.
constexpr int maxClashes = 100;

std::function<void(const Platform::FileURL&)>& hook()
{
    static std::function<void(const Platform::FileURL&)> function;
    return function;
}

} // namespace

std::expected<Platform::FileURL, Platform::FileSystemError> make(const Platform::FileURL& folder, const Names& names,
                                                                 const Make& make)
{
    int attempt = 1;
    // Only `alreadyExists` leads to another try; other errors return at once. With `maxClashes` at
    // 100, the 101st clash is returned as the error.
    for (int clashes = 0;; ++clashes) {
        attempt = firstFreeAttempt(folder, names, attempt);
        const Platform::FileURL target = folder.appending(names(attempt));
        beforeCommit(target);
        const auto made = make(target);
        if (made)
            return target;
        if (made.error().code != Platform::FileSystemError::Code::alreadyExists || clashes >= maxClashes)
            return std::unexpected(made.error());
        // The search goes on past the name just lost, so numbers never go back within one call.
        ++attempt;
    }
}

// `lstat` does not follow links, so a dangling one still takes its name. With attempts 1 and 2
// taken, this returns 3. Any `lstat` failure ends the search, leaving other errors for the making
// step to meet.
int firstFreeAttempt(const Platform::FileURL& folder, const Names& names, int from)
{
    for (int attempt = from;; ++attempt) {
        struct stat info { };
        if (::lstat(folder.appending(names(attempt)).systemPath().constData(), &info) != 0)
            return attempt;
    }
}

std::expected<Platform::FileURL, Platform::FileSystemError> write(const Platform::FileURL& folder, const Names& names,
                                                                  QByteArrayView bytes)
{
    return write(folder, names, [&](const Platform::FileURL&) { return bytes.toByteArray(); });
}

std::expected<Platform::FileURL, Platform::FileSystemError> write(const Platform::FileURL& folder, const Names& names,
                                                                  const Content& content)
{
    Platform::FileSystem::WriteOptions exclusive;
    exclusive.replaceExisting = false;
    return make(folder, names, [&](const Platform::FileURL& target) {
        // `content` is asked again for each name tried, so the bytes match the name finally used.
        const auto written = Platform::FileSystem::writeAtomically(target, content(target), exclusive);
        return written ? std::expected<void, Platform::FileSystemError>() : std::unexpected(written.error());
    });
}

std::expected<Platform::FileURL, Platform::FileSystemError> copy(const Platform::FileURL& folder, const Names& names,
                                                                 const Platform::FileURL& source)
{
    return make(folder, names, [&](const Platform::FileURL& target) {
        return Platform::FileSystem::copyWithoutReplacing(source, target);
    });
}

std::expected<Platform::FileURL, Platform::FileSystemError> makeFolder(const Platform::FileURL& folder,
                                                                       const Names& names)
{
    return make(folder, names, [](const Platform::FileURL& target) -> std::expected<void, Platform::FileSystemError> {
        // `mkdir` fails with EEXIST on anything already there, links included, which gives the
        // exclusive creation that `make` needs.
        if (::mkdir(target.systemPath().constData(), 0777) != 0)
            return std::unexpected(Platform::FileSystemError::fromErrno(errno, target.path()));
        return {};
    });
}

void setBeforeCommitHook(std::function<void(const Platform::FileURL&)> function)
{
    hook() = std::move(function);
}

// An empty hook is skipped, so setting `{}` turns it off.
void beforeCommit(const Platform::FileURL& url)
{
    if (hook())
        hook()(url);
}

} // namespace Editor::FreeName
