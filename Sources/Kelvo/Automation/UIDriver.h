#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace Editor {
class EditorSettings;
struct GraphNode;
struct GraphPoint;
} // namespace Editor

namespace Kelvo {

class AppState;
class PendingWork;
struct EditorHandle;
struct ScriptError;

// The automation script runner: a script from the environment, carried out
// one step at a time against the live application. Each step is offered to
// the command groups in a fixed order; its reply goes into the transcript;
// after the step's pause (and its pending work) a dump section is appended
// and a window picture taken; the run ends with the summary and quits.
// Everything is static, main thread only; the environment is read each time
// it is needed.
class UIDriver {
public:
    UIDriver() = delete;

    // One command group: the word, the argument, every part, the state and
    // the editor. None: the word is not the group's.
    using Group = std::function<std::optional<QString>(const QString& word, const QString& argument,
                                                       const QStringList& parts, AppState&, EditorHandle&)>;
    // The fixed places of the groups, asked in this order.
    struct CommandGroups {
        Group document; // notes, folders, windows
        Group tag;      // tags and the sidebar mode
        Group panel;    // filter, window size, settings, search, find, quick open, templates
        Group graph;    // the relationship graph
        Group editing;  // the editor, pauses, menus, settings, export, quitting

        static CommandGroups standard();
    };
    // Tests put a group of their own in a place and restore standard().
    static inline CommandGroups groups = CommandGroups::standard();
    // The benchmark build's graph runs and frame timings (bench/Automation),
    // asked after the graph group; empty in the program itself.
    static inline Group benchmarkCommands;

    // The groups as the application has them.
    static std::optional<QString> documentCommand(const QString& word, const QString& argument, AppState& state);
    static std::optional<QString> tagCommand(const QString& word, const QString& argument, AppState& state);
    static std::optional<QString> panelCommand(const QString& word, const QString& argument, const QStringList& parts,
                                               AppState& state);
    static std::optional<QString> graphCommand(const QString& word, const QString& argument, const QStringList& parts,
                                               AppState& state);
    static std::optional<QString> editingCommand(const QString& word, const QString& argument, const QStringList& parts,
                                                 AppState& state, EditorHandle& handle);

    // Document and window commands.
    static QString activate(const QString& name, AppState& state);
    static QString followWikiLink(const QString& link, AppState& state);
    // The window a command acts on: with a name, the first visible window
    // whose title holds it; without, the key window or a likely one.
    static QWidget* scriptWindow(const std::optional<QString>& name);
    static QString place(QWidget& window, const QString& screenName);
    static QString screenDescription(const QWidget& window);
    static QString resize(const QString& argument, const QStringList& parts);
    // Makes the first visible window that can become key the key window.
    static QString focus();

    // Panel, tag and template commands.
    static QString openSearchHit(const QStringList& parts, AppState& state);
    static std::optional<QString> templateCommand(const QString& word, const QString& argument,
                                                  const QStringList& parts, AppState& state);

    // Graph commands and reports.
    // One line on the graph: counts, filter, layout flags, extent, zoom.
    static QString summary(AppState& state);
    // "minX,minY..maxX,maxY" over the finite points, with " N broken" for
    // the others; "nowhere" for none.
    static QString extent(const QList<Editor::GraphPoint>& points);
    // A header line, then "#<position> <line>" per shown node.
    static QString nodes(AppState& state);
    static QString line(const Editor::GraphNode& node);

    // Settings commands.
    // "set key=value": one preference, or the theme; every problem is a reply.
    static QString apply(const QString& argument, AppState& state);
    // The first theme whose id, name or shown name is the text, in library order.
    static QString selectTheme(const QString& theme, AppState& state);
    // A writable field of the preferences, named by its key (the field's own name).
    template <typename Value> struct SettingField {
        QString key;
        Value (Editor::EditorSettings::*get)() const;
        void (Editor::EditorSettings::*set)(Value);
    };
    // The fields "set" writes by key, built once on first use; no key is in two.
    static const QList<SettingField<double>>& numberSettings();
    static const QList<SettingField<bool>>& flagSettings();
    static const QList<SettingField<QString>>& textSettings();

    // Editing commands.
    static QString select(const QString& argument, EditorHandle& handle);
    static QString performMenu(const QString& path);

    // Capture, export and paste.
    static QString capture(const QString& argument);
    // A PNG of the window at its pixel size to the path; the reply of "shot".
    static QString captureWindow(QWidget* window, const QString& path);
    // "pasteHTML" (Base64 of UTF-8 HTML) and "pasteImage" (a file path): the
    // clipboard gets the HTML or the file, then sendPaste.
    static QString pasteHTML(const QString& argument, EditorHandle& handle, AppState& state);
    static QString pasteImage(const QString& argument, EditorHandle& handle, AppState& state);
    static QString sendPaste(EditorHandle& handle, AppState& state);
    // "export" is a keyword: the word's operation takes this name.
    static QString exportDocument(const QStringList& parts, AppState& state, EditorHandle& handle);
    static QString printPDF(const QString& path, AppState& state, EditorHandle& handle);

    // The run's record: "<step> → <reply>" per performed step, and lines
    // that deferred work adds when it ends. Emptied when a run starts.
    static inline QStringList transcript;
    // Set by the step just performed: a pause in seconds (0: none) and work
    // its section waits for. The runner takes both after every step.
    static inline double pendingWait = 0;
    // The longest pause between a step and its section, in seconds: a wait
    // or a step delay beyond it would keep a run from ever ending.
    static constexpr double longestPause = 60;
    static inline std::shared_ptr<PendingWork> pendingWork;

    // "KELVO_UI_SCRIPT" is present and not empty (blanks count as a script).
    static bool isScripted();
    // "KELVO_UI_STEP_DELAY" as a finite number, else 0.7 seconds.
    static double stepDelay();
    // "KELVO_UI_SNAPSHOT_DIR" as it stands; none when absent.
    static std::optional<QString> snapshotDirectory();

    // Starts a run of the environment's script against the state and the
    // editor; returns once the first step is performed. Nothing happens
    // without a script or a dump path. A script that fails its check (one
    // with no step among them) performs nothing: one section names the
    // fault, standard error repeats it, and the application exits with
    // status 2 (unless told to stay).
    // The state is held weakly: a run ends with it. The handle must live as
    // long as the state.
    static void runIfRequested(AppState& state, EditorHandle& handle);

    // Performs one command: the first group that claims its word replies,
    // else "unknown command <word>". Appends the transcript line.
    static QString perform(const QString& command, AppState& state, EditorHandle& handle);

    // Performs step `index` and schedules its second half after its pause.
    static void run(const QStringList& steps, int index, const QString& path, AppState& state, EditorHandle& handle);
    // The second half of step `index`: once its work has finished, its
    // section and picture, then the next step or the end of the run.
    static void step(const QStringList& steps, int index, const QString& path, AppState& state, EditorHandle& handle,
                     const QString& command, const QString& note, std::shared_ptr<PendingWork> work);
    // The summary section, then quitting unless "KELVO_UI_DUMP_QUIT" is "0".
    static void finish(const QString& path, AppState& state, EditorHandle& handle);

    // Makes work that outlives its command and becomes the step's pending
    // work (replacing, not cancelling, any before it). `start` runs at once
    // and must see to finish() being called when the work is done.
    static std::shared_ptr<PendingWork> waitFor(const std::function<void(PendingWork&)>& start);

    // Ends the application with a status; none: QCoreApplication::exit. Tests record.
    static inline std::function<void(int)> exitApplication;
    // Drops the pending step of a run (tests).
    static void reset();

private:
    static void refuse(const ScriptError& error, const QString& path, AppState& state, EditorHandle& handle);
};

} // namespace Kelvo
