// BiffStream reads the records of a BIFF stream (BIFF2 to BIFF8) one at a
// time, each with the data of the CONTINUE records that follow it, and
// BiffRecordReader reads the fields of one record, strings split over
// CONTINUE records included.
//
// Threading: one object belongs to one thread.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

typedef struct _GsfInput GsfInput;

namespace kestrava::workbook {

namespace biff {
// BIFF2 cells, which carry three bytes of cell attributes.
inline constexpr std::uint16_t kBlank2 = 0x0001;
inline constexpr std::uint16_t kInteger2 = 0x0002;
inline constexpr std::uint16_t kNumber2 = 0x0003;
inline constexpr std::uint16_t kLabel2 = 0x0004;
inline constexpr std::uint16_t kBoolErr2 = 0x0005;
inline constexpr std::uint16_t kString2 = 0x0007;
inline constexpr std::uint16_t kBof2 = 0x0009;
inline constexpr std::uint16_t kFormat2 = 0x001E;
inline constexpr std::uint16_t kXf2 = 0x0043;
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kExternSheet = 0x0017;
inline constexpr std::uint16_t kName = 0x0018;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kSupBook = 0x01AE;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kFormula3 = 0x0206;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kBof3 = 0x0209;
inline constexpr std::uint16_t kXf3 = 0x0243;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kFormula4 = 0x0406;
inline constexpr std::uint16_t kBof4 = 0x0409;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kXf4 = 0x0443;
inline constexpr std::uint16_t kBof = 0x0809;

// A little-endian 16-bit field.
inline std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
}  // namespace biff

struct BiffRecord {
    std::uint16_t type = 0;
    std::int64_t offset = 0;  // of the record's header in the stream
    std::vector<std::uint8_t> data;
    // Where the data of each CONTINUE record starts in `data`.
    std::vector<std::size_t> continues;
};

// Thrown by BiffRecordReader when a record ends before its fields do.
class BiffRecordTooShort : public std::exception {
  public:
    const char* what() const noexcept override { return "record too short"; }
};

class BiffStream {
  public:
    // Reads `input`, which must outlive the stream.
    explicit BiffStream(GsfInput* input);

    // The next record; false at the end of the stream. Throws WorkbookFault
    // for a stream that ends inside a record.
    bool Next(BiffRecord& record);

    // Goes on at `offset` (a record header). Throws WorkbookFault when the
    // offset lies outside the stream.
    void Seek(std::int64_t offset);

  private:
    bool ReadHeader();

    GsfInput* input_;
    bool havePending_ = false;  // a header read ahead
    std::uint16_t pendingType_ = 0;
    std::uint16_t pendingLength_ = 0;
    std::int64_t pendingOffset_ = 0;
};

class BiffRecordReader {
  public:
    explicit BiffRecordReader(const BiffRecord& record) : record_(record) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    double F64();
    void Skip(std::size_t count);
    // `count` bytes as they are, across CONTINUE records.
    std::string Bytes(std::size_t count);
    std::size_t Remaining() const { return record_.data.size() - at_; }

    // The characters of a string whose flags byte comes next: one byte (the
    // low byte of UTF-16) or two per character. Where the characters cross
    // into a CONTINUE record, it starts with a flags byte of its own.
    QString Characters(std::size_t count);

    // XLUnicodeString: 16-bit count, flags, characters.
    QString UnicodeString();
    // ShortXLUnicodeString: 8-bit count, flags, characters.
    QString ShortUnicodeString();
    // XLUnicodeRichExtendedString of the SST: formatting runs and phonetic
    // data are skipped.
    QString RichExtendedString();

  private:
    void Need(std::size_t count) const;
    // Where the CONTINUE record after the current position starts (or the
    // end of the data).
    std::size_t SegmentEnd() const;
    QString CharactersOfWidth(std::size_t count, bool wide);

    const BiffRecord& record_;
    std::size_t at_ = 0;
};

}  // namespace kestrava::workbook
