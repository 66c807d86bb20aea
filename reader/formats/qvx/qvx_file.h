// TQVXFile: reads and writes QVX files: a UTF-8 XML table header ended by a
// zero byte, then the records, each the values of all fields in field order
// in the binary forms the header declares (numbers little-endian). With
// separator bytes every record starts with 0x1E and the data ends with 0x1C.
//
// Reading: set FileName, ReadHeader, then ReadRecord once per record while
// the reader is not at its end; CloseStreams. A file without a table header,
// or whose header declares no field, fails ReadHeader. Every length read from
// the file is checked against what the file still holds; a short read raises
// ReaderError("Read error"), and a field form that cannot be decoded (BLOB,
// other widths) raises "Unsupported QVX field form: " + field + " " + type
// when its first value is read. A field's null flag byte precedes its value
// (for a text, its length); texts are UTF-8 when the field's CodePage is
// 65001, else in the host's 8-bit page; a fixed-extent text is ByteWidth
// bytes, ended early by a zero byte.
//
// Writing: set FileName (or WriteStream and onWriteToStream), TableName,
// NumberOfFields, each field's FieldName and ValFieldType, DualType; then
// WriteHeader, per record AssignFieldValue for each field and WriteRecord,
// and FinishWriting. The writer writes every value in the dual form.
//
// Header texts carry the five predefined XML entities: they are decoded when
// read and written for the characters that need them.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/events.h"
#include "core/kinds.h"
#include "core/rows.h"
#include "platform/rtl/date_time.h"
#include "platform/script/variant.h"
#include "reader/textio/zub_file_reader.h"

class QFile;

namespace kestrava {

enum TqvFieldType : std::uint8_t {
    qvQVX_SIGNED_INTEGER,
    qvQVX_UNSIGNED_INTEGER,
    qvQVX_IEEE_REAL,
    qvQVX_PACKED_BCD,
    qvQVX_BLOB,
    qvQVX_TEXT,
    qvQVX_QV_DUAL,
};

enum TqvFieldExtent : std::uint8_t {
    qvQVX_FIX,
    qvQVX_COUNTED,
    qvQVX_ZERO_TERMINATED,
    qvQVX_QV_SPECIAL,
};

enum TqvFieldNullRepresentation : std::uint8_t {
    qvQVX_NULL_NEVER,
    qvQVX_NULL_ZERO_LENGTH,
    qvQVX_NULL_FLAG_WITH_UNDEFINED_DATA,
    qvQVX_NULL_FLAG_SUPPRESS_DATA,
};

enum TqvFieldAttrType : std::uint8_t {
    qvFAT_UNKNOWN,
    qvFAT_ASCII,
    qvFAT_INTEGER,
    qvFAT_REAL,
    qvFAT_FIX,
    qvFAT_MONEY,
    qvFAT_DATE,
    qvFAT_TIME,
    qvFAT_TIMESTAMP,
    qvFAT_INTERVAL,
};

// One field of the header.
struct TQwField {
    QString FieldName;
    TqvFieldType FieldType = qvQVX_TEXT;
    TqvFieldExtent Extent = qvQVX_COUNTED;
    TqvFieldNullRepresentation NullRepresentation = qvQVX_NULL_NEVER;
    bool LittleEndian = false;
    std::int32_t CodePage = 65001;
    std::int32_t ByteWidth = 2;
    std::int32_t FixPointDecimals = 0;
    TqvFieldAttrType FType = qvFAT_UNKNOWN;
    QString FTypeName;  // the field's "Type" text as read
    std::int32_t nDec = 0;
    std::int32_t UseThou = 0;
    QString Fmt;
    QString Dec;
    QString Thou;
    bool BigEndian = false;
    bool DualType = false;
    std::uint8_t FNumericMarker = 6;
    std::uint8_t FTextMarker = 4;
    std::uint8_t FZeroTerminator = 0;
    // Writer: the value assigned for the record being written, its UTF-8
    // text, and the kind that chooses how it is written.
    script::Variant FieldValue;
    QByteArray QVX_TEXTUTF8;
    TZubFieldType ValFieldType = TZubFieldType::dftUnknown;
};

class TQVXFile {
  public:
    static constexpr char kRecordSeparator = 0x1E;
    static constexpr char kEndOfFileSeparator = 0x1C;
    static constexpr std::int64_t kReadBufferSize = 65536;

    TQVXFile();
    ~TQVXFile();
    TQVXFile(const TQVXFile&) = delete;
    TQVXFile& operator=(const TQVXFile&) = delete;

    QString MajorVersion = QStringLiteral("1");
    QString MinorVersion = QStringLiteral("0");
    rtl::TDateTime CreateUtcTime = 0;  // now, local time, at creation
    QString TableName;
    bool UsesSeparatorByte = true;
    std::int32_t BlockSize = 0;
    QString FileName;
    std::vector<TQwField> Fields;
    bool WriteStream = false;
    QString FileXmlHeader;  // the header text as read
    TSaveToStreamEvent onWriteToStream;

    std::int32_t NumberOfFields() const { return static_cast<std::int32_t>(Fields.size()); }
    // n fields, each with the defaults; 0 empties the list.
    void SetNumberOfFields(std::int32_t n);
    std::int64_t CurrentRecordNo() const { return currentRecordNo_; }

    // --- Reading ---

    // Record number 0. Without a file named FileName: nothing else happens
    // (ReadImportFile() stays null). Otherwise opens it, reads the header up
    // to its zero byte into FileXmlHeader and the fields, and leaves the file
    // at the first record. Throws ReaderError("File open error") when the
    // file cannot be opened, InvalidQvxHeaderElement for a malformed element
    // that the layout depends on.
    void ReadHeader();
    // The header as the writer would write it now.
    QString XmlHeader() const;
    // Parses a header text into the table values and the fields. A missing or
    // malformed optional element (versions, CreateUtcTime, BlockSize, code
    // page, formats) keeps its default; a malformed Type, Extent,
    // NullRepresentation, ByteWidth or UsesSeparatorByte throws.
    void SetXmlHeader(const QString& header);

    // The open file, or null.
    TzubFileReader* ReadImportFile() const { return reader_.get(); }
    // Adds 1 to the record number. False without reading at the end of the
    // file; else reads one record into `row` (grown to the field count when
    // shorter; only StrValue changes) and answers false when the end-of-data
    // byte follows it. Precondition: ReadHeader opened a file.
    bool ReadRecord(TTrValues& row);
    // Reads field `fieldNo`'s next value from `reader` into value.StrValue.
    void ReadFieldValue(int fieldNo, TTrValue& value, TBufferedFileReader& reader) const;
    // The share of the file read, in 1/10000 (0 when nothing is open).
    std::int32_t SourceFilePosition() const;
    // Frees the reader and the write streams; safe when nothing is open.
    void CloseStreams();

    // --- Writing ---

    // True makes every field a dual field of the writer's form; false only
    // clears each field's flag. Call after SetNumberOfFields.
    void SetDualType(bool value);
    bool DualType() const { return dualType_; }
    // Stores the value for the record being written; answers true.
    bool AssignFieldValue(int fieldNo, const script::Variant& value);
    void AssignFieldValue2(int fieldNo, const QString& text);
    // File mode: creates FileName anew and writes the header. Stream mode,
    // whose records carry no separator bytes: sets UsesSeparatorByte false
    // and hands the header to onWriteToStream. Throws ReaderError when the file
    // cannot be created.
    void WriteHeader();
    void WriteRecord();
    void FinishWriting();

  private:
    void AppendValue(const TQwField& field);
    void FlushBuffer();
    void HandToStream();

    std::unique_ptr<TzubFileReader> reader_;
    std::unique_ptr<QFile> writeFile_;
    QByteArray buffer_;  // written bytes not yet in the file or stream
    std::int64_t streamRecords_ = 0;
    std::int64_t currentRecordNo_ = 0;
    std::int64_t fileSize_ = 0;  // of the open file, when it was opened
    bool dualType_ = false;
};

}  // namespace kestrava
