// The demo's tests as the control's installer: a private copy of a control
// library (creation refuses one in a folder that others can write, as a
// build folder made under a umask of 002 is), registered into a given
// registry file.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <map>
#include <memory>

#include "platform/com/testing/control_host.h"

namespace kestrava::demohost::testing {

// The path of the process's copy of `library`, made on first use.
inline QString PrivateCopy(const QString& library) {
    static std::map<QString, std::unique_ptr<com::comtest::PrivateLibrary>> copies;
    auto& copy = copies[library];
    if (!copy)
        copy = std::make_unique<com::comtest::PrivateLibrary>(library,
                                                              library.section('/', -1));
    return copy->Path();
}

// Registers `library` into `registryFile` with the registration tool.
inline void Register(const QString& library, const QString& registryFile) {
    ASSERT_FALSE(library.isEmpty());
    QProcess tool;
    tool.start(QStringLiteral(DEMO_REGCONTROL),
               {QStringLiteral("--registry-file"), registryFile, library});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

}  // namespace kestrava::demohost::testing
