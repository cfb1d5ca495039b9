/*
 * Starts a program as a detached process that can outlive this one.
 */
#include "Kelvo/Settings/SettingsEnvironment.h"

#include <QtCore/QProcess>

namespace Kelvo {

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace Kelvo
