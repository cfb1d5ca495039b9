#pragma once

#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace KelvoTest {

// Compares with the stored text at the path; KELVO_UPDATE_GOLDEN=1 rewrites
// it instead (read the diff as a reviewer would before committing it).
inline void expectGolden(const QString& path, const QString& actual)
{
    QFile file(path);
    if (qEnvironmentVariableIsSet("KELVO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(), actual.toStdString()) << "golden " << path.toStdString();
}

} // namespace KelvoTest
