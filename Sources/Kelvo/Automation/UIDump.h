#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

class QColor;
class QMenuBar;
class QRectF;
class QWidget;

namespace MarkdownEngine {
struct MarkdownEditorTheme;
struct MarkdownTextStatistics;
class MarkdownTextView;
} // namespace MarkdownEngine

namespace Platform {
class Scheduler;
class TextAttributes;
class TextStorage;
struct TextRange;
} // namespace Platform

namespace Kelvo {

class AppState;
struct EditorHandle;

// The automation channel's plain-text dump: when it is asked for, the
// single dump or the framed sections a script run appends, the body's
// pieces in their fixed order, and the window picture. Everything is static,
// main thread only; the environment is read each time it is needed, and
// every write fails silently.
class UIDump {
public:
    UIDump() = delete;

    // With "KELVO_UI_DUMP" present: posts "KelvoUIDump" after
    // "KELVO_UI_DUMP_DELAY" seconds (2.0 when absent or not a finite
    // number) and has the notification start the script or the single dump
    // for the main window's state. Called once when launching has finished.
    static void scheduleIfRequested();
    // The delays go through this scheduler; none: the main one (tests set it).
    static inline std::shared_ptr<Platform::Scheduler> scheduler;

    // "KELVO_UI_DUMP" as it stands (an empty value too); none when absent.
    static std::optional<QString> path();

    // What the notification does: the script runner when a script is given,
    // else the single dump, for the state of the main window shown last.
    static void received();

    // The single dump: the body replaces the file as a whole (atomic write),
    // then the picture "KELVO_UI_SNAPSHOT" names, then quitting unless
    // "KELVO_UI_DUMP_QUIT" is "0".
    static void write(const QString& path, AppState& state, EditorHandle& handle);
    // Appends "\n\n========== <header> ==========\n" and, unless
    // "KELVO_UI_DUMP_LIGHT" is "1", the body; a missing file is created.
    static void append(const QString& path, const QString& header, AppState& state, EditorHandle& handle);
    // A PNG of the active window, else the first visible one: nothing when
    // there is none or it is 1 pixel or less either way. The folder is not made.
    static void snapshot(const QString& path);

    // The body: the state section, the window section, then the styled-text
    // section ("KELVO_UI_DUMP_ATTRS" present) and the lines section
    // ("KELVO_UI_LINES" present).
    static QString body(AppState& state, EditorHandle& handle);

    // The body's pieces. The state, styled-text and lines sections are fixed
    // places that their own parts fill; the state section is its heading.
    static QString stateSection(AppState& state, EditorHandle& handle);
    static QString windowSection();
    static QString menuSection();
    static QString attributeSection(EditorHandle& handle);
    static QString lineSection(EditorHandle& handle);

    // Editor sections.
    static QString liveEditorSection(AppState& state, EditorHandle& handle);
    // The live editor's buffer against the active note's text and its file.
    static QString bufferSection(AppState& state, MarkdownEngine::MarkdownTextView& textView, EditorHandle& handle);
    // The configuration line and the first fragments of the last styling
    // pass; empty without a text view.
    static QString fragmentSection(EditorHandle& handle);
    // One attribute run: its range and snippet, then what it carries.
    static QString describe(const Platform::TextAttributes& attributes, Platform::TextRange range,
                            const QString& source);
    // "#RRGGBB" in sRGB, components rounded (not truncated); "?" without one.
    static QString hex(const QColor& colour);
    // Every attribute run of the whole text.
    static qsizetype runCount(const Platform::TextStorage& storage);

    // Folder search and quick open sections.
    static QString folderSearchSection(AppState& state);
    static QString quickOpenSection(AppState& state);

    // State section pieces.
    // "words=… chars=… cjk=… total=… reading=…m selection=…", no line feed.
    static QString statistics(const MarkdownEngine::MarkdownTextStatistics& statistics);
    // The editor colours on one line, each component truncated (not
    // rounded), then the number of callout colours.
    static QString palette(const MarkdownEngine::MarkdownEditorTheme& theme);
    // "x,y wxh" with whole numbers and a non-negative size; "-" for none.
    static QString rect(const std::optional<QRectF>& rectangle);

    // The application's windows in creation order, without pop-ups and tool
    // tips; the ones never shown have no place in it yet.
    static QList<QWidget*> windows();
    // A window shown modal to its parent window, as a sheet is.
    static bool isSheet(const QWidget* window);
    // The main window's menu bar: the first window's that has one.
    static QMenuBar* mainMenu();
    // The Linux names of the modifier keys as a shortcut shows them, each
    // with its "+", always in the order Ctrl, Alt, Shift, Meta; takes the
    // design's modifiers (KeyEquivalent::Modifier).
    static QString modifierNames(unsigned modifiers);
};

} // namespace Kelvo
