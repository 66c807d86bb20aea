/*
 * Reads one Brightpearl search and hands its results to the data reader record by record.
 * ReadBrightpearl copies the connection's settings into the client, fetches the first page and
 * passes control to ReadPages, which alternates between delivering the client's current page and
 * asking for the next. The client holds the page, the field list and the end flag, so the settings
 * must be in place before GetData and the layout before the first row.
 */
#include <algorithm>

#include "platform/net/net_error.h"
#include "reader/data_reader.h"
#include "reader/sources/formats/format_sources.h"
#include "reader/sources/services/service_sources.h"

namespace kestrava {

void TBrightpearlRowReader::ReadBrightpearl(TDataReader& reader) {
    try {
        reader.ResetCounters();
        const TReaderConnection& c = reader.Connection();
        FBPAPI.accountId = c.UserName;
        FBPAPI.Email = c.Email;
        FBPAPI.Password = c.Password;
        FBPAPI.DataCentre = c.Server;
        FBPAPI.Service = c.DataBase;
        FBPAPI.SearchString = c.SearchString;
        FBPAPI.GetData();
        ReadPages(reader);
    } catch (const net::HttpCancelled&) {
        // A cancelled request goes on to the caller, whereas other exceptions become one log line
        // and a normal return, with the records delivered so far kept.
        throw;
    } catch (const std::exception& e) {
        reader.LogCaughtError(QString::fromUtf8(e.what()));
    }
}

void TBrightpearlRowReader::ReadPages(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    // The one search is the read's last unit.
    reader.SetLastFile(true);
    FRecords.SetSearchLayout(reader, FBPAPI.Fields);
    reader.SetFirstRecordInFile();
    // Order pages give one record per order row, so their number is not
    // known ahead.
    const std::int64_t skipped = std::max<std::int64_t>(c.HeaderLines, 1) - 1;
    // HeaderLines 0 and 1 both skip nothing; HeaderLines 3 with 1200 results leaves 1198. The
    // outer max keeps the count at 0 when more records are skipped than were found.
    const std::int64_t records = std::max<std::int64_t>(FBPAPI.resultsAvailable - skipped, 0);
    if (FBPAPI.Service != u"order") {
        reader.SetRecordCount(records);
    } else {
        reader.SetProgressMax(records);
    }
    reader.LogRecordCount(records);
    std::int64_t counter = 0;
    while (true) {
        for (const TTrValues& row : FBPAPI.Data) {
            ++counter;
            // The counter runs on across pages, so the skip applies to the whole search and not to
            // each page. With HeaderLines 2 only record 1 is dropped.
            if (counter < std::int64_t(c.HeaderLines)) {
                continue;
            }
            FRecords.PutOnRow(reader, row);
            reader.ProcessRecord();
            reader.SetPosition(reader.CurRecNo());
            if (formats_source::EndsAfterRecord(reader)) {
                return;
            }
        }
        // Tested after the page's rows, so the final page is still delivered before the read ends.
        if (FBPAPI.Done) {
            return;
        }
        FBPAPI.GetMoreData();
    }
}

void RegisterBrightpearlRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::BrightPearl,
                      [] { return std::make_unique<TBrightpearlRowReader>(); });
}

}  // namespace kestrava
