/*
 * Reads Salesforce records into the data reader, either a whole object or the result of a query. A
 * read copies the connection's settings into a client that outlives it, renews the login when the
 * credentials differ from the last ones, then lets the client push records through two callbacks
 * into the shared record step. Paging goes on until the client is done or the reader is stopped.
 */
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/services/service_messages.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava {

void TSalesforceRowReader::ReadSalesforce(TDataReader& reader) {
    reader.ResetCounters();
    const TReaderConnection& c = reader.Connection();
    const QStringList login{c.Client_id,   c.Client_Secret, c.Security_Token,
                            c.Environment, c.UserName,      c.Password};
    FSFAPI.Client_id = c.Client_id;
    FSFAPI.Security_Token = c.Security_Token;
    FSFAPI.Client_Secret = c.Client_Secret;
    // An empty Environment leaves the client's present value in place.
    if (!c.Environment.isEmpty()) {
        FSFAPI.Environment = c.Environment;
    }
    FSFAPI.Username = c.UserName;
    FSFAPI.Password = c.Password;
    FSFAPI.UseQueryAll = c.UseQueryAll;
    if (login != FLogin) {
        // The token and the object descriptions belong to the last login.
        FLogin.clear();
        // FLogin is set only once Renew has returned, so a login that throws leaves it empty and
        // the next read renews again.
        FSFAPI.Renew();
        FLogin = login;
    }
    FSFAPI.onSetData = [this, &reader](const TTrValues& Value, bool& Abort) {
        SalesforceRecord(reader, Value, Abort);
    };
    FSFAPI.ProcessData = [this](const TTrValues& Row, bool& Abort) {
        FSFAPI.ForwardRecord(Row, Abort);
    };
    if (c.IsTable) {
        // Table reads need the layout before the first record, since the record step builds one
        // itself only for queries.
        FSourceFields2 = FSFAPI.GetFieldsForTable(c.Table);
        FRecords.SetTableLayout(reader, FSourceFields2);
        FSFAPI.GetTableRecords(c.Table);
    } else {
        FSFAPI.GetRecords(c.SelectStatement);
    }
    if (FSFAPI.Records == 0) {
        reader.WriteToLog(ReaderMessages::kInformation, services_source::messages::kNoData);
        return;
    }
    while (!FSFAPI.Done && !reader.AbortExecution) {
        FSFAPI.GetMoreData();
    }
}

void TSalesforceRowReader::SalesforceRecord(TDataReader& reader, const TTrValues& Value,
                                            bool& Abort) {
    FRecords.Record(reader, Value, Abort, FSFAPI.CurRecNo, FSFAPI.Records, true);
}

void RegisterSalesforceRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::SalesForce,
                      [] { return std::make_unique<TSalesforceRowReader>(); });
}

}  // namespace kestrava
