/*
 * Drives TDataReader with scripted fakes and checks what a consumer, the log and the row source
 * get to see. The base fixture registers fake row readers that share one FakeSourceScript, swaps
 * in a fake table lister and freezes the clock, so a test fills the script, sets a connection,
 * calls ReadData and then compares the recorded calls, log lines and flags. The derived fixtures
 * add temporary files, a file of rejected rows and calls made on behalf of scripts. Handlers and
 * script must be set before ReadData, because the whole read runs inside that call.
 */
#include "reader/data_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/tools/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "platform/script/program.h"
#include "reader/reader_error.h"
#include "reader/testing/fake_sources.h"
#include "testing/qt_printers.h"
#include "testing/scoped_replacement.h"

namespace kestrava {
namespace {

using ::testing::ElementsAre;
using testing::FakeRowReader;
using testing::FakeSourceScript;
using testing::FakeTableLister;
using ::testing::HasSubstr;
using K = TDataSourceType;

// A TDateTime counts in days, so one second is 1/86400 of a unit; clock offsets in the tests are
// built by multiplying with this.
constexpr double kSecond = 1.0 / 86400;

// The flags the consumer sees while it handles a record.
struct Seen {
    // Taken from Connection().Table, so it names the table the record came from.
    QString unit;
    std::int64_t recordNo;
    int first, last, firstFile, lastFile;
    // ElementsAre compares element by element through this, so a new member takes part in the flag
    // tests as soon as it is added.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen;
// otherwise a mismatch prints as raw bytes. Record 2 of B with both last flags reads "B#2 F0 L1
// FF0 LF1".
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.unit.toStdString() << "#" << s.recordNo << " F" << s.first << " L" << s.last << " FF"
        << s.firstFile << " LF" << s.lastFile;
}

// The lambdas given to the registry, the lister replacement and the reader capture this, so they
// read the members at the time of the call. A test can therefore fill script_, tables_,
// tableError_ or clock_ after construction and still affect the next read.
class DataReaderTest : public ::testing::Test {
  protected:
    // The format settings are put in place before anything else is built, since the reader's
    // number texts depend on them: a rate of 3000 is expected as "3.000".
    DataReaderTest() : settings_(ThousandsDot()) {
        script_ = std::make_shared<FakeSourceScript>();
        // Both database reader ids share one fake with the flag off, and the text id below gets it
        // switched on. Ids not registered here have no reader, which the ActiveDirectory test
        // relies on.
        for (TRowReaderId id : {TRowReaderId::ODBC, TRowReaderId::UniDAC}) {
            registry_.Register(id,
                               [this] { return std::make_unique<FakeRowReader>(script_, false); });
        }
        registry_.Register(TRowReaderId::Text,
                           [this] { return std::make_unique<FakeRowReader>(script_, true); });
        // The fake lister gets the addresses of tables_ and tableError_, so what a test writes
        // there later is what the next table search finds.
        lister_.emplace(&SetTableListerFactory, [this]() -> std::unique_ptr<TTableLister> {
            return std::make_unique<FakeTableLister>(&tables_, &tableError_);
        });
        // The reader keeps using registry_ after this, so a factory registered later still counts;
        // the test of a row reader that fails to start depends on that.
        reader_ = std::make_unique<TDataReader>(registry_);
        // Each message becomes one "Status|Text" string, which lets tests compare severity and
        // text in a single list.
        reader_->SetonWriteToLog([this](const TLogMessage& m) {
            log_ << m.Status + QStringLiteral("|") + m.MessageText;
        });
        // Returns the member as it stands, so time is frozen unless a test installs another clock.
        // That makes elapsed times 00:00:00 and keeps the logged rates the same on every machine.
        reader_->SetClock([this] { return clock_; });
    }

    static rtl::FormatSettings ThousandsDot() {
        rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
        fs.thousandSeparator = u'.';
        return fs;
    }

    // Both ReadAll switches are on, so the number limits have no effect; a test that wants a limit
    // has to turn the matching switch off as well as set the number.
    static TReaderConnection Tables(const QString& tables) {
        TReaderConnection c;
        c.Description = QStringLiteral("Src");
        c.ConnectionType = K::dsODBC;
        c.IsTable = true;
        c.Tables = tables;
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }

    // Takes over onSetData, so a test cannot combine it with a handler of its own. The flags are
    // copied during the callback because the reader changes its connection from record to record.
    // RecordNo is one behind the record being handled, hence the + 1: the first record has
    // RecordNo 0 and is stored as 1.
    void RecordFlags() {
        reader_->onSetData = [this](const TTrValues&) {
            const TReaderConnection& c = reader_->Connection();
            seen_.push_back({c.Table, c.RecordNo + 1, c.FirstRecord, c.LastRecord,
                             c.FirstRecordFile, c.LastRecordFile});
        };
    }

    // Returns the log from the given entry onwards, that entry included. Despite the parameter's
    // name the whole entry must match, because indexOf on a string list compares complete strings.
    // An entry that is not there gives an empty list.
    QStringList LogAfter(const QString& prefix) const {
        const qsizetype at = log_.indexOf(prefix);
        return at < 0 ? QStringList() : log_.mid(at);
    }

    // Declared first, so it is built before and destroyed after the other members, and the
    // separators stay in force for the whole life of reader_.
    rtl::ScopedDefaultFormatSettings settings_;
    TRowReaderRegistry registry_;
    std::shared_ptr<FakeSourceScript> script_;
    QStringList tables_;
    std::string tableError_;
    std::unique_ptr<TDataReader> reader_;
    // Optional because the constructor body builds it, once the members its lambda points to
    // exist. The replacement lasts as long as this object.
    std::optional<kestrava::testing::ScopedReplacement<TTableListerFactory>> lister_;
    QStringList log_;
    // 5 March 2024, 14:07:09. The SYSTEM_DATE case expects exactly these digits, 20240305140709,
    // so a change here has to be made there too.
    rtl::TDateTime clock_ = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(14, 7, 9, 0);
    std::vector<Seen> seen_;
};

// FirstRecord and LastRecord belong to the whole read, the File flags to one table. With 3 and 2
// records, record 1 of A carries both first flags, record 1 of B just the file one, and LastRecord
// waits for record 2 of B.
TEST_F(DataReaderTest, TwoTablesGiveFlagsStatisticsAndRunEnd) {
    script_->records = {{"A", 3}, {"B", 2}};
    reader_->SetConnection(Tables(QStringLiteral("A;B")));
    RecordFlags();
    // The inserted count comes from outside the reader, so the test plants it before the read. It
    // has to survive the start of ReadData to show up in the closing lines; the counts left empty
    // leave two spaces, as in "Updated:  Record(s)".
    TStatusInfo status = reader_->StatusInfo();
    status.Inserted = QStringLiteral("5");
    reader_->SetStatusInfo(status);
    ASSERT_TRUE(reader_->ReadData());
    EXPECT_THAT(seen_, ElementsAre(Seen{"A", 1, 1, 0, 1, 0}, Seen{"A", 2, 0, 0, 0, 0},
                                   Seen{"A", 3, 0, 0, 0, 1}, Seen{"B", 1, 0, 0, 1, 0},
                                   // A two-record table keeps its last flags on record 2.
                                   Seen{"B", 2, 0, 1, 0, 1}));
    // No time passes on the frozen clock, and the rate is then given as 1 instead of being divided
    // by zero.
    EXPECT_THAT(
        log_, ElementsAre("Information|Connection Type is: ODBC",
                          "Information|Reading all specified Table(s)",
                          "Information|Read: 5 Records/Lines/Messages (in total)",
                          "Information|Records/Lines/Messages per second: 1",
                          "Information|Rejected: 0 Record(s)", "Information|Inserted: 5 Record(s)",
                          "Information|Updated:  Record(s)", "Information|Deleted:  Record(s)",
                          "Information|Filtered:  Record(s)", "Information|Time Taken: 00:00:00"));
    // The record number runs on across tables: 3 from A plus 2 from B.
    EXPECT_EQ(reader_->CurRecNo(), 5);
    EXPECT_FALSE(reader_->ErrorSeen());
    // One connection serves both tables; it is opened before the first and closed after the last.
    EXPECT_THAT(script_->calls, ElementsAre("connect", "read:A", "read:B", "disconnect"));
}

// Record numbers go on past 2^31 without wrapping.
TEST_F(DataReaderTest, RecordNumbersGoPast2To31) {
    // 2147483647, the largest signed 32-bit value. The first ProcessRecord hands it out as
    // RecordNo and the second hands out 2147483648, which a 32-bit field could not hold.
    const std::int64_t before = (std::int64_t{1} << 31) - 1;
    reader_->SetCurRecNo(before);
    std::int64_t seen = 0;
    reader_->onSetData = [&](const TTrValues&) { seen = reader_->Connection().RecordNo; };
    reader_->ProcessRecord();
    reader_->ProcessRecord();
    EXPECT_EQ(seen, before + 1);
    EXPECT_EQ(reader_->CurRecNo(), before + 2);
}

// Joins the text values with commas, so a whole row can be compared as one string such as
// "A-1-1,A-1-2".
QString RowText(const TTrValues& row) {
    QStringList values;
    for (const TTrValue& v : row) {
        values << v.StrValue;
    }
    return values.join(u',');
}

// A processor an owner puts in the reader's chain: what it was handed.
class ChainedProcessor : public TTrO {
  public:
    // Keeps a reference, so the journal has to outlive the processor. Sharing one journal with the
    // consumer is what makes the order of the two visible.
    explicit ChainedProcessor(QStringList& journal) : journal_(journal) {}
    void SetData(const TTrValues& Value) override {
        journal_ << QStringLiteral("pid %1: ").arg(PID) + RowText(Value);
    }
    void Finish() override { journal_ << QStringLiteral("finish"); }

  private:
    QStringList& journal_;
};

TEST_F(DataReaderTest, AChainTheOwnerSetsGetsEachRowAfterTheConsumer) {
    QStringList journal;
    ChainedProcessor output(journal);
    // The chain holds the address of a local object, so the reads must be over before the test
    // function returns.
    reader_->Outputs = {&output};
    // The id given beside the output turns up as the processor's PID, which is why the journal
    // lines say "pid 4".
    reader_->IParamerIds = {4};
    script_->records = {{"A", 2}};
    reader_->SetConnection(Tables(QStringLiteral("A")));
    reader_->onSetData = [&](const TTrValues& row) { journal << "consumer: " + RowText(row); };
    ASSERT_TRUE(reader_->ReadData());
    // Row by row the consumer comes first and the processor second, instead of the consumer taking
    // the whole table at once. Finish follows a single time, after the last row.
    EXPECT_THAT(journal, ElementsAre("consumer: A-1-1,A-1-2", "pid 4: A-1-1,A-1-2",
                                     "consumer: A-2-1,A-2-2", "pid 4: A-2-1,A-2-2", "finish"));
}

// A table of one record has both file flags on that record, while the flags of the whole read
// still split: first on A, last on C, neither on B.
TEST_F(DataReaderTest, SingleRecordTablesKeepTheFirstFlagOnTheFirstOnly) {
    script_->records = {{"A", 1}, {"B", 1}, {"C", 1}};
    reader_->SetConnection(Tables(QStringLiteral("A;B;C")));
    RecordFlags();
    reader_->ReadData();
    EXPECT_THAT(seen_, ElementsAre(Seen{"A", 1, 1, 0, 1, 1}, Seen{"B", 1, 0, 0, 1, 1},
                                   Seen{"C", 1, 0, 1, 1, 1}));
}

// In the first three cases the script does not mark the last record, so the flag has to come from
// the record limit or from the count the source gave beforehand. The last case is the one where
// the script marks it.
TEST_F(DataReaderTest, LimitAndCountMarkTheLastRecord) {
    struct Case {
        const char* name;
        bool readAll;
        std::uint32_t limit;
        bool countFirst;
        bool markLast;
        int records;
        std::vector<int> lastFileFlags;
    };
    // The length of the expected list checks how many records were read, too: a limit of 2 stops a
    // table of 4 after two, and a limit of 0 still delivers one record, flagged as last. The two
    // cases with readAll on ignore their limit of 0.
    const Case cases[] = {
        {"limit 2 of 4", false, 2, false, false, 4, {0, 1}},
        {"limit 0 marks the first as last", false, 0, false, false, 4, {1}},
        {"count reached", true, 0, true, false, 3, {0, 0, 1}},
        {"single record", true, 0, false, true, 1, {1}},
    };
    // One reader serves all the cases, so this also checks that a limit or count from one
    // connection does not leak into the next read.
    for (const Case& c : cases) {
        script_->records = {{"T", c.records}};
        script_->countFirst = c.countFirst;
        script_->markLast = c.markLast;
        TReaderConnection conn = Tables(QStringLiteral("T"));
        conn.ReadAllData = c.readAll;
        conn.NoOfRecordsToRead = c.limit;
        reader_->SetConnection(conn);
        RecordFlags();
        // seen_ belongs to the fixture and would otherwise still hold the records of the previous
        // case.
        seen_.clear();
        reader_->ReadData();
        std::vector<int> flags;
        for (const Seen& s : seen_) {
            flags.push_back(s.lastFile);
        }
        EXPECT_EQ(flags, c.lastFileFlags) << c.name;
    }
}

// A source whose Max is not a record count (a text file counts in
// ten-thousandths) must not flag record Max as the last one.
TEST_F(DataReaderTest, MaxThatIsNotACountMarksNothing) {
    script_->records = {{"T", 12}};
    // With the script's own marking off, no record may be flagged, not even the twelfth; a flag on
    // record 10 would mean that Max had been taken for a count.
    script_->markLast = false;
    reader_->SetConnection(Tables(QStringLiteral("T")));
    reader_->onSetData = [this](const TTrValues&) {
        reader_->SetProgressMax(10);  // as a position range, not a count
        // Stores a record just when it is flagged, so an empty list is the passing result and a
        // failure prints the number of the wrongly flagged record.
        if (reader_->Connection().LastRecordFile) {
            seen_.push_back({QString(), reader_->CurRecNo(), 0, 0, 0, 1});
        }
    };
    reader_->ReadData();
    EXPECT_TRUE(seen_.empty());
}

// The first report comes after a fixed 600 records; from then on the interval follows the measured
// rate, about a quarter of a second's worth of records.
TEST_F(DataReaderTest, ProgressAtTheFixedAndTheAdaptiveInterval) {
    script_->records = {{"T", 2500}};
    reader_->SetConnection(Tables(QStringLiteral("T")));
    // The clock runs at 3000 records a second.
    reader_->SetClock([this] { return clock_ + reader_->Records() * kSecond / 3000; });
    std::vector<std::int32_t> at;
    QStringList rates;
    reader_->onProgress = [&](TStatusInfo& info, bool&) {
        at.push_back(reader_->Records());
        rates << info.RecSec;
    };
    reader_->ReadData();
    // 600 at the start frequency, then every 750 records (3000 x 0.25), and
    // the final report of the run end.
    EXPECT_THAT(at, ElementsAre(600, 1350, 2100, 2500));
    EXPECT_EQ(rates.first(), QStringLiteral("3.000"));
    EXPECT_EQ(reader_->UpdateFrequency(), 750);
    // The next read starts again at 600.
    at.clear();
    // With time frozen there is no measured rate to adapt to, so the interval stays at 600. It
    // also shows that the 750 of the first read is not carried over.
    reader_->SetClock([this] { return clock_; });
    reader_->ReadData();
    EXPECT_THAT(at, ElementsAre(600, 1200, 1800, 2400, 2500));
}

TEST_F(DataReaderTest, ProgressTexts) {
    struct Case {
        double seconds;  // elapsed at the report
        std::int64_t max, position;
        const char* recSec;
        const char* time;
        const char* timeLeft;
    };
    // 600 records in 10 seconds make 60 a second, and 50 of 100 done in 10 seconds leaves another
    // 10. Over 25 hours the rate is 600 / 90000, shown as 0, and the time text drops the full day
    // and shows 01:00:00. A max of 0 gives no time left.
    const Case cases[] = {
        {0, 0, 0, "1", "00:00:00", "00:00:00"},
        {10, 100, 50, "60", "00:00:10", "00:00:10"},
        {25 * 3600, 0, 0, "0", "01:00:00", "00:00:00"},
    };
    script_->records = {{"T", 600}};
    for (const Case& c : cases) {
        reader_->SetConnection(Tables(QStringLiteral("T")));
        double offset = 0;
        // The read starts with an offset of 0 and the first record moves the clock on, so at the
        // report for record 600 the elapsed time is the case's seconds. Setting the offset earlier
        // would shift the start as well and leave nothing elapsed.
        reader_->SetClock([&] { return clock_ + offset; });
        reader_->onSetData = [&](const TTrValues&) {
            offset = c.seconds * kSecond;
            reader_->SetProgressMax(c.max);
            reader_->SetPosition(c.position);
        };
        TStatusInfo first;
        bool got = false;
        reader_->onProgress = [&](TStatusInfo& info, bool&) {
            // The handler is called again at the end of the run, so the first report is kept and
            // later ones are ignored.
            if (!got) {
                first = info;
                got = true;
            }
        };
        reader_->ReadData();
        EXPECT_EQ(first.RecSec, QString::fromLatin1(c.recSec)) << c.seconds;
        EXPECT_EQ(first.Time, QString::fromLatin1(c.time)) << c.seconds;
        EXPECT_EQ(first.TimeL, QString::fromLatin1(c.timeLeft)) << c.seconds;
        EXPECT_EQ(first.Records, QStringLiteral("600"));
    }
}

// The tables hold 700 records, more than the 600 before the first report, so the stop arrives in
// the middle of A. A is left at once and B is not started, but the source is still disconnected.
TEST_F(DataReaderTest, StopFromTheProgressHandlerEndsTheTableLoopAndStays) {
    script_->defaultRecords = 700;
    reader_->SetConnection(Tables(QStringLiteral("A;B")));
    int reports = 0;
    reader_->onProgress = [&](TStatusInfo&, bool& stop) {
        ++reports;
        stop = reports == 1;
        if (reports > 1) {
            stop = false;  // cannot resume
        }
    };
    // A stop asked for by the handler is no failure: ReadData still returns true, and Cancel() is
    // where the caller can see it.
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_TRUE(reader_->Cancel());
    EXPECT_THAT(script_->calls, ElementsAre("connect", "read:A", "disconnect"));
    EXPECT_EQ(reader_->Records(), 600);
    EXPECT_EQ(reports, 2);  // the periodic one and the run end's
}

// Doubled quotes in the setting become single ones, and semicolons separate the names. An empty
// part between two semicolons is not dropped: "A;;B" gives three reads, the middle one with an
// empty table name.
TEST_F(DataReaderTest, TablesTextIsUnquotedAndSplit) {
    struct Case {
        QString tables;
        QStringList read;
    };
    const Case cases[] = {
        {QStringLiteral("\"\"A\"\";\"\"B\"\""), {"read:\"A\"", "read:\"B\""}},
        {QStringLiteral("A;;B"), {"read:A", "read:", "read:B"}},
    };
    for (const Case& c : cases) {
        // The calls of the previous case would otherwise be counted again.
        script_->calls.clear();
        reader_->SetConnection(Tables(c.tables));
        reader_->ReadData();
        EXPECT_EQ(script_->calls.filter(QStringLiteral("read:")), c.read) << c.tables.toStdString();
    }
}

// The mask is case-sensitive: "Cust*" takes Customers and CustX but leaves out customer.
TEST_F(DataReaderTest, TableMask) {
    tables_ = {"Customers", "customer", "CustX", "Orders"};
    TReaderConnection c = Tables(QString());
    c.UseTablesMask = true;
    c.TablesMask = QStringLiteral("Cust*");
    c.ReadAllTables = false;
    // With ReadAllTables off, a table limit of 0 means no limit: both tables found are read, and
    // the log says "first 2".
    c.NoOfTablesToRead = 0;
    reader_->SetConnection(c);
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_EQ(script_->calls.filter(QStringLiteral("read:")),
              (QStringList{"read:Customers", "read:CustX"}));
    // Entry 0 is the line with the connection type, so the comparison starts at entry 1.
    EXPECT_THAT(log_.mid(1, 3),
                ElementsAre("Information|Found: 2 Table(s) to read", "Information|Mask: Cust*",
                            "Information|Reading first 2 Table(s)"));
}

// When the mask leaves no table, ReadData returns false, yet the read goes on to its closing lines
// and reports 0 records. A missing file behaves differently and ends without them.
TEST_F(DataReaderTest, NoMatchingTableFailsButKeepsTheStatistics) {
    tables_ = {"Orders"};
    TReaderConnection c = Tables(QString());
    c.UseTablesMask = true;
    c.TablesMask = QStringLiteral("Cust*");
    reader_->SetConnection(c);
    EXPECT_FALSE(reader_->ReadData());
    EXPECT_THAT(log_.mid(1, 3),
                ElementsAre("Error|Could not find any tables to read", "Information|Mask: Cust*",
                            "Information|Read: 0 Records/Lines/Messages (in total)"));
    EXPECT_TRUE(reader_->ErrorSeen());
}

// An error while listing the tables is caught and logged, and ReadData still returns true, unlike
// for a mask without a match. A caller has to look at ErrorSeen to tell the two outcomes from a
// good read.
TEST_F(DataReaderTest, FailingTableListIsLoggedAndSeen) {
    tableError_ = "relation list denied";
    TReaderConnection c = Tables(QString());
    c.UseTablesMask = true;
    c.TablesMask = QStringLiteral("*");
    reader_->SetConnection(c);
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_EQ(log_.value(1), QStringLiteral("Error|relation list denied"));
    EXPECT_EQ(log_.value(2),
              QStringLiteral("Information|Read: 0 Records/Lines/Messages (in total)"));
    EXPECT_TRUE(reader_->ErrorSeen());
    EXPECT_TRUE(script_->calls.filter(QStringLiteral("read:")).isEmpty());
}

// A failed connect is logged rather than thrown, and ReadData returns true, so ErrorSeen is the
// sign of failure here. The read ends before it touches the row or the record number.
TEST_F(DataReaderTest, FailedConnectEndsTheReadWithoutStatistics) {
    script_->connectError = "password authentication failed";
    TReaderConnection c = Tables(QStringLiteral("T"));
    c.ConnectionType = K::dsPostgreSQL;
    reader_->SetConnection(c);
    // A recognisable number: finding 7 after the read proves that the failed connect did not reset
    // the counter.
    reader_->SetCurRecNo(7);
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_THAT(log_, ElementsAre("Information|Connection Type is: PostgreSQL",
                                  "Error|Could not connect: password authentication failed"));
    EXPECT_TRUE(reader_->ErrorSeen());
    EXPECT_TRUE(reader_->Row().empty());
    EXPECT_EQ(reader_->CurRecNo(), 7);
}

// The fixture registers no row reader for this kind. That is treated as a fault of the setup: it
// leaves ReadData as a ReaderError instead of becoming a log line, and the message names the kind.
TEST_F(DataReaderTest, KindWithoutRowReaderFailsNamingIt) {
    TReaderConnection c = Tables(QStringLiteral("T"));
    c.ConnectionType = K::dsActiveDirectory;
    reader_->SetConnection(c);
    try {
        reader_->ReadData();
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("ActiveDirectory"));
    }
}

// The first read makes the row reader and the second uses it again, which gives two connects but
// one destruction.
TEST_F(DataReaderTest, RowReadersAreMadeOnceAndFreedOnce) {
    script_->records = {{"T", 1}};
    reader_->SetConnection(Tables(QStringLiteral("T")));
    reader_->ReadData();
    reader_->ReadData();
    EXPECT_TRUE(reader_->IsPrepared(TRowReaderId::ODBC));
    // Registered as well, but not needed by this connection; a row reader is made on first use,
    // not when it is registered.
    EXPECT_FALSE(reader_->IsPrepared(TRowReaderId::UniDAC));
    // Destroys the reader inside the test so that the "destroyed" entry can be counted. The
    // fixture still holds the script, so the list of calls outlives the fake.
    reader_.reset();
    EXPECT_EQ(script_->calls.count(QStringLiteral("connect")), 2);
    EXPECT_EQ(script_->calls.count(QStringLiteral("destroyed")), 1);
}

// A lookup reader leaves out the Rejected, Inserted, Updated, Deleted and Filtered lines. A reader
// that writes its name puts "Reader:{Src}" and a tab before its texts and leaves out the Inserted
// line but keeps Rejected.
TEST_F(DataReaderTest, LookupAndNamedReadersLogFewerLines) {
    script_->records = {{"T", 1}};
    reader_->SetConnection(Tables(QStringLiteral("T")));
    reader_->IsLookup = true;
    reader_->ReadData();
    EXPECT_THAT(LogAfter(QStringLiteral("Information|Read: 1 Records/Lines/Messages (in total)")),
                ElementsAre("Information|Read: 1 Records/Lines/Messages (in total)",
                            "Information|Records/Lines/Messages per second: 1",
                            "Information|Time Taken: 00:00:00"));
    log_.clear();
    reader_->IsLookup = false;
    reader_->WriteReaderName = true;
    reader_->ReadData();
    EXPECT_EQ(log_.first(), QStringLiteral("Information|Reader:{Src}\tConnection Type is: ODBC"));
    EXPECT_EQ(log_.filter(QStringLiteral("Inserted")).size(), 0);
    EXPECT_EQ(log_.filter(QStringLiteral("Rejected: 0")).size(), 1);
}

// SetConnection turns delimiter names into characters, TAB into a tab and SPACE into a blank, and
// works out the combined strings used for splitting. With the quote " and a tab, LFQuoteDelimiter
// is the two characters together and LQuoteDelimiter its length, 2.
TEST_F(DataReaderTest, ConnectionSetterDecodesAndExpands) {
    TReaderConnection c;
    c.Delimiter = QStringLiteral("TAB");
    c.RDelimiter = QStringLiteral("SPACE");
    c.Quote = QStringLiteral(" \" ");
    c.SourceFile = QStringLiteral("<CommonDocumentsDir>/in.txt");
    reader_->SetConnection(c);
    EXPECT_EQ(reader_->Splitting().Delimiter, QStringLiteral("\t"));
    EXPECT_EQ(reader_->Splitting().DelimiterL, 1);
    EXPECT_EQ(reader_->Connection().RDelimiter, QStringLiteral(" "));
    EXPECT_EQ(reader_->Splitting().Quote, QStringLiteral("\""));
    EXPECT_EQ(reader_->Splitting().LFQuoteDelimiter, QStringLiteral("\"\t"));
    EXPECT_EQ(reader_->Splitting().LQuoteDelimiter, 2);
    // The spaces are trimmed for splitting, while the connection keeps the quote as it was given.
    EXPECT_EQ(reader_->Connection().Quote, QStringLiteral(" \" "));
    EXPECT_FALSE(reader_->Connection().SourceFile.startsWith(u'<'));

    QStringList passed;
    // Once an owner sets this handler, the replacement of variables is its business. It returns
    // the text unchanged, so the folder placeholder must still be there afterwards, unlike in the
    // first part.
    reader_->OnReplaceVariables = [&](const QString& v) {
        passed << v;
        return v;
    };
    // The expansion happens in the setter, so the same connection has to be set again before the
    // new handler has an effect.
    reader_->SetConnection(c);
    EXPECT_TRUE(passed.contains(QStringLiteral("<CommonDocumentsDir>/in.txt")));
    EXPECT_EQ(reader_->Connection().SourceFile, QStringLiteral("<CommonDocumentsDir>/in.txt"));
}

// The reader works on the caller's list itself, not on a copy: the second A becomes A_2 in the row
// and in the list alike.
TEST_F(DataReaderTest, SourceFieldsAreSharedAndMadeUnique) {
    auto fields = std::make_shared<TFieldMaps>(3);
    (*fields)[0].FieldName = QStringLiteral("A");
    (*fields)[1].FieldName = QStringLiteral("A");
    (*fields)[2].FieldName = QStringLiteral("B");
    (*fields)[2].StartPos = 4;
    (*fields)[2].EndPos = 9;
    reader_->SetSourceFields(fields);
    ASSERT_EQ(reader_->Row().size(), 3u);
    EXPECT_EQ(reader_->Row()[1].FieldName, QStringLiteral("A_2"));
    // Field ids count from 1, so the entry with index 2 has id 3.
    EXPECT_EQ(reader_->Row()[2].FieldID, 3);
    EXPECT_EQ((*fields)[1].FieldName, QStringLiteral("A_2"));
    // Start and end position are both part of the field: 9 - 4 + 1 = 6.
    EXPECT_EQ((*fields)[2].Length, 6);
    // Growing the count grows the shared list and FieldDescs along with it, so the three stay the
    // same length.
    reader_->SetFieldCount(4);
    EXPECT_EQ(fields->size(), 4u);
    EXPECT_EQ(reader_->FieldDescs.size(), 4u);
}

// A source that names its fields [A], [B], [C] and reads one row 1, 2, 3,
// under the job's list `listed`: what the consumer gets, or the failure.
struct BoundRead {
    // Values of the row as the consumer got it, in that order; it stays empty when the binding
    // fails before a row is delivered.
    QStringList values;
    QStringList names;  // of the shared source fields
    QString error;
};

// Plays the part of a row reader in the order the reader needs: set the field count, define the
// fields, bind them to the listed names, then process the row. A ReaderError ends up in the
// result, so the caller can compare failures and values in the same way.
BoundRead ReadNamedSource(TDataReader& reader, const QStringList& listed) {
    auto fields = std::make_shared<TFieldMaps>();
    for (const QString& name : listed) {
        fields->emplace_back().FieldName = name;
    }
    reader.SetSourceFields(fields);
    BoundRead out;
    reader.onSetData = [&out](const TTrValues& row) {
        for (const TTrValue& v : row) {
            out.values << v.StrValue;
        }
    };
    try {
        reader.SetFieldCount(3);
        for (int f = 1; f <= 3; ++f) {
            // Fields are numbered from 1 while the row is indexed from 0. For f = 2 the name is
            // [B] and the value "2", so a value in the result tells which source field it came
            // from.
            reader.DefineField(f, QStringLiteral("[%1]").arg(QChar(u'A' + f - 1)), "STRING");
            reader.Row()[size_t(f - 1)].StrValue = QString::number(f);
        }
        reader.BindSourceFields();
        reader.ProcessRecord();
    } catch (const ReaderError& e) {
        out.error = e.message();
    }
    // Read after the attempt and from the shared list, to show whether binding rewrote the names
    // to the source's spelling.
    for (const TFieldMap& f : *fields) {
        out.names << f.FieldName;
    }
    return out;
}

TEST_F(DataReaderTest, ListedSourceFieldsTakeTheSourceFieldsOfTheirNames) {
    // Names match regardless of case, square brackets and surrounding blanks, so " A " finds [A].
    // A list in another order picks and reorders: {"c", "a"} gives 3, 1. A list that equals the
    // start of the source's fields changes nothing, which is why {"a", "b"} still delivers the
    // third value.
    const struct {
        QStringList listed;
        QStringList values;
        QStringList names;
    } cases[] = {
        {{"c", "a"}, {"3", "1"}, {"[C]", "[A]"}},
        {{"[C]", "[b]", " A "}, {"3", "2", "1"}, {"[C]", "[B]", "[A]"}},
        // The source's first fields in their order: the row as the source has it.
        {{"a", "b"}, {"1", "2", "3"}, {"[A]", "[B]", "[C]"}},
        {{"[A]", "[B]", "[C]"}, {"1", "2", "3"}, {"[A]", "[B]", "[C]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.join(u',').toStdString());
        const BoundRead read = ReadNamedSource(*reader_, c.listed);
        EXPECT_EQ(read.error, QString());
        EXPECT_EQ(read.values, c.values);
        EXPECT_EQ(read.names, c.names);
    }
    // Without a list the row is the source's, and so for an owner that shows
    // the source as it is.
    EXPECT_EQ(ReadNamedSource(*reader_, {}).values, (QStringList{"1", "2", "3"}));
    // With binding switched off the list is not checked either: the unknown name zz causes no
    // error, and the names of the source replace the listed ones.
    reader_->BindListedFields = false;
    const BoundRead shown = ReadNamedSource(*reader_, {"c", "zz"});
    EXPECT_EQ(shown.error, QString());
    EXPECT_EQ(shown.values, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(shown.names, (QStringList{"[A]", "[B]", "[C]"}));
}

// The failure comes from the binding step, so no row reaches the consumer. The message lists the
// fields the source does have, and AbortExecution is left set.
TEST_F(DataReaderTest, AListedNameTheSourceLacksFailsBeforeTheFirstRow) {
    const BoundRead read = ReadNamedSource(*reader_, {"c", "zz"});
    EXPECT_EQ(read.error, "The source has no field zz of the job script's SourceFields; its "
                          "fields are [A], [B], [C]");
    EXPECT_TRUE(read.values.isEmpty());
    EXPECT_TRUE(reader_->AbortExecution);
}

// Fields are read by position here, and the header serves as a check. c stands first in the list
// but third in the header, and [a] the other way round, so both are warned of. B matches column 2
// despite its case, and d, which the header lacks, gives no warning.
TEST_F(DataReaderTest, AListedFieldNamedByAnotherHeaderCellIsWarnedOf) {
    auto fields = std::make_shared<TFieldMaps>();
    for (const char* name : {"c", "B", "[a]", "d"}) {
        fields->emplace_back().FieldName = QString::fromLatin1(name);
    }
    reader_->SetSourceFields(fields);
    reader_->CompareHeader({"a", "b", "c"});
    EXPECT_EQ(log_, (QStringList{"Warning|The job script's SourceFields list c as field 1, but "
                                 "the header has it as column 3; the field reads column 1",
                                 "Warning|The job script's SourceFields list [a] as field 3, but "
                                 "the header has it as column 1; the field reads column 3"}));
    log_.clear();
    // With no listed fields there is nothing to compare, so a header in a different order stays
    // silent.
    reader_->SetSourceFields(std::make_shared<TFieldMaps>());
    reader_->CompareHeader({"b", "a"});
    EXPECT_TRUE(log_.isEmpty());
}

class DataReaderFileTest : public DataReaderTest {
  protected:
    // The files stay empty, because the fake row reader takes its records from the script; they
    // just have to exist to be found. The folder is returned with a trailing slash, the form in
    // which the log shows it, so a file name can be appended directly.
    QString MakeFiles(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            QFile f(dir_.filePath(QString::fromLatin1(n)));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        }
        return dir_.path() + QLatin1Char('/');
    }
    // ReadAllTables also governs files: with it on, the limit in NoOfTablesToRead is not applied
    // to the files a mask finds.
    TReaderConnection Text(const QString& sourceFile) {
        TReaderConnection c;
        c.ConnectionType = K::dsText;
        c.SourceFile = sourceFile;
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }
    QTemporaryDir dir_;
};

// A file that is not found stops the read before the statistics: ReadData returns false, and the
// log ends with the folder and name that were searched.
TEST_F(DataReaderFileTest, MissingFileEndsTheReadWithTheSearchLines) {
    const QString folder = MakeFiles({});
    reader_->SetConnection(Text(folder + QStringLiteral("missing.txt")));
    EXPECT_FALSE(reader_->ReadData());
    EXPECT_THAT(log_, ElementsAre("Information|Connection Type is: Text",
                                  "Error|Could not find any File(s) to read",
                                  "Information|Path: " + folder, "Information|Mask: missing.txt"));
    EXPECT_TRUE(reader_->ErrorSeen());
}

TEST_F(DataReaderFileTest, FileMaskWithAFileLimit) {
    const QString folder = MakeFiles({"a.csv", "b.csv", "c.csv", "d.txt"});
    script_->defaultRecords = 1;
    // The mask replaces the file name, but its folder is still taken from SourceFile. Three files
    // match *.csv, and the limit of 2 leaves a.csv and b.csv.
    TReaderConnection c = Text(folder + QStringLiteral("a.csv"));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.csv");
    c.ReadAllTables = false;
    c.NoOfTablesToRead = 2;
    reader_->SetConnection(c);
    QStringList changed;
    // Reads the path inside the callback, which shows that the connection already names the new
    // file when the change is announced.
    reader_->onSourceChanged = [&] { changed << reader_->Connection().SourceFile; };
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_THAT(
        log_.mid(1, 6),
        ElementsAre("Information|Path: " + folder, "Information|Mask: *.csv",
                    "Information|Found: 3 files to read", "Information|Reading first 2 files",
                    "Information|Source File: " + folder + "a.csv",
                    "Information|Source File: " + folder + "b.csv"));
    EXPECT_EQ(changed, (QStringList{folder + "a.csv", folder + "b.csv"}));
    // The record of b.csv counts as the last of the read although c.csv matched as well, because
    // the limit makes b.csv the final file.
    EXPECT_EQ(reader_->Connection().LastRecord, 1);
}

// The script holds no records for this file. That is a successful read, and onNoData tells the
// owner once that no row came.
TEST_F(DataReaderFileTest, EmptyFileFiresNoData) {
    const QString folder = MakeFiles({"e.txt"});
    reader_->SetConnection(Text(folder + QStringLiteral("e.txt")));
    int noData = 0;
    reader_->onNoData = [&](const TTrValues&) { ++noData; };
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_EQ(noData, 1);
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// Adds a rejected-rows file in a temporary folder, with writing switched on. Tests decide in
// onSetData which rows are rejected and then compare the bytes on disk.
class RejectedFileTest : public DataReaderTest {
  protected:
    RejectedFileTest() {
        reader_->WriteRejected = true;
        // The path is passed in quotes on purpose: OnDisk looks under the bare path, so the tests
        // pass just when the reader strips them.
        reader_->SetRejectedFile(QLatin1Char('"') + Path() + QLatin1Char('"'));
    }
    // A test that sets the documents folder leaves the default behind, also
    // when it ends half-way.
    void TearDown() override { SetCommonDocumentsDir(QString()); }
    QString Path() const { return dir_.filePath(QStringLiteral("rejected.tab")); }
    QByteArray OnDisk() const {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    TReaderConnection Rejecting(const QString& quote, const QString& delimiter) {
        TReaderConnection c = Tables(QStringLiteral("T"));
        c.RQuote = quote;
        c.RDelimiter = delimiter;
        return c;
    }
    // The rejection applies to the row being handled, so it has to be asked for inside the
    // callback.
    void RejectAll() {
        reader_->onSetData = [this](const TTrValues&) { reader_->SetRejectRecord(); };
    }
    QTemporaryDir dir_;
};

// The quote goes around each value and is doubled inside it: c"d becomes "c""d". Just the
// configured quote is doubled, so with ' as the quote the same value is written as 'c"d'. Without
// a quote the values are written as they are, and a row without values still gives a line end.
TEST_F(RejectedFileTest, LinesQuoteAndDoubleTheQuote) {
    struct Case {
        const char* name;
        QString quote;
        QString delimiter;
        bool includeName;
        int fields;
        QByteArray line;
    };
    const Case cases[] = {
        {"quoted", "\"", ",", false, 3, "\"ab\",\"c\"\"d\",\"\"\r\n"},
        {"with the reader name", "\"", ",", true, 3, "\"S\"\"rc\",\"ab\",\"c\"\"d\",\"\"\r\n"},
        {"no values", "\"", ",", false, 0, "\r\n"},
        {"bare", "", "TAB", false, 3, "ab\tc\"d\t\r\n"},
        // An empty delimiter setting decodes to a space.
        {"empty delimiter", "'", "", false, 2, "'ab' 'c\"d'\r\n"},
        {"no value holds the quote", "'", ";", true, 3, "'S\"rc';'ab';'c\"d';''\r\n"},
    };
    for (const Case& c : cases) {
        // Rejected lines are appended to an existing file, so the previous case's line has to go
        // first.
        QFile::remove(Path());
        script_->records = {{"T", 1}};
        script_->fields = c.fields;
        // Fields count from 1: ab, then a value holding a double quote, then an empty one for the
        // third.
        script_->value = [](const QString&, int, int f) {
            return f == 1 ? QStringLiteral("ab") : f == 2 ? QStringLiteral("c\"d") : QString();
        };
        TReaderConnection conn = Rejecting(c.quote, c.delimiter);
        conn.Description = QStringLiteral("S\"rc");
        conn.RIncludeReaderName = c.includeName;
        reader_->SetConnection(conn);
        RejectAll();
        reader_->ReadData();
        EXPECT_EQ(OnDisk(), c.line) << c.name;
        EXPECT_EQ(log_.filter(QStringLiteral("Rejected: 1 Record(s)")).size(), 1) << c.name;
        log_.clear();
    }
}

// The file is closed after every update interval of rejected rows, so row 601
// finds rows 1 to 600 on disk, and the end of the read closes it again.
TEST_F(RejectedFileTest, ClosedAfterEachIntervalAndAtTheEnd) {
    script_->records = {{"T", 700}};
    script_->fields = 1;
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    std::vector<std::pair<int, int>> linesOnDisk;
    // The count is taken before the current row is rejected. At row 600 none of the 599 earlier
    // lines can be read yet; rejecting row 600 completes the interval, so row 601 finds 600 lines.
    // The remaining 100 arrive when the read ends.
    reader_->onSetData = [&](const TTrValues&) {
        const int recNo = reader_->CurRecNo();
        if (recNo == 600 || recNo == 601) {
            linesOnDisk.emplace_back(recNo, static_cast<int>(OnDisk().count('\n')));
        }
        reader_->SetRejectRecord();
    };
    reader_->ReadData();
    EXPECT_THAT(linesOnDisk, ElementsAre(std::pair(600, 0), std::pair(601, 600)));
    EXPECT_EQ(OnDisk().count('\n'), 700);
    // A second read appends.
    reader_->ReadData();
    EXPECT_EQ(OnDisk().count('\n'), 1400);
    // Nothing holds the file between reads.
    TZubFileWriter other(Path(), TZubFileEncoding::ftUTF8, true);
}

// A consumer that loses rows after it took them writes their lines later,
// also once the read has ended; they are the lines the rows would have had
// and are counted by the consumer, not here.
TEST_F(RejectedFileTest, LinesOfRowsTakenEarlierAreWrittenLater) {
    script_->records = {{"T", 3}};
    script_->fields = 2;
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    std::vector<QString> held;
    reader_->onSetData = [&](const TTrValues&) {
        if (reader_->CurRecNo() == 2) {
            reader_->SetRejectRecord();
            return;
        }
        QString line = QStringLiteral("before:and some text to be overwritten");
        // PutRejectedLine writes into the string from position 7 and returns the position after
        // the line. What stood there before may reach further, so the text is cut out between the
        // two positions; "before:" is 7 characters long and must be left alone.
        held.push_back(line.sliced(7, reader_->PutRejectedLine(line, 7) - 7));
    };
    // Row 1 is written while the read is ending, and row 3 below after ReadData has returned. Row
    // 2 was rejected in the normal way during the read and therefore comes first on disk.
    reader_->onRowsEnd = [&] { reader_->WriteRejectedLines(std::span(held).first(1)); };
    reader_->ReadData();
    reader_->WriteRejectedLines(std::span(held).subspan(1));
    EXPECT_EQ(OnDisk(), QByteArray("\"T-2-1\",\"T-2-2\"\r\n"
                                   "\"T-1-1\",\"T-1-2\"\r\n"
                                   "\"T-3-1\",\"T-3-2\"\r\n"));
    // Just row 2 went through SetRejectRecord; the two lines written later do not raise the count.
    EXPECT_EQ(reader_->RejectedRecords(), 1);
    // Nothing holds the file afterwards.
    TZubFileWriter other(Path(), TZubFileEncoding::ftUTF8, true);
}

// WriteRejected governs the file alone. The rows are still counted, and the file is not even
// created.
TEST_F(RejectedFileTest, NotWrittenWhenSwitchedOffButCounted) {
    reader_->WriteRejected = false;
    script_->records = {{"T", 2}};
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    RejectAll();
    reader_->ReadData();
    EXPECT_EQ(OnDisk(), QByteArray("<none>"));
    EXPECT_EQ(reader_->RejectedRecords(), 2);
}

// The folder does not exist and the reader does not create it, so the first rejected row fails to
// open the file. The error leaves ReadData as a ReaderError, and the reader counts as cancelled
// afterwards.
TEST_F(RejectedFileTest, FileThatCannotBeOpenedAbortsTheRead) {
    const QString bad = dir_.filePath(QStringLiteral("no/folder/r.tab"));
    reader_->SetRejectedFile(bad);
    script_->records = {{"T", 3}};
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    RejectAll();
    try {
        reader_->ReadData();
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Cannot access(Create) file of rejected records") + bad +
            QStringLiteral(" ")))
            << e.what();
    }
    EXPECT_TRUE(reader_->Cancel());
}

TEST_F(RejectedFileTest, FileHeldByAnotherWriterNamesTheCause) {
    // Keeps the file open for the whole test, so the reader's own attempt to open it is refused.
    TZubFileWriter holder(Path(), TZubFileEncoding::ftUTF8, true);
    script_->records = {{"T", 1}};
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    RejectAll();
    try {
        reader_->ReadData();
        FAIL();
    } catch (const ReaderError& e) {
        EXPECT_THAT(e.message().toStdString(), HasSubstr("File Is In Use:"));
    }
}

TEST_F(RejectedFileTest, EmptyNameTakesTheDefaultPathWhenOpened) {
    SetCommonDocumentsDir(dir_.path());
    // The folder has to be there beforehand, since opening the file does not create missing
    // folders.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Kornu/Mirelta/Logs")));
    // An empty name stands for the default file below the common documents folder. The name is
    // worked out when the file is opened, and RejectedFile() then returns the full path, even
    // after the folder setting has been put back.
    reader_->SetRejectedFile(QString());
    script_->records = {{"T", 1}};
    reader_->SetConnection(Rejecting(QStringLiteral("\""), QStringLiteral(",")));
    RejectAll();
    reader_->ReadData();
    SetCommonDocumentsDir(QString());
    const QString expected = dir_.path() + QStringLiteral("/Kornu/Mirelta/Logs/Rejected.tab");
    EXPECT_EQ(reader_->RejectedFile(), expected);
    EXPECT_TRUE(QFile::exists(expected));
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

class InterpreterTest : public DataReaderTest {
  protected:
    // Calls the reader the way a script interpreter would. The text "<not handled>" separates a
    // call the reader does not take from one it answers with an empty value; the optional flag
    // gives the same information directly.
    QString Ask(const char* name, std::vector<script::Variant> args, bool* handled = nullptr) {
        script::Variant value;
        const bool done = reader_->InterpreterGetValue(QString::fromLatin1(name), args, value);
        if (handled) {
            *handled = done;
        }
        return done ? value.ToText() : QStringLiteral("<not handled>");
    }
};

TEST_F(InterpreterTest, SystemVariables) {
    script_->records = {{"T", 1}};
    reader_->SetConnection(Tables(QStringLiteral("T")));
    reader_->ReadData();  // started on 5 March 2024 at 14:07:09
    // Parameters 7 and 8 feed SOURCE_FILE_NAME and SOURCE_TABLE_NAME. For the file the folder is
    // cut off, so /data/in/orders.csv is returned as orders.csv.
    reader_->SetParameter(7, QStringLiteral("/data/in/orders.csv"));
    reader_->SetParameter(8, QStringLiteral("Orders"));
    struct Case {
        const char* arg;
        QString value;
    };
    // Variable names are case-sensitive: system_date gives an empty text, as an unknown name does.
    // Both still count as handled.
    const Case cases[] = {
        {"SYSTEM_DATE", "20240305140709"}, {"system_date", ""}, {"SOURCE_FILE_NAME", "orders.csv"},
        {"SOURCE_TABLE_NAME", "Orders"},   {"BLOCKNUMBER", ""}, {"NO_SUCH_NAME", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask("GetSystemVariable", {script::Variant(c.arg)}), c.value) << c.arg;
    }
    // A call without the argument is refused rather than answered with an empty value.
    EXPECT_EQ(Ask("GETSYSTEMVARIABLE", {}), QStringLiteral("<not handled>"));
    EXPECT_FALSE(reader_->Parameter(0).isEmpty());
}

TEST_F(InterpreterTest, WriteToLogFromAScript) {
    reader_->SetConnection(Tables(QStringLiteral("T")));
    reader_->WriteReaderName = true;
    script::Program program;
    // Passes the calls the program cannot resolve itself on to the reader, so this test covers the
    // whole way from script text to log line.
    program.SetOnGetValue(
        [this](const QString& name, std::span<const script::Variant> args, script::Variant& value) {
            return reader_->InterpreterGetValue(name, args, value);
        });
    program.SetSource(QStringLiteral("WriteToLog('Warning', 'x')"));
    EXPECT_EQ(program.Run().ToText(), QString());
    EXPECT_EQ(log_, QStringList{"Warning|Reader:{Src}\tx"});
    // Starts as true, so the false expected below can come from nothing but the call.
    bool handled = true;
    Ask("WRITETOLOG", {script::Variant("a"), script::Variant("b"), script::Variant("c")}, &handled);
    EXPECT_FALSE(handled);
    // Arguments are turned into text before logging: Null gives an empty status, so the entry
    // starts with the bar, and the number 7 becomes "7".
    EXPECT_EQ(Ask("WriteToLog", {script::Variant::Null(), script::Variant(7)}), QString());
    EXPECT_EQ(log_.last(), QStringLiteral("|Reader:{Src}\t7"));
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

TEST_F(DataReaderTest, RowReaderThatFailsToStartIsNotKept) {
    int attempts = 0;
    // Replaces the fixture's factory for this id. It throws on the first call and works from the
    // second on, like a client library that becomes available later.
    registry_.Register(TRowReaderId::ODBC, [this, &attempts]() -> std::unique_ptr<TRowReader> {
        if (++attempts == 1) {
            throw ReaderError(QStringLiteral("client library missing"));
        }
        return std::make_unique<FakeRowReader>(script_, false);
    });
    script_->records = {{"T", 1}};
    reader_->SetConnection(Tables(QStringLiteral("T")));
    // The error reaches the caller and the failed reader is not remembered, so the next ReadData
    // asks the factory again instead of using a half-made one.
    EXPECT_THROW(reader_->ReadData(), ReaderError);
    EXPECT_FALSE(reader_->IsPrepared(TRowReaderId::ODBC));
    EXPECT_TRUE(reader_->ReadData());
    EXPECT_EQ(reader_->Records(), 1);
}

TEST_F(DataReaderTest, TextPositionInTenThousandths) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("p.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc\r\ndefgh\r\n");  // 12 bytes
    // Closing writes the buffered bytes out; the position is a share of the file's size, so all 12
    // must be on disk before the reader opens it.
    f.close();
    // Without an import file the call is allowed and leaves the position at 0.
    reader_->UpdateFilePosition();
    EXPECT_EQ(reader_->StatusInfo().Position, 0);
    reader_->SetImportFile(std::make_unique<TzubFileReader>(f.fileName()));
    // The line end is set before reading starts, so that ReadLine stops after the first CR and LF,
    // 5 bytes in.
    reader_->ImportFile()->SetLineTerminator(QStringLiteral("{CR}+{LF}"));
    reader_->ImportFile()->StartReading();
    QString line;
    reader_->ImportFile()->ReadLine(line);
    reader_->UpdateFilePosition();
    // 5 / 12 of 10000 is 4166.67, rounded to the nearest whole number, not cut off.
    EXPECT_EQ(reader_->StatusInfo().Position, 4167);  // 5 / 12
}

}  // namespace
}  // namespace kestrava
