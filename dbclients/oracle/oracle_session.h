// TOracleSession: an Oracle session and the statements the Oracle source and
// target run on it. Statements name their variables ":" + name; a variable
// is declared by name and type and bound by position in the declaration
// list. Result rows are fetched kReadBuffer at a time.
//
// Implementations: TOracleODBCSession (Oracle's own ODBC driver) and the
// recording double of the tests (dbclients/oracle/testing).
//
// Failures of the session and its statements throw TOracleError with the
// Oracle error code (0 when there is none) and message; a failing row of
// array DML or of a direct-path load is handed back as a TOracleRowError
// instead, and the other rows go on.
//
// Threading: a session and its cursors are used by one thread at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/kinds.h"

namespace kestrava {

class TOracleError : public std::runtime_error {
  public:
    TOracleError(int Code, const QString& Message)
        : std::runtime_error(Message.toStdString()), FCode(Code), FMessage(Message) {}
    int Code() const { return FCode; }
    const QString& Message() const { return FMessage; }

  private:
    int FCode;
    QString FMessage;
};

// Oracle's data type codes, as the call interface reports columns and types
// variables.
namespace oratype {
inline constexpr int kVarchar2 = 1;
inline constexpr int kNumber = 2;
inline constexpr int kInteger = 3;
inline constexpr int kFloat = 4;
inline constexpr int kString = 5;
inline constexpr int kLong = 8;
inline constexpr int kDate = 12;
inline constexpr int kRaw = 23;
inline constexpr int kLongRaw = 24;
inline constexpr int kClob = 112;
inline constexpr int kBlob = 113;
// A CLOB variable in the national character set.
inline constexpr int kNClob = -112;
}  // namespace oratype

// The character-set form and id of a wide-text variable (AL32UTF8).
inline constexpr int kNationalCharsetForm = 2;
inline constexpr int kAL32UTF8CharsetId = 873;

// One result column, as described before the first fetch.
struct TOracleColumn {
    QString Name;
    int TypeCode = 0;       // 0 when the type has no code of its own
    bool National = false;  // a type of the national character set (NCHAR, NCLOB ...)
    int Size = 0;           // in characters for text
    int Precision = 0;
    int Scale = 0;
    bool Nullable = true;
};

struct TOracleVariable {
    QString Name;  // without the colon
    int Type = oratype::kString;
    int CharsetForm = 1;
    int CharsetId = 0;
};
using TOracleVariables = std::vector<TOracleVariable>;

// A temporary LOB, created by the session and freed when its last holder
// lets it go. CLOBs hold text, BLOBs bytes.
struct TOracleLob {
    int Type = oratype::kClob;
    QString Text;
    QByteArray Bytes;
};

// A bound value: a temporary LOB, or a variant (null when invalid or null):
// QString, qint64, double, QDateTime or QByteArray.
struct TOracleValue {
    QVariant Value;
    std::shared_ptr<TOracleLob> Lob;

    bool IsNull() const { return !Lob && (!Value.isValid() || Value.isNull()); }
};
using TOracleValues = std::vector<TOracleValue>;

// A row of array DML or of a direct-path load that failed (Row from 0).
struct TOracleRowError {
    int Row = 0;
    int Code = 0;
    QString Message;
};

class TOracleCursor {
  public:
    virtual ~TOracleCursor() = default;
    virtual const std::vector<TOracleColumn>& Columns() const = 0;
    // Moves to the next row; false at the end. Throws TOracleError.
    virtual bool Next() = 0;
    // Of the current row; require a Next that returned true and i <
    // Columns().size().
    virtual bool IsNull(int i) const = 0;
    virtual QString Text(int i) const = 0;
    // The fetch calls so far (each brings up to kReadBuffer rows).
    virtual int Fetches() const = 0;
};

// A column of the direct-path loader and how it takes its values.
enum class TDplType { dpString, dpInteger, dpFloat, dpDate };
struct TDplColumn {
    QString Name;
    TDplType Type = TDplType::dpString;
    int DataSize = 0;
    // The text form of dpDate values ("YYYY-MM-DD HH24:MI:SS[.FF]").
    QString DateFormat;
};

class TOracleSession {
  public:
    static constexpr int kReadBuffer = 1000;

    virtual ~TOracleSession() = default;

    // Logs on as `UserName` to `Database` in `Mode`; manual commit. Throws
    // TOracleError (the message never holds the password).
    virtual void LogOn(ToraConnectAs Mode, const QString& UserName, const QString& Password,
                       const QString& Database) = 0;
    // Logs off without a commit; does nothing when not connected.
    virtual void LogOff() = 0;
    virtual bool Connected() const = 0;
    // Bytes per character of the database character set. Requires Connected.
    virtual int CharacterSize() = 0;

    // The result columns of `Sql`, without fetching a row.
    virtual std::vector<TOracleColumn> Describe(const QString& Sql) = 0;
    // Executes a query; `Values` are those of `Variables`, in order.
    virtual std::unique_ptr<TOracleCursor> Open(const QString& Sql,
                                                const TOracleVariables& Variables = {},
                                                const TOracleValues& Values = {}) = 0;
    // Executes DML, PL/SQL or DDL once; the rows it touched.
    virtual qint64 Execute(const QString& Sql, const TOracleVariables& Variables = {},
                           const TOracleValues& Values = {}) = 0;
    // Executes `Sql` for rows 0 ... Rows - 1; Values[variable][row]. The
    // failing rows, in order; a failure of the whole statement throws.
    virtual std::vector<TOracleRowError> ExecuteArray(const QString& Sql,
                                                      const TOracleVariables& Variables,
                                                      const std::vector<TOracleValues>& Values,
                                                      int Rows) = 0;
    // A temporary LOB of `Type` (kBlob, kClob or kNClob).
    virtual std::shared_ptr<TOracleLob> CreateTemporaryLob(int Type) = 0;

    // The direct-path loader: the default columns of `Table` (every column
    // of the table, in order), the rows it takes per load, and a load of
    // Rows rows of Values[column][row] into `Columns` of `Table`. The
    // failing rows come back; the others are loaded.
    virtual std::vector<TDplColumn> LoaderColumns(const QString& Table) = 0;
    virtual int LoaderMaxRows() const = 0;
    virtual std::vector<TOracleRowError> LoadDirectPath(const QString& Table,
                                                        const std::vector<TDplColumn>& Columns,
                                                        const std::vector<TOracleValues>& Values,
                                                        int Rows) = 0;
    // How this session's direct path differs from Oracle's own, for the log;
    // empty when it does not.
    virtual QString DirectPathNote() const = 0;

    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// Makes the session of the Oracle source and target; by default a
// TOracleODBCSession. Tests replace it; the replaced factory is returned.
using TOracleSessionFactory = std::function<std::unique_ptr<TOracleSession>()>;
TOracleSessionFactory SetOracleSessionFactory(TOracleSessionFactory Factory);
std::unique_ptr<TOracleSession> NewOracleSession();

// `Sql` with each variable reference (":name") replaced by "?" in
// `Positional`, and the name of each marker, in order, in `Order` (a name
// used twice is there twice). Literals, quoted names, comments and "::"
// casts are left alone.
struct TOracleMarkers {
    QString Positional;
    std::vector<QString> Order;
};
TOracleMarkers ParseOracleMarkers(const QString& Sql);

// The type code and national form of an Oracle type name as drivers report
// it ("VARCHAR2", "NUMBER", "NCLOB", "TIMESTAMP(6) WITH TIME ZONE" ...);
// code 0 for a name outside Oracle's types.
struct TOracleTypeCode {
    int Code = 0;
    bool National = false;
};
TOracleTypeCode OracleTypeCodeOf(const QString& TypeName);

}  // namespace kestrava
