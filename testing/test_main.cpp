// Entry point of every test program: a Qt application object for the code
// that needs an event loop or application paths, and a fixed C locale so that
// no test depends on the machine's locale. Built with KESTRAVA_TEST_WIDGETS,
// the application is a widget one on the offscreen platform.
#include <QLocale>
#include <clocale>

#ifdef KESTRAVA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifdef KESTRAVA_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
