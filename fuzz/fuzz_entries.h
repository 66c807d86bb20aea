// The fuzz targets' entry points: each runs one input through one parser of
// outside input by the API the product reads it with. The libFuzzer programs
// (fuzz_target.cpp, built by scripts/fuzz with clang) and the replay of the
// kept inputs (kept_inputs_test.cpp, in every build) share them, so an input
// kept under testdata/fuzz/<target>/ meets the same code in both.
//
// An entry swallows the errors a parser reports for input it refuses
// (rtl::Exception); anything else, a crash, a sanitizer report, another
// exception or a hang, is a finding.
//
// Threading: one input at a time per process; entries that need files share
// one scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kestrava::fuzz {

using Entry = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // the program and the folder of its inputs: "fuzz_xml"
    Entry one;
};

// Every target.
std::span<const Target> Targets();
// The entry of target `name`; null when there is none.
Entry FindTarget(std::string_view name);

}  // namespace kestrava::fuzz
