/*
 * Builds the set of directives an editor uses and answers lookups in it by name and by form.
 * make() checks each directive, files it under its lower-cased name in two maps and derives a
 * fingerprint from the names and settings. Lookups lower-case their argument to match those keys.
 * Lists drawn from hashed containers are sorted first, because their own order is not fixed.
 */
#include "DirectiveRegistry.h"

#include <MarkdownEngine/Directives/BuiltInDirectives.h>

#include <algorithm>

namespace MarkdownEngine {

namespace {

// Sorts its own copy, so the caller's list keeps its order.
QStringList sortedByCodePoint(QStringList texts)
{
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return lessByCodePoint(a, b); });
    return texts;
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Sets have no fixed order, so sorting is what makes equal settings give equal text. With the
// second flag off and "b" and "a" disabled, the result is "true|false|a,b|".
QString DirectiveRegistrySettings::fingerprint() const
{
    return QStringList{flag(keepsUnknownDirectives), flag(validatesArguments),
                       sortedByCodePoint(disabledNames.values()).join(u','),
                       sortedByCodePoint(extraNames.values()).join(u',')}
        .join(u'|');
}

QString DirectiveRegistryError::localizedDescription() const
{
    switch (kind) {
    case Kind::duplicateName:
        return QStringLiteral("Two directives are registered as \u201C") + name + QStringLiteral("\u201D.");
    case Kind::disabledName:
        return QStringLiteral("The directive \u201C") + name + QStringLiteral("\u201D is disabled in this editor.");
    case Kind::emptyName:
        return QStringLiteral("A directive must have a name.");
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return QString();
}

std::expected<DirectiveRegistry, DirectiveRegistryError>
DirectiveRegistry::make(QList<MarkdownDirectivePointer> directives, DirectiveRegistrySettings settings)
{
    DirectiveRegistry registry;
    QStringList writtenNames;
    for (const MarkdownDirectivePointer& directive : std::as_const(directives)) {
        // A null pointer gets a default-built syntax instead of being dereferenced.
        const DirectiveSyntax syntax = directive ? directive->syntax() : DirectiveSyntax{};
        const QString name = syntax.name.toLower();
        if (name.isEmpty())
            return std::unexpected(DirectiveRegistryError{DirectiveRegistryError::Kind::emptyName, QString()});
        // Tested before the duplicate check, so a disabled name listed twice is reported as
        // disabled.
        if (settings.disabledNames.contains(name))
            return std::unexpected(DirectiveRegistryError{DirectiveRegistryError::Kind::disabledName, name});
        if (registry.m_byName.contains(name))
            return std::unexpected(DirectiveRegistryError{DirectiveRegistryError::Kind::duplicateName, name});
        // Both maps take the same key and must be filled together, or the lookups by name and by
        // form would disagree.
        registry.m_byName.insert(name, directive);
        registry.m_byForm[syntax.form].insert(name, directive);
        // Keeps the spelling as written, so two registries whose names differ only in letter case
        // have different fingerprints.
        writtenNames.append(syntax.name);
    }
    // The list is moved only now, after the loop that reads it by reference.
    registry.m_directives = std::move(directives);
    // Must run before the settings are moved on the next line. The built-in registry gets
    // "color|font#true|true||".
    registry.m_fingerprint = sortedByCodePoint(writtenNames).join(u'|') + u'#' + settings.fingerprint();
    registry.m_settings = std::move(settings);
    return registry;
}

// Bypasses make(), which would give the fingerprint "#true|true||" for an empty list.
const DirectiveRegistry& DirectiveRegistry::empty()
{
    static const DirectiveRegistry registry = [] {
        DirectiveRegistry made;
        made.m_fingerprint = QStringLiteral("empty");
        return made;
    }();
    return registry;
}

const DirectiveRegistry& DirectiveRegistry::builtIn()
{
    // The two built-in names are distinct and the default settings disable nothing.
    static const DirectiveRegistry registry = *make(BuiltInDirectives::all());
    return registry;
}

// An unknown name gives a null pointer, so callers must test the result.
MarkdownDirectivePointer DirectiveRegistry::directive(const QString& name) const
{
    return m_byName.value(name.toLower());
}

// A name registered under another form gives null here, even though contains() finds it.
MarkdownDirectivePointer DirectiveRegistry::directive(const QString& name, DirectiveSyntax::Form form) const
{
    const auto found = m_byForm.find(form);
    return found == m_byForm.end() ? nullptr : found->second.value(name.toLower());
}

bool DirectiveRegistry::contains(const QString& name) const
{
    return m_byName.contains(name.toLower());
}

QSet<QString> DirectiveRegistry::allNames() const
{
    const QStringList names = m_byName.keys();
    return QSet<QString>(names.begin(), names.end());
}

QStringList DirectiveRegistry::sortedNames(DirectiveSyntax::Form form) const
{
    // find() does not add an entry for a form that has no directives, as operator[] would; such a
    // form gives an empty list.
    const auto found = m_byForm.find(form);
    return found == m_byForm.end() ? QStringList() : sortedByCodePoint(found->second.keys());
}

QStringList DirectiveRegistry::inlineNames() const
{
    return sortedNames(DirectiveSyntax::Form::inline_);
}

QStringList DirectiveRegistry::containerNames() const
{
    return sortedNames(DirectiveSyntax::Form::container);
}

} // namespace MarkdownEngine
