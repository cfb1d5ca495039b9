/*
 * Turns the text of a wiki link into a target and finds the note it names. The Resolver
 * constructor files each note's position in m_files under several comparisonKey() forms, and
 * resolve() looks a name up by the same key, turning to a table of slugs when the key is unknown.
 * The positions stay valid because m_files does not change after construction. The free look-up
 * functions build a Resolver for a single call, so repeated look-ups over one list are cheaper
 * with a shared one.
 */
#include <Editor/Links/WikiLinks.h>

#include <Editor/Links/WorkspaceLinks.h>

#include <MarkdownEngine/Coordinator/InlineSelectionDetector.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace Editor::WikiLinks {

namespace {

// The first `mark` that is a character of its own.
qsizetype findSeparator(QStringView text, char16_t mark)
{
    // Both sides of the mark must be boundaries: in a key-cap emoji the "#" is followed by
    // combining characters, so the second check fails and the search goes on behind it.
    for (qsizetype at = text.indexOf(QChar(mark)); at >= 0; at = text.indexOf(QChar(mark), at + 1)) {
        if (Platform::isGraphemeBoundary(text, at) && Platform::isGraphemeBoundary(text, at + 1))
            return at;
    }
    return -1;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString comparisonKey(QStringView text)
{
    // Plain ASCII is already in NFC and lower-cases one unit at a time: the
    // common case of note names, taken without ICU.
    if (isAscii(text)) {
        QString key = text.toString();
        for (QChar& c : key) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + 32);
        }
        return key;
    }
    // NFC comes last so that both spellings of an accented letter meet in one key: "É" and "E"
    // with U+0301 both end as "é".
    return Platform::Unicode::nfc(Platform::Unicode::lowercased(text));
}

QString pathWithoutExtension(const WorkspaceFile& file)
{
    // The name is the file name without its extension, so the relative path
    // loses what the file name has beyond it.
    const qsizetype extension = file.url.lastPathComponent().size() - file.name.size();
    // Without an extension, or when the path does not end in the file name, chopping would remove
    // unrelated characters, so the path is returned whole.
    if (extension <= 0 || !file.relativePath.endsWith(file.url.lastPathComponent()))
        return file.relativePath;
    return file.relativePath.chopped(extension);
}

std::optional<Target> target(QStringView inside)
{
    QStringView text = Platform::trimmedWhitespaceAndNewlines(inside);
    if (text.isEmpty())
        return std::nullopt;
    // The label goes first, so a "#" inside it makes no heading: "Note|a#b" has the name "Note"
    // and no heading.
    if (const qsizetype bar = findSeparator(text, u'|'); bar >= 0)
        text = text.first(bar);
    Target result;
    QStringView name = text;
    if (const qsizetype hash = findSeparator(text, u'#'); hash >= 0) {
        name = text.first(hash);
        const QStringView heading = Platform::trimmedWhitespace(text.sliced(hash + 1));
        if (!heading.isEmpty())
            result.heading = heading.toString();
    }
    name = Platform::trimmedWhitespace(name);
    // A heading or label alone, as in "#Part", names no note and gives no target.
    if (name.isEmpty())
        return std::nullopt;
    result.name = name.toString();
    return result;
}

std::optional<Target> target(QStringView text, qsizetype caret, const QList<Platform::TextRange>& excluding)
{
    const auto selection = MarkdownEngine::InlineSelectionDetector::wikiLink(text, caret, excluding);
    if (!selection)
        return std::nullopt;
    return target(selection->placeholder);
}

QString slug(QStringView text)
{
    // Runs are not merged, so "a _b" becomes "a--b". The result is not normalized; Resolver
    // applies NFC to the slugs on both sides of its comparison.
    QString result = Platform::Unicode::lowercased(text);
    result.replace(u' ', u'-');
    result.replace(u'_', u'-');
    return result;
}

Resolver::Resolver(QList<WorkspaceFile> files)
    : m_files(std::move(files))
{
    m_byKey.reserve(m_files.size() * 3);
    m_byNameKey.reserve(m_files.size() * 2);
    // Indexes arrive in ascending order, so comparing with the last one is enough to list a note
    // once per key, even when its name and file name are the same.
    const auto add = [](QHash<QString, QList<int>>& table, const QString& key, int index) {
        QList<int>& list = table[key];
        if (list.isEmpty() || list.last() != index)
            list.append(index);
    };
    for (int index = 0; index < m_files.size(); ++index) {
        const WorkspaceFile& file = m_files[index];
        // A note "Hand/Target.md" in a folder is found under "target", "target.md",
        // "hand/target.md" and "hand/target".
        const QString name = comparisonKey(file.name);
        const QString fileName = comparisonKey(file.url.lastPathComponent());
        add(m_byKey, name, index);
        add(m_byKey, fileName, index);
        add(m_byKey, comparisonKey(file.relativePath), index);
        if (!file.folder.isEmpty())
            add(m_byKey, comparisonKey(pathWithoutExtension(file)), index);
        add(m_byNameKey, name, index);
        add(m_byNameKey, fileName, index);
    }
}

QList<int> Resolver::ordered(QList<int> indexes) const
{
    // The lists hold ascending indexes, and the stable sort keeps that order for paths that
    // compare equal, so the note listed first wins.
    std::stable_sort(indexes.begin(), indexes.end(), [this](int a, int b) {
        return Platform::Unicode::localizedStandardCompare(m_files[a].relativePath, m_files[b].relativePath) < 0;
    });
    return indexes;
}

std::optional<WorkspaceFile> Resolver::first(const QList<int>* indexes) const
{
    if (!indexes || indexes->isEmpty())
        return std::nullopt;
    if (indexes->size() == 1)
        return m_files[indexes->first()];
    return m_files[ordered(*indexes).first()];
}

std::optional<WorkspaceFile> Resolver::resolve(const Target& target) const
{
    // A key match settles the matter before slugs are tried. With notes "my note" and "my-note",
    // "My-Note" finds the second by key; "my_note" matches no key, but its slug "my-note" fits
    // both, and the path order decides.
    if (const auto it = m_byKey.constFind(comparisonKey(target.name)); it != m_byKey.cend())
        return first(&*it);
    // This const method may run on several threads at once; call_once lets one fill the table
    // while the others wait, and afterwards it is only read. A resolver whose names all match by
    // key never builds it.
    std::call_once(m_slugsMade, [this] {
        m_bySlug.reserve(m_files.size());
        for (int index = 0; index < m_files.size(); ++index)
            m_bySlug[Platform::Unicode::nfc(slug(m_files[index].name))].append(index);
    });
    const auto it = m_bySlug.constFind(Platform::Unicode::nfc(slug(target.name)));
    return it == m_bySlug.cend() ? std::nullopt : first(&*it);
}

std::optional<WorkspaceFile> Resolver::resolve(QStringView linkText) const
{
    const auto parsed = target(linkText);
    return parsed ? resolve(*parsed) : std::nullopt;
}

QList<WorkspaceFile> Resolver::candidates(QStringView name) const
{
    QList<WorkspaceFile> result;
    const auto it = m_byNameKey.constFind(comparisonKey(name));
    if (it == m_byNameKey.cend())
        return result;
    for (int index : ordered(*it))
        result.append(m_files[index]);
    return result;
}

std::optional<WorkspaceFile> resolve(const Target& target, const QList<WorkspaceFile>& files)
{
    // The note is returned by value, so it outlives the temporary resolver.
    return Resolver(files).resolve(target);
}

std::optional<WorkspaceFile> resolve(QStringView linkText, const QList<WorkspaceFile>& files)
{
    return Resolver(files).resolve(linkText);
}

QList<WorkspaceFile> candidates(QStringView name, const QList<WorkspaceFile>& files)
{
    return Resolver(files).candidates(name);
}

bool exists(QStringView linkText, const QList<WorkspaceFile>& files)
{
    return resolve(linkText, files).has_value();
}

QSet<QString> names(const QString& text)
{
    QSet<QString> result;
    for (const WorkspaceLinks::Reference& reference : WorkspaceLinks::references(text)) {
        if (reference.kind != WorkspaceLinks::Kind::wiki)
            continue;
        // target() removes heading and label, so the destinations "A" and "A#x" add one name. The
        // set compares names as written: "A" and "a" both stay.
        if (const auto parsed = target(reference.destination))
            result.insert(parsed->name);
    }
    return result;
}

} // namespace Editor::WikiLinks
