// The QVX, QVD, Clarion and dBase readers on any bytes.
#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "reader/formats/testing/parse_any.h"

namespace kestrava::fuzz {

void FuzzQvx(const std::uint8_t* data, std::size_t size) {
    testing::ParseQvx(InputFile(QStringLiteral("t.qvx"), data, size));
}

// In both memory modes.
void FuzzQvd(const std::uint8_t* data, std::size_t size) {
    testing::ParseQvd(InputFile(QStringLiteral("t.qvd"), data, size));
}

// Split into a data and a memo file as testing::ParseClarionInput says.
void FuzzClarion(const std::uint8_t* data, std::size_t size) {
    const QString folder = QFileInfo(InputFile(QStringLiteral("input"), data, 0)).path();
    testing::ParseClarionInput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                               folder);
}

// Split into a table and a memo file as testing::ParseDbfInput says.
void FuzzDbf(const std::uint8_t* data, std::size_t size) {
    const QString folder = QFileInfo(InputFile(QStringLiteral("input"), data, 0)).path();
    testing::ParseDbfInput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                           folder);
}

}  // namespace kestrava::fuzz
