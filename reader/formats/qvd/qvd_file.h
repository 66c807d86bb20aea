// TQvdFile: reads and writes QVD files: a UTF-8 XML table header ended by a
// zero byte, the symbol tables (the distinct values of every field, at the
// field's Offset after the zero byte) and NoOfRecords bit-packed index
// records of RecordByteSize bytes at the table's Offset.
//
// Reading: set FileName, ReadHeader, then either ReadValues and ReadRecord
// per record (every symbol held as text, in SymbolTexts), or ReadPointers and
// ReadRecordLess (one offset per symbol held; the texts wait in a work file,
// those met lately in a bounded cache); CloseStreams. Every offset, length, count and bit position of the header
// is checked against the file and the record before use: a damaged file
// gives ReaderError("Read error"), never a read outside a buffer. A field's
// bits come from a 64-bit window, so any bit offset with a width up to 32
// decodes.
//
// Writing: set FileName, NumberOfFields, each field's FieldName and
// ValFieldType, TableName; StartWriting; per record one AssignFieldValue* per
// field and WriteRecord; NoOfRecords; FinishWriting.
//
// Header texts carry the five predefined XML entities: decoded when read,
// written for the characters that need them. The work files are temporary
// files removed with the object.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/events.h"
#include "core/kinds.h"
#include "core/log_message.h"
#include "core/rows.h"
#include "platform/rtl/date_time.h"
#include "platform/script/variant.h"
#include "reader/formats/qvd/zub_binary_tree.h"
#include "reader/textio/zub_file_reader.h"

namespace kestrava {

enum TqvdFieldAttrType : std::uint8_t {
    qvdFAT_UNKNOWN,
    qvdFAT_ASCII,
    qvdFAT_INTEGER,
    qvdFAT_REAL,
    qvdFAT_FIX,
    qvdFAT_MONEY,
    qvdFAT_DATE,
    qvdFAT_TIME,
    qvdFAT_TIMESTAMP,
    qvdFAT_INTERVAL,
};

// One field of the header with its symbols.
struct TQvdField {
    QString FieldName;
    std::int32_t BitOffset = 0;
    std::int32_t BitWidth = 0;
    std::int32_t Bias = 0;
    std::int32_t StartByteNo = 0;
    std::int32_t ShiftLeft = 0;
    std::int32_t ShiftRight = 0;
    std::int32_t NoOfSymbols = 0;
    std::int64_t Offset = 0;
    std::int32_t FieldLength = 0;
    QString Comment;
    QString Tags;
    bool IsDate = false;
    TqvdFieldAttrType FType = qvdFAT_UNKNOWN;
    QString FTypeName;
    std::uint8_t FFieldType = 0;  // symbol type of the first symbol
    bool FFieldTypeStable = false;
    bool HasUTF8String = false;
    bool Has32BitIntegerPlusString = false;
    bool HasDoublePlusString = false;
    bool Has32BitIntegerPlusDate = false;
    bool Has32bitInteger = false;
    bool HasDoublePlusDate = false;
    bool HasDouble = false;
    std::int32_t nDec = 0;
    std::int32_t UseThou = 0;
    QString Fmt;
    QString Dec;
    QString Thou;
    // The writer's distinct values (record ID = symbol index).
    TZubBinaryTree Values;
    // In-memory reading: the symbols' row texts back to back, symbol i from
    // SymbolStarts[i] to SymbolStarts[i + 1]. One buffer, not one string a
    // symbol, so a table of a million symbols costs no million allocations.
    QString SymbolTexts;
    std::vector<qsizetype> SymbolStarts;
    TZubFieldType ValFieldType = TZubFieldType::dftUnknown;
    std::uint32_t CurrentValueIndex = 0;  // writer: the last value assigned
    // Reduced-memory reading: where each symbol's text lies in the work file.
    std::vector<std::int64_t> PValues;
};

class TQvdFile {
  public:
    static constexpr std::int64_t kReadBufferSize = 262144;
    static constexpr std::uint32_t kNullIndex = 4294967295u;

    TQvdFile();
    ~TQvdFile();
    TQvdFile(const TQvdFile&) = delete;
    TQvdFile& operator=(const TQvdFile&) = delete;

    // Header values.
    std::int32_t QvBuildNo = 0;
    QString CreatorDoc;
    rtl::TDateTime CreateUtcTime = 0;  // now, local time, at creation
    rtl::TDateTime SourceCreateUtcTime = 0;
    rtl::TDateTime SourceFileUtcTime = 0;
    std::int32_t SourceFileSize = 0;
    rtl::TDateTime StaleUtcTime = 0;
    QString TableName;
    QString Compression;
    std::int32_t RecordByteSize = 0;
    std::int32_t NoOfRecords = 0;
    std::int64_t Offset = 0;
    std::int64_t DataLength = 0;
    std::vector<TQvdField> Fields;
    QString FileXmlHeader;  // the header text as read
    TWriteToLog WriteToLog;

    const QString& FileName() const { return fileName_; }
    // Closes every stream and takes the name.
    void SetFileName(const QString& name);
    std::int32_t NumberOfFields() const { return static_cast<std::int32_t>(Fields.size()); }
    // n fields with empty trees; 0 frees them all.
    void SetNumberOfFields(std::int32_t n);
    std::int64_t CurrentRecordNo() const { return currentRecordNo_; }

    // --- Reading ---

    // Without a file named FileName: no effect (ReadImportFile() stays
    // null). Otherwise opens it, reads the header into FileXmlHeader and the
    // fields, and notes where the data starts. Throws ReaderError("File open
    // error"), or InvalidQvdHeaderElement for a required element that is
    // missing or not a number.
    void ReadHeader();
    // The header the writer would write now (this lays out the fields' bits).
    QString XmlHeader();
    // Parses a header text; throws as ReadHeader.
    void SetXmlHeader(const QString& header);
    TzubFileReader* ReadImportFile() const { return reader_.get(); }

    // Reads every field's symbols into its SymbolTexts and places the file
    // at the first record; answers true. Precondition: a header was read.
    bool ReadValues();
    // Reads the next record into `row` (grown to the field count when
    // shorter; only StrValue changes); answers whether records remain.
    bool ReadRecord(TTrValues& row);
    // Writes every symbol's text to a work file, keeping only its offset.
    void ReadPointers();
    bool ReadRecordLess(TTrValues& row);
    // Raw records. ReadBuffer sizes `buffer` to one record, reads the next
    // record into it, counts it and answers whether records remain.
    // ReadRecords places the file on the first record, reads `count` records
    // into `buffer` (sized to hold them), adds them to the record number and
    // answers false. Both throw ReaderError("Read error") when the file ends
    // early. Precondition: a header was read.
    bool ReadBuffer(std::vector<std::uint8_t>& buffer);
    bool ReadRecords(std::vector<std::uint8_t>& buffer, std::int32_t count);
    // BitOffset + BitWidth of the last field whose BitOffset is at least 1;
    // 0 when there is none.
    std::int32_t GetEndOfData() const;
    // Frees every stream and the reader; record number 0.
    void CloseStreams();

    // --- Writing ---

    void StartWriting();
    void AssignFieldValueString(int fieldNo, const QString& text);
    void AssignFieldValue(int fieldNo, const script::Variant& value);
    // Stores `index` as the field's symbol index, unchanged.
    void AssignFieldValueIndex(int fieldNo, std::uint32_t index);
    void WriteRecord();
    // Writes the file: header, symbol tables and the packed records. Throws
    // ReaderError when a file cannot be written or the value map is short.
    void FinishWriting();

  private:
    void CheckLayout();
    // Reads field f's symbols from `bytes` (its FieldLength bytes), handing
    // each symbol's row text to `take`.
    template <typename Take>
    void ReadSymbols(TQvdField& f, const char* bytes, std::int64_t size, bool noteKinds, Take take);
    bool ReadRecordInto(TTrValues& row, bool fromWorkFile);
    struct TWorkField;
    // The text at `offset` of the work file into `text`, through the
    // field's window of the file.
    void ReadValue(TWorkField& w, std::int64_t offset, QString& text);
    void Log(const QString& status, const QString& text);
    void LayOutFields();

    QString fileName_;
    std::unique_ptr<TzubFileReader> reader_;
    std::int64_t dataStart_ = 0;
    std::int64_t currentRecordNo_ = 0;
    std::vector<unsigned char> record_;  // one record and 8 spare zero bytes
    // Each field's bits: the 64-bit word at startByte, shifted and masked
    // (mask 0 for a width of 0), plus the bias; after ReadValues also where
    // its symbols' texts are (count 0 before).
    struct TFieldBits {
        std::int32_t startByte;
        std::uint8_t shift;
        std::uint64_t mask;
        std::int64_t bias;
        const QChar* texts = nullptr;
        const qsizetype* starts = nullptr;
        std::uint64_t count = 0;
    };
    std::vector<TFieldBits> bits_;
    std::vector<std::uint32_t> Indexes;  // writer: the record being assigned
    // Work files.
    std::unique_ptr<QTemporaryFile> temp_;  // reduced-memory symbol texts
    // Reduced-memory reading, per field: the texts read lately, in slots by
    // symbol index, so a field of few values reads each of them once, and a
    // window of the work file of its own, so fields read in turn do not
    // take each other's bytes away. Memory stays bounded.
    static constexpr size_t kRecentSlots = 1024;
    static constexpr std::int64_t kWindowSize = 16384;
    struct TRecentText {
        std::int64_t index = -1;
        QString text;
    };
    struct TWorkField {
        std::vector<TRecentText> recent;
        std::vector<char> window;
        std::int64_t start = 0;
        std::int64_t length = 0;
    };
    std::vector<TWorkField> work_;
    std::unique_ptr<QTemporaryFile> valueMap_;
    QByteArray valueMapBuffer_;
    TLogMessage logMessage_;
};

}  // namespace kestrava
