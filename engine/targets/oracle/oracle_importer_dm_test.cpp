/*
 * Drives TOracleImporterDm on a recording session and checks what the module asked of it. The
 * fixture registers canned catalog results, lets the module read its fields from them, maps those
 * fields and starts a load; the tests then push rows through and compare the recorded runs and
 * calls, the log and the load report. Settings in w_ must be changed before Start, because Start
 * hands them to the module. The cases cover array batches, direct path loads, single-row runs for
 * LOB columns, a procedure call, a failing update and SQL scripts.
 */
#include "engine/targets/oracle/oracle_importer_dm.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "dbclients/oracle/testing/recording_oracle_session.h"
#include "engine/engine_error.h"
#include "engine/targets/target_messages.h"
#include "engine/targets/target_modules.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using testing::TRecordingOracleSession;
using Result = TRecordingOracleSession::Result;
using Cell = std::optional<QString>;

// A catalog column: name, type, length, scale, nullable, key.
struct Col {
    QString name;
    QString type;
    int length = 0;
    int scale = 0;
    bool nullable = true;
    bool key = false;
};

// Holds one module and a borrowed view of its session. Some tests call SetUp again halfway to get
// a fresh pair; fields_ and log_ are not cleared by that.
class OracleTargetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto session = std::make_unique<TRecordingOracleSession>();
        // The raw pointer is taken before the move, since the module owns the session from then
        // on. It is valid only as long as m_ keeps that session.
        s_ = session.get();
        m_ = std::make_unique<TOracleImporterDm>(std::move(session));
        m_->SetonWriteToLog(
            [this](const TLogMessage& e) { log_ << e.Status + "|" + e.MessageText; });
        // Drops whatever an earlier SetUp in the same test was given, so flags such as USEDpl have
        // to be set again after it.
        w_ = {};
        w_.ConnectionType = TDataTargetType::dtOracle;
        w_.UserName = "scott";
        w_.Password = "tiger";
        w_.ServerName = "XE";
        w_.TargetTable = "SCOTT.EMP";
        w_.TransformationType = TTransformationType::ttADD;
        // With three rows to a batch, a fourth row stays buffered until FlushRows or the end of
        // the load.
        w_.BatchSize = 3;
    }

    // Registers two results: the names of the key columns, and the column list with one row per
    // column. It has to run before the module reads the fields.
    void Catalog(const std::vector<Col>& cols) {
        Result pk{{{"COLUMN_NAME", 1}}, {}, {}, 0};
        Result list;
        // Each list row below has nine cells, so nine columns are declared. Their names C0 to C8
        // carry no meaning; the cells count by position.
        for (int i = 0; i < 9; ++i) {
            list.columns.push_back({QString("C%1").arg(i), 1});
        }
        // Column numbers start at 1, so the third column of kEmp is expected back as FieldNo 3.
        int id = 0;
        for (const Col& c : cols) {
            // A key column appears in both results: here by name, and below as an ordinary column.
            if (c.key) {
                pk.rows.push_back({c.name});
            }
            list.rows.push_back({QString("EMP"), c.name, c.type, QString::number(c.length),
                                 QString::number(c.scale), QString::number(++id),
                                 QString(c.nullable ? "Y" : "N"), Cell(), QString("note")});
        }
        s_->SetResult("constraint_type='P'", pk);
        s_->SetResult("all_Tab_Columns", list);
    }

    // Describes the table, maps every field and starts the load.
    void Start(const std::vector<Col>& cols, bool start = true, const TLoadOptions& options = {}) {
        Catalog(cols);
        m_->SetConnection(w_);
        fields_ = m_->GetFieldsForTable(w_.TargetTable);
        for (TZUBFieldDef& f : fields_) {
            f.MappingType = TFieldMapingType::fmtMappedTo;
            // A primary key column from the catalog is also made the load's key, which updates
            // need to find their row.
            if (f.Key || f.PK) {
                f.Key = true;
            }
        }
        m_->SetFieldsList(fields_, w_.TargetTable);
        // With start false the SQL is already built by SetFieldsList and can be checked without a
        // running load.
        if (start) {
            QString error;
            // ASSERT_TRUE leaves only this helper, not the test that called it.
            ASSERT_TRUE(m_->StartLoad(options, error)) << error.toStdString();
        }
    }

    // Gives the fields the row's values (nullopt: null) and loads it.
    bool Row(const std::vector<Cell>& values) {
        // The counter is shared by all tests of the process, so each call has a new record number;
        // no test here relies on its value.
        static int record = 0;
        m_->SetSourceRecordNo(++record);
        // Values go to the fields by position. A row may be shorter than fields_, but must not be
        // longer, since fields_ is indexed unchecked.
        for (std::size_t i = 0; i < values.size(); ++i) {
            fields_[i].ValueIsNull = !values[i].has_value();
            fields_[i].StrValue = values[i].value_or(QString());
            // A refused field ends the row at once, and LoadData is not called for it.
            if (!m_->AssignFieldValue(fields_[i])) {
                return false;
            }
        }
        return m_->LoadData();
    }

    // Needs at least one recorded run, as back() of an empty container is undefined.
    const TRecordingOracleSession::Run& LastRun() const { return s_->Runs.back(); }
    // Matches by prefix. A trailing blank in the prefix ends a number, so "ExecuteArray 1 " does
    // not also match a run of 10 rows.
    QStringList Calls(const QString& prefix) const {
        QStringList found;
        for (const QString& c : s_->Calls) {
            if (c.startsWith(prefix)) {
                found << c;
            }
        }
        return found;
    }

    TRecordingOracleSession* s_ = nullptr;
    std::unique_ptr<TOracleImporterDm> m_;
    TWriterConnection w_;
    TZUBFieldDefs fields_;
    QStringList log_;
};

// Members left out take the defaults of Col: ENAME and HIREDATE are nullable and no key, and
// HIREDATE has length 0.
const std::vector<Col> kEmp = {
    {"EMPNO", "NUMBER", 4, 0, false, true}, {"ENAME", "VARCHAR2", 10}, {"HIREDATE", "DATE"}};

TEST_F(OracleTargetTest, FieldsComeFromTheCatalogWithQuotesRemoved) {
    // With a character size of 4, ENAME must still report its catalog length of 10 and not 40.
    s_->CharSize = 4;
    Catalog(kEmp);
    m_->SetConnection(w_);
    const TZUBFieldDefs fields = m_->GetFieldsForTable("\"SCOTT\".\"EMP\"");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].FieldName, "EMPNO");
    EXPECT_TRUE(fields[0].PK);
    EXPECT_TRUE(fields[0].Mandatory);
    EXPECT_FALSE(fields[1].PK);
    EXPECT_EQ(fields[1].Length, 10);
    EXPECT_EQ(fields[1].ValFieldType, TZubFieldType::dftWideString);
    EXPECT_EQ(fields[2].FieldNo, 3);
    EXPECT_EQ(fields[2].Remark, "note");
    // Reading the fields opens two queries, and each gets the table name as its first variable,
    // without the quotes.
    ASSERT_EQ(s_->OpenValues.size(), 2u);
    for (const TOracleValues& values : s_->OpenValues) {
        EXPECT_EQ(values.at(0).Value.toString(), "SCOTT.EMP");
    }
    // Reading the fields logs on and off by itself, before any load is started.
    EXPECT_EQ(s_->Calls.first(), "LogOn Normal scott@XE");
    EXPECT_EQ(s_->Calls.last(), "LogOff");

    Catalog({});
    // This module owns a second session that was given no results, so its field list stays empty
    // and the call must raise.
    TOracleImporterDm empty(std::make_unique<TRecordingOracleSession>());
    empty.SetConnection(w_);
    try {
        empty.GetFieldsForTable("SCOTT.NONE");
        FAIL() << "fields";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(), "Cannot get list of fields for table SCOTT.NONE");
    }
}

// The batch size is 3, so row 3 sends rows 1 to 3 in one array, of which row 2 fails, and row 4
// waits for FlushRows.
TEST_F(OracleTargetTest, BatchesGoAsArraysAndAFailingRowIsLoggedAndHandedBack) {
    // Each held row is one field, its id; its line names it.
    TLoadOptions options;
    // Reads the current value of fields_[0], so it gives the right id only while the held row is
    // still the one being loaded.
    options.HoldRejectedRow = [&](TRejectedRows& rows) {
        rows.chars += fields_[0].StrValue;
        rows.fieldEnds.push_back(rows.chars.size());
        rows.rowEnds.push_back(rows.fieldEnds.size());
    };
    options.RejectedLine = [](const TRejectedRows& rows, std::size_t row) {
        // One field per row makes the row index usable in fieldEnds. With rows 1, 2 and 3 held,
        // chars is "123" and fieldEnds is 1, 2, 3; row 1 takes one character from offset 1, which
        // is "2".
        const qsizetype from = row == 0 ? 0 : rows.fieldEnds[row - 1];
        return "line " + rows.chars.mid(from, rows.fieldEnds[row] - from);
    };
    s_->RowFailure = [](const TRecordingOracleSession::Run& run,
                        int row) -> std::optional<TOracleRowError> {
        // Bound values are indexed by variable first and row second, so this is the id of the
        // given row.
        if (run.values[0][std::size_t(row)].Value.toString() == "2") {
            return TOracleRowError{0, 1, "ORA-00001: unique constraint violated"};
        }
        return std::nullopt;
    };
    Start(kEmp, true, options);
    EXPECT_TRUE(m_->InsertSQL.contains("values (:F1,:F2,:F3")) << m_->InsertSQL.toStdString();
    for (int id : {1, 2, 3, 4}) {
        // Row 3 also returns true although its batch contains a failing row: that failure is
        // reported through TakeReport and Errors, not through the result of LoadData.
        EXPECT_TRUE(Row({QString::number(id), QString("N%1").arg(id), std::nullopt}));
    }
    ASSERT_EQ(Calls("ExecuteArray").size(), 1);
    EXPECT_EQ(LastRun().rows, 3);
    const TLoadReport lost = m_->TakeReport();
    EXPECT_EQ(lost.LostRows, 1);
    ASSERT_EQ(lost.LostRowTexts.size(), 1u);
    EXPECT_EQ(lost.LostRowTexts[0], "line 2");
    EXPECT_TRUE(log_.contains("Error|1 ORA-00001: unique constraint violated"))
        << log_.join("\n").toStdString();
    EXPECT_EQ(m_->Errors(), 1);
    // The date variable has its type even though every row so far left HIREDATE null.
    EXPECT_EQ(LastRun().variables[2].Type, oratype::kDate);
    m_->FlushRows();
    EXPECT_EQ(LastRun().rows, 1);
    // The flushed run starts counting rows at 0 again, so row 4 is found at index 0.
    EXPECT_EQ(LastRun().values[1][0].Value.toString(), "N4");

    // Without CommitData the failed row rolls the job back.
    QString error;
    EXPECT_FALSE(m_->FinishLoad(error));
    EXPECT_EQ(error, msg::kRolledBack);
    EXPECT_TRUE(m_->TakeReport().RolledBack);
    EXPECT_TRUE(s_->Calls.contains("Rollback"));
    EXPECT_FALSE(s_->Calls.contains("Commit"));
}

// A batch size of 0 becomes 1, so two rows make two runs, each followed by its own commit.
TEST_F(OracleTargetTest, CommitDataCommitsEveryBatchAndBatchSizeZeroIsOne) {
    w_.CommitData = true;
    w_.BatchSize = 0;
    Start(kEmp);
    EXPECT_EQ(m_->BatchSize(), 1);
    EXPECT_TRUE(Row({QString("1"), QString("A"), std::nullopt}));
    EXPECT_TRUE(Row({QString("2"), QString("B"), std::nullopt}));
    EXPECT_EQ(Calls("ExecuteArray 1 ").size(), 2);
    EXPECT_EQ(Calls("Commit").size(), 2);
    QString error;
    EXPECT_TRUE(m_->FinishLoad(error)) << error.toStdString();
    // FinishLoad commits once more, after the two batch commits.
    EXPECT_EQ(Calls("Commit").size(), 3);
    // Batches already committed cannot be undone, so the job as a whole is not one transaction.
    EXPECT_FALSE(m_->KeepsJobInTransaction());
}

// The CLOB column overrules both settings: direct path is refused although USEDpl is set, and the
// batch size falls from 3 to 1.
TEST_F(OracleTargetTest, ADirectlyMappedBlobForcesSingleRowsWithTemporaryLobs) {
    w_.USEDpl = true;
    Start({{"ID", "NUMBER", 4}, {"DOC", "CLOB"}});
    EXPECT_TRUE(
        log_.contains("Information|Target table has blobs using array insert, BatchSize=1"));
    EXPECT_FALSE(m_->UseDirectPath());
    EXPECT_EQ(m_->BatchSize(), 1);
    EXPECT_TRUE(Row({QString("1"), QString("long text")}));
    ASSERT_EQ(Calls("Lob ").size(), 1);
    EXPECT_EQ(LastRun().variables[1].Type, oratype::kClob);
    ASSERT_TRUE(LastRun().values[1][0].Lob);
    EXPECT_EQ(LastRun().values[1][0].Lob->Text, "long text");
    s_->Runs.clear();  // the run held the LOB
    // The session keeps only weak references, so an expired entry proves that the module holds no
    // LOB after its row was sent.
    for (const auto& lob : s_->Lobs) {
        EXPECT_TRUE(lob.expired());
    }
}

TEST_F(OracleTargetTest, DirectPathOnlyForPlainAddsAndQuotesNamesWithBlanks) {
    w_.USEDpl = true;
    // An update cannot use the direct path, so USEDpl has no effect here and only UpdateSQL is
    // built.
    w_.TransformationType = TTransformationType::ttUPDATE;
    Start({{"ID", "NUMBER", 4, 0, false, true}, {"NAME", "VARCHAR2", 10}}, false);
    EXPECT_FALSE(m_->UseDirectPath());
    EXPECT_TRUE(m_->UpdateSQL.contains("=:F2")) << m_->UpdateSQL.toStdString();
    EXPECT_TRUE(m_->InsertSQL.isEmpty());

    // Starts over with a new module and session, and brings the transformation back to ttADD.
    SetUp();
    w_.USEDpl = true;
    s_->Note = "array inserts with a hint";
    // BORN and SEEN have the same loader type, so their different date formats below can only come
    // from the catalog types DATE and TIMESTAMP(6).
    s_->LoaderDefaults = {{"ID", TDplType::dpInteger, 0, {}},
                          {"FIRST NAME", TDplType::dpString, 0, {}},
                          {"BORN", TDplType::dpDate, 0, {}},
                          {"SEEN", TDplType::dpDate, 0, {}}};
    Start({{"ID", "NUMBER", 4},
           {"FIRST NAME", "VARCHAR2", 10},
           {"BORN", "DATE"},
           {"SEEN", "TIMESTAMP(6)"}});
    ASSERT_TRUE(m_->UseDirectPath());
    const std::vector<TDplColumn>& columns = m_->LoaderColumns();
    EXPECT_EQ(columns[1].Name, "\"FIRST NAME\"");
    EXPECT_EQ(fields_[1].FieldName, "\"FIRST NAME\"");
    // The buffer size does not follow the declared length of 10.
    EXPECT_EQ(columns[1].DataSize, 4001);
    EXPECT_EQ(columns[2].DateFormat, "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(columns[3].DateFormat, "YYYY-MM-DD HH24:MI:SS.FF");
    EXPECT_EQ(columns[2].DataSize, 40);
    EXPECT_TRUE(log_.contains("Information|array inserts with a hint"));

    // An all-zero time stamp is null; one with only the hour set is not.
    fields_[2].TimeStampValue = {};
    fields_[3].TimeStampValue = TSQLTimeStamp{0, 0, 0, 7, 0, 0, 0};
    // The text "x" only marks the dates as not null; the loaded value is taken from
    // TimeStampValue.
    EXPECT_TRUE(Row({QString("1"), QString("Ann"), QString("x"), QString("x")}));
    // The stamps are overwritten before the flush, so the checks on row 0 also show that its
    // values were converted when the row was loaded.
    fields_[2].TimeStampValue = TSQLTimeStamp{2024, 2, 29, 13, 14, 15, 120};
    fields_[3].TimeStampValue = TSQLTimeStamp{2024, 2, 29, 13, 14, 15, 120};
    EXPECT_TRUE(Row({QString("2"), std::nullopt, QString("x"), QString("x")}));
    m_->FlushRows();
    const auto& run = LastRun();
    ASSERT_EQ(Calls("Load 2 SCOTT.EMP").size(), 1);
    EXPECT_EQ(run.values[0][0].Value.toString(), "1");
    EXPECT_TRUE(run.values[2][0].IsNull());
    EXPECT_EQ(run.values[3][0].Value.toString(), "0000-00-00 07:00:00.000");
    EXPECT_TRUE(run.values[1][1].IsNull());
    // The DATE column drops the fraction of 120, while the TIMESTAMP column keeps it as .120.
    EXPECT_EQ(run.values[2][1].Value.toString(), "2024-02-29 13:14:15");
    EXPECT_EQ(run.values[3][1].Value.toString(), "2024-02-29 13:14:15.120");
}

// Two rows stay below the batch size of 3, so one flushed run holds both: the all-zero stamp at
// row 0 and the one with only an hour at row 1.
TEST_F(OracleTargetTest, ZeroTimeStampsAreNullInArraysToo) {
    Start(kEmp);
    fields_[2].TimeStampValue = {};
    EXPECT_TRUE(Row({QString("1"), QString("A"), QString("x")}));
    fields_[2].TimeStampValue = TSQLTimeStamp{0, 0, 0, 1, 0, 0, 0};
    EXPECT_TRUE(Row({QString("2"), QString("B"), QString("x")}));
    m_->FlushRows();
    EXPECT_TRUE(LastRun().values[2][0].IsNull());
    EXPECT_FALSE(LastRun().values[2][1].IsNull());
}

TEST_F(OracleTargetTest, ProcedureCallAndAFailingUpdateLoggedWithItsVariables) {
    w_.TableType = TTargetTableType::ttStoredProcedure;
    w_.TargetTable = "SCOTT.ADD_EMP";
    Result args;
    // Seven columns for the seven cells of each argument row below.
    for (int i = 0; i < 7; ++i) {
        args.columns.push_back({QString("C%1").arg(i), 1});
    }
    args.rows = {{QString("SCOTT.ADD_EMP"), QString("P_NO"), QString("NUMBER"), QString("4"),
                  QString("0"), QString("1"), Cell()},
                 {QString("SCOTT.ADD_EMP"), QString("P_NAME"), QString("VARCHAR2"), QString("10"),
                  QString("0"), QString("2"), Cell()}};
    s_->SetResult("ALL_ARGUMENTS", args);
    // Start is not used here because it would register table columns; a procedure's fields come
    // from its arguments.
    m_->SetConnection(w_);
    fields_ = m_->GetFieldsForTable(w_.TargetTable);
    ASSERT_EQ(fields_.size(), 2u);
    for (TZUBFieldDef& f : fields_) {
        f.MappingType = TFieldMapingType::fmtMappedTo;
    }
    m_->SetFieldsList(fields_, w_.TargetTable);
    // The procedure is called from an anonymous PL/SQL block with one variable per mapped
    // argument, and the text is kept in InsertSQL.
    EXPECT_EQ(m_->InsertSQL, "begin SCOTT.ADD_EMP (:F1,:F2  ) ; end;");

    SetUp();
    w_.TransformationType = TTransformationType::ttUPDATE;
    s_->FailStatement("UPDATE", 1407, "ORA-01407: cannot update to NULL");
    Start({{"ID", "NUMBER", 4, 0, false, true}, {"PASSWORD", "VARCHAR2", 10}});
    fields_[1].ValueIsNull = false;
    fields_[0].StrValue = "7";
    fields_[1].StrValue = "hunter2";
    // Row would end in LoadData, so the fields are assigned by hand before UpdateData.
    ASSERT_TRUE(m_->AssignFieldValue(fields_[0]));
    ASSERT_TRUE(m_->AssignFieldValue(fields_[1]));
    EXPECT_FALSE(m_->UpdateData());
    EXPECT_TRUE(m_->Failed());
    // The order is fixed: the error, the statement, then one line per variable. The value for the
    // PASSWORD column is masked, the key is shown.
    const QStringList expected = {"Error|ORA-01407: cannot update to NULL",
                                  "Information|" + m_->UpdateSQL, "Information|F1=7",
                                  "Information|F2=***"};
    // log_ still has lines from before the second SetUp, so only the last four are compared.
    EXPECT_EQ(log_.mid(log_.size() - 4), expected) << log_.join("\n").toStdString();
}

TEST_F(OracleTargetTest, ScriptsSplitAtTheSeparatorAndTheTargetIsRegistered) {
    w_.SQL_SEPARATOR = "/";
    m_->SetConnection(w_);
    QString error;
    ASSERT_TRUE(m_->StartSqlScript(error));
    // A line that is "/" after trimming ends a statement. The first run is the create, the second
    // is the insert with the empty line before it, and the blank rest after the last separator
    // runs nothing.
    m_->ExecuteScript(
        {"create table a (x number)", " / ", "", "insert into a values (1)", "/", "  "});
    QStringList run;
    for (const auto& r : s_->Runs) {
        run << r.sql.trimmed();
    }
    EXPECT_EQ(run, QStringList({"create table a (x number)", "insert into a values (1)"}));
    EXPECT_TRUE(m_->EndSqlScript(error));
    // The script's work is committed before logging off, although CommitData was not set.
    EXPECT_EQ(s_->Calls.mid(s_->Calls.size() - 2), QStringList({"Commit", "LogOff"}));

    // The replaced factory is in force while this object lives, so the module made by Create gets
    // a recording session.
    const kestrava::testing::ScopedReplacement<TOracleSessionFactory> oracleSessions(
        &SetOracleSessionFactory, [] { return std::make_unique<TRecordingOracleSession>(); });
    EXPECT_NE(
        dynamic_cast<TOracleImporterDm*>(TTargetModules::Create(TDataTargetType::dtOracle).get()),
        nullptr);
}

}  // namespace
}  // namespace kestrava
