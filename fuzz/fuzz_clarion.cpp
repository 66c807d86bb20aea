// libFuzzer target: the Clarion data set on any bytes, split into a data and
// a memo file as testing::ParseClarionInput says.
#include "fuzz/fuzz_input.h"
#include "reader/formats/testing/parse_any.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace kestrava;
    const QString folder = QFileInfo(fuzz::InputFile(QStringLiteral("input"), data, 0)).path();
    testing::ParseClarionInput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                               folder);
    return 0;
}
