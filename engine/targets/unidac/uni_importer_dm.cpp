#include "engine/targets/unidac/uni_importer_dm.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <iterator>
#include <limits>

#include "core/connection/settings_line.h"
#include "core/tools/enum_texts.h"
#include "core/tools/sql_names.h"
#include "core/tools/system.h"
#include "core/uni_connection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/log/job_log.h"
#include "engine/targets/odbc/odbc_target_messages.h"
#include "engine/targets/target_messages.h"
#include "engine/targets/unidac/uni_target_messages.h"
#include "engine/validation/validation_messages.h"
#include "platform/rtl/ansi_code_page.h"
#include "reader/sources/database/database_messages.h"

namespace kestrava {

namespace {

bool CarriesDate(TZubFieldType type) {
    return type == TZubFieldType::dftDate || type == TZubFieldType::dftSmallDateTime ||
           type == TZubFieldType::dftTimeStamp;
}

bool IsIntegerKind(TZubFieldType type) {
    return type == TZubFieldType::dftInteger || type == TZubFieldType::dftSmallInt ||
           type == TZubFieldType::dftTinyInt;
}

bool IsNumericKind(TZubFieldType type) {
    return IsIntegerKind(type) || type == TZubFieldType::dftFloat;
}

QTime TimeOfDay(const TSQLTimeStamp& t) {
    return QTime(t.Hour, t.Minute, t.Second, int(t.Fractions % 1000));
}

// The number of a text of at most 18 digits after an optional '-', the
// validated integers' usual form; false for any other text. `Char` is
// char16_t for UTF-16 text, char for UTF-8.
template <class Char>
bool ShortIntegerOf(const Char* c, qsizetype n, qint64& value) {
    const bool negative = n > 0 && c[0] == '-';
    qsizetype i = negative ? 1 : 0;
    if (n <= i || n - i > 18) {
        return false;
    }
    value = 0;
    for (; i < n && c[i] >= '0' && c[i] <= '9'; ++i) {
        value = value * 10 + (c[i] - '0');
    }
    value = negative ? -value : value;
    return i == n;
}

// ShortIntegerOf, other texts through toLongLong.
qint64 IntegerOf(const QString& text, bool* ok) {
    // Not utf16(): a text pointing into a load chunk would be copied first.
    qint64 value = 0;
    if (ShortIntegerOf(reinterpret_cast<const char16_t*>(text.constData()), text.size(), value)) {
        *ok = true;
        return value;
    }
    return text.toLongLong(ok);
}

// A number's plain text as an exact decimal, with the point the servers
// read; text the layer cannot read as one (an exponent) goes as it is and
// the server converts it.
db::Value NumberValue(const QString& text) {
    const QChar separator = LocaleDecimalSeparator();
    const QString point = separator == DecimalPoint || !text.contains(separator)
                              ? text
                              : QString(text).replace(separator, DecimalPoint);
    try {
        return db::Value::decimal(point);
    } catch (const db::Error&) {
        return db::Value::text(point);
    }
}

// The same from UTF-8, a view of its bytes where no separator is to be
// replaced (the load's usual case): they must stay while the value is used.
db::Value NumberView(QByteArrayView text) {
    const char16_t separator = LocaleDecimalSeparator().unicode();
    if (separator != DecimalPoint.unicode() &&
        (separator >= 0x80 || text.contains(char(separator)))) {
        return NumberValue(QString::fromUtf8(text));
    }
    try {
        return db::Value::utf8DecimalView(text);
    } catch (const db::Error&) {
        return db::Value::utf8TextView(text);
    }
}

// Firebird keeps a NUMERIC or DECIMAL as a whole number whose width follows
// the precision; it holds what that number holds, beyond the precision.
TColumnCapacity::TDecimals FirebirdDecimals(const TZUBFieldDef& f) {
    using D = TColumnCapacity::TDecimals;
    if (f.Precision <= 0) {
        return D::Unchecked;
    }
    if (f.Precision <= 4) {
        return f.DataType == QLatin1String("NUMERIC") ? D::Int16 : D::Int32;
    }
    return f.Precision <= 9 ? D::Int32 : D::Int64;
}

// MariaDB's whole numbers where they differ from the type's own range: a
// TINYINT has a sign, and a number without one reaches twice as far.
void MariaDbRange(const TZUBFieldDef& f, bool isUnsigned, TColumnCapacity& c) {
    const QString& t = f.DataType;
    int bits = 0;
    if (t == QLatin1String("TINYINT")) {
        bits = 8;
    } else if (isUnsigned && t == QLatin1String("SMALLINT")) {
        bits = 16;
    } else if (isUnsigned && (t == QLatin1String("INT") || t == QLatin1String("INTEGER"))) {
        bits = 32;
    } else if (isUnsigned && t == QLatin1String("BIGINT")) {
        bits = 64;
    }
    if (bits == 0) {
        return;
    }
    c.HasRange = true;
    if (isUnsigned) {
        c.Low = 0;
        c.High =
            bits == 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << bits) - 1;
    } else {
        c.Low = -(std::int64_t(1) << (bits - 1));
        c.High = (std::uint64_t(1) << (bits - 1)) - 1;
    }
}

// SQLite stores a number of a column whose type names no REAL, FLOA or
// DOUB as a whole number or a double.
bool SqliteNumericAffinity(const QString& typeName) {
    return !typeName.contains(QLatin1String("REAL")) && !typeName.contains(QLatin1String("FLOA")) &&
           !typeName.contains(QLatin1String("DOUB"));
}

// "schema.table" (or "table") as the database stores it, resolved as its
// statements resolve the name: a quoted part exact, an unquoted one folded
// to lower case by PostgreSQL and to upper case by Firebird; schema empty
// when not given.
std::pair<QString, QString> SplitTableName(db::Provider provider, const QString& name) {
    QList<SqlNamePart> parts = SplitSqlName(name);
    for (SqlNamePart& p : parts) {
        if (!p.quoted && provider == db::Provider::PostgreSql) {
            p.text = FoldLowerAscii(p.text);
        } else if (!p.quoted && provider == db::Provider::InterBase) {
            p.text = FoldUpperAscii(p.text);
        }
    }
    const QString table = parts.takeLast().text;
    // A name of more parts leaves them in the schema, where it matches none.
    QStringList schema;
    for (const SqlNamePart& p : parts) {
        schema << p.text;
    }
    return {schema.join(u'.'), table};
}

// The bulk loader takes plain values per column only: anything the server
// computes, blobs and the user's own statements need the prepared insert.
bool LoaderApplies(const TWriterConnection& c, const TZUBFieldDefs& fields) {
    if (c.TransformationType != TTransformationType::ttADD || c.UseUserDefinedSQL ||
        c.TableType != TTargetTableType::ttTable ||
        c.ConnectionType == TDataTargetType::dtSqlServerCE) {
        return false;
    }
    return std::none_of(fields.begin(), fields.end(), [](const TZUBFieldDef& f) {
        return f.MappingType == TFieldMapingType::fmtSqlFunction ||
               (f.IsBlob && f.MappingType == TFieldMapingType::fmtMappedTo);
    });
}

// Types whose values are bytes. The database sources hand such values over
// as text of one character per byte, so they go back to bytes the same way;
// text blobs (TEXT, MEMO, CLOB, a Firebird text blob) stay text.
bool IsBinaryTypeName(const QString& n) {
    static const QStringList names = {"BYTEA",    "BLOB",   "TINYBLOB",  "MEDIUMBLOB",
                                      "LONGBLOB", "BINARY", "VARBINARY", "BLOB BINARY",
                                      "IMAGE",    "RAW"};
    return names.contains(n);
}

// A column or parameter as a target field; numeric types take the
// precision as their length.
void Describe(TZUBFieldDef& f, std::int32_t no, const QString& name, const QString& typeName,
              int length, int precision, int scale) {
    f.FieldNo = no;
    f.FieldName = name;
    f.DataType = typeName.toUpper();
    f.ValFieldType = TypeNameToFieldType(f.DataType);
    f.IsBlob = IsBlobTypeName(f.DataType);
    f.Precision = precision;
    f.Scale = scale;
    f.Length = IsNumericKind(f.ValFieldType) && precision ? precision : length;
    f.Size = f.Length;
}

void Configure(const TWriterConnection& target, db::Connection& connection) {
    TReaderConnection source;
    WConnectionToRConnection(target, source);
    PrepareUniConnection(source, connection);
}

// Firebird keys are the columns of every unique index of the table, the
// primary key's among them.
QStringList FirebirdUniqueColumns(db::Session& session, const QString& table) {
    auto stmt = session.prepare(
        QStringLiteral("select distinct trim(s.rdb$field_name) from rdb$index_segments s "
                       "join rdb$indices i on i.rdb$index_name = s.rdb$index_name "
                       "where i.rdb$relation_name = :t and i.rdb$unique_flag = 1"));
    stmt->bind(0, db::Value::text(table));
    QStringList names;
    auto cursor = stmt->open();
    while (cursor->next()) {
        names << cursor->text(0);
    }
    return names;
}

}  // namespace

TUnImporterDM::~TUnImporterDM() {
    Release();
}

TZUBFieldDefs TUnImporterDM::GetFieldsForTable(const QString& TableName) {
    if (FConnection.ConnectionType == TDataTargetType::dtSqlServerCE) {
        throw EngineError(msg::CannotGetFields(TableName, dbsrcmsg::kSqlServerCompactUnavailable));
    }
    if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
        return ProcedureFields(TableName);
    }
    db::Connection connection;
    Configure(FConnection, connection);
    std::vector<db::ColumnInfo> columns;
    QStringList unique;
    try {
        const auto [schema, table] = SplitTableName(connection.settings().provider(), TableName);
        columns = connection.session().columns(schema, table);
        if (connection.settings().provider() == db::Provider::InterBase) {
            unique = FirebirdUniqueColumns(connection.session(), table);
        }
    } catch (const db::Error& e) {
        throw EngineError(msg::CannotGetFields(TableName, e.message().trimmed()));
    }
    if (columns.empty()) {
        throw EngineError(msg::CannotGetFields(TableName, msg::NoColumns(TableName)));
    }
    TZUBFieldDefs fields(columns.size());
    FUnsignedColumns.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const db::ColumnInfo& c = columns[i];
        TZUBFieldDef& f = fields[i];
        if (c.isUnsigned) {
            FUnsignedColumns << c.name;
        }
        Describe(f, std::int32_t(i + 1), c.name, c.typeName, c.length, c.precision, c.scale);
        f.Mandatory = !c.nullable;
        f.DBDefault = c.defaultValue.value_or(QString());
        f.PK = c.keyPosition > 0 || unique.contains(c.name);
    }
    return fields;
}

TZUBFieldDefs TUnImporterDM::ProcedureFields(const QString& Name) {
    db::Connection connection;
    Configure(FConnection, connection);
    const db::ProcedureSignature procedure = DescribeProcedure(connection.session(), Name);
    TZUBFieldDefs fields;
    for (const db::ParameterInfo& p : procedure.parameters) {
        if (!p.takesValue()) {
            continue;
        }
        TZUBFieldDef& f = fields.emplace_back();
        Describe(f, std::int32_t(fields.size()), ParameterFieldName(p), p.typeName, p.length,
                 p.precision, p.scale);
    }
    return fields;
}

QString TUnImporterDM::ParameterFieldName(const db::ParameterInfo& P) {
    // An unnamed PostgreSQL argument goes by its number, as in the function.
    return P.name.isEmpty() ? QStringLiteral("$%1").arg(P.position) : P.name;
}

db::ProcedureSignature TUnImporterDM::DescribeProcedure(db::Session& Session, const QString& Name) {
    const auto [schema, name] = SplitTableName(Session.provider(), Name);
    try {
        return Session.procedure(schema, name);
    } catch (const db::Error& e) {
        throw EngineError(msg::CannotGetFields(Name, e.message().trimmed()));
    }
}

void TUnImporterDM::CreateProcedureCall(TZUBFieldDefs& FieldsList) {
    db::Connection connection;
    Configure(FConnection, connection);
    db::Session& session = connection.session();
    const db::ProcedureSignature procedure = DescribeProcedure(session, FConnection.TargetTable);
    for (TZUBFieldDef& f : FieldsList) {
        f.InsertPID = -1;
    }
    // Parameters in the procedure's order; one without a mapped field gets
    // null.
    QStringList arguments;
    std::int32_t pid = 0;
    for (const db::ParameterInfo& p : procedure.parameters) {
        if (!p.takesValue()) {
            continue;
        }
        const QString name = ParameterFieldName(p);
        auto f = std::find_if(FieldsList.begin(), FieldsList.end(), [&](const TZUBFieldDef& d) {
            return d.FieldName.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (f == FieldsList.end() || f->MappingType == TFieldMapingType::fmtNotMapped) {
            arguments << QStringLiteral("NULL");
        } else if (f->MappingType == TFieldMapingType::fmtSqlFunction) {
            arguments << f->Expression;
        } else {
            arguments << QStringLiteral(":F") + QString::number(f->FieldNo);
            f->InsertPID = pid++;
        }
    }
    InsertSQL = session.procedureCall(procedure, arguments);
}

void TUnImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) {
    TImporterDM::SetFieldsList(FieldsList, TargetTable);
    FConnection.TargetTable = TargetTable;
    CreateStatements(FieldsList, false);
    FBinary.assign(FieldsList.size(), false);
    for (const TZUBFieldDef& f : FieldsList) {
        FBinary[std::size_t(f.ArrayID)] = IsBinaryTypeName(f.DataType);
    }
    if (FConnection.TableType == TTargetTableType::ttStoredProcedure) {
        CreateProcedureCall(FieldsList);
    }
    FUseL = LoaderApplies(FConnection, FieldsList);
}

QString TUnImporterDM::StatementTable() const {
    db::Connection connection;
    Configure(FConnection, connection);
    const auto [schema, table] =
        SplitTableName(connection.settings().provider(), FConnection.TargetTable);
    return (schema.isEmpty() ? QString() : QuoteSqlIdentifier(schema, FSQ) + u'.') +
           QuoteSqlIdentifier(table, FSQ);
}

bool TUnImporterDM::TableTakesTransactions() {
    const auto [schema, table] = SplitTableName(FDb.settings().provider(), FConnection.TargetTable);
    return FDb.session().takesTransactions(schema, table);
}

void TUnImporterDM::OpenLoader() {
    const auto [schema, table] = SplitTableName(FDb.settings().provider(), FConnection.TargetTable);
    // The loader thread makes its loader at the first row.
    const std::vector<db::BulkLoader::Col> all = FDb.session().loader(schema, table)->columns();
    const auto mapped = [this](const QString& column) {
        return std::any_of(FFieldsList->begin(), FFieldsList->end(), [&](const TZUBFieldDef& f) {
            return f.MappingType != TFieldMapingType::fmtNotMapped && f.FieldName == column;
        });
    };
    FLoaderColumns.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (mapped(all[i].name)) {
            FLoaderColumns.push_back(int(i));
        }
    }
    FLoaderWidth = FLoaderColumns.size();
    for (TZUBFieldDef& f : *FFieldsList) {
        f.InsertPID = -1;
        if (f.MappingType == TFieldMapingType::fmtNotMapped) {
            continue;
        }
        for (std::size_t i = 0; i < FLoaderWidth; ++i) {
            if (all[std::size_t(FLoaderColumns[i])].name == f.FieldName) {
                f.InsertPID = std::int32_t(i);
            }
        }
    }
    FL = TLoaderState();
    FL.batchSize = FConnection.BatchSize > 0 ? FConnection.BatchSize : kLoaderBatch;
    FL.stopAfterFailure = FOptions.AbortOnError;
    const db::Provider provider = FDb.settings().provider();
    FL.undoesRefusedStatement = provider == db::Provider::MySql;
    FL.savepointWithLoad = provider == db::Provider::PostgreSql;
    const bool streamed = provider == db::Provider::PostgreSql || provider == db::Provider::MySql;
    FChunkRows = std::min<std::size_t>(streamed ? kStreamedChunkRows : kChunkRows,
                                       std::size_t(FL.batchSize));
    FReports.Reset();
    // A server works while its loader thread waits for it, and the job's
    // thread reads the next rows meanwhile, even on one core; SQLite's work
    // is the loader thread's own, which on one core only takes turns.
    FLoaderMode = provider == db::Provider::SQLite ? TLoadPipeline::ModeForThisThread()
                                                   : TLoadPipeline::TMode::Threaded;
    FPipeline = std::make_unique<TLoadPipeline>([this](TLoadChunk& c) { LoadChunk(c); },
                                                kChunksInFlight, FLoaderMode);
}

std::unique_ptr<db::BulkLoader> TUnImporterDM::NewLoader() {
    const auto [schema, table] = SplitTableName(FDb.settings().provider(), FConnection.TargetTable);
    std::unique_ptr<db::BulkLoader> loader = FDb.session().loader(schema, table);
    KeepLoaderColumns(*loader);
    return loader;
}

void TUnImporterDM::KeepLoaderColumns(db::BulkLoader& Loader) const {
    // From the last, so the places of the earlier ones stay.
    for (int i = int(Loader.columns().size()) - 1; i >= 0; --i) {
        if (std::find(FLoaderColumns.begin(), FLoaderColumns.end(), i) == FLoaderColumns.end()) {
            Loader.removeColumn(i);
        }
    }
}

TColumnCapacity TUnImporterDM::CapacityOf(const TZUBFieldDef& F) const {
    TColumnCapacity c = TImporterDM::CapacityOf(F);
    c.CodePoints = true;
    const bool whole = IsIntegerKind(F.ValFieldType) && F.Scale <= 0;
    switch (FConnection.ConnectionType) {
        case TDataTargetType::dtSqLite:
            if (whole) {
                c.HasRange = true;
                c.Low = std::numeric_limits<std::int64_t>::min();
                c.High = std::uint64_t(std::numeric_limits<std::int64_t>::max());
            } else if (IsNumericKind(F.ValFieldType)) {
                c.Decimals = SqliteNumericAffinity(F.DataType)
                                 ? TColumnCapacity::TDecimals::Double
                                 : TColumnCapacity::TDecimals::Unchecked;
            }
            break;
        case TDataTargetType::dtMySql:
            if (whole) {
                MariaDbRange(F, FUnsignedColumns.contains(F.FieldName), c);
            }
            break;
        case TDataTargetType::dtInterbase:
            if (F.DataType == QLatin1String("NUMERIC") || F.DataType == QLatin1String("DECIMAL")) {
                c.Decimals = FirebirdDecimals(F);
            }
            break;
        default:
            break;
    }
    return c;
}

TValidateField TUnImporterDM::ValidationFor(const TZUBFieldDef& F) {
    TValidateField check = TImporterDM::ValidationFor(F);
    if (!IsBinaryTypeName(F.DataType)) {
        return check;
    }
    return [this, check](TZUBFieldDef& f) {
        if (!check(f)) {
            return false;
        }
        if (!f.ValueIsNull && !rtl::TextBytes(f.StrValue)) {
            TLogMessage entry;
            entry.Status = msg::kError;
            entry.FieldNo = f.FieldNo;
            entry.FieldName = f.FieldName;
            entry.DataType = f.DataType;
            entry.MessageText =
                msg::RecordRejectedField(SourceRecordNo, msg::NotBytes(f.FieldName));
            DoWriteToLog(entry);
            return false;
        }
        return true;
    };
}

void TUnImporterDM::ExecuteScript(const QStringList& Sql) {
    for (const QString& part : ScriptParts(Sql)) {
        RunSql(part);
    }
}

void TUnImporterDM::RunSql(const QString& Sql) {
    db::Session& session = FDb.session();
    if (ScriptTimeOut > 0) {
        auto stmt = session.prepare(Sql, db::Markers::None);
        stmt->setCommandTimeout(ScriptTimeOut);
        stmt->execute();
    } else {
        session.execute(Sql);
    }
}

bool TUnImporterDM::StartSqlScript(QString& Error) {
    Release();
    try {
        Configure(FConnection, FDb);
        FDb.connect();
    } catch (const db::Error& e) {
        ++FErrors;
        Error = e.message().trimmed();
        return false;
    }
    return true;
}

bool TUnImporterDM::ExecSql(const QString& Sql, QString& ErrorMessage) {
    if (!FDb.isConnected()) {
        ErrorMessage = msg::kNoSqlScriptConnection;
        return false;
    }
    try {
        RunSql(Sql);
    } catch (const db::Error& e) {
        ++FErrors;
        ErrorMessage = e.message().trimmed();
        return false;
    }
    return true;
}

bool TUnImporterDM::EndSqlScript(QString&) {
    FDb.disconnect();
    return true;
}

void TUnImporterDM::Prepare(Prepared& P) {
    if (P.text.isEmpty()) {
        return;
    }
    P.stmt = FDb.session().prepare(P.text, db::Markers::Named);
    const QStringList& names = P.stmt->parameterNames();
    P.values.assign(std::size_t(names.size()), db::Value());
    // By the marker's name, not its place: a user's statement may name the
    // fields in any order, or only some of them.
    P.fields.assign(std::size_t(names.size()), nullptr);
    for (std::size_t i = 0; i < P.fields.size(); ++i) {
        const QString& name = names[qsizetype(i)];
        bool number = false;
        const int no = name.mid(1).toInt(&number);
        if (!number || name.front().toUpper() != u'F') {
            continue;
        }
        for (const TZUBFieldDef& f : *FFieldsList) {
            if (f.FieldNo == no) {
                P.fields[i] = &f;
            }
        }
    }
}

bool TUnImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    if (FConnection.ConnectionType == TDataTargetType::dtSqlServerCE) {
        ++FErrors;
        Error = dbsrcmsg::kSqlServerCompactUnavailable;
        return false;
    }
    if (!TImporterDM::StartLoad(Options, Error)) {
        return false;
    }
    FFailed = false;
    if (FOptions.GroupCommit) {
        FUseL = false;
        FConnection.CommitData = false;
    }
    Release();
    SetBindShapes();
    FInsert.text = FUseL ? QString() : InsertSQL;
    FCount.text = CountSQL;
    FUpdate.text = UpdateSQL;
    FDelete.text = DeleteSQL;
    try {
        Configure(FConnection, FDb);
        FDb.connect();
        TReaderConnection source;
        WConnectionToRConnection(FConnection, source);
        if (const QString unchecked = UncheckedCertificateWarning(source); !unchecked.isEmpty()) {
            WriteLog(msg::kWarning, unchecked);
        }
        if (FOptions.GroupCommit) {
            // Every group is a transaction of its own: the script before
            // sets the connection up, also with what no transaction may
            // hold (SQLite's journal_mode and synchronous).
            ExecuteScript(FOptions.SqlBefore);
        }
        if (FUseL && !TableTakesTransactions()) {
            // A savepoint cannot undo a piece refused in part: an array
            // retried in halves would insert its rows again.
            FUseL = false;
            FInsert.text = InsertSQL;
        }
        if (!FConnection.CommitData) {
            FDb.session().begin();
        }
        if (!FOptions.GroupCommit) {
            ExecuteScript(FOptions.SqlBefore);
        }
        if (FUseL) {
            OpenLoader();
        }
        for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
            Prepare(*p);
        }
    } catch (const db::Error& e) {
        ++FErrors;
        Error = e.message().trimmed();
        Release();
        return false;
    }
    return true;
}

void TUnImporterDM::SetBindShapes() {
    FShapes.assign(FBinary.size(), TBindShape());
    for (const TZUBFieldDef& f : *FFieldsList) {
        if (FBinary[std::size_t(f.ArrayID)]) {
            continue;
        }
        TBindShape& s = FShapes[std::size_t(f.ArrayID)];
        const TZubFieldType type = f.ValFieldType;
        s.text = type == TZubFieldType::dftString || type == TZubFieldType::dftWideString;
        if (IsIntegerKind(type) || f.DataType == QLatin1String("BIGINT")) {
            s.number = kWholeNumber;
        } else if (type == TZubFieldType::dftFloat) {
            s.number = kDecimalNumber;
        }
        s.date = f.DataType == QLatin1String("DATE");
    }
}

db::Value TUnImporterDM::NumberOf(const QString& Text, int Kind) {
    if (Kind == kWholeNumber) {
        bool ok = false;
        const qint64 number = IntegerOf(Text, &ok);
        if (ok) {
            return db::Value::integer(number);
        }
    }
    return NumberValue(Text);
}

db::Value TUnImporterDM::Utf8NumberOf(const QByteArray& Text, int Kind) {
    if (Kind == kWholeNumber) {
        qint64 number = 0;
        if (ShortIntegerOf(Text.constData(), Text.size(), number)) {
            return db::Value::integer(number);
        }
        bool ok = false;
        number = QString::fromUtf8(Text).toLongLong(&ok);
        if (ok) {
            return db::Value::integer(number);
        }
    }
    return NumberView(Text);
}

db::Value TUnImporterDM::BindValue(const TZUBFieldDef& F) const {
    const TZubFieldType type = F.ValFieldType;
    if (FBinary[std::size_t(F.ArrayID)]) {
        return F.ValueIsNull
                   ? db::Value()
                   : db::Value::bytes(rtl::TextBytes(F.StrValue).value_or(F.StrValue.toLatin1()));
    }
    if (IsPlainText(F)) {
        return db::Value::text(F.StrValue);
    }
    if (type == TZubFieldType::dftString || type == TZubFieldType::dftWideString) {
        return {};
    }
    if (F.ValueIsNull || F.StrValue.isEmpty()) {
        return {};
    }
    const TSQLTimeStamp& t = F.TimeStampValue;
    if (CarriesDate(type) || type == TZubFieldType::dftTime) {
        if (IsZero(t)) {
            return {};
        }
        // Each as its column's type: Firebird refuses a time stamp's text
        // for a DATE. The layer refuses a date or time that does not exist.
        if (type == TZubFieldType::dftTime) {
            return db::Value::time(TimeOfDay(t));
        }
        // By its parts: a day count would be made here and taken apart again
        // where the value is written.
        if (FShapes[std::size_t(F.ArrayID)].date) {
            return db::Value::date(t.Year, t.Month, t.Day);
        }
        // Date and time stay apart: a QDateTime in local time would cost a
        // look at the system's time zone per value and lose times in its gaps.
        return db::Value::dateTime(t.Year, t.Month, t.Day, TimeOfDay(t));
    }
    if (const int kind = NumberKind(F); kind > 0) {
        return NumberOf(F.StrValue, kind);
    }
    return db::Value::text(F.StrValue);
}

bool TUnImporterDM::Execute(Prepared& P, qint64* Rows, std::unique_ptr<db::Cursor>* Cursor) {
    bool ok = true;
    FConnectionLost = false;
    try {
        for (std::size_t i = 0; i < P.values.size(); ++i) {
            P.values[i] = P.fields[i] ? BindValue(*P.fields[i]) : db::Value();
        }
        P.stmt->clearBindings();
        for (std::size_t i = 0; i < P.values.size(); ++i) {
            P.stmt->bind(int(i), P.values[i]);
        }
        if (Cursor) {
            *Cursor = P.stmt->open();
        } else if (FOptions.GroupCommit && !Rows && P.stmt->executeDeferred()) {
            Defer(P);
        } else {
            // With GroupCommit a failed row must not cost the rows it shares
            // a commit with.
            const qint64 rows = FOptions.GroupCommit ? P.stmt->executeGuarded() : P.stmt->execute();
            if (Rows) {
                *Rows = rows;
            }
        }
    } catch (const db::Error& e) {
        RowFailed(e);
        WriteLog(msg::kInformation, P.text);
        const QStringList& names = P.stmt->parameterNames();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const db::Value& v = P.values[std::size_t(i)];
            WriteLog(msg::kInformation,
                     names[i] + u'=' + (v.isNull() ? QString() : LogValue(v.toText())));
        }
        ok = false;
    }
    // The texts are let go so that the driver can reuse the fields' buffers
    // for the next row; an open cursor may still read its parameters.
    std::fill(P.values.begin(), P.values.end(), db::Value());
    if (!Cursor) {
        P.stmt->clearBindings();
    }
    return ok;
}

void TUnImporterDM::Defer(const Prepared& P) {
    TDeferredRow& row = FDeferred.emplace_back();
    row.statement = &P;
    row.record = SourceRecordNo;
    row.values.reserve(P.values.size());
    for (const db::Value& v : P.values) {
        // A log line shows a long text cut, so the row need not hold it all.
        constexpr qsizetype kHeldBytes = 64 * 1024;
        if (v.type() == db::Value::Type::Bytes) {
            row.values.emplace_back();
        } else if (v.type() == db::Value::Type::Text && v.maxBytes() > kHeldBytes) {
            row.values.push_back(db::Value::text(LogExcerpt(v.toText())));
        } else {
            row.values.push_back(v);
        }
    }
    if (FOptions.HoldRejectedRow) {
        FOptions.HoldRejectedRow(FDeferredHeld);
    }
}

void TUnImporterDM::TakeDeferred() {
    if (FDeferred.empty()) {
        return;
    }
    std::vector<std::optional<db::Error>> outcomes;
    if (FDb.isConnected()) {
        outcomes = FDb.session().takeDeferred();
    }
    std::int64_t lastLost = 0;
    for (std::size_t i = 0; i < FDeferred.size(); ++i) {
        if (i < outcomes.size() && !outcomes[i]) {
            continue;
        }
        const TDeferredRow& row = FDeferred[i];
        const db::Error e = i < outcomes.size() ? *outcomes[i] : db::Error(msg::kRolledBack);
        ++FErrors;
        FFailed = true;
        WriteLog(msg::kError, msg::RecordFailed(row.record, e.message().trimmed()));
        CheckJobCanGoOn(e);
        WriteLog(msg::kInformation, row.statement->text);
        const QStringList& names = row.statement->stmt->parameterNames();
        for (qsizetype n = 0; n < names.size() && std::size_t(n) < row.values.size(); ++n) {
            const db::Value& v = row.values[std::size_t(n)];
            WriteLog(msg::kInformation,
                     names[n] + u'=' + (v.isNull() ? QString() : LogValue(v.toText())));
        }
        ++FReport.LostRows;
        FReport.RefusedRecords.push_back(row.record);
        // The blocks of a cross-table row are one line.
        if (FOptions.RejectedLine && row.record != lastLost) {
            FReport.LostRowTexts.push_back(FOptions.RejectedLine(FDeferredHeld, i));
        }
        lastLost = row.record;
    }
    FDeferred.clear();
    FDeferredHeld.clear();
}

bool TUnImporterDM::LoadData() {
    if (FUseL) {
        LoadRow();
        return true;
    }
    if (Execute(FInsert, nullptr)) {
        return true;
    }
    if (!FConnectionLost) {
        return false;
    }
    // Taken, and moved to its figure.
    CountWriteLost();
    return true;
}

void TUnImporterDM::CountWriteLost() {
    // Not refused: a statement that commits at once may have been kept
    // before the connection went; one in a transaction went with it.
    if (FConnection.CommitData) {
        ++FReport.UnknownRows;
    } else {
        ++FReport.UnloadedRows;
    }
}

void TUnImporterDM::LoadRow() {
    TLoadChunk& chunk = FPipeline->Filling();
    if (FOptions.HoldRejectedRow) {
        FOptions.HoldRejectedRow(chunk.held);
    }
    const std::size_t first = chunk.rows() * FLoaderWidth;
    chunk.records.push_back(SourceRecordNo);
    try {
        for (const TZUBFieldDef& f : *FFieldsList) {
            if (f.InsertPID >= 0) {
                const std::size_t at = first + std::size_t(f.InsertPID);
                // Texts and numbers become values on the loader thread.
                const TBindShape& shape = FShapes[std::size_t(f.ArrayID)];
                if (shape.text && !f.ValueIsNull) {
                    chunk.SetUtf8Text(at, f.StrValue);
                } else if (shape.number > 0 && !f.ValueIsNull && !f.StrValue.isEmpty()) {
                    chunk.SetNumber(at, f.StrValue, shape.number);
                } else {
                    chunk.SetValue(at, BindValue(f));
                }
            }
        }
    } catch (const db::Error& e) {
        // A date the layer refuses: the row fails its batch where it stands.
        chunk.failedRows.emplace_back(chunk.rows() - 1, e.message());
    }
    if (chunk.rows() >= FChunkRows) {
        FPipeline->Submit();
    }
    if (FReports.Pending()) {
        TakeLoadReports(FReports);
    }
}

void TUnImporterDM::DrainLoader() {
    if (!FPipeline) {
        return;
    }
    FPipeline->Filling().endBatch = true;
    FPipeline->Submit();
    FPipeline->Wait();
    TakeLoadReports(FReports);
}

void TUnImporterDM::StopLoader() {
    FPipeline.reset();
    FL = TLoaderState();
}

void TUnImporterDM::LoadChunk(TLoadChunk& Chunk) {
    const std::size_t rows = Chunk.rows();
    FL.done = 0;
    FL.chunk = &Chunk;
    auto failed = Chunk.failedRows.cbegin();
    std::size_t r = 0;
    while (r < rows && !FL.ended) {
        // The rows of the chunk that belong to the current batch.
        const std::size_t end = std::min(rows, r + std::size_t(FL.batchSize - FL.batchRows));
        std::size_t from = r;
        // A row whose values could not be made is refused alone; the
        // database never sees it.
        for (; failed != Chunk.failedRows.cend() && failed->first < end && !FL.ended; ++failed) {
            LoadRows(Chunk, from, failed->first);
            if (!FL.ended) {
                RefuseRow(Chunk, failed->first, failed->second);
            }
            from = failed->first + 1;
        }
        LoadRows(Chunk, from, end);
        FL.batchRows += qint64(end - r);
        r = end;
        if (FL.batchRows >= FL.batchSize) {
            EndBatch();
        }
    }
    for (std::size_t s = FL.done; s < rows; ++s) {
        FReports.Skip(Chunk.records[s], Chunk.held, s);
    }
    if (Chunk.endBatch) {
        EndBatch();
    }
    // The chunk goes back to be filled again: the rows the batch still
    // holds of it are kept for its report.
    for (const auto& [from, to] : FL.chunkLoaded) {
        for (std::size_t k = from; k < to; ++k) {
            FL.held.AppendRow(Chunk.held, k);
            FL.heldRecords.push_back(Chunk.records[k]);
        }
    }
    FL.chunkLoaded.clear();
    FL.chunk = nullptr;
    FReports.ReportSkipped();
}

void TUnImporterDM::LoadRows(TLoadChunk& Chunk, std::size_t From, std::size_t To) {
    const auto tryRows = [&](std::size_t from, std::size_t to, std::size_t& refusedAt,
                             TKeptRows& kept) { return TryRows(Chunk, from, to, refusedAt, kept); };
    for (std::size_t from = From; from < To && !FL.ended;) {
        const std::size_t to = FL.pieceRows == 0 ? To : std::min(To, from + FL.pieceRows);
        LoadInHalves(from, to, tryRows);
        from = to;
    }
}

db::Statement& TUnImporterDM::RowsStatement(std::unique_ptr<db::Statement>& Statement,
                                            const QString& Sql) {
    // Prepared once: MariaDB and Firebird would prepare the text at every
    // piece, a round trip of its own.
    if (!Statement) {
        Statement = FDb.session().prepare(Sql, db::Markers::None);
    }
    return *Statement;
}

TPieceResult TUnImporterDM::TryRows(TLoadChunk& Chunk, std::size_t From, std::size_t To,
                                    std::size_t& RefusedAt, TKeptRows& Kept) {
    if (FL.ended) {
        return TPieceResult::Stopped;
    }
    if (!FL.knownRefusal.isEmpty() && From == FL.knownRefusedRow && To == From + 1) {
        RefuseRow(Chunk, From, std::exchange(FL.knownRefusal, QString()));
        return TPieceResult::Undone;
    }
    db::Session& session = FDb.session();
    std::size_t r = From;
    try {
        // With CommitData each batch is a transaction of its own; the
        // savepoint undoes a refused piece without the pieces before it.
        if (FConnection.CommitData && !FL.batchOpen) {
            session.begin();
            FL.batchOpen = true;
        }
        if (!FL.savepointHeld && !FL.savepointWithLoad && !FL.undoesRefusedStatement) {
            RowsStatement(FL.savepoint, kRowsSavepoint).execute();
            FL.savepointHeld = true;
        }
    } catch (const db::Error& e) {
        FailBatch(Chunk, From, To, e.message().trimmed(), JobEndingReason(e), FateOf(e));
        return FL.ended ? TPieceResult::Stopped : TPieceResult::Settled;
    }
    // The savepoint goes with the load's start: a failure there is the
    // savepoint's own, before any row of the piece.
    bool started = FL.savepointHeld || FL.undoesRefusedStatement;
    try {
        if (!FL.loader) {
            FL.loader = NewLoader();
        }
        if (started) {
            FL.loader->begin();
        } else {
            const QString before =
                FL.releasePending ? kReleaseRowsSavepoint + QStringLiteral("; ") + kRowsSavepoint
                                  : kRowsSavepoint;
            if (!FL.loader->beginAfter(before)) {
                if (FL.releasePending) {
                    RowsStatement(FL.release, kReleaseRowsSavepoint).execute();
                }
                RowsStatement(FL.savepoint, kRowsSavepoint).execute();
                FL.loader->begin();
            }
            FL.releasePending = false;
            FL.savepointHeld = true;
            started = true;
        }
        for (; r < To; ++r) {
            if (r >= Chunk.Resolved()) {
                // A block at a time, so that the server reads the rows sent
                // while the next ones are made.
                Chunk.Resolve(Utf8NumberOf, FLoaderWidth, r + kResolveRows);
            }
            FL.loader->putRow(
                std::span<const db::Value>(Chunk.values.data() + r * FLoaderWidth, FLoaderWidth));
        }
        FL.loader->finish();
        ReleaseRowsSavepoint();
    } catch (const db::Error& e) {
        // The loader is begun again for the next piece: making it anew would
        // read the table's columns from the catalogue at every refused piece.
        const QString message = e.message().trimmed();
        FL.knownRefusal.clear();
        QString jobEnd = WriteEndingReason(e);
        if (!started) {
            FL.releasePending = false;
            FailBatch(Chunk, From, To, message, JobEndingReason(e), FateOf(e));
            return FL.ended ? TPieceResult::Stopped : TPieceResult::Settled;
        }
        // Rows the database keeps of the piece are not sent again; the
        // savepoint then moves after them.
        const std::size_t kept =
            e.loadKept() > 0 && e.loadKept() < qint64(To - From) ? std::size_t(e.loadKept()) : 0;
        if (jobEnd.isEmpty()) {
            try {
                if (kept > 0) {
                    ReleaseRowsSavepoint();
                } else if (!FL.undoesRefusedStatement) {
                    // The savepoint stays for the next try: an undo keeps it.
                    RowsStatement(FL.undo, kUndoRowsSavepoint).execute();
                }
                // Read after the undo: PostgreSQL takes statements again.
                jobEnd = JobEndingReason(e);
            } catch (const db::Error& u) {
                jobEnd = msg::ArrayNotUndone(u.message().trimmed());
            }
        }
        if (!jobEnd.isEmpty() || (FConnection.CommitData && !session.inTransaction())) {
            FailBatch(Chunk, From, To, message, jobEnd, FateOf(e));
            return FL.ended ? TPieceResult::Stopped : TPieceResult::Settled;
        }
        if (e.loadRefusedAmong() > 0 && To - From > 1) {
            TakeLoadedRows(Chunk, From, From + kept);
            Kept = {From + kept, From + kept + std::size_t(e.loadRefusedAmong())};
            if (e.loadRow() == qint64(kept) + 1) {
                // The database named the refused row after those it kept
                // (PostgreSQL's COPY): it goes without a try of its own.
                // Where it undid the piece whole and took the rows before
                // the refused one again, its next pieces are shorter.
                FL.knownRefusedRow = From + kept;
                FL.knownRefusal = e.loadRowMessage().trimmed();
                if (!FL.undoesRefusedStatement) {
                    ShortenPieces();
                }
            }
            if (FL.undoesRefusedStatement && e.loadRow() > qint64(kept) &&
                e.loadRow() <= qint64(kept) + e.loadRefusedAmong()) {
                // MariaDB named the row of its refused array: the rows before
                // it go again as one piece, and the row alone for its reason.
                RefusedAt = From + std::size_t(e.loadRow() - 1);
            }
            return TPieceResult::Undone;
        }
        if (To - From == 1) {
            RefuseRow(Chunk, From, message);
        } else if (r < To) {
            // A row refused as it was put (SQLite, Firebird): the rows before
            // it were taken.
            RefusedAt = r;
        } else if (e.loadRow() > 0 && e.loadRow() <= qint64(To - From)) {
            // The database named the row it refused (PostgreSQL's COPY).
            RefusedAt = From + std::size_t(e.loadRow() - 1);
            FL.knownRefusedRow = RefusedAt;
            FL.knownRefusal = e.loadRowMessage().trimmed();
        }
        // The rows of a refused piece all go again: while the load refuses
        // rows, shorter pieces keep that to a few rows each. Where only the
        // refused statement is undone, a shorter piece would only cost the
        // server its first, smaller arrays.
        if (!FL.undoesRefusedStatement) {
            ShortenPieces();
        }
        return TPieceResult::Undone;
    } catch (const std::exception& e) {
        FL.loader.reset();
        const QString text = QString::fromLocal8Bit(e.what());
        FailBatch(Chunk, From, To, text, msg::LoaderFailed(text), TLoadReports::TFate::Rejected);
        return TPieceResult::Stopped;
    }
    TakeLoadedRows(Chunk, From, To);
    return TPieceResult::Settled;
}

void TUnImporterDM::ShortenPieces() {
    FL.pieceRows = kRefusedPieceRows;
    FL.batchRefused = true;
}

void TUnImporterDM::ReleaseRowsSavepoint() {
    // PostgreSQL's release goes with the next piece's savepoint and copy;
    // the batch's end needs none.
    if (FL.savepointWithLoad) {
        FL.releasePending = true;
    } else if (!FL.undoesRefusedStatement) {
        RowsStatement(FL.release, kReleaseRowsSavepoint).execute();
    }
    FL.savepointHeld = false;
}

void TUnImporterDM::TakeLoadedRows(const TLoadChunk& Chunk, std::size_t From, std::size_t To) {
    if (From >= To) {
        return;
    }
    if (FL.batchLoaded == 0) {
        FL.batchFirst = Chunk.records[From];
    }
    FL.batchLast = Chunk.records[To - 1];
    FL.batchLoaded += qint64(To - From);
    if (Chunk.held.rows() != 0) {
        // Copied only if the batch outlives the chunk (LoadChunk): most
        // batches end with their chunk, and the copy would keep the
        // database waiting for the next piece.
        if (!FL.chunkLoaded.empty() && FL.chunkLoaded.back().second == From) {
            FL.chunkLoaded.back().second = To;
        } else {
            FL.chunkLoaded.emplace_back(From, To);
        }
    }
    FL.done = To;
}

void TUnImporterDM::RefuseRow(const TLoadChunk& Chunk, std::size_t Row, const QString& Message) {
    TLoadReports::TReport report;
    report.logLine = msg::RecordFailed(Chunk.records[Row], Message);
    report.rows = 1;
    FReports.AddLostRow(report, Chunk.records[Row], Chunk.held, Row);
    FReports.Add(std::move(report));
    FL.done = Row + 1;
    FL.ended = FL.stopAfterFailure;
}

void TUnImporterDM::EndBatch() {
    if (FL.batchOpen) {
        // The commit or the rollback ends the savepoint too.
        FL.savepointHeld = false;
        FL.releasePending = false;
        db::Session& session = FDb.session();
        try {
            session.commit();
            FL.batchOpen = false;
            if (FL.batchLoaded > 0) {
                TLoadReports::TReport report;
                report.information = true;
                report.logLine = msg::BatchCommitted(FL.batchFirst, FL.batchLast, FL.batchLoaded);
                FReports.Add(std::move(report));
            }
        } catch (const db::Error& e) {
            try {
                // A commit that failed may leave the transaction open.
                if (session.inTransaction()) {
                    session.rollback();
                }
            } catch (const db::Error&) {
                // The commit's error is the one reported.
            }
            FL.batchOpen = false;
            const QString jobEnd = JobEndingReason(e);
            // The server may have committed before the connection went.
            LoseBatch(
                e.message().trimmed(), jobEnd, nullptr, 0, 0,
                e.connectionLost() ? TLoadReports::TFate::Unknown : TLoadReports::TFate::Rejected);
            EndLoad(jobEnd, e);
        }
    }
    // Pieces go whole again once the rows since the last refused piece show
    // refusals to be rare: each piece costs the server a statement of its own.
    FL.rowsSinceRefused =
        std::exchange(FL.batchRefused, false) ? 0 : FL.rowsSinceRefused + FL.batchRows;
    if (FL.rowsSinceRefused >= kWholePiecesAfterRows) {
        FL.pieceRows = 0;
    }
    FL.batchRows = 0;
    ForgetLoadedRows();
}

void TUnImporterDM::FailBatch(const TLoadChunk& Chunk, std::size_t From, std::size_t To,
                              const QString& Message, const QString& JobEnd,
                              TLoadReports::TFate Fate) {
    FL.knownRefusal.clear();
    if (FL.batchOpen) {
        try {
            if (FDb.session().inTransaction()) {
                FDb.session().rollback();
            }
        } catch (const db::Error&) {
            // The failure that lost the batch is the one reported.
        }
        FL.batchOpen = false;
        FL.releasePending = false;
    }
    FL.savepointHeld = false;
    LoseBatch(Message, JobEnd, &Chunk, From, To, Fate);
    FL.done = To;
    FL.loader.reset();
    if (!JobEnd.isEmpty() || FL.stopAfterFailure) {
        FL.ended = true;
    }
    if (Fate == TLoadReports::TFate::NotLoaded) {
        // Neither are the rows taken after it.
        FReports.SetSkippedFate(Fate);
    }
    ForgetLoadedRows();
}

void TUnImporterDM::EndLoad(const QString& JobEnd, const db::Error& E) {
    if (JobEnd.isEmpty()) {
        return;
    }
    FL.ended = true;
    if (E.connectionLost()) {
        FReports.SetSkippedFate(TLoadReports::TFate::NotLoaded);
    }
}

TLoadReports::TFate TUnImporterDM::FateOf(const db::Error& E) {
    // With the connection went the batch's transaction: its rows are not
    // in the table, and no fault of theirs kept them out.
    return E.connectionLost() ? TLoadReports::TFate::NotLoaded : TLoadReports::TFate::Rejected;
}

void TUnImporterDM::LoseBatch(const QString& Message, const QString& JobEnd,
                              const TLoadChunk* Chunk, std::size_t From, std::size_t To,
                              TLoadReports::TFate Fate) {
    TLoadReports::TReport report;
    report.rows = FL.batchLoaded + qint64(To - From);
    report.jobError = JobEnd;
    report.fate = Fate;
    if (report.rows == 0) {
        // A commit that failed with no row of its own.
        report.logLine = Message;
        FReports.Add(std::move(report));
        return;
    }
    const std::int64_t first = FL.batchLoaded > 0 ? FL.batchFirst : Chunk->records[From];
    const std::int64_t last = To > From ? Chunk->records[To - 1] : FL.batchLast;
    if (Fate == TLoadReports::TFate::Unknown) {
        report.logLine = msg::BatchOutcomeUnknown(first, last, report.rows, Message);
    } else {
        report.logLine =
            msg::BatchFailed(std::int32_t(first), std::int32_t(last), report.rows, Message);
    }
    if (Fate != TLoadReports::TFate::Rejected) {
        // No rejected-file lines: these rows were not refused.
        FReports.Add(std::move(report));
        return;
    }
    for (std::size_t k = 0; k < FL.heldRecords.size(); ++k) {
        FReports.AddLostRow(report, FL.heldRecords[k], FL.held, k);
    }
    for (const auto& [from, to] : FL.chunkLoaded) {
        for (std::size_t k = from; k < to; ++k) {
            FReports.AddLostRow(report, FL.chunk->records[k], FL.chunk->held, k);
        }
    }
    for (std::size_t k = From; k < To; ++k) {
        FReports.AddLostRow(report, Chunk->records[k], Chunk->held, k);
    }
    FReports.Add(std::move(report));
}

void TUnImporterDM::ForgetLoadedRows() {
    FL.batchLoaded = 0;
    FL.held.clear();
    FL.heldRecords.clear();
    FL.chunkLoaded.clear();
}

QString TUnImporterDM::WriteEndingReason(const db::Error& E) {
    if (E.connectionLost()) {
        return msg::ConnectionLost(E.message().trimmed());
    }
    if (E.diskFull()) {
        return msg::NoRoomLeft(E.message().trimmed());
    }
    if (E.refusesWrites()) {
        // Every later row would fail the same way.
        return msg::RefusesWrites(E.message().trimmed());
    }
    return {};
}

QString TUnImporterDM::JobEndingReason(const db::Error& E) {
    if (QString reason = WriteEndingReason(E); !reason.isEmpty()) {
        return reason;
    }
    if (!FConnection.CommitData && FDb.isConnected() && !FDb.session().inTransaction()) {
        return msg::TransactionEnded(E.message().trimmed());
    }
    if (!FConnection.CommitData && FDb.isConnected() && FDb.session().transactionFailed()) {
        return msg::TransactionFailed(E.message().trimmed());
    }
    return {};
}

void TUnImporterDM::CheckJobCanGoOn(const db::Error& E) {
    if (FReport.JobError.isEmpty()) {
        FReport.JobError = JobEndingReason(E);
    }
}

void TUnImporterDM::RowFailed(const db::Error& E) {
    ++FErrors;
    FFailed = true;
    FConnectionLost = E.connectionLost();
    WriteLog(msg::kError, msg::RecordFailed(SourceRecordNo, E.message().trimmed()));
    CheckJobCanGoOn(E);
}

void TUnImporterDM::FlushRows() {
    if (FUseL && FDb.isConnected()) {
        DrainLoader();
    }
    TakeDeferred();
}

bool TUnImporterDM::CheckUpdateKey() {
    std::unique_ptr<db::Cursor> cursor;
    bool found = false;
    if (Execute(FCount, nullptr, &cursor)) {
        try {
            found = cursor->next() && !cursor->isNull(0) && cursor->text(0).toLongLong() > 0;
            // Read to its end, not closed early: closing a PostgreSQL result
            // early outside a transaction cancels it on a connection of its
            // own.
            while (cursor->next()) {
            }
            return found;
        } catch (const db::Error& e) {
            RowFailed(e);
        }
    }
    FReport.KeyCheckFailed = true;
    if (FConnectionLost) {
        // The row's write was never sent.
        ++FReport.UnloadedRows;
    }
    return false;
}

bool TUnImporterDM::UpdateData() {
    qint64 rows = 0;
    return ExecuteWrite(FUpdate, rows) && KeyMatched(rows);
}

bool TUnImporterDM::DeleteData() {
    qint64 rows = 0;
    return ExecuteWrite(FDelete, rows) && KeyMatched(rows);
}

bool TUnImporterDM::ExecuteWrite(Prepared& P, qint64& Rows) {
    if (Execute(P, &Rows)) {
        return true;
    }
    if (FConnectionLost) {
        CountWriteLost();
    }
    return false;
}

bool TUnImporterDM::KeepsJobInTransaction() const {
    return FDb.isConnected() && !FConnection.CommitData && !FOptions.GroupCommit;
}

bool TUnImporterDM::CommitRows(QString& Error) {
    Error.clear();
    if (!FDb.isConnected()) {
        Error = msg::kRolledBack;
        return false;
    }
    db::Session& session = FDb.session();
    bool kept = false;
    try {
        if (session.inTransaction() && !session.transactionFailed()) {
            session.commitAndBegin();
            kept = true;
        } else {
            Error = msg::kRolledBack;
            if (session.inTransaction()) {
                session.rollback();
            }
        }
    } catch (const db::Error& e) {
        ++FErrors;
        Error = e.message().trimmed();
        try {
            if (session.inTransaction()) {
                session.rollback();
            }
        } catch (const db::Error&) {
            // The commit's error is the one reported.
        }
    }
    // Their outcomes came with the commit or the rollback.
    TakeDeferred();
    try {
        if (!session.inTransaction()) {
            session.begin();
        }
    } catch (const db::Error& e) {
        ++FErrors;
        FReport.JobError = e.message().trimmed();
    }
    return kept;
}

bool TUnImporterDM::FinishLoad(QString& Error) {
    if (!FDb.isConnected()) {
        return true;
    }
    FlushRows();
    StopLoader();
    for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
        p->stmt.reset();
    }
    db::Session& session = FDb.session();
    bool ok = RunSqlAfter(
        session, [this] { ExecuteScript(FOptions.SqlAfter); }, Error);
    if (FOptions.GroupCommit) {
        // The listener committed every row it answered; what is left was
        // answered to no one and is kept all the same.
        try {
            if (session.inTransaction() && !session.transactionFailed()) {
                session.commit();
            } else if (session.inTransaction()) {
                session.rollback();
                FReport.RolledBack = true;
            }
        } catch (const db::Error& e) {
            TransactionEndFailed(session, e, Error);
            ok = false;
        }
    } else if (!FConnection.CommitData && !session.inTransaction()) {
        // The database ended the job's transaction by itself.
        Error = msg::kRolledBack;
        FReport.RolledBack = true;
        ok = false;
    } else {
        ok = CommitOrRollBack(session, ok, Error);
    }
    Release();
    return ok;
}

void TUnImporterDM::Release() {
    StopLoader();
    FDeferred.clear();
    FDeferredHeld.clear();
    for (Prepared* p : {&FInsert, &FCount, &FUpdate, &FDelete}) {
        p->stmt.reset();
        p->values.clear();
    }
    FDb.disconnect();
}

}  // namespace kestrava
