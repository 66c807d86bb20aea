// The entry of each target (see fuzz_entries.h), one file each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrava::fuzz {

// Declares the functions that run the program's parsers and checks on raw fuzz input, all with one
// signature: a byte pointer and a length, with no terminator to rely on.
void FuzzQvx(const std::uint8_t* data, std::size_t size);
void FuzzQvd(const std::uint8_t* data, std::size_t size);
void FuzzClarion(const std::uint8_t* data, std::size_t size);
void FuzzDbf(const std::uint8_t* data, std::size_t size);
void FuzzXml(const std::uint8_t* data, std::size_t size);
void FuzzXlsx(const std::uint8_t* data, std::size_t size);
void FuzzXls(const std::uint8_t* data, std::size_t size);
void FuzzNumberFormat(const std::uint8_t* data, std::size_t size);
void FuzzJobScript(const std::uint8_t* data, std::size_t size);
// Returns at once for more than 4096 bytes; aborts the process when two ways of running the
// expression disagree.
void FuzzExpression(const std::uint8_t* data, std::size_t size);
void FuzzText(const std::uint8_t* data, std::size_t size);
void FuzzTextSplit(const std::uint8_t* data, std::size_t size);
void FuzzHl7Frames(const std::uint8_t* data, std::size_t size);
void FuzzHttpRequest(const std::uint8_t* data, std::size_t size);
void FuzzMultipart(const std::uint8_t* data, std::size_t size);
void FuzzOdata(const std::uint8_t* data, std::size_t size);
void FuzzOdbcValues(const std::uint8_t* data, std::size_t size);
// The first byte picks one of 11 columns by remainder, so 13 picks index 2.
void FuzzFieldValues(const std::uint8_t* data, std::size_t size);

}  // namespace kestrava::fuzz
