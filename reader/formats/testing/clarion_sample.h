// A Clarion table over every field type, shared by the data-set and source
// tests: four records, the third marked deleted, with memos of two blocks,
// of one block and none.
#pragma once

#include <QString>

#include "platform/rtl/date_time.h"
#include "reader/formats/testing/clarion_fixtures.h"

namespace kestrava::testing {

// Packed decimal of 4 bytes: the sign nibble, then seven digits.
inline QByteArray Packed4(bool negative, std::uint32_t digits7) {
    QByteArray b(4, '\0');
    std::uint64_t nibbles = digits7;
    for (int i = 3; i >= 0; --i) {
        b[i] = static_cast<char>((nibbles % 10) | ((nibbles / 10 % 10) << 4));
        nibbles /= 100;
    }
    if (negative) {
        b[0] = static_cast<char>(b[0] | 0xF0);
    }
    return b;
}

inline std::int32_t ClarionDay(int y, int m, int d) {
    return static_cast<std::int32_t>(rtl::EncodeDate(y, m, d) - rtl::EncodeDate(1800, 12, 28));
}

// ID LONG, BIRTHDAT LONG (a date), RATE REAL, NAME STRING(10), CODE
// PICTURE(4), SMALL BYTE, SHORT SHORT, GRP GROUP, AMOUNT DECIMAL(5,2) and a
// second NAME of another prefix; the memo NOTES of 300 bytes.
inline ClarionFixture ClarionSample(std::optional<std::uint16_t> key = std::nullopt) {
    ClarionFixture t;
    t.fields = {
        {1, "TST:ID", 0, 4},     {1, "TST:BIRTHDAT", 4, 4}, {2, "TST:RATE", 8, 8, 0, 2},
        {3, "TST:NAME", 16, 10}, {4, "TST:CODE", 26, 4},    {5, "TST:SMALL", 30, 1},
        {6, "TST:SHORT", 31, 2}, {7, "TST:GRP", 26, 5},     {8, "TST:AMOUNT", 33, 4, 5, 2},
        {3, "OTH:NAME", 37, 3},
    };
    t.recLen = 5 + 40;
    t.memoLen = 300;
    t.key = key;
    const auto record = [](std::uint8_t status, std::uint32_t memo, std::int32_t id,
                           std::int32_t day, double rate, QByteArray name, std::uint8_t small,
                           std::int16_t shortValue, QByteArray amount) {
        return TBytes()
            .U8(status)
            .U32(memo)
            .I32(id)
            .I32(day)
            .F64(rate)
            .Raw(ClarionFixture::Padded(name, 10))
            .Raw("AB\x01 ")
            .U8(small)
            .I16(shortValue)
            .Raw(amount)
            .Raw("xy ")
            .Bytes();
    };
    t.records = {
        record(2, 1, 1, ClarionDay(2021, 3, 15), 2.5, "Ann", 7, -3, Packed4(true, 12345)),
        record(2, 3, 0, 1, 0, "", 0, 0, Packed4(false, 0)),
        record(16, 0, 3, 0, 1, "Deleted", 1, 1, Packed4(false, 1)),
        record(4, 0, 4, 0, -1.25, "Dan\xe9", 255, 32767, Packed4(false, 5)),
    };
    t.numDels = 1;
    return t;
}

// Record 1's memo spans two blocks; record 2's is one block, shorter than
// the memo.
inline QByteArray ClarionSampleMemo() {
    return ClarionMemo({QByteArray(260, 'm'), QByteArray("short chain")});
}

}  // namespace kestrava::testing
