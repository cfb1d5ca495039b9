// The tag and panel groups, with the template picker's words: each sets the
// model fields or calls the operations the views use, and answers with the
// state read back.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/State/SettingsTab.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Model/SidebarMode.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Search/WorkspaceSearchTerms.h>

namespace Kelvo {

namespace {

bool isOffFlag(const QString& argument)
{
    // Only the exact word counts: "0" or no argument at all means on for the panel words, while
    // the graph word also takes "0" as off.
    return argument == u"off";
}

// "\n" then "\t", as written in a script, become a line feed and a tab.
QString withEscapesTurned(QString text)
{
    // Each pair of characters, a backslash and a letter, becomes one character. The text is taken
    // by value, so the caller's argument keeps its written form for the reply.
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("\\t"), QStringLiteral("\t"));
}

// The signed step of "quickmove" and "templatemove" (1 when none is given
// or it is no integer), reduced modulo the rows: the models wrap anyway,
// and any 64-bit step then fits their int.
int wrappedStep(const QStringList& parts, qsizetype rows)
{
    const qint64 step = parts.size() > 1 ? AutomationNumbers::readInteger(parts[1]).value_or(1) : 1;
    // The remainder keeps the sign: with 5 rows, 7 becomes 2 and -7 becomes -2. An empty list
    // gives 0, which also avoids dividing by zero.
    return rows > 0 ? int(step % rows) : 0;
}

QString activeNoteName(const AppState& state)
{
    // Read at the time of the call, so callers open or commit first and ask for the name
    // afterwards.
    const OpenDocument* active = state.activeDocument();
    return active ? active->title() : QStringLiteral("-");
}

QString filterWord(const QString& argument, AppState& state)
{
    state.workspace().setFilter(argument);
    // The tree is fetched after the filter is set, so the count is that of the new filter; no tree
    // counts as 0 files.
    const std::optional<Editor::WorkspaceNode> tree = state.workspace().filteredTree();
    return QStringLiteral("filter ") + argument + QStringLiteral(" files=")
           + QString::number(tree ? tree->fileCount() : 0);
}

QString tabWord(const QString& argument, AppState& state)
{
    const std::optional<SettingsTab> tab = SettingsTabs::fromRawValue(argument);
    // An unknown name is refused before the presentation is touched.
    if (!tab)
        return QStringLiteral("no tab ") + argument;
    // This only chooses the tab; showing the settings is left to the settings word.
    state.settingsPresentation().setTab(*tab);
    return QStringLiteral("tab ") + SettingsTabs::rawValue(*tab);
}

QString searchScopeWord(const QString& argument, AppState& state)
{
    const std::optional<Editor::WorkspaceSearchScope> scope = Editor::workspaceSearchScope(argument);
    if (!scope)
        return QStringLiteral("invalid search scope");
    state.folderSearch().setScope(*scope);
    // The search runs again after the scope is set, so its results belong to the new scope.
    state.folderSearch().run();
    return QStringLiteral("search scope ") + argument;
}

QString searchOptionWord(const QString& argument, const QStringList& parts, AppState& state)
{
    if (parts.size() != 3)
        return QStringLiteral("searchoption needs phrase|case|regex:1|0");
    // Only "1" and "true" turn an option on; anything else turns it off, the reverse of the panel
    // words, where only "off" is off.
    const bool on = parts[2] == u"1" || parts[2] == u"true";
    Editor::FolderSearchModel& search = state.folderSearch();
    if (argument == u"phrase")
        search.setExactPhrase(on);
    else if (argument == u"case")
        search.setCaseSensitive(on);
    else if (argument == u"regex")
        search.setRegularExpression(on);
    else
        return QStringLiteral("invalid search option");
    // Reached only when an option was set, so an unknown name starts no search.
    search.run();
    return QStringLiteral("search option ") + argument + u'=' + AutomationNumbers::writeBool(on);
}

QString findWord(const QString& argument, const QStringList& parts, AppState& state)
{
    const bool visible = !isOffFlag(argument);
    // The visibility is set even when a query follows, so "find" with "off" and a query hides the
    // bar and still sets the query.
    state.find().setFindVisible(visible);
    QString reply = QStringLiteral("find visible ") + AutomationNumbers::writeBool(visible);
    if (parts.size() > 2) {
        state.find().setFindQuery(parts[2]);
        // The matches are refreshed between setting the query and reading the count label, so the
        // label belongs to the new query.
        state.find().refreshFind(false);
        reply += QStringLiteral(" query ") + parts[2] + QStringLiteral(" count ") + state.find().findCountLabel();
    }
    return reply;
}

QString searchWord(const QString& argument, const QStringList& parts, AppState& state)
{
    const bool visible = !isOffFlag(argument);
    // Opening and closing go through the application state; the query is handled separately below.
    if (visible)
        state.showFolderSearch();
    else
        state.closeFolderSearch();
    QString reply = QStringLiteral("search visible ") + AutomationNumbers::writeBool(visible);
    // The query is optional: without it the search keeps its present query and is not run from
    // here.
    if (parts.size() > 2) {
        state.folderSearch().setQuery(parts[2]);
        state.folderSearch().run();
        reply += QStringLiteral(" query ") + parts[2];
    }
    return reply;
}

} // namespace

std::optional<QString> UIDriver::tagCommand(const QString& word, const QString& argument, AppState& state)
{
    if (word == u"tag") {
        // The selection gets the real line feeds and tabs, while the reply repeats the argument as
        // written and so stays on one line.
        state.selectTagFromEditor(withEscapesTurned(argument));
        return QStringLiteral("tag ") + argument;
    }
    if (word == u"sidebar") {
        // Turned before the lookup, so a mode can be named with escapes. An unknown mode leaves
        // the sidebar alone, and the reply gives the mode's own raw value.
        const std::optional<Editor::SidebarMode> mode = Editor::sidebarMode(withEscapesTurned(argument));
        if (!mode)
            return QStringLiteral("no sidebar mode ") + argument;
        state.sidebar().setMode(*mode);
        return QStringLiteral("sidebar ") + Editor::rawValue(*mode);
    }
    return std::nullopt;
}

// Tries the panel words in turn and hands what is left to templateCommand, whose empty result then
// means that neither knows the word.
std::optional<QString> UIDriver::panelCommand(const QString& word, const QString& argument, const QStringList& parts,
                                              AppState& state)
{
    if (word == u"filter")
        return filterWord(argument, state);
    if (word == u"resize")
        return resize(argument, parts);
    if (word == u"settings") {
        // No argument shows the settings, as only "off" closes them. The reply repeats what was
        // asked for.
        const bool visible = !isOffFlag(argument);
        if (visible)
            state.showSettings();
        else
            state.closeSettings();
        return QStringLiteral("settings visible ") + AutomationNumbers::writeBool(visible);
    }
    if (word == u"tab")
        return tabWord(argument, state);
    if (word == u"searchhit")
        return openSearchHit(parts, state);
    if (word == u"searchscope")
        return searchScopeWord(argument, state);
    if (word == u"searchoption")
        return searchOptionWord(argument, parts, state);
    if (word == u"find")
        return findWord(argument, parts, state);
    if (word == u"search")
        return searchWord(argument, parts, state);

    QuickOpenModel& quickOpen = state.quickOpen();
    if (word == u"quickopen") {
        const bool visible = !isOffFlag(argument);
        state.setQuickOpenVisible(visible);
        return QStringLiteral("quick open visible ") + AutomationNumbers::writeBool(visible);
    }
    if (word == u"quickquery") {
        quickOpen.setQuery(argument);
        // Query and count are read from the model after the change, so they show what it now
        // holds.
        return QStringLiteral("quick open query ") + quickOpen.query() + QStringLiteral(" matches ")
               + QString::number(quickOpen.matches().size());
    }
    if (word == u"quickmove") {
        // The step is reduced by the number of matches at this moment, so a query must be set
        // before the move that relies on it.
        quickOpen.move(wrappedStep(parts, quickOpen.matches().size()));
        return QStringLiteral("quick open selection ") + QString::number(quickOpen.selection());
    }
    if (word == u"quickenter") {
        quickOpen.open();
        // The active note is looked up after the opening, so the reply shows what is active as a
        // result, or "-" for none.
        return QStringLiteral("quick open opened ") + activeNoteName(state);
    }
    return templateCommand(word, argument, parts, state);
}

QString UIDriver::openSearchHit(const QStringList& parts, AppState& state)
{
    // Exactly a name and a line are needed; a missing or unreadable line number gives the usage
    // reply before the results are looked at.
    const std::optional<qint64> line = parts.size() == 3 ? AutomationNumbers::readInteger(parts[2]) : std::nullopt;
    if (!line)
        return QStringLiteral("usage: searchhit:<name>:<line>");
    const QString key = parts[1].toLower();
    const Editor::FolderSearchModel& search = state.folderSearch();
    for (const Editor::WorkspaceSearch::FileResult& result : search.result().files) {
        // The name is compared without regard to case, against the result's name and against the
        // last part of its URL, so either form finds the file.
        if (result.file.name.toLower() != key && result.file.url.lastPathComponent().toLower() != key)
            continue;
        // Only the first result of that name is looked at.
        const QString number = QString::number(*line);
        // The first hit on the line is used when a line has several.
        for (const Editor::WorkspaceSearch::Hit& hit : result.hits) {
            if (hit.line != *line)
                continue;
            // The callback may not be set, so it is tested before the call.
            if (search.openHit)
                search.openHit(result.file, hit);
            return QStringLiteral("revealed ") + result.file.name + u':' + number;
        }
        // The file was found but the line was not, which gets a different reply from an unknown
        // file.
        return result.file.name + QStringLiteral(" has no hit on line ") + number;
    }
    return QStringLiteral("no result for ") + key;
}

std::optional<QString> UIDriver::templateCommand(const QString& word, const QString& argument, const QStringList& parts,
                                                 AppState& state)
{
    TemplatePickerModel& picker = state.templatePicker();
    if (word == u"template") {
        // Stays empty for any word but "new" and "insert", so the picker is never presented
        // without a purpose.
        std::optional<TemplatePickerModel::Purpose> purpose;
        if (argument == u"new")
            purpose = TemplatePickerModel::Purpose::newNote;
        else if (argument == u"insert")
            purpose = TemplatePickerModel::Purpose::insert;
        if (!purpose)
            return QStringLiteral("template needs new:insert");
        // The picker is presented by the daily notes controller, and whether it is visible is then
        // read from the picker itself, not assumed.
        state.dailyNotes().presentTemplatePicker(*purpose);
        return QStringLiteral("template picker ") + argument + QStringLiteral(" visible ")
               + AutomationNumbers::writeBool(picker.isVisible());
    }
    if (word == u"templatequery") {
        picker.setQuery(argument);
        return QStringLiteral("template query ") + picker.query() + QStringLiteral(" matches ")
               + QString::number(picker.matches().size());
    }
    if (word == u"templatemove") {
        // Works like quickmove, with the step reduced by the templates that match now; an empty
        // list gives a step of 0.
        picker.move(wrappedStep(parts, picker.matches().size()));
        return QStringLiteral("template selection ") + QString::number(picker.selection());
    }
    if (word == u"templateenter") {
        // Fetched before the commit and held by value, so the reply can still name the template
        // whatever the commit does to the picker.
        const std::optional<TemplatePickerModel::Match> highlighted = picker.highlighted();
        // With nothing highlighted, nothing is committed.
        if (!highlighted)
            return QStringLiteral("template list is empty");
        picker.commit();
        return QStringLiteral("template committed ") + highlighted->file.relativePath + QStringLiteral(" opened ")
               + activeNoteName(state);
    }
    return std::nullopt;
}

} // namespace Kelvo
