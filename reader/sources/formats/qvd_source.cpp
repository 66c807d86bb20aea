/*
 * Reads one QVD file into the data reader and registers the row reader that does so. The header
 * comes first, since it gives the record count and the fields; then the symbols are loaded in one
 * of two memory modes, and each record goes through the reader's row to the record step. One file
 * object serves reading, estimating and disconnecting.
 */
#include "core/tools/paths.h"
#include "reader/data_reader.h"
#include "reader/formats/qvd/qvd_file.h"
#include "reader/sources/formats/format_sources.h"

namespace kestrava {

void ReadQVDFile(TDataReader& reader, TQvdFile& qvd) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    qvd.SetFileName(UnquoteFileName(c.SourceFile));
    // Closes the streams on every way out, also when the file is missing or a read throws.
    struct TClose {
        TQvdFile& qvd;
        ~TClose() { qvd.CloseStreams(); }
    } close{qvd};
    if (!formats_source::SourceFileIsThere(reader, qvd.FileName())) {
        return;
    }
    qvd.ReadHeader();
    reader.SetStatusSource(c.SourceFile);
    // The record step then marks the last record.
    reader.SetRecordCount(qvd.NoOfRecords);
    const int n = qvd.NumberOfFields();
    reader.SetFieldCount(n);
    for (int i = 0; i < n; ++i) {
        const TQvdField& f = qvd.Fields[static_cast<size_t>(i)];
        formats_source::SetUpFileField(reader, i, f.FieldName, f.FTypeName);
    }
    // The mode is fixed for the whole file: ReadPointers goes with ReadRecordLess, ReadValues with
    // ReadRecord.
    const bool less = c.ReduceMemory;
    if (less) {
        qvd.ReadPointers();
    } else {
        qvd.ReadValues();
    }
    reader.SetFirstRecordInFile();
    while (qvd.CurrentRecordNo() < qvd.NoOfRecords) {
        // The row is handed on before `more` is looked at, so the record that returns false still
        // counts.
        const bool more = less ? qvd.ReadRecordLess(reader.Row()) : qvd.ReadRecord(reader.Row());
        reader.ProcessRecord();
        reader.SetPosition(qvd.CurrentRecordNo());
        if (formats_source::EndsAfterRecord(reader)) {
            break;
        }
        if (!more) {
            break;
        }
    }
}

namespace {

class TQVDRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadQVDFile(reader, FQVD); }
    void Disconnect(TDataReader&) override { FQVD.CloseStreams(); }
    // The header's field count; 0 when the file is not there.
    int EstimateFields(TDataReader& reader) override {
        FQVD.SetFileName(UnquoteFileName(reader.Connection().SourceFile));
        FQVD.ReadHeader();
        const int n = FQVD.NumberOfFields();
        // The count stays in FQVD between calls, so it is cleared once n holds it.
        FQVD.SetNumberOfFields(0);
        FQVD.CloseStreams();
        return n;
    }

  private:
    TQvdFile FQVD;
};

}  // namespace

void RegisterQVDRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::QVD, [] { return std::make_unique<TQVDRowReader>(); });
}

}  // namespace kestrava
