/*
 * Lists the highlighter's CSS files, reads one by name and settles which one colours code. names()
 * scans the folder on its first call and keeps the result, and contains(), defaultName() and
 * resolved() all answer from that list. css() doesn't consult it: it checks the name, then opens
 * the file anew on each call.
 */
#include "Editor/Themes/SyntaxThemes.h"

#include "Editor/Localized.h"
#include "Editor/Themes/KelvoTheme.h"

#include <Editor/Model/KelvoPaths.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace Editor::SyntaxThemes {

namespace {

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && !name.startsWith(u'.') && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(QChar(u'\0'));
}

} // namespace

QStringList namesInFolder(const QString& folder)
{
    QStringList result;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        // Built from the bare entry name, which is enough because suffix() only looks at the text
        // and never touches the disk.
        const QFileInfo info(entry);
        if (Platform::Unicode::lowercased(info.suffix()) == u"css" && !info.suffix().isEmpty())
            result << entry.chopped(info.suffix().size() + 1);
    }
    // Code point order doesn't depend on the locale, so the first name, which defaultName() may
    // fall back to, is the same for every user.
    std::sort(result.begin(), result.end(),
              [](const QString& a, const QString& b) { return Platform::Unicode::compareByCodePoint(a, b) < 0; });
    return result;
}

const QStringList& names()
{
    static const QStringList list = [] {
        const auto folder = Localized::folder(QStringLiteral("Highlighter/themes"));
        return namesInFolder(folder ? *folder : KelvoPaths::support().path());
    }();
    return list;
}

std::optional<QString> css(const QString& name)
{
    if (!isPlainFileName(name))
        return std::nullopt;
    const auto path = Localized::url(QStringLiteral("Highlighter/themes/") + name + QStringLiteral(".css"));
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool contains(const std::optional<QString>& name)
{
    return name && !name->isEmpty() && names().contains(*name);
}

QString defaultName(bool isDark)
{
    const QString preferred = isDark ? QStringLiteral("atom-one-dark") : QStringLiteral("atom-one-light");
    if (names().contains(preferred))
        return preferred;
    return names().isEmpty() ? QString() : names().first();
}

QString resolved(const KelvoTheme& theme, const std::optional<QString>& preferred)
{
    // A name that isn't in the list counts as no choice, so a preference for a missing theme falls
    // through to the theme file's, then to the default.
    if (contains(preferred))
        return *preferred;
    if (contains(theme.file.syntaxTheme))
        return *theme.file.syntaxTheme;
    return defaultName(theme.isDark());
}

} // namespace Editor::SyntaxThemes
