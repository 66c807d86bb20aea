// TClarionDataSet: a cursor over a Clarion table: a ".DAT" data file (an
// 85-byte header, field, key, picture and array descriptors, then
// fixed-length records) with an optional ".MEM" memo file of 256-byte block
// chains (TClarionMemoStream). It presents the table as typed fields
// (string, integer, small integer, float, decimal, date, memo) and the
// current record's values.
//
// Reading: Open, then First/Next until Eof, reading FieldText /
// FieldDateTime of each field; Close. Records marked deleted are returned
// like the others (IsRecordDeleted tells them). Every count, offset and
// length of the file is checked against the file and the record before use:
// a damaged table gives ReaderError("Read error"), a file that is no Clarion
// table "ERR_CT_INVALID_VERSION", a protected table without the right
// password "ERR_CT_STRANGE_ENCRYPT", a damaged memo file
// "ERR_INVALID_MEMO_HEADER".
//
// Writing (opened without ReadOnly): CreateTable makes an empty table; Edit
// or Append, SetFieldText / SetFieldDateTime per field (the memo through
// CreateBlobStream or SetFieldText), then Post writes the record; Delete
// marks the current record deleted. The file is locked while open: shared,
// or exclusive with Exclusive.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/date_time.h"
#include "reader/formats/clarion/clarion_file.h"
#include "reader/formats/clarion/clarion_memo_stream.h"

namespace kestrava {

// The table header (85 bytes at offset 0).
struct THeader {
    std::uint16_t FileSIG = 0;
    std::uint16_t SFAtr = 0;
    std::uint8_t NumKeys = 0;
    std::int32_t NumRecs = 0;
    std::int32_t NumDels = 0;
    std::uint16_t NumFlds = 0;
    std::uint16_t NumPics = 0;
    std::uint16_t NumArrs = 0;
    std::uint16_t RecLen = 0;
    std::int32_t Offset = 0;
    std::int32_t LogEOF = 0;
    std::int32_t LogBOF = 0;
    std::int32_t FreeRec = 0;
    QByteArray RecName;
    QByteArray MemName;
    QByteArray FilPrefx;
    QByteArray RecPrefx;
    std::uint16_t MemoLen = 0;
    std::uint16_t MemoWid = 0;
    std::int32_t LockCont = 0;
    std::int32_t ChgTime = 0;
    std::int32_t ChgDate = 0;
    std::uint16_t CheckSum = 0;
};

// One field descriptor (27 bytes).
struct TFieldRecord {
    std::uint8_t FldType = 0;
    QByteArray FldName;  // 16 bytes, blank-padded
    std::uint16_t FOffset = 0;
    std::uint16_t Length = 0;
    std::uint8_t DecSig = 0;
    std::uint8_t DecDec = 0;
    std::uint16_t ArrNum = 0;
    std::uint16_t PicNum = 0;
};

// What a table presents; CreateTable also takes Currency and DateTime.
enum class TClarionFieldClass : std::uint8_t {
    String,
    Integer,
    SmallInt,
    Float,
    BCD,
    Date,
    Memo,
    Currency,
    DateTime,
};

// A field as the data set presents it.
struct TClarionFieldDef {
    QString Name;
    TClarionFieldClass FieldClass = TClarionFieldClass::String;
    std::int32_t Size = 0;
    std::int32_t Precision = 0;
    bool Required = false;
    int Descriptor = -1;  // its field descriptor; -1 for the memo field

    // "TStringField", "TIntegerField", "TSmallintField", "TFloatField",
    // "TBCDField", "TDateField", "TMemoField", "TCurrencyField" or
    // "TDateTimeField".
    QString ClassName() const;
};

class TClarionDataSet {
  public:
    enum class TState : std::uint8_t { Browse, Edit, Insert };

    static constexpr std::uint16_t kFileSignature = 13123;
    static constexpr std::uint16_t kMemoSignature = TClarionMemoStream::kMemoSignature;
    // Added to the password's code units to make a protected table's key.
    static constexpr std::uint16_t kKeyStart = 0x5A5A;

    TClarionDataSet();
    ~TClarionDataSet();
    TClarionDataSet(const TClarionDataSet&) = delete;
    TClarionDataSet& operator=(const TClarionDataSet&) = delete;

    QString TableName;  // path of the data file
    QString Password;
    bool OemConvert = false;
    // The OEM code page texts are converted from when OemConvert is set.
    int OemCodePage = 437;

    // Open modes, changed only while closed (else ReaderError kDataSetOpen).
    // ReadOnly: for reading only (default: reading and writing). Exclusive:
    // no other user while open (default: shared). BlobToCache: memo contents
    // are read; without it a memo reads as zero bytes.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value);
    bool BlobToCache() const { return blobToCache_; }
    void SetBlobToCache(bool value);

    // Opens TableName, reads the header and descriptors and goes to the first
    // record. Throws ReaderError("File open error") when the file cannot be
    // opened, FileInUse when another user's lock excludes ours, and the texts
    // above.
    void Open();
    void Close();
    bool Active() const { return file_ != nullptr; }
    // Opened for reading and writing.
    bool CanModify() const { return file_ && file_->Writable(); }

    // Creates TableName anew as an empty table of `defs` (their Name,
    // FieldClass, Size and Precision) and leaves the data set closed. Throws
    // "ERR_ACTIVE_TABLE" when open, "ERR_NONEXLUSIVE_ACCESS" without
    // Exclusive.
    void CreateTable(const std::vector<TClarionFieldDef>& defs);

    std::int32_t RecordCount() const { return header_.NumRecs; }
    std::int32_t DeletedRecordCount() const { return header_.NumDels; }
    std::int32_t CDSFieldCount() const { return header_.NumFlds; }
    const THeader& Header() const { return header_; }
    const TFieldRecord& GetCDSFieldDefs(int index) const { return descriptors_[size_t(index)]; }
    const std::vector<TClarionFieldDef>& FieldDefs() const { return fieldDefs_; }
    int FieldCount() const { return static_cast<int>(fieldDefs_.size()); }

    // Cursor. Preconditions: Active(), State() Browse; values only while
    // !Eof().
    void First();
    void Next();
    bool Eof() const { return eof_; }
    // The current record, counted from 1.
    std::int32_t RecNo() const { return current_ + 1; }
    // Moves to record n (counted from 1) when 1 <= n <= RecordCount().
    void SetRecNo(std::int32_t n);

    // The value of field i of the active record (the one being edited, in
    // edit and insert mode) as text; empty for a null (a date of 0, a string
    // of blanks, an empty memo).
    QString FieldText(int i) const;
    // The same into `out`, whose buffer is reused.
    void FieldText(int i, QString& out) const;
    // A date field's date-time; nothing for a null.
    std::optional<rtl::TDateTime> FieldDateTime(int i) const;
    // The memo field's MemoLen bytes (zeros where the chain ends early).
    QByteArray MemoBytes() const;

    // Editing. Edit: the current record (Precondition: !Eof(), else "No
    // Records"); Append: a new record of zero bytes. Both need CanModify()
    // (else kDataSetReadOnly).
    TState State() const { return state_; }
    void Edit();
    void Append();
    // Writes field i of the record being edited from its text as FieldText
    // gives it (a date as "yyyy-mm-dd"); an empty text is a null. Strings
    // are cut to their length, decimals rounded to their places; a text that
    // is no value of the field, or a number it cannot hold, throws
    // ClarionInvalidValue. Precondition: edit or insert mode (else
    // kDataSetNotEditing).
    void SetFieldText(int i, const QString& text);
    void SetFieldDateTime(int i, rtl::TDateTime value);
    // Writes the record: in its place (a deleted one becomes revised), or,
    // appended, after the last record with NumRecs grown and the header
    // rewritten; the record becomes the current one.
    void Post();
    void Cancel();
    // Marks the current record deleted and counts it in the header.
    // Preconditions: browse mode, !Eof(), CanModify().
    void Delete();
    // The memo stream of the active record. Precondition: field i is the
    // memo field (else ClarionNotAMemo).
    TClarionMemoStream CreateBlobStream(int i, TClarionMemoStream::TMode mode);

    bool IsRecordNew() const { return Status() & 1; }
    bool IsRecordOld() const { return Status() & 2; }
    bool IsRecordRevised() const { return Status() & 4; }
    bool IsRecordDeleted() const { return Status() & 16; }
    bool IsRecordHeld() const { return Status() & 64; }
    bool IsTableLocked() const { return header_.SFAtr & 1; }
    bool IsTableOwned() const { return header_.SFAtr & 2; }
    bool IsTableEncrypted() const { return header_.SFAtr & 4; }
    bool IsTableHaveMemo() const { return header_.SFAtr & 8; }
    bool IsTableCompressed() const { return header_.SFAtr & 16; }
    bool IsTableReclaim() const { return header_.SFAtr & 32; }
    bool IsTableReadonly() const { return header_.SFAtr & 64; }
    bool IsTableCreated() const { return header_.SFAtr & 128; }

  private:
    friend class TClarionMemoStream;

    void CheckClosed() const;
    void CheckCanModify() const;
    void CheckEditing() const;
    void ReadDescriptors();
    void BuildFieldDefs();
    void ReadCurrent();
    void WriteHeader();
    std::int64_t RecordPosition(std::int32_t record) const;
    const QByteArray& ActiveRecord() const { return state_ == TState::Browse ? record_ : edit_; }
    std::uint8_t Status() const {
        return ActiveRecord().isEmpty() ? 0 : std::uint8_t(ActiveRecord()[0]);
    }
    QString Text(QByteArrayView bytes) const;
    QByteArray Bytes(const QString& text) const;
    // XOR with the key (both ways); nothing without a key.
    void Decipher(char* bytes, qsizetype n) const;
    // The memo file, opened on first use with the data file's modes.
    TClarionFile& MemoFile() const;

    bool readOnly_ = false;
    bool exclusive_ = false;
    bool blobToCache_ = false;
    std::unique_ptr<TClarionFile> file_;
    mutable std::unique_ptr<TClarionFile> memo_;
    THeader header_;
    std::vector<TFieldRecord> descriptors_;
    std::vector<TClarionFieldDef> fieldDefs_;
    std::optional<std::uint16_t> key_;
    QByteArray record_;
    QByteArray edit_;  // the record being edited or appended
    std::int32_t current_ = -1;
    std::int64_t knownSize_ = 0;  // of the data file, when last asked
    bool eof_ = true;
    TState state_ = TState::Browse;
};

}  // namespace kestrava
