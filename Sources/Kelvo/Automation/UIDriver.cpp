/*
 * Runs a script of interface commands from the environment, one step at a time, and writes the
 * state after each step to a dump file. A step has two halves: run() performs the command and
 * schedules a pause, then step() waits for unfinished work, appends the dump and starts the next
 * command. Commands leave their wait or work in shared members that run() takes and clears. After
 * the last step, finish() adds the transcript and asks the application to quit unless told to
 * stay.
 */
#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/AutomationScript.h"
#include "Kelvo/Automation/PendingWork.h"
#include "Kelvo/Automation/UIDump.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/State/AppState.h"

#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kelvo {

namespace {

// The one pending second half of a step; replacing it cancels the old one.
Platform::Cancellable& pendingStep()
{
    static Platform::Cancellable token;
    return token;
}

// The work a step's section waits for, kept alive while it is awaited.
std::shared_ptr<PendingWork>& awaitedWork()
{
    static std::shared_ptr<PendingWork> work;
    return work;
}

bool staysAfterRun()
{
    // Only the exact text "0" keeps the application open; with the variable unset, it ends after
    // the run.
    return qgetenv("KELVO_UI_DUMP_QUIT") == "0";
}

} // namespace

UIDriver::CommandGroups UIDriver::CommandGroups::standard()
{
    CommandGroups groups;
    // The lambdas fit functions with fewer parameters to the one signature that perform() calls.
    // The editing command already has it.
    groups.document = [](const QString& word, const QString& argument, const QStringList&, AppState& state,
                         EditorHandle&) { return documentCommand(word, argument, state); };
    groups.tag = [](const QString& word, const QString& argument, const QStringList&, AppState& state, EditorHandle&) {
        return tagCommand(word, argument, state);
    };
    groups.panel = [](const QString& word, const QString& argument, const QStringList& parts, AppState& state,
                      EditorHandle&) { return panelCommand(word, argument, parts, state); };
    groups.graph = [](const QString& word, const QString& argument, const QStringList& parts, AppState& state,
                      EditorHandle&) { return graphCommand(word, argument, parts, state); };
    groups.editing = &UIDriver::editingCommand;
    return groups;
}

bool UIDriver::isScripted()
{
    return !qgetenv("KELVO_UI_SCRIPT").isEmpty();
}

double UIDriver::stepDelay()
{
    return AutomationNumbers::readDouble(qEnvironmentVariable("KELVO_UI_STEP_DELAY")).value_or(0.7);
}

std::optional<QString> UIDriver::snapshotDirectory()
{
    if (!qEnvironmentVariableIsSet("KELVO_UI_SNAPSHOT_DIR"))
        return std::nullopt;
    return qEnvironmentVariable("KELVO_UI_SNAPSHOT_DIR");
}

void UIDriver::runIfRequested(AppState& state, EditorHandle& handle)
{
    const QByteArray script = qgetenv("KELVO_UI_SCRIPT");
    if (script.isEmpty())
        return;
    const std::optional<QString> path = UIDump::path();
    // Without a dump path the script isn't run at all, as there would be nowhere to report to.
    if (!path)
        return;
    // The script is outside input: it is checked whole, so that a fault in
    // its last step cannot leave the work of the first ones half done. One
    // of only blanks and separators is refused too: it would never end.
    const QList<ScriptStep> steps = AutomationScript::steps(QByteArrayView(script));
    if (const auto error = AutomationScript::check(script)) {
        refuse(*error, *path, state, handle);
        return;
    }
    // The summary should cover this run only.
    transcript.clear();
    QStringList commands;
    for (const ScriptStep& step : steps)
        commands << step.command;
    run(commands, 0, *path, state, handle);
}

void UIDriver::refuse(const ScriptError& error, const QString& path, AppState& state, EditorHandle& handle)
{
    const QString message = error.message();
    UIDump::append(path, message, state, handle);
    const QByteArray line = message.toUtf8() + '\n';
    // The message goes to standard error as well as the dump, so whoever started the process sees
    // the reason beside exit code 2.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    if (staysAfterRun())
        return;
    if (exitApplication)
        exitApplication(2);
    else
        QCoreApplication::exit(2);
}

QString UIDriver::perform(const QString& command, AppState& state, EditorHandle& handle)
{
    const QStringList parts = AutomationScript::parts(command);
    const QString word = parts.value(0);
    const QString argument = parts.value(1);
    std::optional<QString> reply;
    for (const Group* group :
         {&groups.document, &groups.tag, &groups.panel, &groups.graph, &benchmarkCommands, &groups.editing}) {
        // An empty group is skipped, since calling an empty std::function throws. A group without
        // a reply leaves the command to the next one, so the order of the list decides who answers
        // a word that two groups know.
        if (*group)
            reply = (*group)(word, argument, parts, state, handle);
        if (reply)
            break;
    }
    const QString answer = reply.value_or(QStringLiteral("unknown command ") + word);
    transcript << command + QStringLiteral(" \u2192 ") + answer;
    return answer;
}

void UIDriver::run(const QStringList& steps, int index, const QString& path, AppState& state, EditorHandle& handle)
{
    const QString& command = steps[index];
    const QString note = perform(command, state, handle);
    // A pause that is not a finite positive number (a wait of 0 or less)
    // gives the step delay; neither is longer than the longest pause.
    const double pause
        = std::min(pendingWait > 0 && std::isfinite(pendingWait) ? pendingWait : stepDelay(), longestPause);
    // Both values are used up here, so they affect this step and not the next.
    pendingWait = 0;
    std::shared_ptr<PendingWork> work = std::exchange(pendingWork, nullptr);

    // The state is held weakly: when the application has ended meanwhile
    // (a "quit" step), nothing more is written.
    QPointer<AppState> weakState(&state);
    // The handle is held by plain pointer and isn't tracked, so it must live as long as the state
    // does.
    EditorHandle* handlePointer = &handle;
    pendingStep() = state.scheduler().schedule(
        Platform::Scheduler::seconds(pause), [steps, index, path, weakState, handlePointer, command, note, work] {
            if (weakState)
                step(steps, index, path, *weakState, *handlePointer, command, note, work);
        });
}

void UIDriver::step(const QStringList& steps, int index, const QString& path, AppState& state, EditorHandle& handle,
                    const QString& command, const QString& note, std::shared_ptr<PendingWork> work)
{
    // Work that ended during the pause must not be waited for: its signal has already been sent
    // and wouldn't come again.
    if (work && !work->isFinished()) {
        awaitedWork() = work;
        QPointer<AppState> weakState(&state);
        EditorHandle* handlePointer = &handle;
        QObject::connect(
            work.get(), &PendingWork::finished, &state,
            [steps, index, path, weakState, handlePointer, command, note] {
                // Later, not inside whoever finished the work.
                Platform::MainQueue::async(weakState.data(), [=] {
                    // Releasing the work here, after its signal has returned, avoids destroying it
                    // while it is still emitting.
                    awaitedWork().reset();
                    if (weakState)
                        step(steps, index, path, *weakState, *handlePointer, command, note, nullptr);
                });
            },
            Qt::SingleShotConnection);
        return;
    }

    // The number counts from 1, so it is also the next step's index. With three steps, index 2
    // gives 3, which is not below the size, and the run finishes.
    const int number = index + 1;
    // Command and note go in through one arg() call, so a "%3" inside the command isn't replaced
    // by the note.
    UIDump::append(path, QStringLiteral("step %1: %2 \u2014 %3").arg(number).arg(command, note), state, handle);
    if (const std::optional<QString> folder = snapshotDirectory())
        UIDump::snapshot(*folder + u'/' + QString::asprintf("%02d", number) + QStringLiteral(".png"));
    if (number < steps.size())
        run(steps, number, path, state, handle);
    else
        finish(path, state, handle);
}

void UIDriver::finish(const QString& path, AppState& state, EditorHandle& handle)
{
    UIDump::append(path, QStringLiteral("summary\n") + transcript.join(u'\n'), state, handle);
    if (staysAfterRun())
        return;
    AppDelegate::requestTermination();
}

std::shared_ptr<PendingWork> UIDriver::waitFor(const std::function<void(PendingWork&)>& start)
{
    auto work = std::make_shared<PendingWork>();
    // Stored before the start, so run() finds it even if the work finishes at once.
    pendingWork = work;
    start(*work);
    return work;
}

// The transcript is left alone; the next run clears it.
void UIDriver::reset()
{
    pendingStep().cancel();
    awaitedWork().reset();
    pendingWait = 0;
    pendingWork.reset();
}

} // namespace Kelvo
