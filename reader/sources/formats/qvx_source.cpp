/*
 * Reads one QVX file into the data reader and registers the row reader that does so. After the
 * header has set up the fields, records are read until the end of the file, a stop or the record
 * limit, and each goes through the reader's row to the record step. Progress follows the place in
 * the file while reading and is turned into record counts at the end.
 */
#include "core/tools/paths.h"
#include "reader/data_reader.h"
#include "reader/formats/qvx/qvx_file.h"
#include "reader/reader_messages.h"
#include "reader/sources/formats/format_sources.h"
#include "reader/sources/formats/source_messages.h"

namespace kestrava {

void ReadQVXFile(TDataReader& reader, TQVXFile& qvx) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    reader.SetStatusSource(c.SourceFile);
    reader.SetProgressMax(10000);
    // Closes the file on every way out; after a read error the same path can then be written and
    // read again.
    struct TClose {
        TQVXFile& qvx;
        ~TClose() { qvx.CloseStreams(); }
    } close{qvx};
    qvx.FileName = UnquoteFileName(c.SourceFile);
    if (!formats_source::SourceFileIsThere(reader, qvx.FileName)) {
        return;
    }
    qvx.ReadHeader();
    const int n = qvx.NumberOfFields();
    reader.SetFieldCount(n);
    for (int i = 0; i < n; ++i) {
        const TQwField& f = qvx.Fields[static_cast<size_t>(i)];
        formats_source::SetUpFileField(reader, i, f.FieldName, f.FTypeName);
    }
    reader.SetFirstRecordInFile();
    TzubFileReader& file = *qvx.ReadImportFile();
    // Counted for the warning below, which names how many records were read.
    std::int64_t records = 0;
    bool endsEarly = false;
    while (!file.Eof()) {
        const bool more = qvx.ReadRecord(reader.Row());
        ++records;
        reader.ProcessRecord();
        reader.SetPosition(qvx.SourceFilePosition());
        if (formats_source::EndsAfterRecord(reader)) {
            // Needed because a stop can fall on the last record: with two records, no end byte and
            // a stop after the second, Eof is already true, yet no warning may be logged.
            endsEarly = true;
            break;
        }
        if (!more) {
            break;
        }
    }
    // With separator bytes the data ends with its own byte, which a read
    // stopped at the end of the file has not met.
    if (qvx.UsesSeparatorByte && !endsEarly && file.Eof()) {
        reader.WriteToLog(ReaderMessages::kWarning,
                          SourceMessages::QvxEndByteMissing(qvx.FileName, records));
    }
    // Both become the number of records, so three records end at 3 of 3 and an empty file at 0 of
    // 0. A missing file or a read error does not get here.
    reader.SetProgressMax(reader.CurRecNo());
    reader.SetPosition(reader.CurRecNo());
}

namespace {

class TQVXRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadQVXFile(reader, FQVX); }
    void Disconnect(TDataReader&) override { FQVX.CloseStreams(); }
    // The header's field count; 0 when the file is not there.
    int EstimateFields(TDataReader& reader) override {
        FQVX.FileName = UnquoteFileName(reader.Connection().SourceFile);
        FQVX.ReadHeader();
        const int n = FQVX.NumberOfFields();
        // FQVX keeps its count between calls; clearing it stops a later estimate for a missing
        // file from starting with this file's fields.
        FQVX.SetNumberOfFields(0);
        FQVX.CloseStreams();
        return n;
    }

  private:
    TQVXFile FQVX;
};

}  // namespace

void RegisterQVXRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::QVX, [] { return std::make_unique<TQVXRowReader>(); });
}

}  // namespace kestrava
