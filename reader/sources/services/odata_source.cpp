/*
 * Reads an OData entity set through a client that is kept between reads of the same service.
 * ReadOData prepares the client, checks the set's name, lays out the fields and starts the
 * download; the client then calls back into ODataRecord for each record. The field layout must
 * exist before the records are requested, as the callback fills it.
 */
#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/services/service_messages.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava {

void TODataRowReader::ReadOData(TDataReader& reader) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    QString root = c.SourceFile;
    if (!root.isEmpty() && !root.endsWith(u'/')) {
        root += u'/';
    }
    // The certificate file is handed over only when a client is created, so CaFile must be set
    // before the first read of a service. The settings further down are renewed on every read.
    if (!FODATAAPI || FODATAAPI->Url != root) {
        FODATAAPI = std::make_unique<TODATAAPI>();
        FODATAAPI->Url = root;
        FODATAAPI->Http().setCaFile(CaFile);
    }
    TODATAAPI& api = *FODATAAPI;
    api.Username = c.UserName;
    api.Password = c.Password;
    api.BasicAuthentication = c.BasicAuthentication;
    api.ProxyServer = c.ProxyServer;
    api.ProxyPort = c.ProxyPort;
    api.ProxyUserName = c.ProxyUserName;
    api.ProxyPassword = c.ProxyPassword;
    // The client outlives this read, so the callback is replaced each time; the one from an
    // earlier read refers to that read's reader.
    api.onSetData = [this, &reader](const TTrValues& Value, bool& Abort) {
        ODataRecord(reader, Value, Abort);
    };
    if (c.IsTable) {
        // A plain set name the service does not have (a path or a query is
        // the service's to judge).
        if (!c.Table.contains(u'/') && !c.Table.contains(u'?') && !c.Table.contains(u'(')) {
            const QStringList sets = SplitString(api.GetListOfTables(), QStringLiteral(";"));
            if (!sets.contains(c.Table)) {
                throw ReaderError(ReaderMessages::NotInSource(ReaderMessages::kEntitySet,
                                                              c.Table, root, sets));
            }
        }
        FSourceFields2 = api.GetFieldsForTable(c.Table);
        FRecords.SetTableLayout(reader, FSourceFields2);
        api.GetTableRecords(c.Table);
    } else {
        api.ApplyHttpSettings();
        // Without a table nothing is requested. A reused client may still hold the previous read's
        // count, which would suppress the message below.
        api.Records = 0;
    }
    if (api.Records == 0) {
        reader.WriteToLog(ReaderMessages::kInformation, services_source::messages::kNoData);
    }
}

void TODataRowReader::ODataRecord(TDataReader& reader, const TTrValues& Value, bool& Abort) {
    // The record code is told whether another page follows, so that the last record of a page is
    // not taken for the last of the read.
    FRecords.Record(reader, Value, Abort, FODATAAPI->CurRecNo, FODATAAPI->Records,
                    !FODATAAPI->MorePages);
}

void RegisterODataRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::OData, [] { return std::make_unique<TODataRowReader>(); });
}

}  // namespace kestrava
