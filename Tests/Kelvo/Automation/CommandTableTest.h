#pragma once

// Automation words on a real temporary workspace, as tables: each row a
// command through the runner's perform, its reply, and what the models must
// show after it.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/OpenDocument.h>

#include <gtest/gtest.h>

#include <functional>

namespace KelvoAutomationTest {

struct Row {
    QString command;
    QString reply;
    std::function<void()> check = {};
};

class CommandTableTest : public KelvoStateTest::AppStateTest {
protected:
    void TearDown() override
    {
        Kelvo::UIDriver::reset();
        Kelvo::UIDriver::transcript.clear();
        AppStateTest::TearDown();
    }

    QString perform(const QString& command) { return Kelvo::UIDriver::perform(command, *state, state->editor()); }
    void run(const QList<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.command.toStdString());
            EXPECT_EQ(perform(row.command).toStdString(), row.reply.toStdString());
            if (row.check)
                row.check();
        }
    }
    void openNotes() { state->openWorkspace(url(u"Notes"_qs)); }
    // The active note's title, "-" without one.
    QString activeTitle() const
    {
        const Kelvo::OpenDocument* active = state->activeDocument();
        return active ? active->title() : u"-"_qs;
    }
};

} // namespace KelvoAutomationTest
