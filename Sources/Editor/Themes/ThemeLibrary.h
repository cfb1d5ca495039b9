#pragma once

#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/ThemeError.h"

#include <Platform/Core/UserDefaults.h>

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <vector>

namespace Editor {

// Every theme the user can choose: the built-in themes, then the user's own
// (one "<id>.json" each in the themes folder, sorted by name). Keeps the
// chosen id under "editorTheme" and carries out the theme editor's
// operations. Built-in themes are never written or deleted, only copied; a
// file that cannot be read stays listed with its problem; every change the
// library makes to the folder is followed by a full reload. The folder is not
// watched: a file another program adds or changes shows at the next reload.
// Main thread only.
class ThemeLibrary final : public QObject {
    Q_OBJECT

public:
    static const QString storageKey; // "editorTheme"
    static QString unchosenID();     // the light built-in's id

    // Without a folder, the application's "Themes" folder in the support folder.
    explicit ThemeLibrary(std::shared_ptr<Platform::UserDefaults> defaults,
                          std::optional<Platform::FileURL> directory = std::nullopt, QObject* parent = nullptr);

    const std::vector<KelvoTheme>& themes() const { return m_themes; }
    const QString& currentID() const { return m_currentID; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const Platform::FileURL& directory() const { return m_directory; }
    bool isAppFolder() const { return m_isAppFolder; }

    std::vector<KelvoTheme> builtIn() const;
    std::vector<KelvoTheme> userThemes() const;
    std::optional<KelvoTheme> theme(const QString& id) const;
    KelvoTheme current() const;
    MarkdownEngine::MarkdownEditorTheme editorTheme() const { return current().theme(); }

    // Called after every reload and every selection.
    std::function<void()> onChange;

    void reload();
    void select(const QString& id);
    void selectDefault(bool forDarkAppearance);
    // A user theme keeps its name (id slugged); a built-in one is saved as a
    // "-custom" copy. A file that would not read back is not written: the
    // reason goes to lastError, which the next successful write clears.
    KelvoTheme save(KelvoTheme theme);
    // The copy takes the first free id and name ("mine-copy", "Mine Copy",
    // then "mine-copy-2", "Mine Copy 2", …): an earlier copy is never replaced.
    std::optional<KelvoTheme> duplicate(const QString& id);
    void rename(const QString& id, const QString& name);
    void remove(const QString& id); // "delete"
    std::expected<KelvoTheme, ThemeError> importTheme(const Platform::FileURL& url);
    std::expected<void, ThemeError> exportTheme(const QString& id, const Platform::FileURL& url);
    // Into "Kelvo Themes" of the per-user runtime folder, named after the theme.
    std::expected<Platform::FileURL, ThemeError> exportToTemporaryFolder(const QString& id);

    // Lower-case letters and digits joined by single hyphens; "theme" when
    // nothing of the text is left.
    static QString slug(const QString& text);

signals:
    void themesChanged();
    void currentIDChanged();
    void lastErrorChanged();
    void changed(); // a selection, announced besides currentIDChanged

private:
    void makeFolderExist() const;
    std::vector<KelvoTheme> readUserThemes() const;
    void write(const KelvoTheme& theme);
    void setLastError(const QString& description);
    bool isValidChoice(const QString& id) const;
    // Whether a theme (or a file in the themes folder) has the id, or a theme the name.
    bool isTaken(const QString& id, const QString& name) const;
    void takeFreeIdentity(KelvoTheme& theme, const QString& idWord, const QString& nameWord) const;

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    Platform::FileURL m_directory;
    bool m_isAppFolder = false;
    std::vector<KelvoTheme> m_themes;
    QString m_currentID;
    std::optional<QString> m_lastError;
    // The problems already written to the log (file and problem), so a
    // reload after every save does not repeat them.
    QSet<QString> m_loggedProblems;
};

} // namespace Editor
