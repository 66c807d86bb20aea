/*
 * Plays an Oracle session for tests without running any SQL: calls are noted as text in Calls,
 * bound values are kept in Runs and OpenValues, and answers come from scripts. A test first sets
 * up results, failures and the RowFailure hook, then lets the code under test use the session, and
 * finally reads the records. Statements find their script by a piece of their text; a direct-path
 * load consults RowFailure alone. Calls are noted before a scripted failure is thrown, so failed
 * ones appear too.
 */
#include "dbclients/oracle/testing/recording_oracle_session.h"

namespace kestrava::testing {

namespace {

// Works on its own copy of the result, so results scripted later do not affect an open cursor.
// Cells may be read only after a Next that returned true, because FRow lies outside the rows
// before the first row and after the last.
class ScriptedCursor : public TOracleCursor {
  public:
    explicit ScriptedCursor(const TRecordingOracleSession::Result& R) : FResult(R) {}
    const std::vector<TOracleColumn>& Columns() const override { return FResult.columns; }
    bool Next() override {
        // With two rows FRow goes from -1 to 0 and 1, then to 2 with false, and stays there on
        // further calls. An empty result gives false at once.
        if (FRow + 1 >= int(FResult.rows.size())) {
            FRow = int(FResult.rows.size());
            return false;
        }
        ++FRow;
        // Counts a fetch on reaching rows 0, 1000, 2000 and so on: 2500 rows make 3 fetches, an
        // empty result none.
        if (FRow % TOracleSession::kReadBuffer == 0) {
            ++FFetches;
        }
        return true;
    }
    bool IsNull(int i) const override { return !Cell(i).has_value(); }
    QString Text(int i) const override { return Cell(i).value_or(QString()); }
    int Fetches() const override { return FFetches; }

  private:
    const std::optional<QString>& Cell(int i) const {
        return FResult.rows[std::size_t(FRow)][std::size_t(i)];
    }
    TRecordingOracleSession::Result FResult;
    int FRow = -1;
    int FFetches = 0;
};

QString ModeName(ToraConnectAs Mode) {
    switch (Mode) {
        case ToraConnectAs::ocaSYSDBA:
            return QStringLiteral("SYSDBA");
        case ToraConnectAs::ocaSYSOPER:
            return QStringLiteral("SYSOPER");
        default:
            return QStringLiteral("Normal");
    }
}

}  // namespace

// Entries are kept in the order they were added and the first match wins. A specific key must
// therefore be added before a more general one, and adding the same key again does not replace its
// result.
void TRecordingOracleSession::SetResult(const QString& Key, Result R) {
    FResults.emplace_back(Key, std::move(R));
}

// Message must not be empty, since the statements recognise a scripted failure by its text and not
// by its code.
void TRecordingOracleSession::FailStatement(const QString& Key, int Code, const QString& Message) {
    Result r;
    r.error = Message;
    r.errorCode = Code;
    SetResult(Key, std::move(r));
}

const TRecordingOracleSession::Result* TRecordingOracleSession::Find(const QString& Sql) const {
    for (const auto& [key, result] : FResults) {
        if (Sql.contains(key, Qt::CaseInsensitive)) {
            return &result;
        }
    }
    return nullptr;
}

void TRecordingOracleSession::LogOn(ToraConnectAs Mode, const QString& UserName, const QString&,
                                    const QString& Database) {
    // Cleared before the scripted failure can throw, so a failed logon leaves the session
    // disconnected even after an earlier good one. The password parameter has no name and is never
    // recorded.
    FConnected = false;
    Calls << QStringLiteral("LogOn ") + ModeName(Mode) + u' ' + UserName + u'@' + Database;
    LogOnModes.push_back(Mode);
    if (!LogOnError.isEmpty()) {
        throw TOracleError(1017, LogOnError);
    }
    FConnected = true;
}

void TRecordingOracleSession::LogOff() {
    Calls << QStringLiteral("LogOff");
    FConnected = false;
}

std::vector<TOracleColumn> TRecordingOracleSession::Describe(const QString& Sql) {
    Calls << QStringLiteral("Describe ") + Sql;
    const Result* r = Find(Sql);
    if (r && !r->error.isEmpty()) {
        throw TOracleError(r->errorCode, r->error);
    }
    // A statement without a script is no error; it just has no columns.
    return r ? r->columns : std::vector<TOracleColumn>{};
}

std::unique_ptr<TOracleCursor> TRecordingOracleSession::Open(const QString& Sql,
                                                             const TOracleVariables&,
                                                             const TOracleValues& Values) {
    Calls << QStringLiteral("Open ") + Sql;
    OpenValues.push_back(Values);
    const Result* r = Find(Sql);
    if (r && !r->error.isEmpty()) {
        throw TOracleError(r->errorCode, r->error);
    }
    return std::make_unique<ScriptedCursor>(r ? *r : Result{});
}

qint64 TRecordingOracleSession::Execute(const QString& Sql, const TOracleVariables& Variables,
                                        const TOracleValues& Values) {
    Calls << QStringLiteral("Execute ") + Sql;
    Run run{Sql, Variables, {}, 1};
    // Each value becomes a list of one, giving the values[variable][row] shape of an array run, so
    // RowFailure can read both kinds alike.
    for (const TOracleValue& v : Values) {
        run.values.push_back({v});
    }
    Runs.push_back(run);
    const Result* r = Find(Sql);
    if (r && !r->error.isEmpty()) {
        throw TOracleError(r->errorCode, r->error);
    }
    if (RowFailure) {
        // Execute has no list of row errors to return, so a failure of its single row, row 0, is
        // thrown.
        if (std::optional<TOracleRowError> e = RowFailure(Runs.back(), 0)) {
            throw TOracleError(e->Code, e->Message);
        }
    }
    return ExecuteRows;
}

std::vector<TOracleRowError> TRecordingOracleSession::ExecuteArray(
    const QString& Sql, const TOracleVariables& Variables, const std::vector<TOracleValues>& Values,
    int Rows) {
    Calls << QStringLiteral("ExecuteArray %1 ").arg(Rows) + Sql;
    Runs.push_back({Sql, Variables, Values, Rows});
    const Result* r = Find(Sql);
    if (r && !r->error.isEmpty()) {
        throw TOracleError(r->errorCode, r->error);
    }
    std::vector<TOracleRowError> errors;
    for (int row = 0; RowFailure && row < Rows; ++row) {
        if (std::optional<TOracleRowError> e = RowFailure(Runs.back(), row)) {
            // The loop's index replaces any Row the hook has set, so the hook need only supply the
            // code and message.
            e->Row = row;
            errors.push_back(*e);
        }
    }
    return errors;
}

std::shared_ptr<TOracleLob> TRecordingOracleSession::CreateTemporaryLob(int Type) {
    Calls << QStringLiteral("Lob %1").arg(Type);
    auto lob = std::make_shared<TOracleLob>();
    lob->Type = Type;
    // The extra holder keeps the LOB alive after the code under test lets it go, so its contents
    // can still be checked.
    Lobs.push_back(lob);
    return lob;
}

std::vector<TDplColumn> TRecordingOracleSession::LoaderColumns(const QString& Table) {
    Calls << QStringLiteral("LoaderColumns ") + Table;
    return LoaderDefaults;
}

std::vector<TOracleRowError> TRecordingOracleSession::LoadDirectPath(
    const QString& Table, const std::vector<TDplColumn>& Columns,
    const std::vector<TOracleValues>& Values, int Rows) {
    Calls << QStringLiteral("Load %1 ").arg(Rows) + Table;
    // The table name takes the place of the SQL text. Column names are recorded as variables, all
    // typed kString, so a column's loader type and date format are not kept in the run.
    Run run{Table, {}, Values, Rows};
    for (const TDplColumn& c : Columns) {
        run.variables.push_back({c.Name, oratype::kString, 1, 0});
    }
    Runs.push_back(run);
    std::vector<TOracleRowError> errors;
    for (int row = 0; RowFailure && row < Rows; ++row) {
        if (std::optional<TOracleRowError> e = RowFailure(Runs.back(), row)) {
            e->Row = row;
            errors.push_back(*e);
        }
    }
    return errors;
}

// Commit and Rollback are only noted and undo nothing in Runs; a test judges them by their place
// in Calls.
void TRecordingOracleSession::Commit() {
    Calls << QStringLiteral("Commit");
}

void TRecordingOracleSession::Rollback() {
    Calls << QStringLiteral("Rollback");
}

}  // namespace kestrava::testing
