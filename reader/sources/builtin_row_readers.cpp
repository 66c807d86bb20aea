/*
 * Fills the caller's registry with the row readers built into this module, keyed by TRowReaderId.
 * Three kinds are registered here with a factory lambda, and the others through a Register
 * function that takes the same registry. A lambda builds its reader only when it is called, so
 * registering one creates no reader and opens no source. A new kind needs its header above and one
 * more line in the function.
 */
#include <memory>

#include "reader/sources/application_source.h"
#include "reader/sources/database/dbaccess_sources.h"
#include "reader/sources/database/jdbc_source.h"
#include "reader/sources/database/odbc_source.h"
#include "reader/sources/database/oracle_source.h"
#include "reader/sources/database/unidac_source.h"
#include "reader/sources/excel/excel_source.h"
#include "reader/sources/file_system_source.h"
#include "reader/sources/formats/format_sources.h"
#include "reader/sources/listeners/hl7_source.h"
#include "reader/sources/listeners/http_source.h"
#include "reader/sources/mail/mail_source.h"
#include "reader/sources/row_reader.h"
#include "reader/sources/services/service_sources.h"
#include "reader/sources/system/directory_source.h"
#include "reader/sources/system/event_log_source.h"
#include "reader/sources/system/mq_source.h"
#include "reader/sources/system/rss_source.h"
#include "reader/sources/text/text_source.h"
#include "reader/sources/xml/xml_source.h"

namespace kestrava {

// Each source kind built into this module adds its registration here.
void RegisterBuiltInRowReaders(TRowReaderRegistry& registry) {
    RegisterODBCRowReader(registry);
    // The lambda captures nothing and returns a new object from each call, owned by whoever
    // receives the pointer, so readers built by it share no members.
    registry.Register(TRowReaderId::Text, [] { return std::make_unique<text::TTextRowReader>(); });
    registry.Register(TRowReaderId::Application,
                      [] { return std::make_unique<TApplicationRowReader>(); });
    registry.Register(TRowReaderId::FileSystem,
                      [] { return std::make_unique<TFileSystemRowReader>(); });
    RegisterUniDACRowReader(registry);
    // This one call adds two ids, OleDb and BDE, which is why neither is named here.
    RegisterDataAccessRowReaders(registry);
    RegisterOracleRowReader(registry);
    RegisterJDBCRowReader(registry);
    RegisterQVXRowReader(registry);
    RegisterQVDRowReader(registry);
    RegisterClarionRowReader(registry);
    RegisterDbfRowReader(registry);
    RegisterExcelRowReader(registry);
    RegisterXMLRowReader(registry);
    RegisterRSSRowReader(registry);
    RegisterMQRowReader(registry);
    RegisterMailRowReader(registry);
    RegisterEventLogRowReader(registry);
    RegisterActiveDirectoryRowReader(registry);
    RegisterHL7RowReader(registry);
    RegisterHTTPRowReader(registry);
    RegisterSalesforceRowReader(registry);
    RegisterODataRowReader(registry);
    RegisterBrightpearlRowReader(registry);
    RegisterSlemmaRowReader(registry);
    RegisterGoogleRowReader(registry);
}

}  // namespace kestrava
