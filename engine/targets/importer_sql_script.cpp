/*
 * Runs a job's SQL script over an ODBC connection of its own. StartSqlScript loads the ODBC
 * library, connects and keeps the handles in FScript; ExecSql works only while FScript is set;
 * EndSqlScript frees the handles and unloads the library, and does nothing when no connection is
 * open.
 */
#include <memory>

#include "core/connection/connection_strings.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_statements.h"
#include "engine/engine_messages.h"
#include "engine/targets/importer_dm.h"

namespace kestrava {

struct TImporterDM::TScriptConnection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
};

// Here, where the script's connection is a complete type.
TImporterDM::TImporterDM() = default;

TImporterDM::~TImporterDM() {
    QString ignored;
    TImporterDM::EndSqlScript(ignored);
}

bool TImporterDM::StartSqlScript(QString& Error) {
    QString ignored;
    // A connection left from an earlier start is closed first, so its handles and its library load
    // are not lost when FScript is replaced.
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
    auto script = std::make_unique<TScriptConnection>();
    // A connection string carries its own credentials.
    if (!ODBCConnect(script->env, script->dbc, source, odbc ? FConnection.UserName : QString(),
                     odbc ? FConnection.Password : QString(), Error)) {
        // A failed connect can leave handles allocated. They are freed before the library is
        // unloaded, and FScript stays empty.
        FreeODBCHandles(script->env, script->dbc);
        UnloadODBC();
        return false;
    }
    FScript = std::move(script);
    return true;
}

bool TImporterDM::ExecSql(const QString& Sql, QString& ErrorMessage) {
    if (!FScript) {
        ErrorMessage = msg::kNoSqlScriptConnection;
        return false;
    }
    QString warning;
    if (!ODBCExecDirect(FScript->dbc, Sql, ErrorMessage, &warning, ScriptTimeOut)) {
        return false;
    }
    if (!warning.isEmpty()) {
        // A warning is only logged; the statement still counts as done.
        WriteLog(msg::kWarning, warning.trimmed());
    }
    return true;
}

bool TImporterDM::EndSqlScript(QString& /*Error*/) {
    if (FScript) {
        FreeODBCHandles(FScript->env, FScript->dbc);
        FScript.reset();
        UnloadODBC();
    }
    return true;
}

}  // namespace kestrava
