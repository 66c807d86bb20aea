/*
 * Gives the OLE DB target its session, connecting on demand with a string built from FConnection.
 */
#include "engine/targets/oledb/oledb_importer_dm.h"

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"

namespace kestrava {

// Called here because virtual calls made from a base destructor no longer reach this class's
// overrides.
TOleDBImporterDM::~TOleDBImporterDM() {
    Release();
}

dbaccess::Session& TOleDBImporterDM::Session() {
    if (!adc.isConnected()) {
        adc.setConnectionString(GetADOConnectionStringW(FConnection, SQLServerDriver(),
                                                        QString::fromLatin1(kSQLServerOleDbProvider)));
    }
    return adc.session();
}

}  // namespace kestrava
