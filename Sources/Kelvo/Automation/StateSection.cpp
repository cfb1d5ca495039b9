// The state section: the dump's first piece. One labelled line per fact, in
// a fixed order and fixed formats, so that a script can find a label and
// compare the rest of its line.

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/Automation/ConfigurationDump.h"
#include "Kelvo/Automation/UIDump.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/SideColumnModels/EditorSide.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Settings/SettingsNames.h>
#include <KelvoPrint/Panel/PrintPanel.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QRectF>
#include <QtGui/QPageLayout>

#include <cmath>

namespace Kelvo {

namespace {

// The backlinks, completion matches and outline entries listed one per line;
// their summary lines always give the full counts.
constexpr qsizetype listedBacklinks = 10;
constexpr qsizetype listedMatches = 8;
constexpr qsizetype listedOutlineEntries = 8;

// Taking 64 bits lets list sizes, caret positions and word counts share one conversion without
// narrowing. QString::number() writes plain digits without grouping, whatever the user's locale.
QString countText(qint64 value)
{
    return QString::number(value);
}

// A dash stands for "no value" throughout this section, so a label is never left without text
// because a path is absent.
QString pathOrNone(const std::optional<Platform::FileURL>& url)
{
    return url ? url->path() : QStringLiteral("-");
}

// Only an absent text becomes a dash. One that is present but empty prints as nothing, so the two
// cases can be told apart.
QString textOrNone(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("-");
}

// The palette's colour text: components truncated toward zero, alpha left
// out. Worked on the colour's 16-bit components, so that a colour read from
// "#80" gives 80 and not the 7F a float's rounding error would.
QString paletteHex(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("?");
    // toRgb() comes first because a colour may be held in another model, such as HSV, whose
    // components are not red, green and blue.
    const QRgba64 rgb = color.toRgb().rgba64();
    // The 8-bit value 80 (hex) is held as 8080, or 32896, and 32896 × 255 / 65535 is exactly 128,
    // which is 80 again. Integer division drops any fraction: 33023 also gives 128. The largest
    // product, 65535 × 255, fits well within 32 bits.
    const auto truncated = [](quint16 component) { return int(quint32(component) * 255 / 65535); };
    return QString::asprintf("#%02X%02X%02X", truncated(rgb.red()), truncated(rgb.green()), truncated(rgb.blue()));
}

// The shared print settings as the print commands find them: the default
// printer's page layout. The platform keeps no scaling factor or job
// disposition of its own here; jobs are spooled at full scale.
QString printInfoLine()
{
    // Without a default layout an empty QPageLayout stands in, so the line is printed in either
    // case.
    const QPageLayout layout = KelvoPrint::PrintPanel::defaultPageLayout().value_or(QPageLayout());
    // Asking for points makes the figures independent of the unit the layout itself was set up in.
    // The full rectangle follows the orientation: A4 gives 595x842 upright and 842x595 in
    // landscape.
    const QRectF paper = layout.fullRect(QPageLayout::Point);
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // The paper is printed as a rectangle at the origin so that it has the same form as the other
    // rectangles in the dump. Only the left and top margins are written.
    return QStringLiteral("printInfo: paper=") + UIDump::rect(QRectF(QPointF(0, 0), paper.size()))
           + QStringLiteral(" margins=") + QString::asprintf("%.1f,%.1f", margins.left(), margins.top())
           + QStringLiteral(" scaling=") + QString::asprintf("%.1f", 1.0) + QStringLiteral(" disposition=spool\n");
}

// A class name as the dump writes it: without its namespace.
QString unqualifiedClassName(const QObject& object)
{
    // metaObject() is virtual, so this names the object's actual class rather than QObject. A
    // subclass declared without Q_OBJECT appears under the name of its nearest base that has it.
    const QString name = QString::fromLatin1(object.metaObject()->className());
    const qsizetype separator = name.lastIndexOf(u"::");
    // The 2 skips the separator itself: "A::B::C" gives "C". A name without a namespace is
    // returned whole.
    return separator < 0 ? name : name.sliced(separator + 2);
}

// The label chars= occurs twice in this line: first the document's text length, then, inside
// stats=, the character count of the statistics. A script that searches for the label meets the
// text length first.
QString documentLine(const OpenDocument& document)
{
    return QStringLiteral("  - ") + document.url().path() + QStringLiteral(" dirty=")
           + AutomationNumbers::writeBool(document.isDirty()) + QStringLiteral(" chars=")
           + countText(document.textLength()) + QStringLiteral(" caret=") + countText(document.caret())
           + QStringLiteral(" stats=") + UIDump::statistics(document.statistics()) + QStringLiteral(" outline=")
           + countText(document.outline().size()) + u'\n';
}

QString settingsLines(const Editor::EditorSettings& settings)
{
    // The array fixes both the choice and the order of the lines. It is separate from the table in
    // UIDriver::flagSettings(), so a flag added there can be set by a script but doesn't appear
    // here until it gets a row.
    const std::pair<const char*, bool> flags[] = {
        {"showsSidebar", settings.showsSidebar()},
        {"outlineVisible", settings.outlineVisible()},
        {"wordCountVisible", settings.wordCountVisible()},
        {"showsLineNumbers", settings.showsLineNumbers()},
        {"focusMode", settings.focusMode()},
        {"typewriterMode", settings.typewriterMode()},
        {"highlightSyntax", settings.highlightSyntax()},
        {"rawSourceMode", settings.rawSourceMode()},
    };
    QString text;
    for (const auto& [name, value] : flags)
        text += QStringLiteral("settings.") + QLatin1String(name) + QStringLiteral(": ")
                + AutomationNumbers::writeBool(value) + u'\n';
    // This is the same number format that the "set" command uses in its reply, so the two texts
    // can be compared directly.
    text += QStringLiteral("settings.fontSize: ") + AutomationNumbers::writeDouble(settings.fontSize()) + u'\n';
    text += QStringLiteral("settings.font: ") + Editor::EditorFontKinds::rawValue(settings.fontKind()) + u'\n';
    return text;
}

QString findLine(const AppState& state)
{
    // The index is written as the find controller holds it, without an offset, followed by the
    // number of matches. Quick open's visibility shares this line; its details come later, in
    // quickOpenSection().
    return QStringLiteral("findVisible: ") + AutomationNumbers::writeBool(state.find().isFindVisible())
           + QStringLiteral(" quickOpen: ") + AutomationNumbers::writeBool(state.quickOpen().isVisible())
           + QStringLiteral(" query=\"") + state.find().findQuery() + QStringLiteral("\" replaceVisible=")
           + AutomationNumbers::writeBool(state.find().isReplaceVisible()) + QStringLiteral(" count=\"")
           + state.find().findCountLabel() + QStringLiteral("\" index=") + countText(state.find().findIndex()) + u'/'
           + countText(state.find().matches().size()) + u'\n';
}

// The sidebar and outline flags come from the snapshot, not from the settings. A snapshot that
// lags behind therefore shows up as a difference from the settings.showsSidebar and
// settings.outlineVisible lines.
QString menuSnapshotLine(const MenuSnapshot& snapshot)
{
    return QStringLiteral("menuSnapshot: hasDocument=") + AutomationNumbers::writeBool(snapshot.hasDocument)
           + QStringLiteral(" hasWorkspace=") + AutomationNumbers::writeBool(snapshot.hasWorkspace)
           + QStringLiteral(" recents=") + countText(snapshot.recentURLs.size()) + QStringLiteral(" themes=")
           + countText(snapshot.themes.size()) + QStringLiteral(" sidebar=")
           + AutomationNumbers::writeBool(snapshot.showsSidebar) + QStringLiteral(" outline=")
           + AutomationNumbers::writeBool(snapshot.outlineVisible) + u'\n';
}

QString backlinkLines(const BacklinksModel& backlinks)
{
    QString text;
    for (const auto& result : backlinks.results().first(std::min(backlinks.results().size(), listedBacklinks)))
        text += QStringLiteral("  backlink: ") + result.file.relativePath + QStringLiteral(" hits=")
                + countText(result.hits.size()) + u'\n';
    return text;
}

QString completionLines(AppState& state)
{
    const WikiCompletionModel& completion = state.wikiCompletion();
    QString text = QStringLiteral("wikiCompletion: visible=") + AutomationNumbers::writeBool(completion.isVisible())
                   + QStringLiteral(" selection=") + countText(completion.selection()) + QStringLiteral(" matches=")
                   + countText(completion.matches().size()) + u'\n';
    // Read through the application's own editor, whatever handle was given.
    const MarkdownEngine::MarkdownEditorView* view = state.editor().view;
    // Without an editor view both the caret and the editor rectangle become dashes, while the
    // anchor is still printed. Wrapping the rectangles in an optional gives both branches a common
    // type that rect() accepts.
    text += QStringLiteral("wikiAnchor: ") + UIDump::rect(completion.anchor()) + QStringLiteral(" caret=")
            + UIDump::rect(view ? std::optional(view->caretRectForOverlay()) : std::nullopt)
            + QStringLiteral(" editor=") + UIDump::rect(view ? std::optional(QRectF(view->rect())) : std::nullopt)
            + u'\n';
    return text;
}

QString wikiMatchLines(const WikiCompletionModel& completion)
{
    QString text;
    for (const auto& match : completion.matches().first(std::min(completion.matches().size(), listedMatches)))
        text += QStringLiteral("  wikiMatch: ") + match.file.relativePath + u'\n';
    return text;
}

QString outlineLines(const QList<MarkdownEngine::OutlineEntry>& outline)
{
    // The count is written even when the outline is empty, so "outlineEntries: 0" can be told from
    // a dump that lacks the section.
    QString text = QStringLiteral("outlineEntries: ") + countText(outline.size()) + u'\n';
    for (const auto& entry : outline.first(std::min(outline.size(), listedOutlineEntries)))
        text += QStringLiteral("  outlineEntry: level=") + countText(entry.level) + QStringLiteral(" title=")
                + entry.title + u'\n';
    return text;
}

} // namespace

// The order of the appends is the format that scripts read, so a new line should be placed with
// care. Nearly everything is taken from the state; the handle serves only the two handle lines and
// the live editor section.
QString UIDump::stateSection(AppState& state, EditorHandle& handle)
{
    const Editor::Workspace& workspace = state.workspace();
    const BacklinksModel& backlinks = state.side().backlinks();
    QString text = QStringLiteral("== state ==\n");
    text += QStringLiteral("windowTitle: ") + state.windowTitle() + u'\n';
    text += QStringLiteral("workspaceRoot: ") + pathOrNone(workspace.root()) + u'\n';
    text += QStringLiteral("workspaceName: ") + workspace.displayName() + QStringLiteral(" error=")
            + textOrNone(workspace.lastError()) + QStringLiteral(" notes=") + countText(workspace.notes().size())
            + QStringLiteral(" selected=") + pathOrNone(workspace.selection()) + u'\n';
    text += settingsLines(state.settings());

    // The window may not exist, or may have no object name; both give a dash, while
    // settingsVisible is reported on its own.
    const QWidget* settingsWindow = state.settingsPresentation().window();
    text += QStringLiteral("settingsVisible: ") + AutomationNumbers::writeBool(state.settingsPresentation().isVisible())
            + QStringLiteral(" windowID=")
            + (settingsWindow && !settingsWindow->objectName().isEmpty() ? settingsWindow->objectName()
                                                                         : QStringLiteral("-"))
            + u'\n';
    const Editor::KelvoTheme theme = state.themes().current();
    text += QStringLiteral("theme: ") + theme.name() + QStringLiteral(" (") + theme.id + QStringLiteral(")\n");
    text += QStringLiteral("themePalette: ") + palette(state.themes().editorTheme()) + u'\n';

    text += QStringLiteral("documents: ") + countText(state.documents().size()) + u'\n';
    for (const OpenDocument* document : state.documents())
        text += documentLine(*document);
    // This may be null when no document is active. The same pointer is passed on at the end, so
    // the configuration described there belongs to the document named here.
    const OpenDocument* active = state.activeDocument();
    text += QStringLiteral("activeDocument: ") + (active ? active->url().path() : QStringLiteral("-")) + u'\n';
    text += QStringLiteral("statusMessage: ") + textOrNone(state.statusLine().message()) + u'\n';
    text += menuSnapshotLine(state.menuSnapshot());
    text += findLine(state);

    // The backlink rows don't follow their summary directly: the referenceUpdates line stands
    // between them. The completion matches are likewise parted from their summary by the print
    // line.
    text += QStringLiteral("backlinks: files=") + countText(backlinks.results().size()) + QStringLiteral(" hits=")
            + countText(backlinks.hitCount()) + QStringLiteral(" loading=")
            + AutomationNumbers::writeBool(backlinks.isLoading()) + u'\n';
    text += QStringLiteral("referenceUpdates: pending=") + countText(state.statusLine().pendingReferenceFiles())
            + QStringLiteral(" error=") + textOrNone(state.referenceMaintenanceError()) + u'\n';
    text += backlinkLines(backlinks);
    text += completionLines(state);
    text += printInfoLine();
    text += wikiMatchLines(state.wikiCompletion());
    text += outlineLines(state.side().outline());

    // Both search sections end each of their lines themselves, so no line break is added here.
    text += folderSearchSection(state);
    text += quickOpenSection(state);
    text += QStringLiteral("handle.textView: ")
            + (handle.textView ? unqualifiedClassName(*handle.textView) : QStringLiteral("-")) + u'\n';
    text += QStringLiteral("handle.coordinator: ")
            + (handle.coordinator() ? QStringLiteral("live") : QStringLiteral("-")) + u'\n';
    text += liveEditorSection(state, handle);
    text += QStringLiteral("\n== configuration in force ==\n");
    text += ConfigurationDump::describe(state.configuration(active, std::nullopt));
    return text;
}

// No line break at the end, because documentLine() sets this text in the middle of a line and goes
// on after it.
QString UIDump::statistics(const MarkdownEngine::MarkdownTextStatistics& statistics)
{
    return QStringLiteral("words=") + countText(statistics.words) + QStringLiteral(" chars=")
           + countText(statistics.characters) + QStringLiteral(" cjk=") + countText(statistics.cjkCharacters)
           + QStringLiteral(" total=") + countText(statistics.totalWords()) + QStringLiteral(" reading=")
           + countText(statistics.readingMinutes()) + QStringLiteral("m selection=")
           + AutomationNumbers::writeBool(statistics.isSelection);
}

QString UIDump::palette(const MarkdownEngine::MarkdownEditorTheme& theme)
{
    // The pairs hold references to the theme's colours rather than copies, which is sound because
    // the array doesn't outlive the call. The names are the labels written to the dump, so
    // renaming one changes what a script finds.
    const std::pair<const char*, const QColor&> colours[] = {
        {"background", theme.background},
        {"bodyText", theme.bodyText},
        {"mutedText", theme.mutedText},
        {"marker", theme.marker},
        {"link", theme.link},
        {"codeBackground", theme.codeBackground},
        {"quoteBar", theme.quoteBar},
        {"highlight", theme.highlightColor},
        {"findMatch", theme.findMatchHighlight},
    };
    QStringList items;
    for (const auto& [name, colour] : colours)
        items << QLatin1String(name) + u'=' + paletteHex(colour);
    // Callout colours are summed up as a count only, so a change to one of them doesn't show in
    // this line.
    items << QStringLiteral("callouts=") + countText(qint64(theme.calloutColors.size()));
    return items.join(u' ');
}

// Values are rounded to whole units, and a negative width or height is printed as its size without
// moving the origin: 10.4, 20.6, -30 by 12.2 gives "10,21 30x12". A missing rectangle gives a
// dash, which differs from an empty one, "0,0 0x0".
QString UIDump::rect(const std::optional<QRectF>& rectangle)
{
    if (!rectangle)
        return QStringLiteral("-");
    return QString::asprintf("%.0f,%.0f %.0fx%.0f", rectangle->x(), rectangle->y(), std::abs(rectangle->width()),
                             std::abs(rectangle->height()));
}

} // namespace Kelvo
