// A kelvo:// link from any program or web page through the router. Every
// link gives a command; every path it carries has no ".." component, no
// control character and no empty component; a folder or template is never
// absolute; and the checked resolution keeps whatever it accepts at or
// below the root.

#include "FuzzSupport.h"

#include <Editor/Links/KelvoURLRouter.h>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureCoreApplication(); // the refusal texts come from the string tables
    const QString text = Fuzz::Input(data, size).remainingText();
    for (const QString& link : {text, u"kelvo://open?path="_qs + text, u"kelvo://new?folder="_qs + text}) {
        const KelvoURLCommand command = KelvoURLRouter::route(link);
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
