/*
 * Drives a TDataReader against a recording Oracle session, so the row reader is exercised without
 * a server. The fixture replaces the session factory with one that builds a
 * TRecordingOracleSession, lets the test script its results or failures through prepare_, and
 * keeps a raw pointer for looking at the recorded calls afterwards. Rows arrive through onSetData
 * and log lines through the log callback; the tests compare these with what was scripted. A script
 * has to be in place before a reader's first read, because the reader creates its session then and
 * keeps it.
 */
#include "reader/sources/database/oracle_source.h"

#include <gtest/gtest.h>
#include <optional>

#include "dbclients/oracle/testing/recording_oracle_session.h"
#include "reader/data_reader.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using testing::TRecordingOracleSession;
using Result = TRecordingOracleSession::Result;

class OracleSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sessions_.emplace(&SetOracleSessionFactory, [this] {
            auto s = std::make_unique<TRecordingOracleSession>();
            // The raw pointer is taken before ownership passes to the reader. The script runs here
            // too, before the reader sees the session, so that even the log-on can be made to
            // fail.
            session_ = s.get();
            if (prepare_) {
                prepare_(*s);
            }
            return s;
        });
        reader_.SetonWriteToLog(
            [this](const TLogMessage& m) { log_ << m.Status + "|" + m.MessageText; });
        reader_.onSetData = [this](const TTrValues& row) { rows_.push_back(row); };
        c_.ConnectionType = TDataSourceType::dsOracle;
        c_.UserName = "scott";
        c_.Password = "tiger";
        c_.Server = "XE";
        c_.IsTable = true;
        c_.Tables = "EMP";
        c_.ReadAllData = true;
    }
    // The factory lambda captures the fixture, so the replacement is withdrawn while the fixture
    // is still whole.
    void TearDown() override { sessions_.reset(); }

    void Read() {
        reader_.SetConnection(c_);
        reader_.ReadData();
    }
    // Counts by prefix: "Warning|" finds warnings whatever their text, and a full line works as
    // well.
    qsizetype Lines(const QString& prefix) const {
        qsizetype n = 0;
        for (const QString& line : log_) {
            n += line.startsWith(prefix) ? 1 : 0;
        }
        return n;
    }

    // Runs each time the factory makes a session, whichever reader asks. Assigning it anew changes
    // nothing for a reader that already has its session.
    std::function<void(TRecordingOracleSession&)> prepare_;
    // Not owned. It points to the session made last, so a second reader in the same test redirects
    // it.
    TRecordingOracleSession* session_ = nullptr;
    TDataReader reader_;
    std::optional<kestrava::testing::ScopedReplacement<TOracleSessionFactory>> sessions_;
    TReaderConnection c_;
    QStringList log_;
    std::vector<TTrValues> rows_;
};

TEST_F(OracleSourceTest, TypeNamesSizesAndNullabilityFromTheDescription) {
    struct Case {
        int code;
        bool national;
        const char* name;
    } cases[] = {
        {1, false, "VARCHAR2"},
        {2, false, "NUMBER"},
        {3, false, "INTEGER"},
        {4, false, "FLOAT"},
        {5, false, "CHAR"},
        {8, false, "LONG"},
        {9, false, "VARCHAR"},
        {11, false, "ROWID"},
        {12, false, "DATE"},
        {23, false, "RAW"},
        {24, false, "LONGRAW"},
        {96, false, "CHAR"},
        {97, false, "CHAR"},
        {100, false, "BINARY FLOAT"},
        {101, false, "BINARY DOUBLE"},
        {104, false, "ROWIDDESC"},
        {106, false, "MLSLABEL"},
        {108, false, "OBJECT"},
        {110, false, "REFERENCE"},
        {112, false, "CLOB"},
        {112, true, "NCLOB"},
        {113, false, "BLOB"},
        {114, false, "BFILE"},
        {116, false, "CURSOR"},
        {187, false, "TIMESTAMP"},
        {188, false, "TIMESTAMP TZ"},
        {189, false, "INTERVAL YM"},
        {190, false, "INTERVAL DS"},
        {232, false, "TIMESTAMP LTZ"},
        {252, false, "BOOLEAN"},
        {999, false, ""},
    };
    prepare_ = [&](TRecordingOracleSession& s) {
        Result r;
        std::vector<std::optional<QString>> row;
        for (const Case& c : cases) {
            // One column per case. The "N" suffix keeps the two cases of code 112 apart as C112
            // and C112N; a repeated name could be renamed by the reader.
            r.columns.push_back({QString("C%1%2").arg(c.code).arg(c.national ? "N" : ""), c.code,
                                 c.national, 0, 0, 0, true});
            row.push_back(QString("v%1").arg(c.code));
        }
        r.rows.push_back(row);
        s.SetResult("select * from EMP", r);
    };
    Read();
    ASSERT_EQ(reader_.FieldDescs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reader_.FieldDescs[i].DataType, cases[i].name) << cases[i].code;
    }
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0].back().StrValue, "v999");  // a code without a name still reads

    // Sizes, precision, the scale (negative ones as 0) and nullability.
    rows_.clear();
    prepare_ = [](TRecordingOracleSession& s) {
        Result r;
        // The values are name, type code, national flag, size, precision, scale and nullable.
        // NAME's size 50 is expected as Length 50, and its false as Mandatory true; the scale of
        // -127 in PLAIN and F is expected as 0.
        r.columns = {{"AMOUNT", 2, false, 22, 10, 2, true},
                     {"PLAIN", 2, false, 22, 0, -127, true},
                     {"F", 4, false, 22, 126, -127, true},
                     {"NAME", 1, false, 50, 0, 0, false}};
        r.rows = {{QString("12.5"), std::nullopt, QString("1e3"), QString("x")}};
        s.SetResult("select * from EMP", r);
    };
    // A second reader is needed: reader_ still holds the session scripted for the type names and
    // would not run the new script.
    TDataReader second;
    second.SetConnection(c_);
    second.ReadData();
    const TODBCFieldDescs& d = second.FieldDescs;
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].Precision, 10);
    EXPECT_EQ(d[0].Scale, 2);
    EXPECT_EQ(d[1].Scale, 0);
    EXPECT_EQ(d[2].Scale, 0);
    EXPECT_EQ(d[3].Length, 50);
    EXPECT_TRUE(d[3].Mandatory);
    EXPECT_FALSE(d[0].Mandatory);
    EXPECT_EQ(d[3].FieldName, "[NAME]");
}

TEST_F(OracleSourceTest, LogsOnInTheConnectModeAndReportsAFailedLogOn) {
    c_.OraConnectAs = ToraConnectAs::ocaSYSDBA;
    Read();
    ASSERT_EQ(session_->LogOnModes.size(), 1u);
    EXPECT_EQ(session_->LogOnModes[0], ToraConnectAs::ocaSYSDBA);
    // Logging on must be the first thing the session is asked to do. The recorded text carries
    // mode, user and server.
    EXPECT_EQ(session_->Calls.first(), "LogOn SYSDBA scott@XE");

    TDataReader failing;
    QStringList log;
    failing.SetonWriteToLog([&](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
    prepare_ = [](TRecordingOracleSession& s) { s.LogOnError = "ORA-01017: invalid logon"; };
    failing.SetConnection(c_);
    // A failed log-on does not throw out of ReadData. It ends as an Error line, with the session's
    // own message after "Could not connect: ".
    failing.ReadData();
    EXPECT_TRUE(log.contains("Error|Could not connect: ORA-01017: invalid logon"))
        << log.join("\n").toStdString();
    // The password is part of the connection settings, so the whole log is searched to make sure
    // it was not written out with them.
    EXPECT_FALSE(log.join("\n").contains("tiger"));
}

TEST_F(OracleSourceTest, AFailingSelectReachesTheCallerWithNoLineOfItsOwn) {
    prepare_ = [](TRecordingOracleSession& s) {
        s.FailStatement("select * from EMP", 900, "ORA-00900: invalid SQL statement");
    };
    try {
        // Unlike a failed log-on, a failing select must throw. A read that returns normally is
        // itself the failure here.
        Read();
        FAIL() << "read";
    } catch (const TOracleError& e) {
        EXPECT_EQ(e.Message(), "ORA-00900: invalid SQL statement");
    }
    EXPECT_EQ(Lines("Warning|"), 0);
    EXPECT_EQ(Lines("Error|"), 0);
    EXPECT_FALSE(reader_.AbortExecution);

    // With the count asked, the failing count has written its two lines.
    TDataReader counting;
    QStringList log;
    counting.CountNumberOfRecords = true;
    counting.SetonWriteToLog([&](const TLogMessage& m) { log << m.Status + "|" + m.MessageText; });
    prepare_ = [](TRecordingOracleSession& s) {
        // The keys are pieces of statement text: "count(*)" matches "select count(*) as rec_count
        // from EMP", which does not contain "select * from EMP". The two statements can therefore
        // fail independently.
        s.FailStatement("count(*)", 942, "ORA-00942: table or view does not exist");
        s.FailStatement("select * from EMP", 942, "ORA-00942: table or view does not exist");
    };
    counting.SetConnection(c_);
    // The failing count is only logged and the read goes on to the select, whose error is the one
    // thrown.
    EXPECT_THROW(counting.ReadData(), TOracleError);
    QStringList problems;
    // Information lines are left out, so the comparison below fixes the number, order and text of
    // the problem lines alone. The select's error must not add a third.
    for (const QString& line : log) {
        if (line.startsWith("Warning|") || line.startsWith("Error|")) {
            problems << line;
        }
    }
    EXPECT_EQ(problems,
              QStringList({"Warning|Unable to determine number of records in the Data Source: "
                           "select count(*) as rec_count from EMP",
                           "Error|ORA-00942: table or view does not exist"}));
    EXPECT_EQ(counting.StatusInfo().Max, 0);
}

TEST_F(OracleSourceTest, TablesShareOneLogOnAndNothingIsClosedBetweenThem) {
    prepare_ = [](TRecordingOracleSession& s) {
        Result r;
        r.columns = {{"ID", 2, false, 22, 0, 0, true}};
        r.rows = {{QString("1")}, {QString("2")}, {QString("3")}};
        // One scripted count and one scripted select serve both tables: "select * from" matches
        // the statement for EMP as well as the one for DEPT. Each table counts 3 and delivers 3
        // rows, 6 in all.
        s.SetResult("count(*)",
                    {{{"REC_COUNT", 2, false, 22, 0, 0, true}}, {{QString("3")}}, {}, 0});
        s.SetResult("select * from", r);
    };
    reader_.CountNumberOfRecords = true;
    // Without this the session would be logged off at the end of the read, and the checks for an
    // open connection below would fail.
    reader_.KeepConnectionOpen = true;
    c_.Tables = "EMP;DEPT";
    Read();
    EXPECT_EQ(rows_.size(), 6u);
    EXPECT_EQ(Lines("Information|Data Source has: 3 Record(s)"), 2);
    // The filter matches substrings, and "LogOff" does not contain "LogOn", so the two are counted
    // separately.
    EXPECT_EQ(session_->Calls.filter("LogOn").size(), 1);
    EXPECT_EQ(session_->Calls.filter("LogOff").size(), 0);
    EXPECT_TRUE(session_->Connected());

    // The next read logs off and on again, and logs off at its end.
    reader_.KeepConnectionOpen = false;
    c_.Tables = "EMP";
    c_.ReadAllData = false;
    // The script still offers 3 rows, so receiving 2 shows that the limit cut the table short.
    c_.NoOfRecordsToRead = 2;
    rows_.clear();
    Read();
    EXPECT_EQ(rows_.size(), 2u);
    // It is still the same session and its call list keeps growing: one log-on from the first read
    // and one from this read make 2.
    EXPECT_EQ(session_->Calls.filter("LogOn").size(), 2);
    EXPECT_EQ(session_->Calls.last(), "LogOff");
}

}  // namespace
}  // namespace kestrava
