#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"
#include "engine/engine_messages.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {

bool TImporterDM::StartSqlScript(QString& Error) {
    QString ignored;
    EndSqlScript(ignored);
    const bool odbc = FConnection.ConnectionType == TDataTargetType::dtODBC;
    const QString source =
        odbc ? FConnection.ServerName : GetODBCConnectionStringW(FConnection, SQLServerDriver());
    if (source.isEmpty()) {
        Error = msg::NoSqlConnection(int(FConnection.ConnectionType));
        return false;
    }
    try {
        LoadODBC();
    } catch (const ODBCLoadError& e) {
        Error = QString::fromUtf8(e.what());
        return false;
    }
    // A connection string carries its own credentials.
    if (!ODBCConnect(FScriptEnv, FScriptDbc, source, odbc ? FConnection.UserName : QString(),
                     odbc ? FConnection.Password : QString(), Error)) {
        FreeODBCHandles(FScriptEnv, FScriptDbc);
        UnloadODBC();
        return false;
    }
    return true;
}

bool TImporterDM::ExecSql(const QString& Sql, QString& ErrorMessage) {
    if (!FScriptDbc) {
        ErrorMessage = msg::kNoSqlScriptConnection;
        return false;
    }
    QString warning;
    if (!ODBCExecDirect(FScriptDbc, Sql, ErrorMessage, &warning, ScriptTimeOut)) {
        return false;
    }
    if (!warning.isEmpty()) {
        WriteLog(msg::kWarning, warning.trimmed());
    }
    return true;
}

bool TImporterDM::EndSqlScript(QString& /*Error*/) {
    if (FScriptDbc || FScriptEnv) {
        FreeODBCHandles(FScriptEnv, FScriptDbc);
        UnloadODBC();
    }
    return true;
}

}  // namespace kestrava
