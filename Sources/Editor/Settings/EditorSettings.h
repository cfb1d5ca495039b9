/*
 * Holds the preferences in memory and lets others watch them through Qt signals. One macro
 * generates the getter and setter of each setting, while its signal and field are written out by
 * hand further down. A new setting therefore needs a macro line, a signal and a field here, and in
 * the source file a read in the constructor, a write in persist() and a line in reset(). Setters
 * change memory only, so whoever changes a value also has to see that persist() runs.
 */
#pragma once

#include "Editor/Settings/SettingsNames.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QObject>

#include <memory>

namespace Editor {

// Used here only by reference, so the declaration is enough and the theme header is not pulled in.
struct KelvoTheme;

// The user's preferences, one field per user-defaults key with a fixed
// default. Assigning a field announces willChange() first, also for an equal
// value, and writes nothing: the owner calls persist() (debounced).
// Main thread only.
class EditorSettings final : public QObject {
    Q_OBJECT

public:
    // Also the size at which LineWidths::contentWidth() leaves the column unscaled; that function
    // has its own 15, so the two must change together.
    static constexpr double defaultFontSize = 15;

    // Reads every setting (unreadable values give their defaults), migrates
    // the syntax theme once and writes everything back.
    explicit EditorSettings(std::shared_ptr<Platform::UserDefaults> defaults, QObject* parent = nullptr);

    // Gives a reference to the member; copy the pointer to keep the store alive beyond this
    // object.
    const std::shared_ptr<Platform::UserDefaults>& defaults() const { return m_defaults; }
    // True only while reset() runs its setters; the constructor leaves it false.
    bool isLoading() const { return m_isLoading; }

// Pastes names together: fontKind gives the getter fontKind(), the field m_fontKind and the signal
// fontKindChanged(), and the last two must exist under exactly those names. There is no check for
// an equal value, so a directly connected listener that sets the same setting again from its
// changed signal must compare first, or it calls itself without end.
#define KELVO_SETTING(Type, name, Setter)                                                                              \
    Type name() const                                                                                                  \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void Setter(Type value)                                                                                            \
    {                                                                                                                  \
        emit willChange();                                                                                             \
        m_##name = std::move(value);                                                                                   \
        emit name##Changed();                                                                                          \
    }
    // The order here has no effect on storage. setLanguage() changes only the field; storing a
    // language takes AppLanguages::apply().
    KELVO_SETTING(EditorFontKind, fontKind, setFontKind)
    KELVO_SETTING(double, fontSize, setFontSize)
    KELVO_SETTING(LineWidth, lineWidth, setLineWidth)
    KELVO_SETTING(LineSpacing, lineSpacing, setLineSpacing)
    KELVO_SETTING(bool, stylesBarVisible, setStylesBarVisible)
    KELVO_SETTING(bool, wordCountVisible, setWordCountVisible)
    KELVO_SETTING(bool, outlineVisible, setOutlineVisible)
    KELVO_SETTING(bool, typewriterMode, setTypewriterMode)
    KELVO_SETTING(bool, focusMode, setFocusMode)
    KELVO_SETTING(bool, spellChecking, setSpellChecking)
    KELVO_SETTING(bool, canCheckForUpdates, setCanCheckForUpdates)
    KELVO_SETTING(AppLanguage, language, setLanguage)
    KELVO_SETTING(bool, showsSidebar, setShowsSidebar)
    KELVO_SETTING(bool, showsLineNumbers, setShowsLineNumbers)
    KELVO_SETTING(bool, rawSourceMode, setRawSourceMode)
    KELVO_SETTING(bool, highlightSyntax, setHighlightSyntax)
    KELVO_SETTING(bool, renderMath, setRenderMath)
    KELVO_SETTING(bool, renderImages, setRenderImages)
    KELVO_SETTING(bool, renderDiagrams, setRenderDiagrams)
    KELVO_SETTING(bool, wikiLinksEnabled, setWikiLinksEnabled)
    KELVO_SETTING(bool, revealMarkersOnActiveLine, setRevealMarkersOnActiveLine)
    KELVO_SETTING(bool, smartQuotes, setSmartQuotes)
    KELVO_SETTING(bool, grammarChecking, setGrammarChecking)
    KELVO_SETTING(bool, autoSave, setAutoSave)
    KELVO_SETTING(double, autoSaveDelay, setAutoSaveDelay)
    KELVO_SETTING(QString, syntaxTheme, setSyntaxTheme)
    KELVO_SETTING(QString, dailyNotesFolder, setDailyNotesFolder)
    KELVO_SETTING(QString, dailyNoteDateFormat, setDailyNoteDateFormat)
    KELVO_SETTING(QString, dailyNoteTemplate, setDailyNoteTemplate)
    KELVO_SETTING(QString, templatesFolder, setTemplatesFolder)
#undef KELVO_SETTING

    // Writes the 29 stored settings (not the language, not the migration flag), unless loading.
    void persist();
    // Every setting back to its default (30 announcements), then one persist().
    void reset();
    // Unlike setFontSize() alone, this also writes to the store.
    void resetFontSize();

    // Body size, font, modes, column width, markers, checking and line height.
    void apply(MarkdownEngine::MarkdownEditorConfiguration& configuration) const;
    // Turns the stored choice, which may be empty, into the name to use with the given theme.
    QString resolvedSyntaxTheme(const KelvoTheme& theme) const;
    QFont font() const;

    // Set up at program start like the other keys in the source file, so no EditorSettings may be
    // built during the static initialization of another source file.
    static const QString migrationKey; // "KelvoSyntaxThemeFollowsThemeMigrated"

signals:
    // Sent while the getters still give the old value, and without saying which setting is about
    // to change; the signals below come after the assignment.
    void willChange();
    void fontKindChanged();
    void fontSizeChanged();
    void lineWidthChanged();
    void lineSpacingChanged();
    void stylesBarVisibleChanged();
    void wordCountVisibleChanged();
    void outlineVisibleChanged();
    void typewriterModeChanged();
    void focusModeChanged();
    void spellCheckingChanged();
    void canCheckForUpdatesChanged();
    void languageChanged();
    void showsSidebarChanged();
    void showsLineNumbersChanged();
    void rawSourceModeChanged();
    void highlightSyntaxChanged();
    void renderMathChanged();
    void renderImagesChanged();
    void renderDiagramsChanged();
    void wikiLinksEnabledChanged();
    void revealMarkersOnActiveLineChanged();
    void smartQuotesChanged();
    void grammarCheckingChanged();
    void autoSaveChanged();
    void autoSaveDelayChanged();
    void syntaxThemeChanged();
    void dailyNotesFolderChanged();
    void dailyNoteDateFormatChanged();
    void dailyNoteTemplateChanged();
    void templatesFolderChanged();

private:
    // Must not be null: the constructor reads through it at once. Ownership is shared, so the
    // store lives at least as long as this object.
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    // Has to start false, or the persist() that ends the constructor would write nothing.
    bool m_isLoading = false;

    // The constructor assigns every field from here on, so these initial values are not the
    // defaults in force. Those are the fallbacks in the constructor and the values in reset();
    // changing one here alone has no effect.
    EditorFontKind m_fontKind = EditorFontKind::serif;
    double m_fontSize = defaultFontSize;
    LineWidth m_lineWidth = LineWidth::medium;
    LineSpacing m_lineSpacing = LineSpacing::standard;
    bool m_stylesBarVisible = true;
    bool m_wordCountVisible = true;
    bool m_outlineVisible = false;
    bool m_typewriterMode = false;
    bool m_focusMode = false;
    bool m_spellChecking = true;
    bool m_canCheckForUpdates = true;
    AppLanguage m_language = AppLanguage::system;
    bool m_showsSidebar = true;
    bool m_showsLineNumbers = false;
    bool m_rawSourceMode = false;
    bool m_highlightSyntax = true;
    bool m_renderMath = true;
    bool m_renderImages = true;
    bool m_renderDiagrams = true;
    bool m_wikiLinksEnabled = true;
    bool m_revealMarkersOnActiveLine = true;
    bool m_smartQuotes = true;
    bool m_grammarChecking = false;
    bool m_autoSave = true;
    double m_autoSaveDelay = 2;
    // Empty means "follow the theme"; otherwise the name of the chosen syntax theme.
    QString m_syntaxTheme;
    // No initial value, because the default name is localized and has to be looked up at run time.
    QString m_dailyNotesFolder;
    QString m_dailyNoteDateFormat;
    QString m_dailyNoteTemplate;
    QString m_templatesFolder;
};

} // namespace Editor
