// "set" and "theme": preferences and the current theme, written through the
// same fields the settings window binds, so everything else follows as it
// does after a change made there.

#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Settings/EditorSettings.h>
#include <Editor/Settings/SettingsNames.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <algorithm>

namespace Kelvo {

namespace {

using Editor::EditorSettings;

// Looks a key up by exact, case-sensitive comparison and returns null when the table lacks it,
// which apply() takes as a cue to try the next table. The pointer leads into the table itself, so
// the table must outlive it; the static tables below do.
template <typename Value>
const UIDriver::SettingField<Value>* field(const QList<UIDriver::SettingField<Value>>& table, const QString& key)
{
    const auto found = std::ranges::find(table, key, &UIDriver::SettingField<Value>::key);
    return found == table.end() ? nullptr : &*found;
}

// Every other word counts as off, including "off", "0", a misspelling and the empty string, so
// reading a flag cannot fail. Lowercasing first lets "ON" and "Yes" through as well.
bool isTruthWord(const QString& value)
{
    const QString lower = value.toLower();
    return lower == u"1" || lower == u"true" || lower == u"on" || lower == u"yes";
}

// The first case whose stored text is the value, exactly.
template <typename Choice, std::size_t count>
std::optional<Choice> choice(const Choice (&cases)[count], QString (*rawValue)(Choice), const QString& value)
{
    // The array's length is deduced from the argument, so a case added to an allCases array is
    // found here without further change. The comparison respects upper and lower case.
    for (const Choice candidate : cases)
        if (rawValue(candidate) == value)
            return candidate;
    return std::nullopt;
}

} // namespace

const QList<UIDriver::SettingField<double>>& UIDriver::numberSettings()
{
    // Each row holds the key, the getter and the setter as member pointers, so a new number
    // setting needs only a row. The table is built on the first call and lives until the program
    // ends, which keeps the pointers returned by field() valid.
    static const QList<SettingField<double>> table{
        {QStringLiteral("fontSize"), &EditorSettings::fontSize, &EditorSettings::setFontSize},
        {QStringLiteral("autoSaveDelay"), &EditorSettings::autoSaveDelay, &EditorSettings::setAutoSaveDelay},
    };
    return table;
}

const QList<UIDriver::SettingField<bool>>& UIDriver::flagSettings()
{
    // A key should stand in one table only: apply() searches numbers, then flags, then texts, and
    // stops at the first table that has it.
    static const QList<SettingField<bool>> table{
        {QStringLiteral("focusMode"), &EditorSettings::focusMode, &EditorSettings::setFocusMode},
        {QStringLiteral("typewriterMode"), &EditorSettings::typewriterMode, &EditorSettings::setTypewriterMode},
        {QStringLiteral("rawSourceMode"), &EditorSettings::rawSourceMode, &EditorSettings::setRawSourceMode},
        {QStringLiteral("revealMarkersOnActiveLine"), &EditorSettings::revealMarkersOnActiveLine,
         &EditorSettings::setRevealMarkersOnActiveLine},
        {QStringLiteral("spellChecking"), &EditorSettings::spellChecking, &EditorSettings::setSpellChecking},
        {QStringLiteral("grammarChecking"), &EditorSettings::grammarChecking, &EditorSettings::setGrammarChecking},
        {QStringLiteral("smartQuotes"), &EditorSettings::smartQuotes, &EditorSettings::setSmartQuotes},
        {QStringLiteral("autoSave"), &EditorSettings::autoSave, &EditorSettings::setAutoSave},
        {QStringLiteral("stylesBarVisible"), &EditorSettings::stylesBarVisible, &EditorSettings::setStylesBarVisible},
        {QStringLiteral("wordCountVisible"), &EditorSettings::wordCountVisible, &EditorSettings::setWordCountVisible},
        {QStringLiteral("outlineVisible"), &EditorSettings::outlineVisible, &EditorSettings::setOutlineVisible},
        {QStringLiteral("canCheckForUpdates"), &EditorSettings::canCheckForUpdates,
         &EditorSettings::setCanCheckForUpdates},
        {QStringLiteral("showsSidebar"), &EditorSettings::showsSidebar, &EditorSettings::setShowsSidebar},
        {QStringLiteral("showsLineNumbers"), &EditorSettings::showsLineNumbers, &EditorSettings::setShowsLineNumbers},
        {QStringLiteral("highlightSyntax"), &EditorSettings::highlightSyntax, &EditorSettings::setHighlightSyntax},
        {QStringLiteral("renderMath"), &EditorSettings::renderMath, &EditorSettings::setRenderMath},
        {QStringLiteral("renderImages"), &EditorSettings::renderImages, &EditorSettings::setRenderImages},
        {QStringLiteral("renderDiagrams"), &EditorSettings::renderDiagrams, &EditorSettings::setRenderDiagrams},
        {QStringLiteral("wikiLinksEnabled"), &EditorSettings::wikiLinksEnabled, &EditorSettings::setWikiLinksEnabled},
    };
    return table;
}

const QList<UIDriver::SettingField<QString>>& UIDriver::textSettings()
{
    // These settings take the value as it comes, the empty string included, so apply() has no
    // failure reply for them.
    static const QList<SettingField<QString>> table{
        {QStringLiteral("syntaxTheme"), &EditorSettings::syntaxTheme, &EditorSettings::setSyntaxTheme},
        {QStringLiteral("dailyNotesFolder"), &EditorSettings::dailyNotesFolder, &EditorSettings::setDailyNotesFolder},
        {QStringLiteral("dailyNoteDateFormat"), &EditorSettings::dailyNoteDateFormat,
         &EditorSettings::setDailyNoteDateFormat},
        {QStringLiteral("dailyNoteTemplate"), &EditorSettings::dailyNoteTemplate,
         &EditorSettings::setDailyNoteTemplate},
        {QStringLiteral("templatesFolder"), &EditorSettings::templatesFolder, &EditorSettings::setTemplatesFolder},
    };
    return table;
}

QString UIDriver::apply(const QString& argument, AppState& state)
{
    // The split is at the first equals sign, so the value may contain more of them:
    // "dailyNoteTemplate=a=b" gives the value "a=b". The test refuses both a missing sign (-1) and
    // an empty key (0). Nothing is trimmed, so a blank before the sign becomes part of the key and
    // the lookup fails.
    const qsizetype equals = argument.indexOf(u'=');
    if (equals <= 0)
        return QStringLiteral("set needs key=value");
    const QString key = argument.first(equals);
    const QString value = argument.sliced(equals + 1);
    EditorSettings& settings = state.settings();

    if (const auto* number = field(numberSettings(), key)) {
        // Finite numbers only: NaN or infinity would reach the editor's font
        // and the autosave timer, and be stored for every later launch.
        const std::optional<double> read = AutomationNumbers::readDouble(value);
        // Returning before the setter leaves the former value in place when the text cannot be
        // read.
        if (!read)
            return key + QStringLiteral(" needs a number");
        (settings.*number->set)(*read);
        // The reply shows the number that was parsed; it is not read back from the settings.
        return key + QStringLiteral(" = ") + AutomationNumbers::writeDouble(*read);
    }
    if (const auto* flag = field(flagSettings(), key)) {
        const bool on = isTruthWord(value);
        (settings.*flag->set)(on);
        return key + QStringLiteral(" = ") + AutomationNumbers::writeBool(on);
    }
    if (const auto* text = field(textSettings(), key)) {
        (settings.*text->set)(value);
        // An empty value is a valid way to clear a text setting, and the word in brackets keeps
        // the reply from ending in nothing.
        return key + QStringLiteral(" = ") + (value.isEmpty() ? QStringLiteral("(cleared)") : value);
    }
    // From here on the value must be one of a fixed set of names. An unmatched one returns before
    // the setter, so the setting stays as it was and the reply repeats the refused text.
    if (key == u"font") {
        const auto kind = choice(Editor::EditorFontKinds::allCases, &Editor::EditorFontKinds::rawValue, value);
        if (!kind)
            return QStringLiteral("no font ") + value;
        settings.setFontKind(*kind);
        return QStringLiteral("font = ") + value;
    }
    if (key == u"lineWidth") {
        const auto width = choice(Editor::LineWidths::allCases, &Editor::LineWidths::rawValue, value);
        if (!width)
            return QStringLiteral("no line width ") + value;
        settings.setLineWidth(*width);
        return QStringLiteral("lineWidth = ") + value;
    }
    if (key == u"lineSpacing") {
        const auto spacing = choice(Editor::LineSpacings::allCases, &Editor::LineSpacings::rawValue, value);
        if (!spacing)
            return QStringLiteral("no line spacing ") + value;
        settings.setLineSpacing(*spacing);
        return QStringLiteral("lineSpacing = ") + value;
    }
    if (key == u"language") {
        const auto language = choice(Editor::AppLanguages::allCases, &Editor::AppLanguages::rawValue, value);
        if (!language)
            return QStringLiteral("no language ") + value;
        settings.setLanguage(*language);
        // The interface language is read at start: the preference is written now.
        Editor::AppLanguages::apply(*language, state.userDefaults());
        // The note tells the script's reader not to expect a change in the running interface.
        return QStringLiteral("language = ") + value + QStringLiteral(" (applies on relaunch)");
    }
    // Handing over to selectTheme() means that an id, a file name or a display name works here
    // too.
    if (key == u"theme")
        return selectTheme(value, state);
    return QStringLiteral("unknown setting ") + key;
}

QString UIDriver::selectTheme(const QString& theme, AppState& state)
{
    Editor::ThemeLibrary& library = state.themes();
    for (const Editor::KelvoTheme& candidate : library.themes()) {
        // The first theme in library order that matches in any of the three ways wins. An id isn't
        // preferred over a name: an earlier theme whose display name matches is taken before a
        // later one whose id does.
        if (candidate.id == theme || candidate.file.name == theme || candidate.displayName() == theme) {
            // A copy: selecting announces the change, and observers may reload the list.
            const QString id = candidate.id;
            const QString name = candidate.file.name;
            // The function returns straight after selecting. Going on with the loop would walk a
            // list that the observers may have replaced.
            library.select(id);
            return QStringLiteral("theme ") + name;
        }
    }
    // The reply to an unknown name lists the file names, each of which is accepted by the
    // comparison above, so a script's author can copy one.
    QStringList names;
    for (const Editor::KelvoTheme& candidate : library.themes())
        names << candidate.file.name;
    return QStringLiteral("no theme ") + theme + QStringLiteral(" \u2014 have ") + names.join(QStringLiteral(", "));
}

} // namespace Kelvo
