#pragma once

#include "Kelvo/State/AppState.h"

#include <Editor/Links/KelvoURLRouter.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QString>

#include <optional>

// The shell calls a few state operations that are built beside it: these
// call them where the state offers them, and otherwise do the least that
// keeps the window honest (nothing is pretended done).
namespace Kelvo::StateOperations {

template<typename State = AppState> void apply(State& state, const Editor::KelvoURLCommand& command)
{
    if constexpr (requires { state.apply(command); })
        state.apply(command);
    else
        state.warn(QStringLiteral("Could Not Open Link"), QStringLiteral("Links are not supported yet."));
}

template<typename State = AppState> void rename(State& state, const Platform::FileURL& item, const QString& name)
{
    if constexpr (requires { state.rename(item, name); })
        (void)state.rename(item, name);
    else
        // A rename behind the state's back would leave an open note saving to its old name.
        state.warn(QStringLiteral("Could Not Complete File Operation"),
                   QStringLiteral("“%1” cannot be renamed yet.").arg(item.lastPathComponent()));
}

template<typename State = AppState> void newFolder(State& state, const QString& name)
{
    if constexpr (requires { state.newFolder(name, std::optional<Platform::FileURL>()); })
        (void)state.newFolder(name, std::nullopt);
    else if (const auto made = state.workspace().createFolder(name, state.workspace().creationDirectory()); !made)
        state.warn(QStringLiteral("Could Not Complete File Operation"), made.error().localizedDescription());
}

template<typename State = AppState> void refreshGraph(State& state)
{
    if constexpr (requires { state.refreshGraph(); })
        state.refreshGraph();
}

} // namespace Kelvo::StateOperations
