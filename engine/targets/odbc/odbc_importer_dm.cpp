#include "engine/targets/odbc/odbc_importer_dm.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/tools/enum_texts.h"
#include "core/tools/system.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "dbclients/odbc/odbc_columns.h"
#include "dbclients/odbc/odbc_statements.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/targets/odbc/odbc_target_messages.h"
#include "engine/targets/target_messages.h"

namespace kestrava {

namespace {

bool IsSQLite(const QString& Dbms) {
    return Dbms.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

// Whether a failed statement's diagnostics say the database refuses every
// write: a read-only transaction (SQLSTATE 25006, which the PostgreSQL and
// MariaDB drivers pass on), a read-only SQLite file (SQLITE_READONLY), or a
// read-only MariaDB table or server. Native codes are the database's own
// only with those drivers, hence the name of the database.
bool RefusesWrites(const std::vector<ODBCDiagnosticCode>& Codes, const QString& Dbms) {
    const bool sqlite = IsSQLite(Dbms);
    const bool mariadb = Dbms.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0 ||
                         Dbms.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0;
    return std::any_of(Codes.begin(), Codes.end(), [&](const ODBCDiagnosticCode& c) {
        return c.state == QLatin1String("25006") || (sqlite && (c.nativeError & 0xff) == 8) ||
               (mariadb && (c.nativeError == 1036 || c.nativeError == 1290));
    });
}

bool IsTimeStampType(SQLSMALLINT type) {
    return type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
}

// The value of a date or time field is the time stamp the mapping read with
// the field's mask; its text may be in any format the mask allows.
bool IsDateKind(TZubFieldType type) {
    return type == TZubFieldType::dftDate || type == TZubFieldType::dftSmallDateTime ||
           type == TZubFieldType::dftTimeStamp || type == TZubFieldType::dftTime;
}

bool IsDateColumn(const TZUBFieldDef& f) {
    return f.ParamType == SQL_TYPE_DATE || f.ParamType == SQL_DATE ||
           f.DataType == QLatin1String("DATE");
}

bool IsTimeColumn(const TZUBFieldDef& f) {
    return f.ValFieldType == TZubFieldType::dftTime || f.ParamType == SQL_TYPE_TIME ||
           f.ParamType == SQL_TIME;
}

// ISO text of the field's time stamp with milliseconds into Out, which has
// room for kStampRoom units; returns its length. A date column takes the
// date alone and a time column the time alone (its milliseconds only when
// not 0), as drivers convert a text only into the type it names.
constexpr std::size_t kStampRoom = 64;

std::size_t TimeStampText(const TZUBFieldDef& f, char16_t* Out) {
    const TSQLTimeStamp& t = f.TimeStampValue;
    const bool withDate = !IsTimeColumn(f);
    const bool withTime = !IsDateColumn(f);
    if (t.Year < 0 || t.Year > 9999 || t.Month > 99 || t.Day > 99 || t.Hour > 99 || t.Minute > 99 ||
        t.Second > 99) {
        char text[kStampRoom];
        const int n = !withTime ? std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(t.Year),
                                                unsigned(t.Month), unsigned(t.Day))
                      : withDate
                          ? std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u",
                                          int(t.Year), unsigned(t.Month), unsigned(t.Day),
                                          unsigned(t.Hour), unsigned(t.Minute), unsigned(t.Second),
                                          unsigned(t.Fractions % 1000))
                          : std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u",
                                          unsigned(t.Hour), unsigned(t.Minute), unsigned(t.Second),
                                          unsigned(t.Fractions % 1000));
        std::copy(text, text + n, Out);
        return std::size_t(n);
    }
    // Digit by digit: a formatted print costs thousands of instructions per value.
    char16_t* p = Out;
    const auto put = [&p](unsigned v, int digits, char16_t after) {
        for (int i = digits - 1; i >= 0; --i, v /= 10) {
            p[i] = char16_t(u'0' + v % 10);
        }
        p += digits;
        if (after) {
            *p++ = after;
        }
    };
    if (withDate) {
        put(unsigned(t.Year), 4, u'-');
        put(t.Month, 2, u'-');
        put(t.Day, 2, withTime ? u' ' : 0);
    }
    if (!withTime) {
        return std::size_t(p - Out);
    }
    put(t.Hour, 2, u':');
    put(t.Minute, 2, u':');
    // A time without milliseconds is the time literal every driver reads.
    if (withDate || t.Fractions % 1000 != 0) {
        put(t.Second, 2, u'.');
        put(t.Fractions % 1000, 3, 0);
    } else {
        put(t.Second, 2, 0);
    }
    return std::size_t(p - Out);
}

// Numbers with a fraction, which the validation writes with the locale's
// separator.
bool IsDecimal(const TZUBFieldDef& f) {
    return f.ValFieldType == TZubFieldType::dftFloat ||
           (f.ValFieldType == TZubFieldType::dftInteger && f.Scale > 0);
}

// How a parameter is bound for a text of `size` units: its SQL type, its
// column size and its decimal digits.
struct ParamShape {
    SQLSMALLINT sqlType;
    SQLULEN columnSize;
    SQLSMALLINT scale;
};

ParamShape ShapeOf(const TZUBFieldDef& f, std::size_t size) {
    const SQLSMALLINT sqlType = f.ParamType ? f.ParamType : SQL_WVARCHAR;
    if (IsTimeStampType(sqlType)) {
        // "YYYY-MM-DD HH:MM:SS.mmm": milliseconds are kept.
        return {sqlType, 23, 3};
    }
    return {sqlType, std::max<SQLULEN>(SQLULEN(std::max<qsizetype>(f.Length, qsizetype(size))), 1),
            SQLSMALLINT(f.Scale)};
}

// Calls `use` with the text of `f`'s value as the driver reads it (null and
// 0 for a null value): time stamps in ISO form, numbers with a point.
template <class Use>
void WithValueText(const TZUBFieldDef& f, QChar separator, Use use) {
    if (f.ValueIsNull) {
        use(nullptr, 0);
        return;
    }
    if (IsDateKind(f.ValFieldType)) {
        char16_t stamp[kStampRoom];
        use(static_cast<const char16_t*>(stamp), TimeStampText(f, stamp));
        return;
    }
    const auto* text = reinterpret_cast<const char16_t*>(f.StrValue.utf16());
    const std::size_t size = std::size_t(f.StrValue.size());
    if (separator == DecimalPoint || !IsDecimal(f) || !f.StrValue.contains(separator)) {
        use(text, size);
        return;
    }
    const QString point = QString(f.StrValue).replace(separator, DecimalPoint);
    use(reinterpret_cast<const char16_t*>(point.utf16()), size);
}

// The databases whose savepoint statements the array load uses.
bool KnowsSavepoints(const QString& Dbms) {
    for (const char* name : {"SQLite", "PostgreSQL", "MariaDB", "MySQL"}) {
        if (Dbms.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// A row status the driver has not written.
constexpr SQLUSMALLINT kNoStatus = 0xffff;

// True only for SQL_SUCCESS: a value the driver changed is not taken.
bool SetStmtAttr(SQLHSTMT Stmt, SQLINTEGER Attribute, SQLPOINTER Value) {
    return ODBC().SQLSetStmtAttrW(Stmt, Attribute, Value, 0) == SQL_SUCCESS;
}

}  // namespace

TODBCImporterDM::~TODBCImporterDM() {
    Release();
}

TZUBFieldDefs TODBCImporterDM::GetFieldsForTable(const QString& TableName) {
    LoadODBC();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    TODBCFieldDescs descs;
    QStringList keys;
    QString error;
    bool ok = Connect(env, dbc, error);
    if (ok) {
        UseDriverQuotes(dbc);
        ok = Describe(dbc, TableName, descs, error) &&
             (IsProcedure() || GetODBCPrimaryKeys(dbc, TableName.trimmed(), keys, error));
    }
    FreeODBCHandles(env, dbc);
    UnloadODBC();
    if (!ok) {
        throw EngineError(msg::CannotGetFields(TableName, error));
    }
    TZUBFieldDefs fields(descs.size());
    for (std::size_t i = 0; i < descs.size(); ++i) {
        const TODBCFieldDesc& d = descs[i];
        TZUBFieldDef& f = fields[i];
        f.FieldNo = std::int32_t(i + 1);
        f.FieldName = d.FieldName;
        // Some drivers (SQLite) report the declared type, "DECIMAL(10,2)".
        f.DataType = d.DataType.section(u'(', 0, 0).trimmed().toUpper();
        f.Length = f.DataType == QLatin1String("UNIQUEIDENTIFIER") ? 36 : d.Length;
        f.Scale = d.Scale;
        f.Precision = d.Precision;
        f.Mandatory = d.Mandatory;
        f.DBDefault = d.Default;
        f.Remark = d.Remark;
        f.ODBCDataType = d.ODBCDataType;
        f.ValueType = d.ValueType;
        f.ParamType = d.ParamType;
        f.Size = d.Size;
        f.IsBlob = IsBlobTypeName(f.DataType) || d.Size == 0;
        f.PK = keys.contains(d.FieldName, Qt::CaseInsensitive);
        f.ValFieldType = TypeNameToFieldType(f.DataType);
    }
    return fields;
}

bool TODBCImporterDM::IsProcedure() const {
    return FConnection.TableType == TTargetTableType::ttStoredProcedure;
}

bool TODBCImporterDM::Describe(SQLHDBC Dbc, const QString& Name, TODBCFieldDescs& Descs,
                               QString& Error) const {
    if (IsProcedure()) {
        return GetODBCProcedureFields(Dbc, Name, Descs, Error);
    }
    // Resolved as the statements name it (ODBCStatementTableName).
    return GetODBCTableFields(Dbc, Name.trimmed(), Descs, Error);
}

void TODBCImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) {
    FDescribeError.clear();
    FDbms.clear();
    FStatementTable.clear();
    bool nativeCall = false;
    LoadODBC();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    QString error;
    // A refused connection is reported by the start. The fields' checks
    // follow the database, so it is asked first.
    if (Connect(env, dbc, error)) {
        UseDriverQuotes(dbc);
        FDbms = GetODBCInfoText(dbc, SQL_DBMS_NAME, error);
        DescribeAgain(dbc, FieldsList, TargetTable);
        nativeCall = IsProcedure() && IsPostgreSQLProcedure(dbc, TargetTable);
        if (!IsProcedure()) {
            FStatementTable = ODBCStatementTableName(dbc, TargetTable.trimmed());
        }
    }
    FreeODBCHandles(env, dbc);
    UnloadODBC();
    TImporterDM::SetFieldsList(FieldsList, TargetTable);
    FConnection.TargetTable = IsProcedure() ? ProcedureCallName(TargetTable) : TargetTable;
    CreateStatements(FieldsList, true);
    if (nativeCall && !FConnection.UseUserDefinedSQL) {
        // "{CALL p(?)}" without the braces of the escape.
        InsertSQL = InsertSQL.mid(1, InsertSQL.size() - 2);
    }
}

QString TODBCImporterDM::StatementTable() const {
    return FStatementTable.isEmpty() ? FConnection.TargetTable : FStatementTable;
}

void TODBCImporterDM::DescribeAgain(SQLHDBC Dbc, TZUBFieldDefs& FieldsList,
                                    const QString& TargetTable) {
    TODBCFieldDescs descs;
    QString error;
    if (!Describe(Dbc, TargetTable, descs, error)) {
        FDescribeError = msg::CannotGetFields(TargetTable, error);
        return;
    }
    // Matched by position: the list came from the same description.
    if (descs.size() < FieldsList.size()) {
        FDescribeError = msg::CannotGetFields(
            TargetTable, msg::TooFewDescriptions(descs.size(), FieldsList.size()));
        return;
    }
    for (std::size_t i = 0; i < FieldsList.size(); ++i) {
        TZUBFieldDef& f = FieldsList[i];
        const TODBCFieldDesc& d = descs[i];
        f.Length = d.Length;
        f.ODBCDataType = d.ODBCDataType;
        f.Precision = d.Precision;
        f.ValueType = d.ValueType;
        f.ParamType = d.ParamType;
        f.Size = d.Size;
    }
}

TColumnCapacity TODBCImporterDM::DescribedCapacity(const TZUBFieldDef& F) {
    TColumnCapacity c = TFieldValidation::DefaultCapacity(F);
    // The catalogue's column size is an exact number's precision; the
    // field's Precision holds its decimal digits.
    c.Precision = F.Length;
    if (c.Decimals == TColumnCapacity::TDecimals::Declared && F.Length <= 0) {
        c.Decimals = TColumnCapacity::TDecimals::Unchecked;
    }
    return c;
}

TColumnCapacity TODBCImporterDM::CapacityOf(const TZUBFieldDef& F) const {
    TColumnCapacity c = DescribedCapacity(F);
    if (FDbms.isEmpty()) {
        return c;
    }
    // SQL Server counts UTF-16 units; the others characters.
    c.CodePoints = !FDbms.contains(QLatin1String("SQL Server"));
    const bool whole = (F.ValFieldType == TZubFieldType::dftInteger ||
                        F.ValFieldType == TZubFieldType::dftSmallInt ||
                        F.ValFieldType == TZubFieldType::dftTinyInt) &&
                       F.Scale <= 0;
    if (FDbms == QLatin1String("SQLite")) {
        // Whole numbers of 64 bits in every integer column; other numbers as
        // whole numbers or doubles where the type names no REAL, FLOA or DOUB.
        if (whole) {
            c.HasRange = true;
            c.Low = std::numeric_limits<std::int64_t>::min();
            c.High = std::uint64_t(std::numeric_limits<std::int64_t>::max());
        } else if (IsDecimal(F) && !F.DataType.contains(QLatin1String("REAL")) &&
                   !F.DataType.contains(QLatin1String("FLOA")) &&
                   !F.DataType.contains(QLatin1String("DOUB"))) {
            c.Decimals = TColumnCapacity::TDecimals::Double;
        }
    } else if ((FDbms == QLatin1String("MySQL") || FDbms == QLatin1String("MariaDB")) &&
               F.DataType == QLatin1String("TINYINT")) {
        // Signed; the driver names one without sign "TINYINT UNSIGNED".
        c.HasRange = true;
        c.Low = -128;
        c.High = 127;
    }
    return c;
}

QString TODBCImporterDM::ProcedureCallName(const QString& Name) const {
    return Name;
}

namespace {

// The first column of the first row of the query `Sql`, its markers bound
// to the texts `Params`; empty when it cannot be run or gives no row or a
// null. For short catalogue answers.
QString QueryText(SQLHDBC Dbc, const QString& Sql, const QStringList& Params) {
    QString error;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!AllocODBCStatement(Dbc, stmt, error)) {
        return {};
    }
    std::vector<std::u16string> texts;
    std::vector<SQLLEN> lengths;
    texts.reserve(std::size_t(Params.size()));
    lengths.reserve(std::size_t(Params.size()));
    bool bound = true;
    for (const QString& p : Params) {
        texts.emplace_back(reinterpret_cast<const char16_t*>(p.utf16()), std::size_t(p.size()));
        std::u16string& text = texts.back();
        lengths.push_back(SQLLEN(text.size() * sizeof(char16_t)));
        bound = bound && ODBCSucceeded(ODBC().SQLBindParameter(
                             stmt, SQLUSMALLINT(texts.size()), SQL_PARAM_INPUT, SQL_C_WCHAR,
                             SQL_WVARCHAR, std::max<SQLULEN>(text.size(), 1), 0, text.data(),
                             SQLLEN((text.size() + 1) * sizeof(char16_t)), &lengths.back()));
    }
    std::array<SQLWCHAR, 64> value{};
    SQLLEN valueLength = 0;
    const bool read =
        bound && ODBCSucceeded(ODBC().SQLExecDirectW(stmt, ODBCText(Sql), SQL_NTS)) &&
        ODBCSucceeded(ODBC().SQLFetch(stmt)) &&
        ODBCSucceeded(
            ODBC().SQLGetData(stmt, 1, SQL_C_WCHAR, value.data(), sizeof value, &valueLength)) &&
        valueLength != SQL_NULL_DATA;
    FreeODBCStatement(stmt);
    return read ? FromODBCText(value.data()) : QString();
}

}  // namespace

bool TODBCImporterDM::IsPostgreSQLProcedure(SQLHDBC Dbc, const QString& Name) {
    // psqlodbc turns the call escape into a select, which cannot call a
    // procedure (as opposed to a function) of PostgreSQL 11 and later.
    QString error;
    if (GetODBCInfoText(Dbc, SQL_DBMS_NAME, error) != QLatin1String("PostgreSQL")) {
        return false;
    }
    // to_regproc resolves the name as the call does (search path, quotes,
    // case); an unknown or overloaded name gives null.
    return QueryText(Dbc,
                     "SELECT prokind FROM pg_catalog.pg_proc WHERE oid = "
                     "pg_catalog.to_regproc(?)",
                     {Name}) == QLatin1String("p");
}

bool TODBCImporterDM::TableTakesTransactions() const {
    const bool mariadb = FDbmsName.compare(QLatin1String("MariaDB"), Qt::CaseInsensitive) == 0 ||
                         FDbmsName.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0;
    if (!mariadb) {
        return true;
    }
    // A MyISAM table keeps what a rolled-back statement wrote.
    QString table = FConnection.TargetTable.trimmed();
    table.remove(FSQ).remove(FEQ);
    const QString schema = table.contains(u'.') ? table.section(u'.', 0, 0) : QString();
    const QString name = table.section(u'.', -1);
    const QString select =
        "SELECT e.TRANSACTIONS FROM information_schema.TABLES t JOIN information_schema.ENGINES "
        "e ON e.ENGINE = t.ENGINE WHERE t.TABLE_NAME = ? AND t.TABLE_SCHEMA = ";
    const QString answer =
        schema.isEmpty() ? QueryText(FHDBC, select + "DATABASE()", {name})
                         : QueryText(FHDBC, select + "?", {name, schema});
    return answer.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

void TODBCImporterDM::UseDriverQuotes(SQLHDBC Dbc) {
    // MariaDB quotes with backticks unless ANSI_QUOTES is on; the driver
    // knows its own quote.
    QString error;
    const QString quote = GetODBCInfoText(Dbc, SQL_IDENTIFIER_QUOTE_CHAR, error).trimmed();
    if (!quote.isEmpty()) {
        FSQ = quote;
        FEQ = quote;
    }
}

bool TODBCImporterDM::Connect(SQLHENV& Env, SQLHDBC& Dbc, QString& Error) {
    if (ODBCConnect(Env, Dbc, FConnection.ServerName, FConnection.UserName, FConnection.Password,
                    Error)) {
        return true;
    }
    Error = msg::OdbcConnectFailed(Error);
    return false;
}

bool TODBCImporterDM::OpenLoadConnection(QString& Error) {
    LoadODBC();
    if (Connect(FHENV, FHDBC, Error)) {
        return true;
    }
    Release();
    return false;
}

bool TODBCImporterDM::Prepare(const QString& Sql, Prepared& P, QString& Error) {
    if (Sql.isEmpty()) {
        return true;
    }
    P.result.clear();
    P.params.clear();
    QString warning;
    if (!ODBCPrepare(FHDBC, P.stmt, Sql, Error, &warning)) {
        return false;
    }
    if (!warning.isEmpty()) {
        WriteLog(msg::kWarning, warning.trimmed());
    }
    return true;
}

bool TODBCImporterDM::RunScript(const QStringList& Sql, QString& Error) {
    for (const QString& part : ScriptParts(Sql)) {
        QString warning;
        if (!ODBCExecDirect(FHDBC, part, Error, &warning)) {
            return false;
        }
        if (!warning.isEmpty()) {
            WriteLog(msg::kWarning, warning.trimmed());
        }
    }
    return true;
}

bool TODBCImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    if (!TImporterDM::StartLoad(Options, Error)) {
        return false;
    }
    FFailed = false;
    FUsesArrays = false;
    if (!FDescribeError.isEmpty()) {
        Error = FDescribeError;
        return false;
    }
    if (!OpenLoadConnection(Error)) {
        return false;
    }
    QString ignored;
    FDbmsName = GetODBCInfoText(FHDBC, SQL_DBMS_NAME, ignored);
    const bool ok = (FConnection.CommitData || SetAutoCommitOff(FHDBC, Error)) &&
                    RunScript(FOptions.SqlBefore, Error) && Prepare(InsertSQL, FInsert, Error) &&
                    Prepare(CountSQL, FCount, Error) && Prepare(UpdateSQL, FUpdate, Error) &&
                    Prepare(DeleteSQL, FDelete, Error);
    if (!ok) {
        if (!FConnection.CommitData) {
            ODBCRollback(FHDBC, ignored);
        }
        Release();
        return false;
    }
    StartArrays();
    return true;
}

bool TODBCImporterDM::Execute(Prepared& P, std::int32_t TZUBFieldDef::*Pid, SQLLEN* RowCount) {
    if (P.params.empty()) {
        std::size_t count = 0;
        for (const TZUBFieldDef& f : *FFieldsList) {
            count = std::max(count, std::size_t(f.*Pid + 1));
        }
        // Sized once: the driver keeps the addresses of the buffers and
        // indicators between executions.
        P.params = std::vector<Prepared::Param>(count);
    }
    // Drivers read numbers with a point.
    const QChar separator = LocaleDecimalSeparator();
    for (const TZUBFieldDef& f : *FFieldsList) {
        const std::int32_t pid = f.*Pid;
        if (pid < 0) {
            continue;
        }
        Prepared::Param& param = P.params[std::size_t(pid)];
        bool bound = true;
        WithValueText(f, separator, [&](const char16_t* text, std::size_t size) {
            const ParamShape shape = ShapeOf(f, size);
            // Bound again only when the value does not fit what the driver
            // has: binding costs more than the execution's own work in some
            // drivers.
            if (param.buffer.size() < size + 1 || param.columnSize < shape.columnSize) {
                if (param.buffer.size() < size + 1) {
                    param.buffer.resize(std::max(size + 1, param.buffer.size() * 2));
                }
                param.columnSize = 0;
                // The terminated buffer: drivers refuse a zero buffer length
                // even for an empty text or a null.
                const SQLRETURN result = ODBC().SQLBindParameter(
                    P.stmt, SQLUSMALLINT(pid + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, shape.sqlType,
                    shape.columnSize, shape.scale, param.buffer.data(),
                    SQLLEN(param.buffer.size() * sizeof(char16_t)), &param.indicator);
                if (!ODBCSucceeded(result)) {
                    WriteLog(msg::kError,
                             msg::RecordFailed(
                                 SourceRecordNo,
                                 "Field: " + f.FieldName + " " +
                                     ODBCDiagnostics(P.stmt, SQL_HANDLE_STMT).trimmed()));
                    FFailed = true;
                    bound = false;
                    return;
                }
                param.columnSize = shape.columnSize;
            }
            if (text) {
                std::copy(text, text + size, param.buffer.data());
                param.indicator = SQLLEN(size * sizeof(char16_t));
            } else {
                param.indicator = SQL_NULL_DATA;
            }
            param.buffer[size] = 0;
        });
        if (!bound) {
            return false;
        }
    }
    QString warning;
    const SQLRETURN result = ODBC().SQLExecute(P.stmt);
    if (result == SQL_NO_DATA) {
        // A searched update or delete that matched nothing.
        if (RowCount) {
            *RowCount = 0;
        }
        return true;
    }
    if (!ODBCResultPasses(result, P.stmt, SQL_HANDLE_STMT, &warning)) {
        const QString diagnostics = ODBCDiagnostics(P.stmt, SQL_HANDLE_STMT).trimmed();
        WriteLog(msg::kError, msg::RecordFailed(SourceRecordNo, diagnostics));
        if (FReport.JobError.isEmpty() &&
            RefusesWrites(ODBCDiagnosticCodes(P.stmt, SQL_HANDLE_STMT), FDbmsName)) {
            // Every later row would fail the same way.
            FReport.JobError = msg::RefusesWrites(diagnostics);
        }
        ODBC().SQLFreeStmt(P.stmt, SQL_CLOSE);
        FFailed = true;
        return false;
    }
    if (!warning.isEmpty()) {
        WriteLog(msg::kWarning, msg::RecordFailed(SourceRecordNo, warning.trimmed()));
    }
    if (RowCount && !ODBCSucceeded(ODBC().SQLRowCount(P.stmt, RowCount))) {
        *RowCount = -1;
    }
    // Only the count's result is read. Any other result (psqlodbc calls a
    // function with a select) would keep the next execution from running.
    if (Pid != &TZUBFieldDef::CountPID) {
        ODBC().SQLFreeStmt(P.stmt, SQL_CLOSE);
    }
    return true;
}

bool TODBCImporterDM::LoadData() {
    if (FPipeline) {
        LoadRow();
        return true;
    }
    return Execute(FInsert, &TZUBFieldDef::InsertPID, nullptr);
}

void TODBCImporterDM::StartArrays() {
    if (FConnection.TransformationType != TTransformationType::ttADD || IsProcedure() ||
        FConnection.UseUserDefinedSQL || FInsert.stmt == SQL_NULL_HSTMT ||
        !KnowsSavepoints(FDbmsName) || !TableTakesTransactions()) {
        return;
    }
    std::size_t count = 0;
    for (const TZUBFieldDef& f : *FFieldsList) {
        count = std::max(count, std::size_t(f.InsertPID + 1));
    }
    FRowStatus.assign(kChunkRows, kNoStatus);
    // A driver without parameter arrays refuses the size, or changes it
    // and says so (SQL_SUCCESS_WITH_INFO).
    const bool arrays =
        count > 0 &&
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(kChunkRows))) &&
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAM_STATUS_PTR, FRowStatus.data()) &&
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &FRowsProcessed);
    QString ignored;
    if (!arrays || (FConnection.CommitData && !SetAutoCommitOff(FHDBC, ignored))) {
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(1)));
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAM_STATUS_PTR, nullptr);
        SetStmtAttr(FInsert.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr);
        return;
    }
    FUtf8 = IsSQLite(FDbmsName);
    PrepareBlock(count);
    FArray.assign(count, ArrayParam());
    for (const TZUBFieldDef& f : *FFieldsList) {
        if (f.InsertPID >= 0) {
            const ParamShape shape = ShapeOf(f, 0);
            ArrayParam& a = FArray[std::size_t(f.InsertPID)];
            a.sqlType = shape.sqlType;
            a.columnSize = shape.columnSize;
            a.scale = shape.scale;
        }
    }
    FUsesArrays = true;
    FStopAfterFailure = FOptions.AbortOnError;
    FArrayEnded = false;
    FReports.Reset();
    FPipeline = std::make_unique<TLoadPipeline>([this](TLoadChunk& c) { LoadChunk(c); },
                                                kChunksInFlight);
}

void TODBCImporterDM::PrepareBlock(std::size_t Width) {
    FBlockRows = 0;
    // The SQLite driver compiles the statement again for each parameter
    // set it executes. The compile of a multi-row insert grows with its
    // rows, so a block saves the statement's own part only: about a seventh
    // of the load at 10 to 200 rows, less beyond. Only where every value
    // is a parameter (no SQL function), and within the oldest limit of 999
    // parameters.
    const std::size_t rows = std::min<std::size_t>(kBlockRows, kMaxParameters / Width);
    const bool parameters = std::all_of(
        FFieldsList->begin(), FFieldsList->end(),
        [](const TZUBFieldDef& f) { return f.MappingType == TFieldMapingType::fmtNotMapped ||
                                           f.InsertPID >= 0; });
    if (!IsSQLite(FDbmsName) || rows < 2 || !parameters) {
        return;
    }
    QString tuple = QStringLiteral(", (");
    for (std::size_t p = 0; p < Width; ++p) {
        tuple += p == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    }
    tuple += u')';
    QString error;
    if (Prepare(InsertSQL + tuple.repeated(qsizetype(rows - 1)), FBlock, error) &&
        SetStmtAttr(FBlock.stmt, SQL_ATTR_PARAM_STATUS_PTR, FRowStatus.data()) &&
        SetStmtAttr(FBlock.stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &FRowsProcessed)) {
        FBlockRows = rows;
    } else {
        FreeODBCStatement(FBlock.stmt);
    }
}

bool TODBCImporterDM::StopArrays(QString& Error) {
    if (!FPipeline) {
        return true;
    }
    FPipeline.reset();
    if (!FConnection.CommitData) {
        return true;
    }
    // Each array and row was committed on its own: nothing is left open.
    const SQLRETURN result = ODBC().SQLSetConnectAttrW(
        FHDBC, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
        SQL_IS_UINTEGER);
    if (!ODBCSucceeded(result)) {
        Error = ODBCDiagnostics(FHDBC, SQL_HANDLE_DBC).trimmed();
        return false;
    }
    return true;
}

void TODBCImporterDM::LoadRow() {
    TLoadChunk& chunk = FPipeline->Filling();
    if (FOptions.HoldRejectedRow) {
        FOptions.HoldRejectedRow(chunk.held);
    }
    const std::size_t first = chunk.rows() * FArray.size();
    chunk.records.push_back(SourceRecordNo);
    const QChar separator = LocaleDecimalSeparator();
    for (const TZUBFieldDef& f : *FFieldsList) {
        if (f.InsertPID >= 0) {
            WithValueText(f, separator, [&](const char16_t* text, std::size_t size) {
                // A null stays the null value the row was made with.
                if (!text) {
                    return;
                }
                const std::size_t at = first + std::size_t(f.InsertPID);
                const QStringView view(text, qsizetype(size));
                if (FUtf8) {
                    chunk.SetUtf8Text(at, view);
                } else {
                    chunk.SetText(at, view);
                }
            });
        }
    }
    if (chunk.rows() >= kChunkRows) {
        FPipeline->Submit();
    }
    if (FReports.Pending()) {
        TakeLoadReports(FReports);
    }
}

void TODBCImporterDM::FlushRows() {
    if (FPipeline) {
        FPipeline->Submit();
        FPipeline->Wait();
        TakeLoadReports(FReports);
    }
}

void TODBCImporterDM::LoadChunk(TLoadChunk& Chunk) {
    const std::size_t rows = Chunk.rows();
    FDone = 0;
    try {
        Chunk.Resolve([](const QByteArray&, int) { return db::Value(); }, FArray.size());
        std::size_t from = 0;
        while (from < rows && !FArrayEnded) {
            const std::size_t to = FillArray(Chunk, from);
            InsertArray(Chunk, from, to);
            from = to;
        }
    } catch (const std::exception& e) {
        QString ignored;
        if (FArrayOpen) {
            EndArray(false, ignored);
        }
        const QString text = QString::fromLocal8Bit(e.what());
        FArrayEnded = true;
        if (FDone < rows) {
            LoseRows(Chunk, FDone, rows,
                     msg::BatchFailed(std::int32_t(Chunk.records[FDone]),
                                      std::int32_t(Chunk.records[rows - 1]), qint64(rows - FDone),
                                      text),
                     msg::LoaderFailed(text));
        }
    }
    for (std::size_t r = FDone; r < rows; ++r) {
        FReports.Skip(Chunk.records[r], Chunk.held, r);
    }
    FReports.ReportSkipped();
}

std::size_t TODBCImporterDM::FillArray(const TLoadChunk& Chunk, std::size_t From) {
    const std::size_t width = FArray.size();
    const std::size_t rows = Chunk.rows();
    const std::size_t unit = FUtf8 ? 1 : sizeof(char16_t);
    const auto size = [&](std::size_t r, std::size_t p) {
        const db::Value& v = Chunk.values[r * width + p];
        return std::size_t(FUtf8 ? v.heldUtf8().size() : v.toText().size());
    };
    // As many rows as kArrayBytes holds, at least one.
    std::vector<std::size_t> longest(width, 0);
    std::size_t to = From;
    for (; to < rows; ++to) {
        std::size_t units = 0;
        for (std::size_t p = 0; p < width; ++p) {
            units += std::max(longest[p], size(to, p)) + 1;
        }
        if (to > From && units * (to - From + 1) * unit > kArrayBytes) {
            break;
        }
        for (std::size_t p = 0; p < width; ++p) {
            longest[p] = std::max(longest[p], size(to, p));
        }
    }
    const std::size_t n = to - From;
    FArrayFrom = From;
    // Row-wise records, so that one binding serves a statement of one row
    // and one of a block of rows: the indicators first (aligned), then
    // each value with its terminator.
    std::size_t at = width * sizeof(SQLLEN);
    for (std::size_t p = 0; p < width; ++p) {
        ArrayParam& a = FArray[p];
        a.width = longest[p] + 1;
        a.offset = at;
        at += a.width * unit;
    }
    FRecordSize = (at + alignof(SQLLEN) - 1) / alignof(SQLLEN) * alignof(SQLLEN);
    FRecords.resize(n * FRecordSize);
    for (std::size_t r = 0; r < n; ++r) {
        std::byte* record = FRecords.data() + r * FRecordSize;
        for (std::size_t p = 0; p < width; ++p) {
            const db::Value& v = Chunk.values[(From + r) * width + p];
            std::byte* out = record + FArray[p].offset;
            std::size_t bytes = 0;
            if (FUtf8) {
                const QByteArrayView text = v.heldUtf8();
                bytes = std::size_t(text.size());
                // A null or empty value's view has no data to copy from.
                if (bytes != 0) {
                    std::memcpy(out, text.data(), bytes);
                }
                out[bytes] = std::byte(0);
            } else {
                const QString text = v.toText();
                bytes = std::size_t(text.size()) * sizeof(char16_t);
                // Not utf16(): the text points into the chunk and would be copied first.
                std::memcpy(out, text.constData(), bytes);
                reinterpret_cast<char16_t*>(out)[text.size()] = 0;
            }
            reinterpret_cast<SQLLEN*>(record)[p] = v.isNull() ? SQL_NULL_DATA : SQLLEN(bytes);
        }
    }
    return to;
}

SQLRETURN TODBCImporterDM::ExecuteArray(SQLHSTMT Stmt, std::size_t RowsPerSet, std::size_t From,
                                        std::size_t Sets) {
    if (!SetStmtAttr(Stmt, SQL_ATTR_PARAMSET_SIZE, SQLPOINTER(SQLULEN(Sets))) ||
        !SetStmtAttr(Stmt, SQL_ATTR_PARAM_BIND_TYPE, SQLPOINTER(SQLULEN(RowsPerSet * FRecordSize)))) {
        return SQL_ERROR;
    }
    const std::size_t width = FArray.size();
    for (std::size_t i = 0; i < RowsPerSet; ++i) {
        std::byte* record = FRecords.data() + (From + i) * FRecordSize;
        for (std::size_t p = 0; p < width; ++p) {
            const ArrayParam& a = FArray[p];
            const SQLRETURN bound = ODBC().SQLBindParameter(
                Stmt, SQLUSMALLINT(i * width + p + 1), SQL_PARAM_INPUT,
                FUtf8 ? SQL_C_CHAR : SQL_C_WCHAR, a.sqlType,
                std::max<SQLULEN>(a.columnSize, SQLULEN(a.width - 1)), a.scale, record + a.offset,
                SQLLEN(a.width * (FUtf8 ? 1 : sizeof(char16_t))),
                reinterpret_cast<SQLLEN*>(record) + p);
            if (!ODBCSucceeded(bound)) {
                return bound;
            }
        }
    }
    std::fill_n(FRowStatus.begin(), Sets, kNoStatus);
    FRowsProcessed = 0;
    return ODBC().SQLExecute(Stmt);
}

bool TODBCImporterDM::ExecuteSets(SQLHSTMT Stmt, std::size_t RowsPerSet, std::size_t From,
                                  std::size_t Sets) {
    const SQLRETURN result = ExecuteArray(Stmt, RowsPerSet, From, Sets);
    // Only a plain success is taken whole: after a failure or a warning the
    // drivers do not reliably say which rows went in.
    const bool passed =
        result == SQL_SUCCESS && FRowsProcessed == Sets &&
        std::none_of(FRowStatus.begin(), FRowStatus.begin() + std::ptrdiff_t(Sets),
                     [](SQLUSMALLINT s) { return s == SQL_PARAM_ERROR; });
    ODBC().SQLFreeStmt(Stmt, SQL_CLOSE);
    return passed;
}

bool TODBCImporterDM::BeginArray(QString& Error) {
    // With CommitData the connection is in manual commit while arrays run:
    // each array is a transaction of its own.
    FArrayOpen = FConnection.CommitData || ODBCExecDirect(FHDBC, kRowsSavepoint, Error);
    return FArrayOpen;
}

bool TODBCImporterDM::EndArray(bool Keep, QString& Error) {
    FArrayOpen = false;
    if (FConnection.CommitData) {
        return Keep ? ODBCCommit(FHDBC, Error) : ODBCRollback(FHDBC, Error);
    }
    return Keep ? ODBCExecDirect(FHDBC, kReleaseRowsSavepoint, Error)
                : ODBCExecDirect(FHDBC, kUndoRowsSavepoint, Error) &&
                      ODBCExecDirect(FHDBC, kReleaseRowsSavepoint, Error);
}

void TODBCImporterDM::InsertArray(const TLoadChunk& Chunk, std::size_t From, std::size_t To) {
    LoadInHalves(From, To, [&](std::size_t from, std::size_t to, std::size_t&) {
        return TryArray(Chunk, from, to);
    });
}

TPieceResult TODBCImporterDM::TryArray(const TLoadChunk& Chunk, std::size_t From, std::size_t To) {
    if (FArrayEnded) {
        return TPieceResult::Stopped;
    }
    const std::size_t n = To - From;
    QString error;
    if (!BeginArray(error)) {
        LoseRows(Chunk, From, To,
                 msg::BatchFailed(std::int32_t(Chunk.records[From]),
                                  std::int32_t(Chunk.records[To - 1]), qint64(n), error.trimmed()),
                 {});
        FArrayEnded = FStopAfterFailure;
        return FArrayEnded ? TPieceResult::Stopped : TPieceResult::Settled;
    }
    const std::size_t at = From - FArrayFrom;
    QString warning;
    QString diagnostics;
    QString jobEnd;
    bool passed = false;
    if (n == 1) {
        // A row alone, as a row-wise insert takes it.
        const SQLRETURN result = ExecuteArray(FInsert.stmt, 1, at, 1);
        passed = result == SQL_NO_DATA ||
                 ODBCResultPasses(result, FInsert.stmt, SQL_HANDLE_STMT, &warning);
        if (!passed) {
            diagnostics = ODBCDiagnostics(FInsert.stmt, SQL_HANDLE_STMT).trimmed();
            if (RefusesWrites(ODBCDiagnosticCodes(FInsert.stmt, SQL_HANDLE_STMT), FDbmsName)) {
                // Every later row would fail the same way.
                jobEnd = msg::RefusesWrites(diagnostics);
            }
        }
        ODBC().SQLFreeStmt(FInsert.stmt, SQL_CLOSE);
    } else {
        // Whole blocks through the statement of FBlockRows rows, the rest
        // through the insert of one.
        const std::size_t blocks = FBlockRows > 1 ? n / FBlockRows : 0;
        const std::size_t rest = n - blocks * FBlockRows;
        passed = (blocks == 0 || ExecuteSets(FBlock.stmt, FBlockRows, at, blocks)) &&
                 (rest == 0 || ExecuteSets(FInsert.stmt, 1, at + blocks * FBlockRows, rest));
    }
    if (passed) {
        if (EndArray(true, error)) {
            if (!warning.isEmpty()) {
                TLoadReports::TReport report;
                report.warning = true;
                report.logLine = msg::RecordFailed(Chunk.records[From], warning.trimmed());
                FReports.Add(std::move(report));
            }
            FDone = To;
            return TPieceResult::Settled;
        }
        diagnostics = error.trimmed();
    }
    if (!EndArray(false, error)) {
        FArrayEnded = true;
        LoseRows(Chunk, From, To,
                 msg::BatchFailed(std::int32_t(Chunk.records[From]),
                                  std::int32_t(Chunk.records[To - 1]), qint64(n), error.trimmed()),
                 msg::ArrayNotUndone(error.trimmed()));
        return TPieceResult::Stopped;
    }
    if (n == 1) {
        LoseRows(Chunk, From, To, msg::RecordFailed(Chunk.records[From], diagnostics), jobEnd);
        FArrayEnded = !jobEnd.isEmpty() || FStopAfterFailure;
    }
    return TPieceResult::Undone;
}

void TODBCImporterDM::LoseRows(const TLoadChunk& Chunk, std::size_t From, std::size_t To,
                               const QString& Line, const QString& JobEnd) {
    TLoadReports::TReport report;
    report.logLine = Line;
    report.rows = qint64(To - From);
    report.jobError = JobEnd;
    for (std::size_t r = From; r < To; ++r) {
        FReports.AddLostRow(report, Chunk.records[r], Chunk.held, r);
    }
    FReports.Add(std::move(report));
    FDone = To;
}

bool TODBCImporterDM::CheckUpdateKey() {
    if (!Execute(FCount, &TZUBFieldDef::CountPID, nullptr)) {
        FReport.KeyCheckFailed = true;
        return false;
    }
    QString error;
    TODBCFieldDescs& result = FCount.result;
    // Described after the first execution: some drivers know a prepared
    // statement's result only then. The column stays bound for the job.
    if (result.empty()) {
        result.resize(1);
        if (!DescribeODBCColumn(FCount.stmt, 1, result[0], error) ||
            !BindODBCFieldValues(FCount.stmt, result, error)) {
            result.clear();
        }
    }
    const bool fetched = !result.empty() && GetODBCFieldValue(FCount.stmt, result, error);
    ODBC().SQLFreeStmt(FCount.stmt, SQL_CLOSE);
    if (!error.isEmpty()) {
        // As a failed execution: logged, and the job's transaction fails.
        WriteLog(msg::kError, msg::RecordFailed(SourceRecordNo, error.trimmed()));
        FFailed = true;
        FReport.KeyCheckFailed = true;
        return false;
    }
    return fetched && result[0].StrValue.toLongLong() > 0;
}

bool TODBCImporterDM::UpdateData() {
    SQLLEN rows = 0;
    return Execute(FUpdate, &TZUBFieldDef::UpdatePID, &rows) && KeyMatched(rows);
}

bool TODBCImporterDM::DeleteData() {
    SQLLEN rows = 0;
    return Execute(FDelete, &TZUBFieldDef::DeletePID, &rows) && KeyMatched(rows);
}

bool TODBCImporterDM::KeepsJobInTransaction() const {
    return FHDBC != SQL_NULL_HDBC && !FConnection.CommitData;
}

bool TODBCImporterDM::FinishLoad(QString& Error) {
    if (!FHDBC) {
        return true;
    }
    FlushRows();
    QString modeError;
    const bool autoCommit = StopArrays(modeError);
    bool ok = true;
    for (Prepared* p : {&FInsert, &FBlock, &FCount, &FUpdate, &FDelete}) {
        FreeODBCStatement(p->stmt);
    }
    // The driver logs the text returned; what the rollback's text replaces
    // is logged here.
    if (ExecutionAborted) {
        Error = msg::kExecutionFailed;
        ok = false;
    } else if (!autoCommit || !RunScript(FOptions.SqlAfter, Error)) {
        if (!autoCommit) {
            Error = modeError;
        }
        ++FErrors;
        if (!FConnection.CommitData) {
            WriteLog(msg::kError, Error);
        }
        ok = false;
    }
    if (!FConnection.CommitData) {
        if (ok && !FFailed) {
            ok = ODBCCommit(FHDBC, Error);
        } else {
            if (ODBCRollback(FHDBC, Error)) {
                Error = msg::kRolledBack;
                FReport.RolledBack = true;
            }
            ok = false;
        }
    }
    Release();
    return ok;
}

void TODBCImporterDM::Release() {
    FPipeline.reset();
    for (Prepared* p : {&FInsert, &FBlock, &FCount, &FUpdate, &FDelete}) {
        FreeODBCStatement(p->stmt);
    }
    if (FHDBC || FHENV) {
        FreeODBCHandles(FHENV, FHDBC);
        UnloadODBC();
    }
}

}  // namespace kestrava
