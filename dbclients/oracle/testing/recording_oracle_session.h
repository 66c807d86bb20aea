// TRecordingOracleSession: a TOracleSession for the tests. It records every
// call in Calls (passwords left out), answers queries from scripted results
// (the first whose key is contained in the SQL text, compared without case)
// and fails the array rows and loader rows that RowFailure picks.
//
// Threading: one test thread.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "dbclients/oracle/oracle_session.h"

namespace kestrava::testing {

class TRecordingOracleSession : public TOracleSession {
  public:
    struct Result {
        std::vector<TOracleColumn> columns;
        // Per row one entry per column; nullopt is null.
        std::vector<std::vector<std::optional<QString>>> rows;
        // Not empty: describing and opening fail with this message.
        QString error;
        int errorCode = 0;
    };
    // One statement run: Execute (rows 1), ExecuteArray or LoadDirectPath.
    struct Run {
        QString sql;  // the loader's table for a load
        TOracleVariables variables;
        std::vector<TOracleValues> values;  // [variable or column][row]
        int rows = 0;
    };
    using TRowFailure = std::function<std::optional<TOracleRowError>(const Run&, int Row)>;

    // Scripted answers, by a part of the SQL text.
    void SetResult(const QString& Key, Result R);
    void FailStatement(const QString& Key, int Code, const QString& Message);

    void LogOn(ToraConnectAs Mode, const QString& UserName, const QString& Password,
               const QString& Database) override;
    void LogOff() override;
    bool Connected() const override { return FConnected; }
    int CharacterSize() override { return CharSize; }
    std::vector<TOracleColumn> Describe(const QString& Sql) override;
    std::unique_ptr<TOracleCursor> Open(const QString& Sql, const TOracleVariables& Variables,
                                        const TOracleValues& Values) override;
    qint64 Execute(const QString& Sql, const TOracleVariables& Variables,
                   const TOracleValues& Values) override;
    std::vector<TOracleRowError> ExecuteArray(const QString& Sql, const TOracleVariables& Variables,
                                              const std::vector<TOracleValues>& Values,
                                              int Rows) override;
    std::shared_ptr<TOracleLob> CreateTemporaryLob(int Type) override;
    std::vector<TDplColumn> LoaderColumns(const QString& Table) override;
    int LoaderMaxRows() const override { return MaxRows; }
    std::vector<TOracleRowError> LoadDirectPath(const QString& Table,
                                                const std::vector<TDplColumn>& Columns,
                                                const std::vector<TOracleValues>& Values,
                                                int Rows) override;
    QString DirectPathNote() const override { return Note; }
    void Commit() override;
    void Rollback() override;

    // "LogOn <mode> <user>@<database>", "LogOff", "Describe <sql>", "Open
    // <sql>", "Execute <sql>", "ExecuteArray <rows> <sql>", "Lob <type>",
    // "LoaderColumns <table>", "Load <rows> <table>", "Commit", "Rollback".
    QStringList Calls;
    // Every Execute, ExecuteArray and LoadDirectPath, in order.
    std::vector<Run> Runs;
    // The values of each Open, in order.
    std::vector<TOracleValues> OpenValues;
    std::vector<ToraConnectAs> LogOnModes;
    // Not empty: LogOn fails with it.
    QString LogOnError;
    // Affected rows of Execute; a statement FailStatement names throws.
    qint64 ExecuteRows = 1;
    TRowFailure RowFailure;
    // Live temporary LOBs are those still held elsewhere.
    std::vector<std::weak_ptr<TOracleLob>> Lobs;
    std::vector<TDplColumn> LoaderDefaults;
    int MaxRows = 1000;
    int CharSize = 1;
    QString Note;

  private:
    const Result* Find(const QString& Sql) const;
    std::vector<std::pair<QString, Result>> FResults;
    bool FConnected = false;
};

}  // namespace kestrava::testing
