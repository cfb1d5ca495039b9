// The file operations of the open workspace: create, rename, delete, move,
// place, duplicate and import, with the sidebar bookkeeping that follows an
// item to its new name.
#include <Editor/Model/Workspace.h>

#include <Editor/Model/FreeName.h>
#include <Editor/Model/NoteTitle.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtGui/QDesktopServices>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace Editor {

namespace {

using Error = WorkspaceFileOperationError;
using Code = WorkspaceFileOperationError::Code;

// The three overloads let a method return any kind of failure with one call, whatever its own
// result type, because std::unexpected converts to any std::expected with the same error type.
std::unexpected<Error> fail(Code code)
{
    return std::unexpected(Error::of(code));
}
std::unexpected<Error> fail(const MarkdownFileError& error)
{
    return std::unexpected(Error::from(error));
}
// A system error is first turned into a note-file error by Error::from, so callers receive it
// under Code::file with fileError set.
std::unexpected<Error> fail(const Platform::FileSystemError& error)
{
    return std::unexpected(Error::from(error));
}
// A folder reached through a link to elsewhere is someone else's: nothing
// is made or copied there, nor is a note that is such a link copied.
std::unexpected<Error> leadsOutside(const Platform::FileURL& item)
{
    return fail(Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, item.path()});
}
// Reads errno, so it has to be called straight after the system call that failed, before another
// call can overwrite the value.
std::unexpected<Error> failWithErrno(const QString& path)
{
    return fail(Platform::FileSystemError::fromErrno(errno, path));
}

// Gives the path as bytes for the POSIX calls. Callers use constData() within the same full
// expression, which keeps the temporary array alive until the call returns.
QByteArray encoded(const Platform::FileURL& url)
{
    return url.systemPath();
}

// Uses lstat, so a link counts as existing even when its target is gone: the link itself already
// takes up the name.
bool exists(const Platform::FileURL& url)
{
    struct stat info { };
    return ::lstat(encoded(url).constData(), &info) == 0;
}

// The path with `old` at its front replaced by `replacement`, or none.
std::optional<QString> rebased(const QString& path, const QString& old, const QString& replacement)
{
    // With old "/n/a" and replacement "/n/b", the path "/n/a/c.md" keeps its tail "/c.md" and
    // becomes "/n/b/c.md". A path outside old gives none, which callers read as "leave it alone".
    if (!Platform::isPathInside(path, old))
        return std::nullopt;
    return replacement + path.mid(old.size());
}

// Expects the extension without its dot. Lowercasing first makes "MD" and "md" equal.
bool isNoteExtension(const QString& extension)
{
    return MarkdownFile::markdownExtensions().contains(extension.toLower());
}

// The extension after the name's last dot, none for "name" or ".name".
QString extensionOf(const QString& name)
{
    // For "draft.v2.md" the result is "md". A dot at position 0 marks a hidden name rather than an
    // extension, hence the test for greater than 0.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

bool isRefusedCharacter(char32_t c)
{
    return Platform::Unicode::isControl(c) || Platform::Unicode::isNewline(c);
}

// The place for new items when the caller names no folder and no workspace folder is open.
Platform::FileURL homeFolder()
{
    return Platform::FileURL(QDir::homePath());
}

// Reads, renames the note in its first line and writes a fresh copy back.
std::expected<void, MarkdownFileError> renameInFirstLine(const Platform::FileURL& copy)
{
    // The disk identity is taken before the read and handed to write, so the two refer to the same
    // state of the copy. Taking it after the read could vouch for content that was never read.
    const MarkdownFile file(copy);
    // Written only over the copy as read.
    const auto seen = file.diskIdentity();
    const auto text = file.read(true);
    if (!text)
        return std::unexpected(text.error());
    // The new name is the copy's file name without its extension, so "Plan copy 2.md" is named
    // "Plan copy 2" in its text.
    const auto written
        = file.write(NoteTitle::replacingName(*text, copy.deletingPathExtension().lastPathComponent()), seen);
    if (!written)
        return std::unexpected(written.error());
    return {};
}

// Removes a file, a link or a whole folder for good, without the trash. It serves to clean up
// copies made here and to finish a move across file systems.
std::expected<void, Platform::FileSystemError> removeItem(const Platform::FileURL& url)
{
    struct stat info { };
    // lstat does not follow links, so a link to a folder goes to unlink below and the folder's
    // contents stay untouched.
    if (::lstat(encoded(url).constData(), &info) != 0)
        return std::unexpected(Platform::FileSystemError::fromErrno(errno, url.path()));
    if (S_ISDIR(info.st_mode)) {
        // removeRecursively reports just true or false, so there is no errno to pass on and the
        // error carries 0.
        if (!QDir(url.path()).removeRecursively())
            return std::unexpected(Platform::FileSystemError{Platform::FileSystemError::Code::ioError, 0, url.path()});
        return {};
    }
    if (::unlink(encoded(url).constData()) != 0)
        return std::unexpected(Platform::FileSystemError::fromErrno(errno, url.path()));
    return {};
}

// A move that never replaces; across file systems a copy that never
// replaces, then the source is removed. When that removal fails part way
// the complete copy is kept, so nothing is lost.
std::expected<void, Platform::FileSystemError> moveItem(const Platform::FileURL& from, const Platform::FileURL& to)
{
    auto moved = Platform::FileSystem::moveWithoutReplacing(from, to);
    // Success and failures other than crossDevice end here. A taken name must not fall through to
    // the copy.
    if (moved || moved.error().code != Platform::FileSystemError::Code::crossDevice)
        return moved;
    if (auto copied = Platform::FileSystem::copyWithoutReplacing(from, to); !copied)
        return copied;
    // The source goes last, after the copy is complete. An error here reaches the caller as a
    // failed move even though the copy stands at the new place.
    return removeItem(from);
}

} // namespace

// Returns the trimmed name, the fallback when nothing but white space was typed, or invalidName.
// Without a fallback a blank name is refused. The fallback is returned unchecked, so callers must
// pass a valid one.
std::expected<QString, MarkdownFileError> Workspace::validName(const QString& typed,
                                                               const std::optional<QString>& fallback)
{
    const QString name = Platform::trimmedWhitespaceAndNewlines(typed).toString();
    if (name.isEmpty()) {
        if (fallback)
            return *fallback;
        return std::unexpected(MarkdownFileError::of(MarkdownFileError::Code::invalidName));
    }
    // A leading dot would make a hidden item, and a slash would turn the name into a path.
    bool refused = name.startsWith(u'.') || name.contains(u'/') || name.contains(u':');
    for (qsizetype index = 0; !refused && index < name.size(); ++index) {
        const char32_t c = Platform::Unicode::codePointAt(name, index);
        refused = isRefusedCharacter(c);
        // A code point above 0xFFFF takes two UTF-16 units. The extra step skips the second one,
        // which would otherwise be read as a character of its own.
        if (c > 0xFFFF)
            ++index;
    }
    if (refused)
        return std::unexpected(MarkdownFileError::of(MarkdownFileError::Code::invalidName));
    return name;
}

// Create -------------------------------------------------------------------------

Workspace::Result<MarkdownFile> Workspace::createNote(const QString& typed,
                                                      const std::optional<Platform::FileURL>& given)
{
    // The given folder comes first, then the open root, then the home folder. The containment
    // check below applies just while a root is open.
    const Platform::FileURL folder = given ? *given : m_root ? *m_root : homeFolder();
    if (m_root && !contains(folder))
        return leadsOutside(folder);
    const auto name = validName(typed, QStringLiteral("Untitled"));
    if (!name)
        return fail(name.error());
    QString base = *name;
    QString extension = extensionOf(*name);
    // "Plan.md" is split into "Plan" and "md", the extra 1 in the chop being the dot. "v1.2" ends
    // in no note extension, so it stays whole as the base and becomes "v1.2.md".
    if (isNoteExtension(extension))
        base.chop(extension.size() + 1);
    else
        extension = QStringLiteral("md");

    // Attempt 1 gives "Plan.md" and attempt 2 "Plan 2.md": the number goes before the extension,
    // so the file remains a note.
    const auto names = [&](int attempt) {
        return (attempt == 1 ? base : base + u' ' + QString::number(attempt)) + u'.' + extension;
    };
    Platform::FileSystem::WriteOptions exclusive;
    // An existing note must not be overwritten. The write itself refuses a taken name, which
    // leaves no gap between a check and the write.
    exclusive.replaceExisting = false;
    const auto written = FreeName::make(folder, names, [&](const Platform::FileURL& target) {
        // The heading is taken from the name being tried, not from the typed one, so "Plan 2.md"
        // starts with "# Plan 2" and file name and first line agree.
        const QString title = target.deletingPathExtension().lastPathComponent();
        const auto made = Platform::FileSystem::writeAtomically(
            target, MarkdownFile::encode(QStringLiteral("# ") + title + QStringLiteral("\n\n")), exclusive);
        return made ? std::expected<void, Platform::FileSystemError>() : std::unexpected(made.error());
    });
    if (!written)
        return fail(written.error());
    const Platform::FileURL url = written->standardized();
    rescan();
    select(url);
    return MarkdownFile(url);
}

// Works like createNote but makes a folder, "New Folder" when nothing is typed, and marks it as
// expanded instead of selecting it.
Workspace::Result<Platform::FileURL> Workspace::createFolder(const QString& typed,
                                                             const std::optional<Platform::FileURL>& given)
{
    const Platform::FileURL parent = given ? *given : m_root ? *m_root : homeFolder();
    if (m_root && !contains(parent))
        return leadsOutside(parent);
    const auto name = validName(typed, QStringLiteral("New Folder"));
    if (!name)
        return fail(name.error());
    // mkpath also succeeds when the folder already exists, so this fails just when the parent is
    // missing and cannot be made.
    if (!QDir().mkpath(parent.path()))
        return fail(Platform::FileSystemError{Platform::FileSystemError::Code::ioError, 0, parent.path()});
    const auto made = FreeName::makeFolder(
        parent, [&](int attempt) { return attempt == 1 ? *name : *name + u' ' + QString::number(attempt); });
    if (!made)
        return fail(made.error());
    rescan();
    // m_expanded is compared by path text elsewhere, so the path is standardized before it goes
    // in.
    insertExpanded(made->standardized().path());
    return *made;
}

// Rename -------------------------------------------------------------------------

Workspace::Result<Platform::FileURL> Workspace::renameDestination(const Platform::FileURL& item,
                                                                  const QString& typed) const
{
    // There is no fallback here: a blank name is an error, since the item already has a name to
    // keep.
    const auto name = validName(typed, std::nullopt);
    if (!name)
        return fail(name.error());
    struct stat info { };
    if (::lstat(encoded(item).constData(), &info) != 0)
        return failWithErrno(item.path());
    QString fileName = *name;
    const QString current = item.pathExtension();
    // A file keeps its extension when the typed name has no note extension: "Plan.md" renamed to
    // "Ideas" becomes "Ideas.md", and "v1.2" becomes "v1.2.md". Folders take the name as typed.
    // Since lstat is used, a link to a folder is treated as a file here.
    if (!S_ISDIR(info.st_mode) && !isNoteExtension(extensionOf(*name)) && !current.isEmpty())
        fileName += u'.' + current;
    const Platform::FileURL destination = item.deletingLastPathComponent().appending(fileName);
    if (auto valid = validateRenameDestination(item, destination); !valid)
        return std::unexpected(valid.error());
    return destination;
}

// Accepts a destination in the same parent folder whose name passes validName unchanged and is
// still free. Both rename overloads depend on it, as a destination can also be passed in without
// going through renameDestination.
Workspace::Result<void> Workspace::validateRenameDestination(const Platform::FileURL& from,
                                                             const Platform::FileURL& to) const
{
    const auto invalid = [] { return fail(MarkdownFileError::of(MarkdownFileError::Code::invalidName)); };
    if (from.isEmpty() || to.isEmpty())
        return invalid();
    if (from.deletingLastPathComponent().standardized() != to.deletingLastPathComponent().standardized())
        return invalid();
    const QString name = to.lastPathComponent();
    const auto checked = validName(name, std::nullopt);
    if (!checked)
        return fail(checked.error());
    // validName trims, so a difference means the name had white space at its ends. "Plan " is
    // refused here rather than silently changed to "Plan".
    if (*checked != name)
        return invalid();
    // Comes before the exists check, which would otherwise find the item itself and call its own
    // name taken.
    if (from.standardized() == to.standardized())
        return {};
    if (exists(to))
        return fail(MarkdownFileError::withMessage(QStringLiteral("An item named “%1” already exists.").arg(name)));
    return {};
}

// Works out the full destination from the typed name, then leaves the move and the bookkeeping to
// the overload below.
Workspace::Result<Platform::FileURL> Workspace::rename(const Platform::FileURL& item, const QString& name)
{
    const auto destination = renameDestination(item, name);
    if (!destination)
        return destination;
    return rename(item, *destination);
}

// Renames on disk first and updates the sidebar state after that, so a failed move leaves the
// selection, the expanded folders and the order as they were.
Workspace::Result<Platform::FileURL> Workspace::rename(const Platform::FileURL& item,
                                                       const Platform::FileURL& destination)
{
    if (auto valid = validateRenameDestination(item, destination); !valid)
        return std::unexpected(valid.error());
    // An unchanged name is a success with nothing to do: no move, no signals and no write of the
    // order.
    if (item.standardized() == destination.standardized())
        return item;
    FreeName::beforeCommit(destination);
    // The tree follows the move below: the watcher's report of it (a folder's
    // with every entry inside) would only rebuild the same tree again, on
    // the main thread.
    m_ownWrites.recordTree(item);
    m_ownWrites.recordTree(destination);
    if (auto moved = Platform::FileSystem::moveWithoutReplacing(item, destination); !moved) {
        // Validation found the name free, but another program may have taken it since. The user
        // then gets the same message as from the earlier check.
        if (moved.error().code == Platform::FileSystemError::Code::alreadyExists)
            return fail(MarkdownFileError::withMessage(
                QStringLiteral("An item named “%1” already exists.").arg(destination.lastPathComponent())));
        return fail(moved.error());
    }
    retargetState(item, destination);
    retargetOrder(item, destination);
    relocateInTree(item, destination);
    return destination;
}

// Carries the expanded folders and the selection over to the new path, including those deeper
// inside a moved folder. After "/n/a" becomes "/n/b", an expanded "/n/a/c" is stored as "/n/b/c".
void Workspace::retargetState(const Platform::FileURL& from, const Platform::FileURL& to)
{
    const QString oldPath = from.standardized().path();
    const QString newPath = to.standardized().path();
    QSet<QString> expanded;
    // Entries outside the moved item come back from rebased as none and are kept as they are.
    for (const QString& entry : std::as_const(m_expanded))
        expanded.insert(rebased(entry, oldPath, newPath).value_or(entry));
    m_expanded = expanded;
    emit expandedChanged();
    if (m_selection) {
        // selectionChanged goes out just when the selected path was really rebased, while
        // expandedChanged above is sent on each call.
        if (const auto moved = rebased(m_selection->standardized().path(), oldPath, newPath)) {
            m_selection = Platform::FileURL(*moved);
            emit selectionChanged();
        }
    }
}

// Keeps the manual sidebar order in step with a rename or a move. It works on a copy, so an
// operation that touches no list sends no signal and writes no file.
void Workspace::retargetOrder(const Platform::FileURL& from, const Platform::FileURL& to)
{
    if (!m_root)
        return;
    const Platform::FileURL oldParent = from.deletingLastPathComponent().standardized();
    const Platform::FileURL newParent = to.deletingLastPathComponent().standardized();
    const QString oldKey = WorkspaceTree::orderKey(oldParent, *m_root);
    WorkspaceOrder order = m_order;
    // Within one folder the item keeps its position under the new name. When it leaves, its name
    // is dropped from the old folder's list and not added to the new one, where unlisted items
    // sort after the listed ones.
    if (oldParent == newParent)
        order.rename(from.lastPathComponent(), to.lastPathComponent(), oldKey);
    else
        order.remove(from.lastPathComponent(), oldKey);
    // A folder's own list, and those of its subfolders, are stored under keys made from its path,
    // so they have to move to the new path as well.
    order.retargetFolder(WorkspaceTree::orderKey(from, *m_root), WorkspaceTree::orderKey(to, *m_root));
    if (order != m_order) {
        m_order = order;
        emit orderChanged();
        saveOrder();
    }
}

// A failure is reported rather than returned, because the operation that changed the order has
// already taken effect.
void Workspace::saveOrder()
{
    if (!m_root)
        return;
    if (auto saved = m_order.save(*m_root); !saved)
        report(QStringLiteral("Kelvo could not save the sidebar order: ") + saved.error().localizedDescription());
}

// Delete -------------------------------------------------------------------------

Workspace::Result<void> Workspace::delete_(const Platform::FileURL& item)
{
    // Runs before any state is touched: if the item cannot go to the trash, selection and
    // expansion stay as they were.
    if (auto trashed = Platform::FileSystem::moveToTrash(item); !trashed)
        return fail(trashed.error());
    const QString gone = item.standardized().path();
    // Deleting a folder also clears a selection deeper inside it, which would otherwise point at a
    // note that is gone.
    if (m_selection && Platform::isPathInside(m_selection->standardized().path(), gone)) {
        m_selection.reset();
        emit selectionChanged();
    }
    // The saved order is not edited here. A leftover name does no harm, since ordering goes
    // through the nodes present and looks up their positions.
    QSet<QString> expanded;
    for (const QString& entry : std::as_const(m_expanded)) {
        if (!Platform::isPathInside(entry, gone))
            expanded.insert(entry);
    }
    m_expanded = expanded;
    emit expandedChanged();
    rescan();
    return {};
}

// Move and place ------------------------------------------------------------------

Workspace::Result<Platform::FileURL> Workspace::moveDestination(const Platform::FileURL& item,
                                                                const Platform::FileURL& target) const
{
    if (item.isEmpty() || target.isEmpty() || !containsEntry(item) || !contains(target))
        return fail(Code::outsideWorkspace);
    // The target may be a link to a folder, so the folder test and the cycle test work on the
    // place it leads to.
    const Platform::FileURL resolvedTarget = target.resolvingSymlinks().standardized();
    struct stat targetInfo { };
    if (::stat(encoded(resolvedTarget).constData(), &targetInfo) != 0)
        return failWithErrno(target.path());
    if (!S_ISDIR(targetInfo.st_mode))
        return fail(Code::notFolder);
    const Platform::FileURL resolvedItem = item.resolvingSymlinks().standardized();
    struct stat itemInfo { };
    // lstat looks at the item itself, so a link to a folder is not seen as a folder in the cycle
    // test. A real folder "/n/a" dropped on "/n/a/b" is refused there.
    if (::lstat(encoded(item).constData(), &itemInfo) != 0)
        return failWithErrno(item.path());
    // A link to a folder may go anywhere: only the link moves.
    if (S_ISDIR(itemInfo.st_mode) && Platform::isPathInside(resolvedTarget.path(), resolvedItem.path()))
        return fail(Code::folderCycle);
    const auto folder = directoryDestination(target);
    if (!folder)
        return fail(Code::notFolder);
    const Platform::FileURL candidate = folder->appending(item.lastPathComponent()).standardized();
    // Dropping an item on the folder it is already in returns the item itself, which move takes as
    // nothing to do. This must precede the exists check, which would find that same item.
    if (resolvedTarget == item.deletingLastPathComponent().resolvingSymlinks().standardized())
        return item;
    if (exists(candidate))
        return fail(MarkdownFileError::withMessage(
            QStringLiteral("An item named “%1” already exists there.").arg(candidate.lastPathComponent())));
    return candidate;
}

// Moves the item into the folder that moveDestination settles on, then carries selection,
// expansion, order and tree along. These follow the disk move, so a failure returns before they
// change.
Workspace::Result<Platform::FileURL> Workspace::move(const Platform::FileURL& item, const Platform::FileURL& target)
{
    const auto destination = moveDestination(item, target);
    if (!destination)
        return destination;
    if (destination->standardized() == item.standardized())
        return item;
    // Shared by the link and the ordinary branch, for a name that was taken after moveDestination
    // found it free.
    const auto alreadyThere = [&] {
        return fail(MarkdownFileError::withMessage(
            QStringLiteral("An item named “%1” already exists there.").arg(destination->lastPathComponent())));
    };
    struct stat info { };
    if (::lstat(encoded(item).constData(), &info) != 0)
        return failWithErrno(item.path());

    // As for a rename: the tree follows the move below.
    m_ownWrites.recordTree(item);
    m_ownWrites.recordTree(*destination);
    bool moved = false;
    if (S_ISLNK(info.st_mode)) {
        QByteArray buffer(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded(item).constData(), buffer.data(), size_t(buffer.size()));
        // readlink adds no terminating zero, so the text is cut to the returned length. A failed
        // call gives an empty text.
        const QString linkText = length < 0 ? QString() : QFile::decodeName(buffer.left(length));
        // A relative link would point elsewhere from its new folder: make it
        // anew pointing at the same item, then remove the old one. Its
        // target is never moved.
        if (!linkText.isEmpty() && !linkText.startsWith(u'/')) {
            // A link in "/n/a" reading "../b/y.md" is joined to "/n/a/../b/y.md" and standardized
            // to "/n/b/y.md", which holds from any folder.
            const QString absolute = item.deletingLastPathComponent().appending(linkText).standardized().path();
            FreeName::beforeCommit(*destination);
            // symlink fails with EEXIST on a taken name, so this way of moving never replaces
            // anything either.
            if (::symlink(QFile::encodeName(absolute).constData(), encoded(*destination).constData()) != 0)
                return errno == EEXIST ? alreadyThere() : failWithErrno(destination->path());
            if (::unlink(encoded(item).constData()) != 0) {
                // The error is built before the new link is taken back, because that second unlink
                // may change errno. Taking it back leaves the old link as the single one.
                const auto error = failWithErrno(item.path());
                ::unlink(encoded(*destination).constData());
                return error;
            }
            moved = true;
        }
    }
    // Files, folders and links with an absolute target come this way, since their place does not
    // affect what they hold or point at.
    if (!moved) {
        FreeName::beforeCommit(*destination);
        if (auto result = moveItem(item, *destination); !result) {
            if (result.error().code == Platform::FileSystemError::Code::alreadyExists)
                return alreadyThere();
            return fail(result.error());
        }
    }
    retargetState(item, *destination);
    retargetOrder(item, *destination);
    // Expands the receiving folder, so that the moved item can be seen in its new place.
    insertExpanded(destination->deletingLastPathComponent().standardized().path());
    relocateInTree(item, *destination);
    return *destination;
}

// Changes just the sidebar order within the item's own folder, and nothing moves on disk. The item
// goes before the anchor, or last without a usable one.
void Workspace::place(const Platform::FileURL& item, const std::optional<Platform::FileURL>& anchor)
{
    if (!m_root || !contains(item))
        return;
    const Platform::FileURL folder = item.deletingLastPathComponent().standardized();
    const QString key = WorkspaceTree::orderKey(folder, *m_root);
    // The names are collected as the tree shows them now, so the first placement in a folder fixes
    // the position of its other items too.
    QStringList current;
    if (const WorkspaceNode* node = WorkspaceTree::find(folder, m_tree)) {
        for (const auto& child : node->children)
            current << child.name();
    }
    const QString name = item.lastPathComponent();
    std::optional<QString> anchorName;
    // An anchor in another folder, or the item itself, is ignored, and the item then goes to the
    // end.
    if (anchor && anchor->deletingLastPathComponent().standardized() == folder && anchor->lastPathComponent() != name)
        anchorName = anchor->lastPathComponent();
    WorkspaceOrder order = m_order;
    order.place(name, anchorName, key, current);
    // Dropping an item back where it was ends here, without a signal, a write or a rescan.
    if (order == m_order)
        return;
    m_order = order;
    emit orderChanged();
    saveOrder();
    rescan();
}

// Duplicate and import -----------------------------------------------------------

Workspace::Result<Platform::FileURL> Workspace::duplicate(const Platform::FileURL& note)
{
    const QString base = note.deletingPathExtension().lastPathComponent();
    const QString extension = note.pathExtension();
    // The suffix includes its dot, or is empty for a name without an extension, so no stray dot is
    // added to the copy's name.
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    const Platform::FileURL folder = note.deletingLastPathComponent();
    if (m_root && !contains(folder))
        return leadsOutside(folder);
    // A note that is a link to someone's file elsewhere is never read as
    // one of the folder's own: its copy would bring that file in unasked.
    if (linksOutside(note))
        return leadsOutside(note);
    // "Plan.md" gives "Plan copy.md" first, then "Plan copy 2.md" and so on.
    const FreeName::Names names = [&](int attempt) {
        return base + QStringLiteral(" copy") + (attempt == 1 ? QString() : u' ' + QString::number(attempt)) + suffix;
    };
    struct stat info { };
    if (::lstat(encoded(note).constData(), &info) != 0)
        return failWithErrno(note.path());
    // A copy of a link would be a second link to the same file, and naming
    // the copy after its first line would rewrite that file: the copy of a
    // note linked inside the folder is a file of its own holding the note's
    // text, written once, already named in its first line.
    if (S_ISLNK(info.st_mode)) {
        const auto bytes = Platform::FileSystem::readFile(note);
        if (!bytes)
            return fail(bytes.error());
        const auto text = MarkdownFile::decode(*bytes);
        if (!text)
            return fail(text.error());
        // The text is named anew for the target being tried, so the number in the file name also
        // appears in the first line.
        const auto written = FreeName::write(folder, names, [&](const Platform::FileURL& target) {
            const QString named = NoteTitle::replacingName(*text, target.deletingPathExtension().lastPathComponent());
            return MarkdownFile::encode(named, *bytes);
        });
        if (!written)
            return fail(written.error());
        rescan();
        select(*written);
        return *written;
    }
    const auto copied = FreeName::copy(folder, names, note);
    if (!copied)
        return fail(copied.error());
    const Platform::FileURL copy = *copied;
    // An ordinary note is copied first and named afterwards. If the naming fails, the copy is
    // removed, so no copy is left with the original's title.
    if (auto renamed = renameInFirstLine(copy); !renamed) {
        if (auto removed = removeItem(copy); !removed) {
            // The copy is still on disk in this case, so the message names it and gives both
            // reasons.
            return fail(MarkdownFileError::withMessage(
                QStringLiteral("The copy “%1” could not be named after its first line nor removed. ")
                    .arg(copy.lastPathComponent())
                + renamed.error().localizedDescription() + u' ' + removed.error().localizedDescription()));
        }
        return fail(renamed.error());
    }
    rescan();
    select(copy);
    return copy;
}

// Copies notes and folders from anywhere into one folder and returns the copies in the order
// given. The originals are not changed.
Workspace::Result<QList<Platform::FileURL>> Workspace::importFiles(const QList<Platform::FileURL>& urls,
                                                                   const std::optional<Platform::FileURL>& given)
{
    const Platform::FileURL target = given ? *given : m_root ? *m_root : homeFolder();
    // When directoryDestination gives no folder, the target itself goes on to the checks below,
    // which refuse it unless it is a folder.
    const Platform::FileURL folder = directoryDestination(target).value_or(target);
    if (m_root && !contains(folder))
        return leadsOutside(folder);
    const Platform::FileURL resolvedFolder = folder.resolvingSymlinks().standardized();
    struct stat folderInfo { };
    if (::stat(encoded(resolvedFolder).constData(), &folderInfo) != 0)
        return failWithErrno(folder.path());
    if (!S_ISDIR(folderInfo.st_mode))
        return fail(Code::notFolder);

    QList<Platform::FileURL> copies;
    for (const Platform::FileURL& url : urls) {
        // A dropped link is resolved first, so what arrives is a copy of the item it leads to,
        // under that item's name.
        const Platform::FileURL source = url.resolvingSymlinks().standardized();
        struct stat info { };
        if (::stat(encoded(source).constData(), &info) != 0)
            return failWithErrno(url.path());
        const bool isFolder = S_ISDIR(info.st_mode);
        if (!isFolder && !(S_ISREG(info.st_mode) && isNoteExtension(url.pathExtension())))
            return fail(Code::unsupportedFile);
        // Importing "/n" into "/n/a" would make the copy part of its own source.
        if (isFolder && Platform::isPathInside(resolvedFolder.path(), source.path()))
            return fail(Code::folderCycle);

        const QString name = source.lastPathComponent();
        // A folder name is not split at its dot: "v1.2" becomes "v1.2 2", while the note "Plan.md"
        // becomes "Plan 2.md".
        const QString stem = isFolder ? name : source.deletingPathExtension().lastPathComponent();
        const QString suffix = isFolder || source.pathExtension().isEmpty() ? QString() : u'.' + source.pathExtension();
        const auto copied = FreeName::copy(
            folder, [&](int attempt) { return attempt == 1 ? name : stem + u' ' + QString::number(attempt) + suffix; },
            source);
        if (!copied)
            return fail(copied.error());
        const Platform::FileURL candidate = *copied;
        // The first line is rewritten just for a note that had to take a numbered name. One that
        // kept its name, and any folder, stays as copied.
        if (!isFolder && candidate.lastPathComponent() != name) {
            if (auto renamed = renameInFirstLine(candidate); !renamed) {
                if (auto removed = removeItem(candidate); !removed)
                    return fail(removed.error());
                return fail(renamed.error());
            }
        }
        copies.append(candidate);
    }
    // One rescan after the loop covers all the copies.
    rescan();
    return copies;
}

// Puts back an order, expansion and selection recorded earlier, without comparing them to the
// present ones, so the three signals always go out. The order is also saved, and the rescan comes
// last, when all three are in place.
void Workspace::restoreOperationState(const WorkspaceOrder& order, const QSet<QString>& expanded,
                                      const std::optional<Platform::FileURL>& selection)
{
    m_order = order;
    emit orderChanged();
    m_expanded = expanded;
    emit expandedChanged();
    m_selection = selection;
    emit selectionChanged();
    saveOrder();
    rescan();
}

// Hand-offs to the desktop ----------------------------------------------------------

void Workspace::revealInFinder(const Platform::FileURL& url)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, which is left empty.
    call << QStringList{url.toQUrl().toString()} << QString();
    // Blocks the calling thread for up to 2000 milliseconds. An error reply or a timeout leads to
    // the fallback, which opens the containing folder without selecting the item.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(url.deletingLastPathComponent().toQUrl());
}

void Workspace::openInDefaultApp(const Platform::FileURL& url)
{
    QDesktopServices::openUrl(url.toQUrl());
}

} // namespace Editor
