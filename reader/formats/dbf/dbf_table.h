// TDbfTable: one dBase table (.dbf), read record by record, with the memo
// file beside it (.dbt for dBase III and IV, .fpt for FoxPro and Visual
// FoxPro, found in any letter case).
//
// Read: dBase III and IV, FoxBASE, FoxPro and Visual FoxPro tables; fields
// of type C (character), N and F (numeric, float), D (date), L (logical),
// M (memo), I (integer), Y (currency), T (datetime), B (double in Visual
// FoxPro, a memo block elsewhere), O (double), V (varchar), G and P (memo
// blocks given as hexadecimal), and Visual FoxPro's null flags. Texts are
// decoded in the code page the header's language byte names, or in the ANSI
// code page when it names none.
//
// Nothing in the header is trusted: a field list that leaves the header, a
// field outside the record, a memo block outside the memo file fail with
// ReaderError; a record count beyond what the file holds is cut to the
// records there (HeaderRecordCount keeps the header's word).
//
// The files are read, not mapped, so a table that shrinks while it is read
// fails with a ReaderError instead of a signal.
//
// Threading: one thread at a time.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace kestrava {

struct TDbfField {
    QString Name;
    char Type = 'C';
    int Offset = 0;  // in the record, after the deletion flag
    int Length = 0;
    int Decimals = 0;
    int NullBit = -1;    // Visual FoxPro: the field's bit in the null flags
    int LengthBit = -1;  // Visual FoxPro varchar: set when shorter than the field
};

class TDbfTable {
  public:
    TDbfTable();
    ~TDbfTable();
    TDbfTable(const TDbfTable&) = delete;
    TDbfTable& operator=(const TDbfTable&) = delete;

    // Opens the table and, when it has memo fields, its memo file. Throws
    // ReaderError naming the file and what is wrong with it.
    void Open(const QString& path);
    void Close();
    bool IsOpen() const { return data_ != nullptr; }

    // The header's version byte.
    std::uint8_t Version() const { return version_; }
    // The Windows code page of the texts; 0 for the ANSI code page.
    int CodePage() const { return codePage_; }
    // The fields a user sees (Visual FoxPro's system fields left out).
    const std::vector<TDbfField>& Fields() const { return fields_; }
    // The records the file holds, deleted ones included.
    std::int64_t RecordCount() const { return records_; }
    std::int64_t HeaderRecordCount() const { return headerRecords_; }

    // Precondition: open. Makes record `n` (from 0, below RecordCount)
    // current.
    void Seek(std::int64_t n);
    bool IsDeleted() const;
    // The current record's value of field i as text; `null` says whether it
    // is null (a blank date, number or logical, an empty text or memo).
    QString FieldText(int i, bool& null) const;

  private:
    QString Decode(const char* bytes, qsizetype size) const;
    QByteArray Memo(const TDbfField& f, const char* cell) const;
    QByteArray ReadMemo(qint64 at, qint64 size) const;
    bool NullFlag(int bit) const;

    mutable QFile file_;
    mutable QFile memoFile_;
    QByteArray header_;
    const char* data_ = nullptr;  // the header, while open
    qint64 size_ = 0;
    bool memoOpen_ = false;
    qint64 memoSize_ = 0;
    int memoBlock_ = 512;
    bool foxMemo_ = false;
    QString name_;
    std::uint8_t version_ = 0;
    int codePage_ = 0;
    int headerLength_ = 0;
    int recordLength_ = 0;
    std::int64_t records_ = 0;
    std::int64_t headerRecords_ = 0;
    std::vector<TDbfField> fields_;
    int nullFlagsOffset_ = -1;
    int nullFlagsLength_ = 0;
    QByteArray record_;
};

}  // namespace kestrava
