// The libFuzzer program of one target: KESTRAVA_FUZZ_ENTRY names its entry.
// The process is set up as the test programs are (a Qt application object,
// the C locale), so an input behaves here as in the replay test.
#include <QCoreApplication>
#include <QLocale>
#include <clocale>

#include "fuzz/entries/entries.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestrava::fuzz::KESTRAVA_FUZZ_ENTRY(data, size);
    return 0;
}
