#include "Kelvo/Shell/AppDelegate.h"

#include "Kelvo/State/AppState.h"

#include <QtCore/QCoreApplication>

namespace Kelvo {

bool AppDelegate::applicationShouldTerminate(AppState& state)
{
    if (state.prepareToTerminate())
        return true;
    state.setQuitting(false);
    return false;
}

void AppDelegate::terminate(AppState& state)
{
    if (applicationShouldTerminate(state))
        QCoreApplication::quit();
}

} // namespace Kelvo
