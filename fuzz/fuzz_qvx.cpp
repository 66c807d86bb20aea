// libFuzzer target: the QVX reader on any bytes.
#include "fuzz/fuzz_input.h"
#include "reader/formats/testing/parse_any.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kestrava::testing::ParseQvx(kestrava::fuzz::InputFile(QStringLiteral("t.qvx"), data, size));
    return 0;
}
