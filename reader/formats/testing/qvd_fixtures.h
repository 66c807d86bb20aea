// QVD files for the fixtures of the QVD tests, written from the file layout:
// the header texts go into the XML as given, the symbols and records as the
// bytes the test builds.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "reader/formats/testing/byte_builder.h"

namespace kestrava::testing {

// One column: its header values and its symbol table. The constructor checks nothing against the
// rest, so noOfSymbols can differ from what the symbols bytes hold.
struct QvdFixtureField {
    QvdFixtureField(QString name, int bitOffset, int bitWidth, int bias, QString type,
                    int noOfSymbols, QByteArray symbols, QString tags = QString())
        : name(std::move(name)),
          bitOffset(bitOffset),
          bitWidth(bitWidth),
          bias(bias),
          type(std::move(type)),
          noOfSymbols(noOfSymbols),
          symbols(std::move(symbols)),
          tags(std::move(tags)) {}

    QString name;
    int bitOffset = 0;
    int bitWidth = 0;
    // Goes into the header only; the codes in the records are not shifted by it.
    int bias = 0;
    QString type;
    int noOfSymbols = 0;
    QByteArray symbols;  // the symbol table's bytes
    QString tags;
};

// A record of `bytes` bytes with codes placed at bit positions.
class TBitRecord {
  public:
    explicit TBitRecord(int bytes) : bytes_(bytes, '\0') {}
    // Bit 0 is the lowest bit of the first byte. Set(6, 3, 5) sets bits 6 and 8, giving the bytes
    // 0x40 0x01. Ones are only added, so a second call over the same bits merges with the first.
    // The field must end within the record, and bitWidth may be at most 64.
    TBitRecord& Set(int bitOffset, int bitWidth, std::uint64_t code) {
        for (int i = 0; i < bitWidth; ++i) {
            if ((code >> i) & 1) {
                const int bit = bitOffset + i;
                bytes_[bit / 8] = static_cast<char>(bytes_[bit / 8] | (1 << (bit % 8)));
            }
        }
        return *this;
    }
    const QByteArray& Bytes() const { return bytes_; }

  private:
    QByteArray bytes_;
};

struct QvdFixtureOptions {
    bool buildNo = true;
    bool createTime = true;
    // Added to NoOfRecords of the header (the records given stay).
    int extraRecords = 0;
};

// Joins the XML, a zero byte, the symbol tables in field order and the records. Both kinds of
// Offset in the header count from the byte after the zero. recordByteSize is written as given,
// whatever the records' real size.
inline QByteArray QvdFixture(const std::vector<QvdFixtureField>& fields, int recordByteSize,
                             const std::vector<QByteArray>& records,
                             const QvdFixtureOptions& options = {}) {
    QString h = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<QvdTableHeader>\r\n");
    if (options.buildNo) {
        h += QStringLiteral("<QvBuildNo>11271</QvBuildNo>\r\n");
    }
    if (options.createTime) {
        h += QStringLiteral("<CreateUtcTime>2024-05-06 07:08:09</CreateUtcTime>\r\n");
    }
    h += QStringLiteral("<TableName>T</TableName>\r\n<Fields>\r\n");
    QByteArray symbols;
    for (const QvdFixtureField& f : fields) {
        // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of
        // the markers, and a text holding "%1" would take a later value.
        h += QStringLiteral(
                 "<QvdFieldHeader><FieldName>%1</FieldName><BitOffset>%2</BitOffset>"
                 "<BitWidth>%3</BitWidth><Bias>%4</Bias><NumberFormat><Type>%5</Type>"
                 "<nDec>0</nDec><UseThou>0</UseThou><Fmt></Fmt><Dec></Dec><Thou></Thou>"
                 "</NumberFormat><NoOfSymbols>%6</NoOfSymbols><Offset>%7</Offset>"
                 "<Length>%8</Length><Comment></Comment><Tags>%9</Tags></QvdFieldHeader>\r\n")
                 .arg(f.name)
                 .arg(f.bitOffset)
                 .arg(f.bitWidth)
                 .arg(f.bias)
                 .arg(f.type)
                 .arg(f.noOfSymbols)
                 .arg(symbols.size())
                 .arg(f.symbols.size())
                 .arg(f.tags);
        // Appended after the header text is built, so Offset is the size of the earlier tables: 0
        // for the first field, 10 for the second if the first has 10 bytes.
        symbols += f.symbols;
    }
    QByteArray data;
    for (const QByteArray& r : records) {
        data += r;
    }
    // The records start where the symbol tables end, hence symbols.size() as Offset. extraRecords
    // raises NoOfRecords alone; Length stays the real byte count.
    h += QStringLiteral(
             "</Fields>\r\n<Compression></Compression><RecordByteSize>%1</RecordByteSize>"
             "<NoOfRecords>%2</NoOfRecords><Offset>%3</Offset><Length>%4</Length>\r\n"
             "</QvdTableHeader>\r\n")
             .arg(recordByteSize)
             .arg(qsizetype(records.size()) + options.extraRecords)
             .arg(symbols.size())
             .arg(data.size());
    QByteArray bytes = h.toUtf8();
    bytes.append('\0');
    return bytes + symbols + data;
}

}  // namespace kestrava::testing
