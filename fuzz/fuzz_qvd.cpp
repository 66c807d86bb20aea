// libFuzzer target: the QVD reader on any bytes, in both memory modes.
#include "fuzz/fuzz_input.h"
#include "reader/formats/testing/parse_any.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    kestrava::testing::ParseQvd(kestrava::fuzz::InputFile(QStringLiteral("t.qvd"), data, size));
    return 0;
}
