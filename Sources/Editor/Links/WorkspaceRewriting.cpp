#include <Editor/Links/UriReference.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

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

// The whole link as written: "[[...]]", and the "!" before it for an embed.
TextRange writtenSpan(const QString& text, const Reference& reference)
{
    const TextRange span = reference.range;
    if (reference.kind == Kind::embed && span.location > 0 && span.location < text.size()
        && text[span.location] != u'!' && text[span.location - 1] == u'!')
        return TextRange{span.location - 1, span.length + 1};
    return span;
}

// The tags the body scan finds in a link written on its own.
qsizetype tagCount(QStringView link)
{
    return MarkdownEngine::MarkdownTagScanner::bodyTags(link, QList<TextRange>()).size();
}

// Whether the link with `name` in place of the name it writes still reads as
// one link of its kind that names `name` whole, with the same heading. Read
// as the parser reads it: balanced brackets ("Q&A [draft]") are carried,
// while "#", "|" or a lone "]]" ("C#", "a|b", "x]]y") cut the name. The tag
// scan reads a wiki link as plain text: a heading's "#" after a name ending
// in "]" or ")" opens a tag ("[[Goal [x]#Sec]]" tags the note "Sec"): a
// link that would hold more tags than it did is no link to write either.
bool readsWhole(const QString& text, const Reference& reference, const QString& name)
{
    const TextRange span = writtenSpan(text, reference);
    const TextRange range = *reference.destinationRange;
    if (range.location < span.location || range.end() > span.end())
        return false;
    const QString written = text.sliced(span.location, range.location - span.location) + name
                            + text.sliced(range.end(), span.end() - range.end());
    if (tagCount(written) > tagCount(QStringView(text).sliced(span.location, span.length)))
        return false;
    const QList<Reference> found = references(written);
    if (found.size() != 1 || found[0].kind != reference.kind
        || writtenSpan(written, found[0]) != TextRange{0, written.size()})
        return false;
    const auto before = WikiLinks::target(reference.destination);
    const auto after = WikiLinks::target(found[0].destination);
    return before && after && after->name == name && after->heading == before->heading;
}

// The wiki link turned into a Markdown link to the file, for a name no wiki
// link can carry: the link keeps reaching the note where a wiki form would
// name nothing. Its label is the link's own after "|", else what the link
// showed with `shownName` in place of the old name. An embed loses its "!": a
// Markdown image of a note shows no note.
std::optional<Replacement> asMarkdownLink(const QString& text, const Reference& reference, const QString& shownName,
                                          const Platform::FileURL& noteNewURL, const Platform::FileURL& newTarget)
{
    const TextRange span = writtenSpan(text, reference);
    const QStringView written = QStringView(text).sliced(span.location, span.length);
    const qsizetype open = written.indexOf(u"[[");
    if (open < 0 || !written.endsWith(u"]]") || written.size() - open < 4)
        return std::nullopt;
    const qsizetype insideAt = span.location + open + 2;
    const QStringView inside = written.sliced(open + 2, written.size() - open - 4);
    const qsizetype bar = inside.indexOf(u'|');
    QString label = bar < 0 ? QString() : Platform::trimmedWhitespaceAndNewlines(inside.sliced(bar + 1)).toString();
    if (label.isEmpty()) {
        const QStringView shown = bar < 0 ? inside : inside.first(bar);
        const TextRange range = *reference.destinationRange;
        const qsizetype nameAt = range.location - insideAt;
        label = nameAt >= 0 && nameAt + range.length <= shown.size()
                    ? shown.first(nameAt).toString() + shownName + shown.sliced(nameAt + range.length).toString()
                    : shownName;
        label = Platform::trimmedWhitespaceAndNewlines(label).toString();
    }
    const auto target = WikiLinks::target(reference.destination);
    const std::optional<QString> heading = target ? target->heading : std::nullopt;
    QString link = markdownLink(label, noteNewURL, newTarget, heading);
    // The heading shown after a name ending in "]" would open a tag: the
    // label then shows the name alone.
    if (bar < 0 && tagCount(link) > tagCount(written))
        link = markdownLink(shownName, noteNewURL, newTarget, heading);
    return Replacement{span, link};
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
    if (reaches(name) && readsWhole(text, reference, name))
        return Replacement{*reference.destinationRange, name};
    // Shown in the link made instead: the same form, unique among the names
    // as they are rather than as a wiki link would read them ("C#").
    QString shown = name;
    if (!written.contains(u'/')) {
        const QString form = written == found->url.lastPathComponent() ? moved.url.lastPathComponent() : moved.name;
        const QList<WorkspaceFile> named = after.candidates(form);
        shown = named.size() == 1 && named[0].url.standardized() == newTarget.standardized() ? form
                                                                                             : moved.relativePath;
    }
    return asMarkdownLink(text, reference, shown, noteNewURL, newTarget);
}

} // namespace

QString markdownLink(QStringView label, const Platform::FileURL& from, const Platform::FileURL& target,
                     const std::optional<QString>& heading)
{
    QString escaped;
    escaped.reserve(label.size() + 1);
    if (label.startsWith(u'^'))
        escaped += u'\\'; // "[^" opens a footnote reference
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
    // A wiki link's new name follows from the link as written alone: a long
    // note repeating one link thousands of times resolves it (reading the
    // disk for links) once. Only names and refusals are kept; a Markdown
    // link made instead covers the span, not the name.
    QHash<QString, std::optional<QString>> wikiNames;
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
            const TextRange span = writtenSpan(text, reference);
            const QString key = text.sliced(span.location, span.length);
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
