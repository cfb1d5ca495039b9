#pragma once

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <optional>

namespace Editor {

// The small choices the settings store as texts: each enumeration lists its
// cases in declaration order (the order of the settings window), reads
// exactly its stored texts and gives the label the window shows.

enum class EditorFontKind {
    theme,
    system,
    serif,
    rounded,
    monospaced,
    pingFang,
    songti,
    kaiti,
    heiti,
    hiragino,
    georgia,
    iowan,
    menlo
};

namespace EditorFontKinds {
inline constexpr EditorFontKind allCases[]
    = {EditorFontKind::theme,      EditorFontKind::system,   EditorFontKind::serif,   EditorFontKind::rounded,
       EditorFontKind::monospaced, EditorFontKind::pingFang, EditorFontKind::songti,  EditorFontKind::kaiti,
       EditorFontKind::heiti,      EditorFontKind::hiragino, EditorFontKind::georgia, EditorFontKind::iowan,
       EditorFontKind::menlo};

QString rawValue(EditorFontKind kind);
std::optional<EditorFontKind> fromRawValue(QStringView text);
// The stored texts and their aliases ("sans", "serif", …); anything else is serif.
EditorFontKind fromStored(const std::optional<QString>& text);
QString label(EditorFontKind kind);
std::optional<QString> familyName(EditorFontKind kind); // none for the first five
MarkdownEngine::MarkdownFont::Design design(EditorFontKind kind);
// The first five always; a family when it or its Debian stand-in is installed.
bool isAvailable(EditorFontKind kind);
QFont font(EditorFontKind kind, double size, QFont::Weight weight = QFont::Normal);
// The family name of the choice's font (Linux names fonts by family); empty for theme and system.
QString postScriptName(EditorFontKind kind);
} // namespace EditorFontKinds

enum class LineWidth { narrow, medium, wide };

namespace LineWidths {
inline constexpr LineWidth allCases[] = {LineWidth::narrow, LineWidth::medium, LineWidth::wide};
QString rawValue(LineWidth width);
std::optional<LineWidth> fromRawValue(QStringView text);
QString label(LineWidth width);
std::optional<double> contentWidth(LineWidth width); // 640, 820, none
// The column for a body size: scaled by size / 15 held within 0.8 … 2.0, rounded.
std::optional<double> contentWidth(LineWidth width, double fontSize);
} // namespace LineWidths

enum class LineSpacing { compact, standard, relaxed };

namespace LineSpacings {
inline constexpr LineSpacing allCases[] = {LineSpacing::compact, LineSpacing::standard, LineSpacing::relaxed};
QString rawValue(LineSpacing spacing);
std::optional<LineSpacing> fromRawValue(QStringView text);
QString label(LineSpacing spacing);
double factor(LineSpacing spacing); // 1.3, 1.5, 1.75
} // namespace LineSpacings

enum class AppLanguage { system, english, japanese, chinese };

namespace AppLanguages {
inline constexpr AppLanguage allCases[]
    = {AppLanguage::system, AppLanguage::english, AppLanguage::japanese, AppLanguage::chinese};
QString rawValue(AppLanguage language);
std::optional<AppLanguage> fromRawValue(QStringView text);
QString label(AppLanguage language);
std::optional<QString> tag(AppLanguage language);
// The choice "AppleLanguages" now holds; its first entry decides.
AppLanguage current(const Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());
// system removes "AppleLanguages"; any other stores the one-element list of its tag.
// The string tables read it at the next start.
void apply(AppLanguage language, Platform::UserDefaults& defaults = *Platform::UserDefaults::standard());
} // namespace AppLanguages

// The user-defaults keys of the older, unprefixed settings.
namespace SettingsKey {
inline const QString theme = QStringLiteral("editorTheme");
inline const QString font = QStringLiteral("editorFont");
inline const QString fontSize = QStringLiteral("editorFontSize");
inline const QString lineWidth = QStringLiteral("editorLineWidth");
inline const QString lineSpacing = QStringLiteral("editorLineSpacing");
inline const QString stylesBarVisible = QStringLiteral("stylesBarVisible");
inline const QString wordCountVisible = QStringLiteral("wordCountVisible");
inline const QString outlineVisible = QStringLiteral("outlineVisible");
inline const QString typewriterMode = QStringLiteral("typewriterMode");
inline const QString focusMode = QStringLiteral("focusMode");
inline const QString spellChecking = QStringLiteral("spellChecking");
inline const QString canCheckForUpdates = QStringLiteral("canCheckForUpdates");
inline const QString defaultFolderPath = QStringLiteral("defaultFolderPath");
inline const QString defaultFolderSeeded = QStringLiteral("defaultFolderSeeded");
const QStringList& all();
} // namespace SettingsKey

} // namespace Editor
