/*
 * Produces the plain-text dump that environment variables ask for, either once or as the sections
 * of a script run. scheduleIfRequested sets up a delayed notification, whose handler received
 * passes control to the script runner or to write. Both write and append take their text from
 * body, so a single dump and a full section hold the same pieces. write saves the text, takes the
 * picture and only then asks the application to quit, so both outputs are attempted before
 * termination is requested.
 */
#include "Kelvo/Automation/UIDump.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/Shell/AppNotifications.h"
#include "Kelvo/State/AppState.h"

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/Scheduler.h>

#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace Kelvo {

namespace {

Platform::Cancellable& scheduledNotification()
{
    static Platform::Cancellable token;
    return token;
}

} // namespace

void UIDump::scheduleIfRequested()
{
    if (!qEnvironmentVariableIsSet("KELVO_UI_DUMP"))
        return;
    // The static makes the connection once, however often this runs; a second connection would
    // call received twice per notification.
    static const QMetaObject::Connection observer = QObject::connect(
        &AppNotifications::instance(), &AppNotifications::uiDump, &AppNotifications::instance(), &UIDump::received);
    const double delay = AutomationNumbers::readDouble(qEnvironmentVariable("KELVO_UI_DUMP_DELAY")).value_or(2.0);
    const std::shared_ptr<Platform::Scheduler> clock = scheduler ? scheduler : Platform::mainScheduler();
    scheduledNotification() = clock->schedule(Platform::Scheduler::seconds(delay), &AppNotifications::postUIDump);
}

std::optional<QString> UIDump::path()
{
    if (!qEnvironmentVariableIsSet("KELVO_UI_DUMP"))
        return std::nullopt;
    return qEnvironmentVariable("KELVO_UI_DUMP");
}

void UIDump::received()
{
    const std::optional<QString> dumpPath = path();
    AppState* state = AppDelegate::appState;
    if (!dumpPath || !state)
        return;
    if (UIDriver::isScripted())
        UIDriver::runIfRequested(*state, state->editor());
    else
        write(*dumpPath, *state, state->editor());
}

void UIDump::write(const QString& path, AppState& state, EditorHandle& handle)
{
    const QByteArray bytes = body(state, handle).toUtf8();
    // An empty path skips only the file; the picture and the request to quit still follow.
    if (!path.isEmpty())
        (void)Platform::FileSystem::writeAtomically(Platform::FileURL(path), bytes);
    if (qEnvironmentVariableIsSet("KELVO_UI_SNAPSHOT"))
        snapshot(qEnvironmentVariable("KELVO_UI_SNAPSHOT"));
    // An absent variable reads as empty and so leads to quitting; only the exact text "0" keeps
    // the application running.
    if (qgetenv("KELVO_UI_DUMP_QUIT") == "0")
        return;
    AppDelegate::requestTermination();
}

void UIDump::append(const QString& path, const QString& header, AppState& state, EditorHandle& handle)
{
    QString text = QStringLiteral("\n\n========== ") + header + QStringLiteral(" ==========\n");
    // Only the exact text "1" drops the body; the header is appended either way.
    if (qgetenv("KELVO_UI_DUMP_LIGHT") != "1")
        text += body(state, handle);
    if (!path.isEmpty())
        (void)Platform::FileSystem::appendDurably(Platform::FileURL(path), text.toUtf8());
}

void UIDump::snapshot(const QString& path)
{
    // Null while no window of this application has the focus, hence the search for a visible one.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* candidate : windows()) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    if (!window || window->width() <= 1 || window->height() <= 1 || path.isEmpty())
        return;
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return;
    (void)picture.save(path, "PNG");
}

QString UIDump::body(AppState& state, EditorHandle& handle)
{
    QString text = stateSection(state, handle) + windowSection();
    // Presence alone counts here and for the lines below: a value of "0" still adds the section.
    if (qEnvironmentVariableIsSet("KELVO_UI_DUMP_ATTRS"))
        text += attributeSection(handle);
    if (qEnvironmentVariableIsSet("KELVO_UI_LINES"))
        text += lineSection(handle);
    return text;
}

} // namespace Kelvo
