// Entry point of every test program: a Qt application object for the code
// that needs an event loop or application paths, and a fixed C locale so that
// no test depends on the machine's locale.
#include <QCoreApplication>
#include <QLocale>
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
