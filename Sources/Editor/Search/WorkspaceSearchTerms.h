#pragma once

#include <Platform/Core/Regex.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <expected>
#include <optional>

// How the workspace search reads a query: the options the user picked, and
// the splitting of the query into terms, each compiled into one expression.
// Pure; safe on any thread.
namespace Editor {

enum class WorkspaceSearchScope {
    all,      // folder names, note names and note texts
    names,    // folder and note names; texts are not read
    contents, // note texts only
};

inline constexpr std::array<WorkspaceSearchScope, 3> allWorkspaceSearchScopes{
    WorkspaceSearchScope::all, WorkspaceSearchScope::names, WorkspaceSearchScope::contents};

QString rawValue(WorkspaceSearchScope scope);
// Exact match only: "Names" is no scope.
std::optional<WorkspaceSearchScope> workspaceSearchScope(QStringView rawValue);

struct WorkspaceSearchOptions {
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regularExpression = false;
    WorkspaceSearchScope scope = WorkspaceSearchScope::all;
    bool exactPhrase = false;

    static WorkspaceSearchOptions default_() { return {}; }
    // `filenamesOnly` wins over the scope given beside it.
    static WorkspaceSearchOptions make(bool caseSensitive, bool wholeWord, bool regularExpression, bool filenamesOnly,
                                       WorkspaceSearchScope scope, bool exactPhrase);

    bool filenamesOnly() const { return scope == WorkspaceSearchScope::names; }
    // Off always means `all`, whatever the scope was (contents too).
    void setFilenamesOnly(bool on) { scope = on ? WorkspaceSearchScope::names : WorkspaceSearchScope::all; }

    friend bool operator==(const WorkspaceSearchOptions&, const WorkspaceSearchOptions&) = default;
};

namespace WorkspaceSearch {

// The terms of a query: split at white space outside straight double quotes
// (a quote always ends a term, an open quote is closed by the end),
// canonically equal duplicates dropped, in code-point order of the NFC
// forms.
QStringList keywords(QStringView query);

// One compiled expression per term, in term order. With `regularExpression`
// or `exactPhrase` the whole query is the one term; terms are escaped unless
// `regularExpression`; `wholeWord` wraps each in \b(?:…)\b. The only option
// is case-insensitivity. The query is taken as given (not trimmed).
std::expected<QList<Platform::Regex>, Platform::RegexError> searchExpressions(QStringView query,
                                                                              const WorkspaceSearchOptions& options);

} // namespace WorkspaceSearch

} // namespace Editor
