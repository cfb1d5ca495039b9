#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace KelvoTest {

// Compares a dump with the golden file at the path. A different dump under
// KELVO_UPDATE_GOLDEN=1 is written over the file and the test still fails,
// so that a person reads the diff before a run passes.
inline void expectGolden(const QString& path, const QString& actual)
{
    QFile file(path);
    const bool exists = file.open(QIODevice::ReadOnly);
    const QString stored = exists ? QString::fromUtf8(file.readAll()) : QString();
    file.close();
    if ((!exists || stored != actual) && qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual.toUtf8());
        ADD_FAILURE() << "golden " << path.toStdString() << " rewritten: review the diff";
        return;
    }
    ASSERT_TRUE(exists) << "no golden " << path.toStdString();
    EXPECT_EQ(stored.toStdString(), actual.toStdString()) << "golden " << path.toStdString();
}

} // namespace KelvoTest
