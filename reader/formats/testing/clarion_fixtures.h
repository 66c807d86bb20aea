// Clarion tables for the fixtures of the Clarion tests, written from the file
// layout: a data file with its descriptors and records, and a memo file of
// block chains. A key makes a protected table.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "reader/formats/testing/byte_builder.h"

namespace kestrava::testing {

struct ClarionFixtureField {
    ClarionFixtureField(std::uint8_t type, QByteArray name, std::uint16_t offset,
                        std::uint16_t length, std::uint8_t decSig = 0, std::uint8_t decDec = 0)
        : type(type),
          name(std::move(name)),
          offset(offset),
          length(length),
          decSig(decSig),
          decDec(decDec) {}

    std::uint8_t type = 0;
    QByteArray name;  // padded to 16 bytes
    std::uint16_t offset = 0;
    std::uint16_t length = 0;
    std::uint8_t decSig = 0;
    std::uint8_t decDec = 0;
};

inline void XorWords(char* bytes, qsizetype n, std::uint16_t key) {
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        std::uint16_t w;
        std::memcpy(&w, bytes + i, 2);
        w ^= key;
        std::memcpy(bytes + i, &w, 2);
    }
}

struct ClarionFixture {
    std::vector<ClarionFixtureField> fields;
    std::uint16_t recLen = 5;  // the 5-byte prefix included
    // Whole records: status byte, memo pointer, values.
    std::vector<QByteArray> records;
    std::int32_t numDels = 0;
    std::uint16_t memoLen = 0;  // with a memo when not 0
    QByteArray memName = "NOTES";
    std::optional<std::uint16_t> key;
    std::uint16_t signature = 13123;
    // One key of one component, one picture and one array descriptor before
    // the records, which a reader passes over.
    bool extras = true;
    // NumRecs beyond the records given.
    std::int32_t extraRecords = 0;

    static QByteArray Padded(QByteArray b, int n) {
        b.resize(n, ' ');
        return b;
    }

    QByteArray Bytes() const {
        TBytes descriptors;
        for (const ClarionFixtureField& f : fields) {
            TBytes d;
            d.U8(f.type)
                .Raw(Padded(f.name, 16))
                .U16(f.offset)
                .U16(f.length)
                .U8(f.decSig)
                .U8(f.decDec);
            d.U16(0).U16(0);
            QByteArray bytes = d.Bytes();
            if (key) {
                XorWords(bytes.data(), bytes.size(), *key);
            }
            descriptors.Raw(bytes);
        }
        if (extras) {
            QByteArray keyDescriptor = TBytes().U8(1).Fill(18, 'k').Bytes();
            if (key) {
                XorWords(keyDescriptor.data(), keyDescriptor.size(), *key);
            }
            descriptors.Raw(keyDescriptor).Fill(6, 'c');    // a key and its component
            descriptors.U16(3).Raw("pic");                  // a picture
            descriptors.U16(0).U16(2).U16(0).Fill(8, 'a');  // an array of two entries
        }
        TBytes h;
        h.U16(signature).U16(static_cast<std::uint16_t>((key ? 4 : 0) | (memoLen ? 8 : 0)));
        h.U8(extras ? 1 : 0).I32(std::int32_t(records.size()) + extraRecords).I32(numDels);
        h.U16(static_cast<std::uint16_t>(fields.size())).U16(extras ? 1 : 0).U16(extras ? 1 : 0);
        h.U16(recLen).I32(static_cast<std::int32_t>(85 + descriptors.Size()));
        h.I32(std::int32_t(records.size())).I32(1).I32(0);
        h.Raw(Padded("RECORD", 12)).Raw(Padded(memName, 12)).Raw("TSTTST");
        h.U16(memoLen).U16(0).I32(0).I32(0).I32(0);
        QByteArray header = h.Bytes();
        std::uint16_t sum = 0;
        for (int i = 0; i < 83; ++i) {
            sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(header[i]));
        }
        header.append(reinterpret_cast<const char*>(&sum), 2);
        if (key) {
            XorWords(header.data() + 4, 80, *key);
        }
        QByteArray out = header + descriptors.Bytes();
        for (QByteArray r : records) {
            if (key) {
                XorWords(r.data() + 5, r.size() - 5, *key);
            }
            out += r;
        }
        return out;
    }
};

// A memo file whose blocks are numbered from 1: each chain is its texts' bytes
// over consecutive blocks, the last block's next number 0.
inline QByteArray ClarionMemo(const std::vector<QByteArray>& chains,
                              std::uint16_t signature = 13133) {
    TBytes m;
    m.U16(signature).U32(0);
    std::uint32_t block = 1;
    for (const QByteArray& chain : chains) {
        for (qsizetype at = 0; at < chain.size() || at == 0; at += 252) {
            const bool last = at + 252 >= chain.size();
            m.U32(last ? 0 : block + 1).Raw(ClarionFixture::Padded(chain.mid(at, 252), 252));
            ++block;
        }
    }
    return m.Bytes();
}

}  // namespace kestrava::testing
