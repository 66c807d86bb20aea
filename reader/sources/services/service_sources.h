// The web service sources of the data reader: Salesforce objects and
// queries, OData entity sets, Brightpearl searches, Slemma data sources and
// Google spreadsheets.
// Each row reader keeps its service client (services/) from the first read
// until it is switched off (Slemma uses the process-wide module), copies the
// connection's settings into it before every read, lays the row out from
// the client's field definitions (table reads) or from the first record
// (queries), and hands every record the client delivers on through the
// record step.
//
// A delivered record is put onto the layout by field name, null for a name
// it lacks, so a record whose related object is null or that names fewer
// fields does not shift the values after it.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "core/field_defs.h"
#include "core/rows.h"
#include "reader/sources/row_reader.h"
#include "services/brightpearl/brightpearl_api.h"
#include "services/odata/odata_api.h"
#include "services/salesforce/salesforce_api.h"

namespace kestrava {

class TDataReader;

// Register the row readers under TRowReaderId::SalesForce, OData and
// BrightPearl, Slemma and GoogleSpreadsheet.
void RegisterSalesforceRowReader(TRowReaderRegistry& registry);
void RegisterODataRowReader(TRowReaderRegistry& registry);
void RegisterBrightpearlRowReader(TRowReaderRegistry& registry);
void RegisterSlemmaRowReader(TRowReaderRegistry& registry);
void RegisterGoogleRowReader(TRowReaderRegistry& registry);

namespace services_source {

// The part of both service row readers that turns delivered records into
// rows: the layout and the record callback.
class TServiceRecords {
  public:
    // Table reads: one field per definition, its name upper-cased.
    void SetTableLayout(TDataReader& reader, const TZUBFieldDefs& defs);
    // Query reads: one WIDESTRING field per value of `record`.
    void SetQueryLayout(TDataReader& reader, const TTrValues& record);
    // Brightpearl: one field per definition, named as it is, length 20.
    void SetSearchLayout(TDataReader& reader, const TZUBFieldDefs& defs);
    // `record` onto the reader's row by name.
    void PutOnRow(TDataReader& reader, const TTrValues& record) const;
    // The record callback; `recNo` is the client's 1-based number of the
    // record, `records` the number it knows of so far, `totalKnown` false
    // while more pages may follow.
    void Record(TDataReader& reader, const TTrValues& record, bool& Abort, std::int64_t recNo,
                std::int64_t records, bool totalKnown);

  private:
    // The layout position of a record value's name; -1 when none.
    int PositionOf(const QString& name) const;
    void SetMax(TDataReader& reader, std::int64_t records, bool totalKnown) const;

    QHash<QString, int> FPositions;
};

}  // namespace services_source

// The Salesforce source: an object (IsTable, Connection().Table) or
// SelectStatement, page by page until the client is done or the read is
// stopped.
class TSalesforceRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadSalesforce(reader); }

    void ReadSalesforce(TDataReader& reader);
    void SalesforceRecord(TDataReader& reader, const TTrValues& Value, bool& Abort);

    TSalesForceAPI FSFAPI;
    // The field definitions of the last table read.
    TZUBFieldDefs FSourceFields2;

  private:
    services_source::TServiceRecords FRecords;
    // The login of the last read: another one needs its own token.
    QStringList FLogin;
};

// The OData source: every record of the entity set Connection().Table.
// Without a table nothing is read.
class TODataRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadOData(reader); }

    void ReadOData(TDataReader& reader);
    void ODataRecord(TDataReader& reader, const TTrValues& Value, bool& Abort);

    // The client of the current service; a read of another service root
    // gets a new one, so no metadata of the last service is reused.
    std::unique_ptr<TODATAAPI> FODATAAPI;
    TZUBFieldDefs FSourceFields2;
    // CA file of every client made here; empty for the system's.
    QString CaFile;

  private:
    services_source::TServiceRecords FRecords;
};

// The Brightpearl source: one search, page by page. Its failures end the
// read with an Error line and count as a failed read (ErrorSeen).
class TBrightpearlRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadBrightpearl(reader); }

    void ReadBrightpearl(TDataReader& reader);

    TBrightPearlAPI FBPAPI;

  private:
    // The pages of the search, once the first has been read.
    void ReadPages(TDataReader& reader);

    services_source::TServiceRecords FRecords;
};

// The Slemma source: every row of the data source Connection().Table
// ("name=key") through the process-wide Slemma module.
class TSlemmaRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadSlemma(reader); }
    // The number of fields of the source's schema.
    int EstimateFields(TDataReader& reader) override;

    void ReadSlemma(TDataReader& reader);
};

// The Google spreadsheet source: the worksheet GoogleSpreadSheetNo of the
// spreadsheet whose key is the part of Connection().Table after its first
// "=", downloaded as tab-separated text into a temporary file and read as a
// text source. The connection then names that file (removed after the
// read) as its tab-separated UTF-8 source for the rest of the run.
class TGoogleRowReader : public TRowReader {
  public:
    // A spreadsheet is read once, not per table.
    void Connect(TDataReader& reader) override;
    void Read(TDataReader& reader) override { ReadGoogleSheet(reader); }
    // The delimited-text estimate of the downloaded worksheet.
    int EstimateFields(TDataReader& reader) override;

    void ReadGoogleSheet(TDataReader& reader);
};

}  // namespace kestrava
