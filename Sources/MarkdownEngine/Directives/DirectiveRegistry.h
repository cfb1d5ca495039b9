#pragma once

#include <MarkdownEngine/Directives/MarkdownDirective.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <expected>
#include <map>

namespace MarkdownEngine {

struct DirectiveRegistrySettings {
    bool keepsUnknownDirectives = true;
    bool validatesArguments = true;
    QSet<QString> disabledNames; // compared with lower-cased names: only lower-case entries take effect
    QSet<QString> extraNames;

    static DirectiveRegistrySettings default_() { return {}; }
    // "true|true||" for the default: both flags, then each set sorted and joined with ",".
    QString fingerprint() const;

    friend bool operator==(const DirectiveRegistrySettings&, const DirectiveRegistrySettings&) = default;
};

struct DirectiveRegistryError {
    enum class Kind { duplicateName, disabledName, emptyName };

    Kind kind = Kind::emptyName;
    QString name; // lower-cased; empty for emptyName

    QString localizedDescription() const;

    friend bool operator==(const DirectiveRegistryError&, const DirectiveRegistryError&) = default;
};

// The directives an editor has switched on, indexed by lower-cased syntax name and by form.
// Immutable once built; safe to read from any thread.
class DirectiveRegistry {
public:
    using NameMap = QHash<QString, MarkdownDirectivePointer>;

    // Fails at the first directive whose name is empty, disabled or already taken.
    static std::expected<DirectiveRegistry, DirectiveRegistryError> make(QList<MarkdownDirectivePointer> directives,
                                                                         DirectiveRegistrySettings settings = {});
    // No directives, default settings, fingerprint "empty".
    static const DirectiveRegistry& empty();
    // "font" then "color", default settings.
    static const DirectiveRegistry& builtIn();

    const QList<MarkdownDirectivePointer>& directives() const { return m_directives; }
    const NameMap& byName() const { return m_byName; }
    const std::map<DirectiveSyntax::Form, NameMap>& byForm() const { return m_byForm; }
    const DirectiveRegistrySettings& settings() const { return m_settings; }
    const QString& fingerprint() const { return m_fingerprint; }

    // Lookups lower-case the name they are given.
    MarkdownDirectivePointer directive(const QString& name) const;
    MarkdownDirectivePointer directive(const QString& name, DirectiveSyntax::Form form) const;
    bool contains(const QString& name) const;
    QSet<QString> allNames() const;
    // Sorted by code point.
    QStringList inlineNames() const;
    QStringList containerNames() const;

private:
    DirectiveRegistry() = default;
    QStringList sortedNames(DirectiveSyntax::Form form) const;

    QList<MarkdownDirectivePointer> m_directives;
    NameMap m_byName;
    std::map<DirectiveSyntax::Form, NameMap> m_byForm;
    DirectiveRegistrySettings m_settings;
    QString m_fingerprint;
};

} // namespace MarkdownEngine
