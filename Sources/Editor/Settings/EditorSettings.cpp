/*
 * Loads the preferences from a user-defaults store into fields, writes them back, and copies those
 * the text engine needs into its configuration. The constructor reads the store once; after that
 * the fields hold the truth and the setters touch only them, so a change reaches the store when
 * persist() runs. reset() goes through the same setters with persist() held off, then writes once.
 * The language is the exception: it is read through AppLanguages and not written here.
 */
#include "Editor/Settings/EditorSettings.h"

#include "Editor/Localized.h"
#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/SyntaxThemes.h"

namespace Editor {

namespace {

// The constructor and persist() must use the same key for a field. Renaming one leaves the user's
// old value unread, and the setting starts again from its default.
const QString showsSidebarKey = QStringLiteral("KelvoShowsSidebar");
const QString showsLineNumbersKey = QStringLiteral("KelvoShowsLineNumbers");
const QString rawSourceModeKey = QStringLiteral("KelvoRawSourceMode");
const QString highlightSyntaxKey = QStringLiteral("KelvoHighlightSyntax");
const QString renderMathKey = QStringLiteral("KelvoRenderMath");
const QString renderImagesKey = QStringLiteral("KelvoRenderImages");
const QString renderDiagramsKey = QStringLiteral("KelvoRenderDiagrams");
const QString wikiLinksKey = QStringLiteral("KelvoWikiLinks");
const QString revealMarkersKey = QStringLiteral("KelvoRevealMarkers");
const QString smartQuotesKey = QStringLiteral("KelvoSmartQuotes");
const QString grammarCheckingKey = QStringLiteral("KelvoGrammarChecking");
const QString autoSaveKey = QStringLiteral("KelvoAutoSave");
const QString autoSaveDelayKey = QStringLiteral("KelvoAutoSaveDelay");
const QString syntaxThemeKey = QStringLiteral("KelvoSyntaxTheme");
const QString dailyNotesFolderKey = QStringLiteral("KelvoDailyNotesFolder");
const QString dailyNoteDateFormatKey = QStringLiteral("KelvoDailyNoteDateFormat");
const QString dailyNoteTemplateKey = QStringLiteral("KelvoDailyNoteTemplate");
const QString templatesFolderKey = QStringLiteral("KelvoTemplatesFolder");

const QString defaultDateFormat = QStringLiteral("yyyy-MM-dd");

// Looked up on each call, but the constructor stores the result, so a name first taken in one
// language stays after a change of language until reset() looks it up again.
QString defaultDailyFolder()
{
    return Localized::string(QStringLiteral("Daily"));
}
QString defaultTemplatesFolder()
{
    return Localized::string(QStringLiteral("Templates"));
}

} // namespace

const QString EditorSettings::migrationKey = QStringLiteral("KelvoSyntaxThemeFollowsThemeMigrated");

EditorSettings::EditorSettings(std::shared_ptr<Platform::UserDefaults> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    // Goes through the member, since the move above has emptied the parameter.
    Platform::UserDefaults& store = *m_defaults;
    // Strict Boolean: only a stored Boolean counts; platform Boolean: the lenient reading.
    const auto strict = [&store](const QString& key, bool fallback) { return store.boolean(key).value_or(fallback); };
    // Takes no fallback, so it suits only settings that are off by default; the five read this way
    // are ones reset() turns off.
    const auto lenient = [&store](const QString& key) { return store.boolValue(key); };

    // Aliases are rewritten on the way: a stored "sans" loads as system, and the persist() at the
    // end stores it as "system".
    m_fontKind = EditorFontKinds::fromStored(store.string(SettingsKey::font));
    m_fontSize = store.number(SettingsKey::fontSize).value_or(defaultFontSize);
    const QString width = store.string(SettingsKey::lineWidth).value_or(QString());
    // The literals here must agree with LineWidths::rawValue(), which persist() uses for writing.
    // Missing or unknown text gives medium, which then replaces it in the store.
    m_lineWidth = width == u"narrow" ? LineWidth::narrow : width == u"wide" ? LineWidth::wide : LineWidth::medium;
    const QString spacing = store.string(SettingsKey::lineSpacing).value_or(QString());
    m_lineSpacing = spacing == u"compact"   ? LineSpacing::compact
                    : spacing == u"relaxed" ? LineSpacing::relaxed
                                            : LineSpacing::standard;
    m_stylesBarVisible = strict(SettingsKey::stylesBarVisible, true);
    m_wordCountVisible = strict(SettingsKey::wordCountVisible, true);
    m_outlineVisible = strict(SettingsKey::outlineVisible, false);
    m_typewriterMode = lenient(SettingsKey::typewriterMode);
    m_focusMode = lenient(SettingsKey::focusMode);
    m_spellChecking = strict(SettingsKey::spellChecking, true);
    m_canCheckForUpdates = strict(SettingsKey::canCheckForUpdates, true);
    // The language lives in the standard store whatever store was given.
    m_language = AppLanguages::current();
    m_showsSidebar = strict(showsSidebarKey, true);
    m_showsLineNumbers = lenient(showsLineNumbersKey);
    m_rawSourceMode = lenient(rawSourceModeKey);
    m_highlightSyntax = strict(highlightSyntaxKey, true);
    m_renderMath = strict(renderMathKey, true);
    m_renderImages = strict(renderImagesKey, true);
    m_renderDiagrams = strict(renderDiagramsKey, true);
    m_wikiLinksEnabled = strict(wikiLinksKey, true);
    m_revealMarkersOnActiveLine = strict(revealMarkersKey, true);
    m_smartQuotes = strict(smartQuotesKey, true);
    m_grammarChecking = lenient(grammarCheckingKey);
    m_autoSave = strict(autoSaveKey, true);
    m_autoSaveDelay = store.number(autoSaveDelayKey).value_or(2.0);

    // Once: the old fixed default becomes "follow the theme".
    const std::optional<QString> stored = store.string(syntaxThemeKey);
    // With the flag set the stored name is taken as it is, so a user who later picks the old
    // default by hand keeps it.
    if (store.boolValue(migrationKey)) {
        m_syntaxTheme = stored.value_or(QString());
    } else {
        const QStringList& names = SyntaxThemes::names();
        // The old default was not marked as such in the store, so it is worked out again:
        // "atom-one-dark" when that theme exists, else the first name, else empty.
        const QString oldDefault = names.contains(u"atom-one-dark"_qs) ? u"atom-one-dark"_qs
                                   : names.isEmpty()                   ? QString()
                                                                       : names.first();
        // An empty name means "follow the theme". A stored "atom-one-dark" becomes empty when that
        // is the old default; a different name counts as the user's choice and stays.
        m_syntaxTheme = !stored || *stored == oldDefault ? QString() : *stored;
    }
    // Set only after the check above, which would otherwise skip the migration. persist() does not
    // write this flag.
    store.set(migrationKey, true);

    m_dailyNotesFolder = store.string(dailyNotesFolderKey).value_or(defaultDailyFolder());
    m_dailyNoteDateFormat = store.string(dailyNoteDateFormatKey).value_or(defaultDateFormat);
    m_dailyNoteTemplate = store.string(dailyNoteTemplateKey).value_or(QString());
    m_templatesFolder = store.string(templatesFolderKey).value_or(defaultTemplatesFolder());

    // Runs because m_isLoading starts false. Absent keys now get their defaults stored, so a
    // default changed in code later does not reach a store that has been loaded before.
    persist();
}

void EditorSettings::persist()
{
    // A listener that calls persist() while reset() is under way would otherwise store a mix of
    // old and new values.
    if (m_isLoading)
        return;
    Platform::UserDefaults& store = *m_defaults;
    store.set(SettingsKey::font, EditorFontKinds::rawValue(m_fontKind));
    store.set(SettingsKey::fontSize, m_fontSize);
    store.set(SettingsKey::lineWidth, LineWidths::rawValue(m_lineWidth));
    store.set(SettingsKey::lineSpacing, LineSpacings::rawValue(m_lineSpacing));
    store.set(SettingsKey::stylesBarVisible, m_stylesBarVisible);
    store.set(SettingsKey::wordCountVisible, m_wordCountVisible);
    store.set(SettingsKey::outlineVisible, m_outlineVisible);
    store.set(SettingsKey::typewriterMode, m_typewriterMode);
    store.set(SettingsKey::focusMode, m_focusMode);
    store.set(SettingsKey::spellChecking, m_spellChecking);
    store.set(SettingsKey::canCheckForUpdates, m_canCheckForUpdates);
    store.set(showsSidebarKey, m_showsSidebar);
    store.set(showsLineNumbersKey, m_showsLineNumbers);
    store.set(rawSourceModeKey, m_rawSourceMode);
    store.set(revealMarkersKey, m_revealMarkersOnActiveLine);
    store.set(grammarCheckingKey, m_grammarChecking);
    store.set(smartQuotesKey, m_smartQuotes);
    store.set(autoSaveKey, m_autoSave);
    store.set(autoSaveDelayKey, m_autoSaveDelay);
    store.set(highlightSyntaxKey, m_highlightSyntax);
    store.set(renderMathKey, m_renderMath);
    store.set(renderImagesKey, m_renderImages);
    store.set(renderDiagramsKey, m_renderDiagrams);
    store.set(wikiLinksKey, m_wikiLinksEnabled);
    // The empty name is stored too, and the migration flag makes the next load take it unchanged.
    store.set(syntaxThemeKey, m_syntaxTheme);
    store.set(dailyNotesFolderKey, m_dailyNotesFolder);
    store.set(dailyNoteDateFormatKey, m_dailyNoteDateFormat);
    store.set(dailyNoteTemplateKey, m_dailyNoteTemplate);
    store.set(templatesFolderKey, m_templatesFolder);
}

void EditorSettings::reset()
{
    // Listeners can see this through isLoading() while the setters below announce their changes.
    m_isLoading = true;
    setFontKind(EditorFontKind::serif);
    setFontSize(defaultFontSize);
    setLineWidth(LineWidth::medium);
    setLineSpacing(LineSpacing::standard);
    setStylesBarVisible(true);
    setWordCountVisible(true);
    setOutlineVisible(true); // its value for an absent key is false; a reset shows it
    setTypewriterMode(false);
    setFocusMode(false);
    setSpellChecking(true);
    setCanCheckForUpdates(true);
    setLanguage(AppLanguage::system); // "AppleLanguages" is left alone
    setShowsSidebar(true);
    setShowsLineNumbers(false);
    setRawSourceMode(false);
    setHighlightSyntax(true);
    setRenderMath(true);
    setRenderImages(true);
    setRenderDiagrams(true);
    setWikiLinksEnabled(true);
    setRevealMarkersOnActiveLine(true);
    setSmartQuotes(true);
    setGrammarChecking(false);
    setAutoSave(true);
    setAutoSaveDelay(2);
    setSyntaxTheme(QString());
    setDailyNotesFolder(defaultDailyFolder());
    setDailyNoteDateFormat(defaultDateFormat);
    setDailyNoteTemplate(QString());
    setTemplatesFolder(defaultTemplatesFolder());
    // Must be cleared before persist(), which would otherwise return without writing.
    m_isLoading = false;
    persist();
}

// persist() writes all stored settings, so other changes still waiting to be saved go out with the
// size.
void EditorSettings::resetFontSize()
{
    setFontSize(defaultFontSize);
    persist();
}

// Overwrites only the fields named here and leaves the rest of the configuration as the caller
// filled it. Syntax highlighting, the syntax theme, math, images, diagrams and wiki links are not
// carried over.
void EditorSettings::apply(MarkdownEngine::MarkdownEditorConfiguration& configuration) const
{
    configuration.bodySize = m_fontSize;
    // For the theme choice, name and design keep what the caller put there, so the theme's font
    // has to come from the caller.
    if (m_fontKind != EditorFontKind::theme) {
        // A family that cannot be resolved gives no name and leaves the design to decide: georgia
        // then means no name with the serif design.
        configuration.bodyFontName
            = EditorFontKinds::isAvailable(m_fontKind) ? EditorFontKinds::familyName(m_fontKind) : std::nullopt;
        configuration.bodyFontDesign = EditorFontKinds::design(m_fontKind);
    }
    configuration.focusMode = m_focusMode;
    configuration.typewriterMode = m_typewriterMode;
    configuration.rawSourceMode = m_rawSourceMode;
    // Depends on the font size as well as the width choice, so after a size change the column
    // follows only with a new apply().
    configuration.readingWidth = LineWidths::contentWidth(m_lineWidth, m_fontSize);
    configuration.markers.revealsMarkersOnActiveLine = m_revealMarkersOnActiveLine;
    configuration.spellChecking.continuousSpellChecking = m_spellChecking;
    configuration.spellChecking.grammarChecking = m_grammarChecking;
    // No setting drives this one: it is turned off whatever the configuration held before.
    configuration.spellChecking.automaticSpellingCorrection = false;
    configuration.spellChecking.automaticQuoteSubstitution = m_smartQuotes;
    configuration.paragraph.lineHeightFactor = LineSpacings::factor(m_lineSpacing);
}

QString EditorSettings::resolvedSyntaxTheme(const KelvoTheme& theme) const
{
    // Hands over the raw choice, where an empty name stands for following the given theme.
    return SyntaxThemes::resolved(theme, m_syntaxTheme);
}

// For the theme choice this is the serif design's font, as that row of the font table has no
// family and the design serif; the theme's own font is not looked up here.
QFont EditorSettings::font() const
{
    return EditorFontKinds::font(m_fontKind, m_fontSize);
}

} // namespace Editor
