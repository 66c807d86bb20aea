// Entry point of every test program: a Qt application object for the code
// that needs an event loop or application paths, and a fixed C locale so that
// no test depends on the machine's locale.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <clocale>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    // Leaks are checked here, while the database client libraries' threads
    // are idle: the check at exit runs as those threads stop, and its tracer
    // then crashes now and then.
    __lsan_do_leak_check();
#endif
    return result;
}
