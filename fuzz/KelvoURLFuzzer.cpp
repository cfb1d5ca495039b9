// A kelvo:// link from any program or web page through the router. Every
// link gives a command; every path it carries has no ".." component, no
// control character and no empty component; a folder or template is never
// absolute; the checked resolution keeps whatever it accepts at or below the
// root; and every command that would make another folder the workspace is
// one the user is asked about.

#include "FuzzSupport.h"

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

using namespace Editor;
using namespace Editor::KelvoURLCommands;

namespace {

void checkPath(const QString& path, bool mayBeAbsolute)
{
    Fuzz::check(!path.isEmpty(), "an empty path was accepted");
    Fuzz::check(mayBeAbsolute || !path.startsWith(u'/'), "an absolute workspace path was accepted");
    const QStringList components = path.split(u'/');
    for (qsizetype i = 0; i < components.size(); ++i) {
        Fuzz::check(components[i] != u"..", "a path with \"..\" was accepted");
        Fuzz::check(!components[i].isEmpty() || (i == 0 && path.startsWith(u'/')), "a path kept an empty component");
    }
    for (const QChar c : path)
        Fuzz::check(c.unicode() >= 0x20 && (c.unicode() < 0x7F || c.unicode() > 0x9F), "a control character passed");

    static const Platform::FileURL root(QStringLiteral("/nonexistent-kelvo-fuzz/root"));
    if (const auto resolved = KelvoURLRouter::resolve(path, root)) {
        const QString real = resolved->path();
        Fuzz::check(real == root.path() || real.startsWith(root.path() + u'/'), "a resolved path left the root");
    }
}

// A workspace with a folder inside and a folder beside it, made once.
struct Folders {
    QTemporaryDir base;
    Platform::FileURL root;
    Folders()
    {
        QDir(base.path()).mkpath(u"root/Inside"_qs);
        QDir(base.path()).mkpath(u"Beside/Deeper"_qs);
        root = Platform::FileURL(base.path() + u"/root"_qs);
    }
};

QString real(const QString& path)
{
    return Platform::FileURL(path).resolvingSymlinks().standardized().path();
}

// The workspace changes only after the user was asked: an absolute open
// path naming a folder other than the root is always the switch asked
// about, and nothing else ever is.
void checkWorkspaceSwitch(const KelvoURLCommand& command, const std::optional<Platform::FileURL>& root)
{
    const auto* open = command.as<Open>();
    const bool namesOtherFolder = open && open->path.startsWith(u'/') && QFileInfo(open->path).isDir()
                                  && (!root || real(open->path) != real(root->path()));
    const std::optional<Platform::FileURL> asked = KelvoURLRouter::workspaceSwitch(command, root);
    Fuzz::check(asked.has_value() == namesOtherFolder, "a workspace switch went unasked, or a non-switch was asked",
                open ? open->path : QString());
    if (asked)
        Fuzz::check(real(asked->path()) == real(open->path), "the folder asked about is not the one opened",
                    asked->path());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureCoreApplication(); // the refusal texts come from the string tables
    static const Folders folders;
    const QString text = Fuzz::Input(data, size).remainingText();
    const QString beside = QString::fromUtf8(QUrl::toPercentEncoding(folders.base.path() + u"/Beside/"_qs));
    const QString root = QString::fromUtf8(QUrl::toPercentEncoding(folders.root.path() + u'/'));
    for (const QString& link : {text, u"kelvo://open?path="_qs + text, u"kelvo://new?folder="_qs + text,
                                u"kelvo://open?path="_qs + beside + text, u"kelvo://open?path="_qs + root + text}) {
        const KelvoURLCommand command = KelvoURLRouter::route(link);
        checkWorkspaceSwitch(command, folders.root);
        checkWorkspaceSwitch(command, std::nullopt);
        if (const auto* open = command.as<Open>())
            checkPath(open->path, true);
        if (const auto* note = command.as<NewNote>()) {
            if (note->folder)
                checkPath(*note->folder, false);
            if (note->template_)
                Fuzz::check(
                    KelvoURLRouter::safePath(*note->template_, KelvoURLRouter::PathScope::workspace).has_value(),
                    "a template path that leaves the workspace was carried");
        }
    }
    return 0;
}
