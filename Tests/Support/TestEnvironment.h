#pragma once

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace KelvoTest {

// Points HOME, the XDG folders, KELVO_SUPPORT_DIR and TMPDIR at a fresh
// temporary folder and pins fonts and the Qt platform, so no test reads or writes the
// real home and results do not depend on the machine. Call before the
// application object exists.
void prepareEnvironment();

// The temporary home made by prepareEnvironment().
QString temporaryHome();

// KELVO_TEST_RENAME_FAULT runs a suite as on a file system without
// renameat2(RENAME_NOREPLACE) (FUSE, NFS, sshfs, 9p): "noreplace" injects
// that, "nolinks" also refuses hard links, "observe" injects nothing (for a
// run on a real such mount). In each mode the run fails unless some move
// took the other road, so a suite that never got there cannot pass as
// proof. prepareEnvironment() calls it.
void injectRenameFaultIfAsked();

// Child modes, for tests that need a process of their own (one to kill at a
// random moment): the test program started again with KELVO_TEST_CHILD set
// to a registered name runs that routine instead of the tests and exits
// with its result. Register from a static initializer of the test file.
// The child inherits the parent's environment, temporary home included.
bool registerChildMode(const QString& name, std::function<int()> routine);
// Called first thing by the test mains: the exit code of the child routine
// when this process is a child.
std::optional<int> runChildModeIfAsked();

} // namespace KelvoTest
