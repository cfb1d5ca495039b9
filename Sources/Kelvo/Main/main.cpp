#include <Kelvo/Shell/KelvoApplication.h>
#include <Kelvo/Shell/Relaunch.h>

#include <Platform/Core/Trace.h>

#include <QtCore/QByteArray>
#include <QtCore/QCommandLineParser>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
// The program's static initialisers, as the linker lists them.
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

namespace {

// KELVO_TRACE_LAUNCH: the launch's steps as "[launch] STEP NS" lines, NS on
// the wall clock (CLOCK_REALTIME) so that a script that started the program
// reads them against its own start (bench/launch-under-xvfb.sh).
constexpr const char* launchTrace = "KELVO_TRACE_LAUNCH";
// KELVO_TRACE_LAUNCH_END: the process ends at once after its first frame, so
// that a profiler run (callgrind) counts the launch up to it and no further.
constexpr const char* launchEnd = "KELVO_TRACE_LAUNCH_END";

void mark(QStringView step)
{
    if (!Platform::Trace::enabled(launchTrace))
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nanoseconds = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    Platform::Trace::write(u"[launch] ", step.toString() + u' ' + QString::number(nanoseconds));
}

// Marks the first expose of a window and the turn after it, once the frame
// it painted has gone to the screen.
class FirstFrameMark final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow*>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            mark(u"exposed");
            QTimer::singleShot(0, this, [] {
                mark(u"painted");
                if (Platform::Trace::enabled(launchEnd))
                    std::_Exit(0);
            });
        }
        return false;
    }
};

// Qt's GLib event loop writes to an event fd for every event posted and
// costs more per turn than Qt's own loop, and typing posts a score of events
// a key. GLib's loop is kept only where something runs on it: the GTK
// platform theme's native dialogs, which Qt picks on these desktops unless
// told otherwise. Not asked when the user has set QT_NO_GLIB: that decides.
bool usesGLibLoop()
{
    const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME").toLower();
    if (!theme.isEmpty())
        return theme.contains("gtk");
    const QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower();
    for (const QByteArray& desktop : desktops.split(':'))
        for (const char* gtk : {"gnome", "unity", "x-cinnamon", "mate", "xfce", "lxde", "pantheon", "budgie"})
            if (desktop == gtk)
                return true;
    return false;
}

// The program's pages that only its start reads: the relocations the loader
// applied (half a megabyte of records) and the static initialisers' code.
// Once the window is up they are never read again, yet they stay in the
// resident set, and the system maps 64 KB around every page touched. Handed
// back whole pages only: a page they share with other code or data stays.
// Clean pages of the program's file: should one be read again, it comes back
// from the page cache.
void dropStartupPages()
{
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const auto count = std::size_t(getauxval(AT_PHNUM));
    if (!headers)
        return;
    std::uintptr_t bias = 0;
    for (std::size_t index = 0; index < count; ++index)
        if (headers[index].p_type == PT_PHDR)
            bias = reinterpret_cast<std::uintptr_t>(headers) - headers[index].p_vaddr;
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Only within a segment the program never writes: dropping a written
    // page of a private mapping would bring back the file's bytes.
    const auto drop = [&](std::uintptr_t start, std::uintptr_t end) {
        start = (start + page - 1) & ~(page - 1);
        end &= ~(page - 1);
        for (std::size_t index = 0; index < count && start < end; ++index) {
            const ElfW(Phdr)& segment = headers[index];
            const std::uintptr_t from = bias + segment.p_vaddr;
            if (segment.p_type == PT_LOAD && !(segment.p_flags & PF_W) && from <= start
                && end <= from + segment.p_memsz) {
                madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
                return;
            }
        }
    };
    // An optimised build places them together, main among them: the page it
    // goes on running in comes back, with those the system maps around it.
    // Where they lie among the rest of the code (an unoptimised build), as
    // this function shows, they stay.
    std::uintptr_t first = UINTPTR_MAX;
    std::uintptr_t last = 0;
    for (auto* initialiser = __init_array_start; initialiser != __init_array_end; ++initialiser) {
        const auto address = reinterpret_cast<std::uintptr_t>(*initialiser);
        first = std::min(first, address);
        last = std::max(last, address);
    }
    const auto self = reinterpret_cast<std::uintptr_t>(&dropStartupPages);
    if (first < last && !(first <= self && self < last))
        drop(first, last);
    // The relocation records, found through the program's dynamic section;
    // the loader may have made its addresses absolute already.
    const ElfW(Dyn)* dynamic = nullptr;
    for (std::size_t index = 0; index < count; ++index)
        if (headers[index].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(bias + headers[index].p_vaddr);
    std::uintptr_t relocations = 0;
    std::uintptr_t relocationBytes = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry && entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA)
            relocations = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_RELASZ)
            relocationBytes = entry->d_un.d_val;
    }
    if (relocations == 0 || relocationBytes == 0)
        return;
    if (relocations < bias)
        relocations += bias;
    drop(relocations, relocations + relocationBytes);
}

} // namespace

int main(int argc, char** argv)
{
    mark(u"main");
    // glibc gives each thread that allocates an arena of its own, up to eight
    // per core, and keeps what they freed. Two arenas keep the main thread
    // apart from the pools and helpers; MALLOC_ARENA_MAX still decides.
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    const bool choosesLoop = !qEnvironmentVariableIsSet("QT_NO_GLIB") && !usesGLibLoop();
    if (choosesLoop)
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    // Not passed on to the render helper and the programs Kelvo opens.
    if (choosesLoop)
        qunsetenv("QT_NO_GLIB");
    mark(u"application");
    FirstFrameMark firstFrame;
    if (Platform::Trace::enabled(launchTrace) || Platform::Trace::enabled(launchEnd))
        app.installEventFilter(&firstFrame);
    QApplication::setApplicationName(QStringLiteral("Kelvo"));
    QApplication::setDesktopFileName(QStringLiteral("kelvo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelvo keeps notes as plain Markdown files in a folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("items"),
                                 QStringLiteral("Folders to open as the workspace, notes to open, kelvo: links."),
                                 QStringLiteral("[folder | note.md | kelvo://…]"));
    QCommandLineOption relaunchAfter(Kelvo::Relaunch::option,
                                     QStringLiteral("Start once the Kelvo with this process id has ended."),
                                     QStringLiteral("pid"));
    relaunchAfter.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(relaunchAfter);
    parser.process(app);
    // A relaunch: the old instance is still saving and holds the
    // single-instance server until it ends.
    if (const auto old = Kelvo::Relaunch::processID(parser.value(relaunchAfter)))
        Kelvo::Relaunch::waitForExit(*old);

    Kelvo::KelvoApplication kelvo;
    if (const auto exitCode = kelvo.launch(parser.positionalArguments()))
        return *exitCode;
    mark(u"shown");
    dropStartupPages();
    const int result = QApplication::exec();
    kelvo.finish();
    return result;
}
