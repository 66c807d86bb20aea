/*
 * Loads rows into SQL Server, through the bulk copy client where the job allows it and through the
 * ODBC base class otherwise. SetFieldsList sizes one memory block per field, and StartLoad fixes
 * the choice in FBulk and binds the blocks to the client. AssignFieldValue then writes each value
 * into its block, LoadData sends whatever the blocks hold as a row, and FinishLoad ends the copy.
 * The client keeps the addresses of the blocks, so they must stay in place, or be bound again,
 * until the copy has ended.
 */
#include "engine/targets/sqlserver/sql_importer_dm.h"

#include <QFile>
#include <cstring>
#include <utility>

#include "core/tools/system.h"
#include "dbclients/odbc/bulk_copy_calls.h"
#include "dbclients/odbc/bulk_copy_library.h"
#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_catalog.h"
#include "engine/engine_messages.h"
#include "engine/targets/sqlserver/sql_target_messages.h"
#include "engine/targets/target_messages.h"
#include "platform/rtl/ansi_code_page.h"

namespace kestrava {

namespace {

// SQLLEN of the 64-bit client.
constexpr int kIndicatorLength = 8;
// Stands in the length prefix in place of a byte count; it equals SQL_NULL_DATA of ODBC.
constexpr SQLLEN kNullIndicator = -1;

// Blob fields that are mapped rule bulk copy out in BulkCopyMode, so only those with another
// mapping get here. The wide type class takes precedence over the type name, and a name not listed
// counts as character data.
int BlobCopyType(const TZUBFieldDef& f) {
    if (f.ValFieldType == TZubFieldType::dftWideString) {
        return kBcpSqlNText;
    }
    const QString type = f.DataType.toUpper();
    if (type == QLatin1String("IMAGE")) {
        return kBcpSqlImage;
    }
    if (type == QLatin1String("TEXT")) {
        return kBcpSqlText;
    }
    if (type == QLatin1String("NTEXT")) {
        return kBcpSqlNText;
    }
    if (type == QLatin1String("NVARCHAR")) {
        return kBcpSqlNVarChar;
    }
    if (type == QLatin1String("BINARY")) {
        return kBcpSqlBinary;
    }
    return kBcpSqlCharacter;
}

int CopyType(const TZUBFieldDef& f) {
    if (f.IsBlob) {
        return BlobCopyType(f);
    }
    // Numbers and dates are bound as characters too, which is why AssignFieldValue has to write
    // them as text.
    return f.ValFieldType == TZubFieldType::dftWideString ? kBcpSqlNChar : kBcpSqlCharacter;
}

QString DateText(const TZUBFieldDef& f) {
    const TSQLTimeStamp& t = f.TimeStampValue;
    const unsigned ms = unsigned(t.Fractions % 1000);
    switch (f.ValFieldType) {
        case TZubFieldType::dftDate:
            // A DATE column gets the day alone, such as "2024-03-01"; other types of this class
            // get the time as well, "2024-03-01 10:20:30.005" for a fraction of 5.
            if (f.DataType.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0) {
                return QString::asprintf("%04d-%02u-%02u", int(t.Year), unsigned(t.Month),
                                         unsigned(t.Day));
            }
            return QString::asprintf("%04d-%02u-%02u %02u:%02u:%02u.%03u", int(t.Year),
                                     unsigned(t.Month), unsigned(t.Day), unsigned(t.Hour),
                                     unsigned(t.Minute), unsigned(t.Second), ms);
        case TZubFieldType::dftSmallDateTime:
            return QString::asprintf("%04d-%02u-%02u %02u:%02u:%02u", int(t.Year),
                                     unsigned(t.Month), unsigned(t.Day), unsigned(t.Hour),
                                     unsigned(t.Minute), unsigned(t.Second));
        // IsBulkDate lets three type classes through, so for its callers this is dftTime.
        default:
            return QString::asprintf("%02u:%02u:%02u.%03u", unsigned(t.Hour), unsigned(t.Minute),
                                     unsigned(t.Second), ms);
    }
}

// Keep this in step with DateText: a class added here alone would be written as a bare time.
bool IsBulkDate(TZubFieldType type) {
    return type == TZubFieldType::dftDate || type == TZubFieldType::dftSmallDateTime ||
           type == TZubFieldType::dftTime;
}

}  // namespace

TSQLImporterDM::TSQLImporterDM()
    : TSQLImporterDM(SqlServerBulkCopy(), [](const TWriterConnection& c, SQLHENV& env, SQLHDBC& dbc,
                                             QString& error) {
          return ConnectBulkCopy(c.UserName, c.Password, c.Database, c.ServerName, env, dbc, error);
      }) {}

// Client and connector come from the caller, so the load can run with others than the default
// pair; the client is held by reference and must outlive this object.
TSQLImporterDM::TSQLImporterDM(TBulkCopyClient& client, TConnector connector)
    : FClient(client), FConnector(std::move(connector)) {}

TSQLImporterDM::~TSQLImporterDM() = default;

bool TSQLImporterDM::Connect(SQLHENV& Env, SQLHDBC& Dbc, QString& Error) {
    if (FConnector(FConnection, Env, Dbc, Error)) {
        return true;
    }
    Error = msg::SqlServerConnectFailed(Error);
    return false;
}

// Bulk copy can only insert into a table, so updates, user SQL, other target kinds and fields
// filled by an SQL function take the ordinary path. SetFieldsList and StartLoad both ask, and the
// settings must not change in between: the blocks are sized only if the first answer was true, and
// the second relies on them.
bool TSQLImporterDM::BulkCopyMode() const {
    if (FConnection.TransformationType != TTransformationType::ttADD ||
        FConnection.UseUserDefinedSQL || FConnection.TableType != TTargetTableType::ttTable ||
        !FFieldsList) {
        return false;
    }
    for (const TZUBFieldDef& f : *FFieldsList) {
        if ((f.MappingType == TFieldMapingType::fmtMappedTo && f.IsBlob) ||
            f.MappingType == TFieldMapingType::fmtSqlFunction) {
            return false;
        }
    }
    return true;
}

QString TSQLImporterDM::ProcedureCallName(const QString& Name) const {
    const ODBCQualifiedName parts = SplitODBCName(Name.trimmed(), QStringLiteral("."));
    const auto quoted = [](QString part) {
        return u'"' + part.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    };
    const qsizetype number = parts.name.indexOf(u';');
    // A procedure number stays outside the quotes: with database Sales, "dbo.p;2" becomes
    // "Sales"."dbo"."p";2.
    const QString name =
        number < 0 ? quoted(parts.name) : quoted(parts.name.left(number)) + parts.name.mid(number);
    // "db..name" is the default schema of the database.
    return quoted(FConnection.Database) + u'.' +
           (parts.schema.isEmpty() ? QString() : quoted(parts.schema)) + u'.' + name;
}

void TSQLImporterDM::SetFieldsList(TZUBFieldDefs& FieldsList, const QString& TargetTable) {
    TODBCImporterDM::SetFieldsList(FieldsList, TargetTable);
    FLoadedRecords = 0;
    FBindBuffer.clear();
    if (!BulkCopyMode()) {
        return;
    }
    ClearDescribeError();
    FBindBuffer.resize(FieldsList.size());
    for (const TZUBFieldDef& f : FieldsList) {
        // Room for the prefix, two bytes per character for wide text, and 20 spare bytes: a length
        // of 50 gives 8 + 100 + 20 = 128. A negative length counts as 0. Blobs start with the
        // prefix alone and grow in WriteBlock.
        FBindBuffer[std::size_t(f.ArrayID)].assign(
            f.IsBlob ? std::size_t(kIndicatorLength)
                     : std::size_t(kIndicatorLength + 2 * std::max<std::int32_t>(f.Length, 0) + 20),
            0);
    }
}

QString TSQLImporterDM::Diagnostics() const {
    return ODBCDiagnostics(LoadConnection(), SQL_HANDLE_DBC).trimmed();
}

bool TSQLImporterDM::BindBlock(const TZUBFieldDef& F, const QString& Value) {
    const std::vector<unsigned char>& block = FBindBuffer[std::size_t(F.ArrayID)];
    // Registers the address, not the content: the client reads the block anew for each row and
    // takes the length from the prefix. The column is chosen by FieldNo, the block by ArrayID.
    if (FClient.Bind(LoadConnection(), block.data(), kIndicatorLength, kBcpVarLenData, CopyType(F),
                     F.FieldNo)) {
        return true;
    }
    const QString field = Value.isNull() ? F.FieldName : F.FieldName + " Value: " + Value;
    WriteLog(msg::kError, QStringLiteral("Field No: %1 Field Name: %2 Data Type: %3 ")
                                  .arg(F.FieldNo)
                                  .arg(F.FieldName, F.DataType) +
                              msg::BcpBindFailed(field, Diagnostics()));
    return false;
}

// A block is an 8-byte length followed by the bytes, without a terminator. A null writes the
// prefix only and leaves old bytes behind it, which the client does not read.
bool TSQLImporterDM::WriteBlock(const TZUBFieldDef& F, const QByteArray& Bytes, bool Null) {
    std::vector<unsigned char>& block = FBindBuffer[std::size_t(F.ArrayID)];
    const SQLLEN indicator = Null ? kNullIndicator : SQLLEN(Bytes.size());
    // A block of 128 bytes holds values up to 120. One of 121 gets a new block of 8 + 121 + 20 =
    // 149, so slightly longer values later on need no further binding.
    if (!Null && std::size_t(kIndicatorLength + Bytes.size()) > block.size()) {
        // The client keeps the block's address: a new block is bound again.
        block.assign(std::size_t(kIndicatorLength + Bytes.size() + 20), 0);
        std::memcpy(block.data(), &kNullIndicator, sizeof kNullIndicator);
        if (!BindBlock(F, F.StrValue)) {
            return false;
        }
    }
    std::memcpy(block.data(), &indicator, sizeof indicator);
    if (!Null) {
        std::memcpy(block.data() + kIndicatorLength, Bytes.constData(), std::size_t(Bytes.size()));
    }
    return true;
}

bool TSQLImporterDM::AssignFieldValue(TZUBFieldDef& F) {
    // Both flags are needed: until the start has succeeded, values are only validated and no block
    // is touched.
    const bool bulk = FStarted && FBulk;
    // Plain values go to the client in the code page as the mapping gave
    // them, before the validation rewrites numbers.
    const bool asBytes =
        bulk && !IsBulkDate(F.ValFieldType) && F.ValFieldType != TZubFieldType::dftWideString;
    const QByteArray bytes = asBytes ? rtl::StringToAnsi(F.StrValue) : QByteArray();
    if (!TImporterDM::AssignFieldValue(F)) {
        return false;
    }
    if (!bulk) {
        return true;
    }
    if (IsBulkDate(F.ValFieldType)) {
        // A zero time stamp is loaded as null, not as a date of zeros.
        const bool null = F.ValueIsNull || IsZero(F.TimeStampValue);
        return WriteBlock(F, null ? QByteArray() : DateText(F).toLatin1(), null);
    }
    // Empty text is loaded as null as well.
    const bool null = F.ValueIsNull || F.StrValue.isEmpty();
    if (null) {
        return WriteBlock(F, {}, true);
    }
    if (F.ValFieldType == TZubFieldType::dftWideString) {
        // The prefix counts bytes, not characters: "abc" is written with a length of 6.
        return WriteBlock(F,
                          QByteArray(reinterpret_cast<const char*>(F.StrValue.utf16()),
                                     F.StrValue.size() * qsizetype(sizeof(char16_t))),
                          false);
    }
    if (F.ValFieldType == TZubFieldType::dftFloat) {
        // Uses the bytes taken before validation, with only the locale's decimal separator
        // changed: "1,5" is sent as "1.5".
        QByteArray text = bytes;
        const char separator = LocaleDecimalSeparator().toLatin1();
        if (separator != '.') {
            text.replace(separator, '.');
        }
        return WriteBlock(F, text, false);
    }
    return WriteBlock(F, bytes, false);
}

bool TSQLImporterDM::StartLoad(const TLoadOptions& Options, QString& Error) {
    FStarted = false;
    FBulk = BulkCopyMode();
    if (!FBulk) {
        FStarted = TODBCImporterDM::StartLoad(Options, Error);
        return FStarted;
    }
    FStarted = StartBulkCopy(Options, Error);
    if (!FStarted) {
        // FinishLoad does nothing for a load that did not start, so the cleanup happens here. Its
        // own error is dropped to keep the first one in Error.
        QString ignored;
        EndCopy(ignored);
        Release();
    }
    return FStarted;
}

bool TSQLImporterDM::StartBulkCopy(const TLoadOptions& Options, QString& Error) {
    if (!TImporterDM::StartLoad(Options, Error)) {
        return false;
    }
    FFailed = false;
    FLoadedRecords = 0;
    if (!OpenLoadConnection(Error)) {
        return false;
    }
    const SQLHDBC dbc = LoadConnection();
    // Runs ahead of BcpInit, so a table the script creates or changes is in its final form when
    // the copy opens it.
    if (!RunScript(FOptions.SqlBefore, Error)) {
        ++FErrors;
        return false;
    }
    try {
        if (!BcpInit(FClient, dbc, FConnection.TargetTable.toLocal8Bit(),
                     QFile::encodeName(FOptions.ErrorLog), Error)) {
            return false;
        }
    } catch (const ODBCLoadError& e) {
        // The client's library cannot be loaded.
        Error = QString::fromUtf8(e.what());
        return false;
    }
    // From here on the copy must be ended; each later failure returns to StartLoad, which calls
    // EndCopy.
    FCopying = true;
    FReport.ErrorLogInUse = !FOptions.ErrorLog.isEmpty();
    // These settings apply to an open copy and have to be made before its first row. The identity
    // and null options are sent only when the job asks for them.
    if (!SetBulkCopyHints(FClient, dbc, FConnection.FireTriggers, FConnection.CheckConstraints,
                          Error) ||
        (FConnection.KeepIdentity && !SetKeepIdentity(FClient, dbc, Error)) ||
        (FConnection.KeepNulls && !SetKeepNulls(FClient, dbc, Error))) {
        return false;
    }
    for (const TZUBFieldDef& f : *FFieldsList) {
        // Every field is bound, mapped or not, and starts as null, so one that gets no value is
        // sent as null.
        std::memcpy(FBindBuffer[std::size_t(f.ArrayID)].data(), &kNullIndicator,
                    sizeof kNullIndicator);
        if (!BindBlock(f, {})) {
            Error = msg::BcpBindFailed(f.FieldName, Diagnostics());
            return false;
        }
    }
    return true;
}

bool TSQLImporterDM::LoadData() {
    if (!FBulk) {
        return TODBCImporterDM::LoadData();
    }
    // Counted before sending, so a count of zero in EndCopy means that no row was even tried.
    ++FLoadedRecords;
    if (!FClient.SendRow(LoadConnection())) {
        WriteLog(msg::kError, msg::BcpSendRowFailed(Diagnostics()));
        return false;
    }
    const std::int32_t batch = FConnection.BatchSize;
    // With a batch size of 1000 the rows are committed after row 1000, 2000 and so on; the rest
    // follows in BcpDone. A size of 0 or less leaves everything to BcpDone.
    if (batch > 0 && FLoadedRecords % batch == 0 && FClient.Batch(LoadConnection()) == -1) {
        WriteLog(msg::kError, msg::BcpBatchFailed(Diagnostics()));
        return false;
    }
    return true;
}

bool TSQLImporterDM::KeepsJobInTransaction() const {
    // Bulk copy commits batch by batch, so the job cannot be held in one transaction.
    return !FBulk && TODBCImporterDM::KeepsJobInTransaction();
}

bool TSQLImporterDM::FinishLoad(QString& Error) {
    if (!FStarted) {
        return true;
    }
    // Cleared first, so a second call returns at once.
    FStarted = false;
    if (!FBulk) {
        return TODBCImporterDM::FinishLoad(Error);
    }
    const bool ok = FinishBulkCopy(Error);
    // Only now may the blocks go: the client held their addresses until the copy ended. Another
    // bulk load needs SetFieldsList again to get new ones.
    FBindBuffer.clear();
    Release();
    return ok;
}

bool TSQLImporterDM::EndCopy(QString& Error) {
    // The flag is taken and cleared in one step, so the copy is ended once, whether a failed start
    // or the finish gets here.
    if (!std::exchange(FCopying, false)) {
        return true;
    }
    if (FLoadedRecords == 0) {
        FClient.Abandon(LoadConnection());
        return true;
    }
    return BcpDone(FClient, LoadConnection(), Error);
}

bool TSQLImporterDM::FinishBulkCopy(QString& Error) {
    // The copy is ended even for an aborted job, so rows already sent stay in the table; only
    // SqlAfter is left out. The script also has to wait for this, since the last rows are not
    // committed earlier.
    if (!EndCopy(Error)) {
        ++FErrors;
        WriteLog(msg::kError, Error);
        return false;
    }
    if (ExecutionAborted) {
        Error = msg::kExecutionFailed;
        return false;
    }
    if (!RunScript(FOptions.SqlAfter, Error)) {
        ++FErrors;
        WriteLog(msg::kError, Error);
        return false;
    }
    return true;
}

}  // namespace kestrava
