#include <Editor/Links/UriReference.h>
#include <Editor/Links/WorkspaceLinks.h>

#include <Platform/Core/Strings.h>

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QMap>
#include <QtCore/QUrl>

#include <algorithm>

namespace Editor::WorkspaceLinks {

namespace {

// Each "..": one per component of `from` after the common start, then the
// rest of `to`. Exact, case-sensitive component comparison.
QString relativePath(const Platform::FileURL& from, const Platform::FileURL& to)
{
    const QStringList a = from.standardized().pathComponents();
    const QStringList b = to.standardized().pathComponents();
    qsizetype common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < a.size(); ++i)
        parts.append(QStringLiteral(".."));
    for (qsizetype i = common; i < b.size(); ++i)
        parts.append(b[i]);
    return parts.join(u'/');
}

QString fileURLString(const Platform::FileURL& url)
{
    return url.toQUrl().toString(QUrl::FullyEncoded);
}

std::optional<Platform::FileURL> fileURLFromString(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return Platform::FileURL::fromQUrl(url);
}

std::optional<QString> markdownReplacement(const Reference& reference, const WorkspaceFile& note,
                                           const Platform::FileURL& noteNewURL, const Relocation& relocation)
{
    const auto oldTarget = localURL(reference.destination, note.url);
    if (!oldTarget)
        return std::nullopt;
    const Platform::FileURL newTarget = relocation.applying(*oldTarget);
    if (noteNewURL == note.url && newTarget == *oldTarget)
        return std::nullopt;
    // Written as it is, it still reaches its file from the note's new place
    // (a rename inside one folder): every byte stays.
    if (const auto stillReached = localURL(reference.destination, noteNewURL);
        stillReached && stillReached->path() == newTarget.standardized().path())
        return std::nullopt;
    const auto uri = UriReference::parse(reference.destination);
    if (!uri || uri->path.isEmpty())
        return std::nullopt; // "#fragment" still points at its own note
    QString result;
    if (uri->scheme) {
        result = fileURLString(newTarget);
    } else if (uri->path.startsWith(u'/')) {
        result = percentEncodedPath(newTarget.path());
    } else {
        result = percentEncodedPath(relativePath(noteNewURL.deletingLastPathComponent(), newTarget));
    }
    if (uri->query)
        result += u'?' + *uri->query;
    if (uri->fragment)
        result += u'#' + *uri->fragment;
    return result;
}

// A text to put in place of a range of the note.
struct Replacement {
    TextRange range;
    QString text;
};

// The wiki link (with a leading "!" for an embed) turned into a Markdown
// link to the file, for a name no wiki link can carry ("C#", "A|B"): the
// link keeps reaching the note where a wiki form would name nothing.
std::optional<Replacement> asMarkdownLink(const QString& text, const Reference& reference,
                                          const Platform::FileURL& noteNewURL, const Platform::FileURL& newTarget)
{
    const QStringView span = QStringView(text).sliced(reference.range.location, reference.range.length);
    const qsizetype open = span.indexOf(u"[[");
    if (open < 0 || !span.endsWith(u"]]") || span.size() - open < 4)
        return std::nullopt;
    const QStringView inside = span.sliced(open + 2, span.size() - open - 4);
    // The label as the link showed it: its own after "|", else what it names.
    const qsizetype bar = inside.indexOf(u'|');
    const QStringView named = Platform::trimmedWhitespaceAndNewlines(bar < 0 ? inside : inside.first(bar));
    const QStringView label = bar < 0 ? named : Platform::trimmedWhitespaceAndNewlines(inside.sliced(bar + 1));
    const auto target = WikiLinks::target(reference.destination);
    const QString link
        = markdownLink(label.isEmpty() ? named : label, noteNewURL, newTarget, target ? target->heading : std::nullopt);
    return Replacement{TextRange{reference.range.location + open, span.size() - open}, link};
}

std::optional<Replacement> wikiReplacement(const QString& text, const Reference& reference,
                                           const Platform::FileURL& noteNewURL, const RewriteContext& context)
{
    const auto target = WikiLinks::target(reference.destination);
    if (!target || !context.mayChange(*target))
        return std::nullopt;
    const auto found = context.before().resolve(*target);
    if (!found)
        return std::nullopt; // an embedded picture, or a note that does not exist
    const Platform::FileURL newTarget = context.relocation().applying(found->url);
    const WorkspaceFile moved = context.moved(newTarget);
    const QString written = text.sliced(reference.destinationRange->location, reference.destinationRange->length);
    const WikiLinks::Resolver& after = context.after();
    const auto reaches = [&](QStringView name) {
        const auto reached = after.resolve(name);
        return reached && reached->url.standardized() == newTarget.standardized();
    };
    if (reaches(written))
        return std::nullopt;
    const auto name = [&] {
        if (written.contains(u'/')) {
            if (found->name == moved.name)
                return moved.relativePath;
            return after.candidates(moved.name).size() == 1 ? moved.name : moved.relativePath;
        }
        if (written == found->url.lastPathComponent()) {
            const QString fileName = moved.url.lastPathComponent();
            const auto reached = after.resolve(fileName);
            return reached && reached->url == newTarget ? fileName : moved.relativePath;
        }
        return wikiName(moved, after);
    }();
    if (isWikiLinkable(name) && reaches(name))
        return Replacement{*reference.destinationRange, name};
    return asMarkdownLink(text, reference, noteNewURL, newTarget);
}

} // namespace

QString markdownLink(QStringView label, const Platform::FileURL& from, const Platform::FileURL& target,
                     const std::optional<QString>& heading)
{
    QString escaped;
    escaped.reserve(label.size());
    for (const QChar c : label) {
        if (c == u'\\' || c == u'[' || c == u']')
            escaped += u'\\';
        escaped += c;
    }
    QString destination = percentEncodedPath(relativePath(from.deletingLastPathComponent(), target));
    if (heading)
        destination += u'#' + percentEncodedPath(*heading);
    return u'[' + escaped + QStringLiteral("](") + destination + u')';
}

Relocation Relocation::make(const Platform::FileURL& from, const Platform::FileURL& to)
{
    Relocation relocation;
    relocation.old = from.standardized();
    relocation.new_ = to.standardized();
    relocation.prefixes.append(relocation.old.path());
    if (!QFileInfo(relocation.old.path()).isSymLink())
        relocation.prefixes.append(from.resolvingSymlinks().standardized().path());
    return relocation;
}

Platform::FileURL Relocation::applying(const Platform::FileURL& url) const
{
    const QString path = url.standardized().path();
    for (const QString& prefix : prefixes) {
        if (path == prefix || (path.startsWith(prefix) && path[prefix.size()] == u'/'))
            return Platform::FileURL(new_.path() + path.sliced(prefix.size()));
    }
    return url;
}

QJsonObject Relocation::toJson() const
{
    return QJsonObject{{QStringLiteral("old"), fileURLString(old)},
                       {QStringLiteral("new"), fileURLString(new_)},
                       {QStringLiteral("prefixes"), QJsonArray::fromStringList(prefixes)}};
}

std::optional<Relocation> Relocation::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue old = object.value(QStringLiteral("old"));
    const QJsonValue new_ = object.value(QStringLiteral("new"));
    const QJsonValue prefixes = object.value(QStringLiteral("prefixes"));
    if (!old.isString() || !new_.isString() || !prefixes.isArray())
        return std::nullopt;
    Relocation relocation;
    const auto oldURL = fileURLFromString(old.toString());
    const auto newURL = fileURLFromString(new_.toString());
    if (!oldURL || !newURL)
        return std::nullopt;
    relocation.old = *oldURL;
    relocation.new_ = *newURL;
    for (const QJsonValue& prefix : prefixes.toArray()) {
        if (!prefix.isString())
            return std::nullopt;
        relocation.prefixes.append(prefix.toString());
    }
    return relocation;
}

Platform::FileURL movedURL(const Platform::FileURL& url, const Platform::FileURL& from, const Platform::FileURL& to)
{
    return Relocation::make(from, to).applying(url);
}

qsizetype Rewrite::caret(qsizetype offset) const
{
    for (const Rewrite& earlier : preceding)
        offset = earlier.caret(offset);
    QList<Edit> ascending = edits;
    std::stable_sort(ascending.begin(), ascending.end(),
                     [](const Edit& a, const Edit& b) { return a.range.location < b.range.location; });
    qsizetype shift = 0;
    for (const Edit& edit : ascending) {
        if (offset < edit.range.location)
            break;
        if (offset <= edit.range.end()) {
            const qsizetype inside = std::min(offset - edit.range.location, edit.text.size());
            return std::min(edit.range.location + shift + inside, text.size());
        }
        shift += edit.text.size() - edit.range.length;
    }
    return std::clamp<qsizetype>(offset + shift, 0, text.size());
}

RewriteContext::RewriteContext(const QList<WorkspaceFile>& files, const Platform::FileURL& root, Relocation relocation)
    : m_before(files)
    , m_root(root)
    , m_relocation(std::move(relocation))
{
}

WorkspaceFile RewriteContext::moved(const Platform::FileURL& newURL) const
{
    // TODO(workspace records): the record's own constructor once it lands.
    return WorkspaceFile::make(newURL.standardized(), m_root);
}

namespace {

// The resolver's slug key, made from its name key: NFC composes nothing with
// " ", "_" or "-", so replacing them before or after it gives the same.
QString slugKey(QString key)
{
    key.replace(u' ', u'-');
    key.replace(u'_', u'-');
    return u'\x1F' + key; // apart from the name keys
}

} // namespace

const WikiLinks::Resolver& RewriteContext::after() const
{
    if (!m_after) {
        QList<WorkspaceFile> moved;
        moved.reserve(m_before.files().size());
        for (const WorkspaceFile& file : m_before.files()) {
            moved.append(this->moved(m_relocation.applying(file.url)));
            const WorkspaceFile& now = moved.last();
            if (now == file)
                continue;
            for (const WorkspaceFile* record : {&file, &now}) {
                const QString name = WikiLinks::comparisonKey(record->name);
                m_changedKeys.insert(name);
                m_changedKeys.insert(WikiLinks::comparisonKey(record->url.lastPathComponent()));
                m_changedKeys.insert(WikiLinks::comparisonKey(record->relativePath));
                m_changedKeys.insert(WikiLinks::comparisonKey(WikiLinks::pathWithoutExtension(*record)));
                m_changedKeys.insert(slugKey(name));
            }
        }
        m_after = std::make_unique<WikiLinks::Resolver>(std::move(moved));
    }
    return *m_after;
}

bool RewriteContext::mayChange(const WikiLinks::Target& target) const
{
    // Both resolvers hold the same files under any other key, with the same
    // records, so both reach the same unchanged file or none.
    (void)after();
    if (m_changedKeys.isEmpty())
        return false;
    const QString key = WikiLinks::comparisonKey(target.name);
    return m_changedKeys.contains(key) || m_changedKeys.contains(slugKey(key));
}

Rewrite rewriting(const QString& text, const WorkspaceFile& note, const RewriteContext& context,
                  const std::optional<QList<Reference>>& parsedReferences)
{
    const QList<Reference> found = parsedReferences ? QList<Reference>() : references(text);
    const QList<Reference>& all = parsedReferences ? *parsedReferences : found;
    if (all.isEmpty())
        return Rewrite{text, {}, {}};
    const Platform::FileURL noteNewURL = context.relocation().applying(note.url);

    // Keyed by range, so that links sharing one definition line give one edit.
    QMap<std::pair<qsizetype, qsizetype>, QString> replacements;
    // A wiki link's new name follows from its target and its written name
    // alone: a long note repeating one link thousands of times resolves it
    // (reading the disk for links) once. A Markdown link made instead keeps
    // each link's own label, so only names and refusals are kept.
    QHash<std::pair<QString, QString>, std::optional<QString>> wikiNames;
    for (const Reference& reference : all) {
        if (!reference.destinationRange)
            continue;
        const TextRange range = *reference.destinationRange;
        if (range.location < 0 || range.length < 0 || range.end() > text.size() || reference.range.location < 0
            || reference.range.end() > text.size())
            continue;
        std::optional<Replacement> replacement;
        if (reference.kind == Kind::markdown || reference.kind == Kind::image) {
            if (auto path = markdownReplacement(reference, note, noteNewURL, context.relocation()))
                replacement = Replacement{range, std::move(*path)};
        } else {
            const std::pair key{reference.destination, text.sliced(range.location, range.length)};
            if (const auto known = wikiNames.constFind(key); known != wikiNames.cend()) {
                if (*known)
                    replacement = Replacement{range, **known};
            } else {
                replacement = wikiReplacement(text, reference, noteNewURL, context);
                if (!replacement || replacement->range == range)
                    wikiNames.insert(key, replacement ? std::optional(replacement->text) : std::nullopt);
            }
        }
        if (replacement)
            replacements.insert({replacement->range.location, replacement->range.length}, replacement->text);
    }

    QList<Edit> edits;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
        const TextRange range{it.key().first, it.key().second};
        if (QStringView(text).sliced(range.location, range.length) != it.value())
            edits.append({range, it.value()});
    }
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.range.location > b.range.location; });

    // From the end towards the start; an edit reaching into one already
    // applied is dropped, so every kept range still names the old text.
    Rewrite rewrite{{}, {}, {}};
    qsizetype limit = text.size();
    qsizetype grown = 0;
    for (const Edit& edit : std::as_const(edits)) {
        if (edit.range.end() > limit)
            continue;
        rewrite.edits.append(edit);
        grown += edit.text.size() - edit.range.length;
        limit = edit.range.location;
    }
    if (rewrite.edits.isEmpty()) {
        rewrite.text = text;
        return rewrite;
    }
    // The new text in one pass: replacing in place moves the rest of the
    // note once per link, which a long note with thousands of links to the
    // moved note makes a pass that never ends.
    rewrite.text.reserve(text.size() + std::max<qsizetype>(grown, 0));
    qsizetype copied = 0;
    for (auto edit = rewrite.edits.crbegin(); edit != rewrite.edits.crend(); ++edit) {
        rewrite.text += QStringView(text).sliced(copied, edit->range.location - copied);
        rewrite.text += edit->text;
        copied = edit->range.end();
    }
    rewrite.text += QStringView(text).sliced(copied);
    return rewrite;
}

Rewrite rewriting(const QString& text, const WorkspaceFile& note, const QList<WorkspaceFile>& files,
                  const Platform::FileURL& moving, const Platform::FileURL& to, const Platform::FileURL& root,
                  const std::optional<Relocation>& relocation, const std::optional<QList<Reference>>& parsedReferences)
{
    const RewriteContext context(files, root, relocation ? *relocation : Relocation::make(moving, to));
    return rewriting(text, note, context, parsedReferences);
}

} // namespace Editor::WorkspaceLinks
