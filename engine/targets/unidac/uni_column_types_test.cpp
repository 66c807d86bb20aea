// Values through the job driver into every target database as their columns
// hold them: dates, times and time stamps each as its own type, decimals
// with every digit, dates that are not on the calendar refused by their
// field, and the checks of each field as wide as its real column.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"

namespace kestrava::unitest {
namespace {

class UniColumnTypes : public ::testing::Test {
  protected:
    virtual Backend backend() const = 0;

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        target_ = TestTarget(backend(), dir_);
        KESTRAVA_UNI_TARGET_OR_SKIP(target_);
    }

    QString N(const QString& name) const { return Folded(backend(), name); }

    // A new table of a name of its own with `columns` after its key ID.
    QString Table(const QString& columns) {
        static int tables = 0;
        const QString name =
            N(QStringLiteral("Types_%1_%2").arg(ProcessTag()).arg(++tables));
        db::Session::open(target_->settings)
            ->execute("CREATE TABLE " + name + " (ID INTEGER NOT NULL PRIMARY KEY, " + columns +
                      ")");
        return name;
    }

    // Runs a job from `csv` (a header line of the source fields, then the
    // rows) into `table` with `blocks` (ID is mapped already); the job log.
    QString Run(const QString& table, const QByteArray& csv, const QString& blocks,
                bool succeeds = true) {
        const QString source = dir_.filePath("values.csv");
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(csv);
        f.close();
        QFile::remove(dir_.filePath("job.log"));
        QString fields;
        for (const QByteArray& name : csv.left(csv.indexOf('\r')).split(',')) {
            fields += ":" + QString::fromLatin1(name) + "=[0,0]\n";
        }
        const QString script =
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\n"
            "FooterLines=0\nSourceFile=" +
            source + "\n\nSourceFields\n\n" + fields +
            "\nDataTarget\n\nDataTargetType=" + target_->kind + "\nServer=" + target_->server +
            "\nPort=" + (target_->port.isEmpty() ? QStringLiteral("0") : target_->port) +
            "\nDatabase=" + target_->database + "\nUserName=" + target_->user +
            "\nPassword=" + target_->password + "\nTargetTable=" + table +
            "\nTransformationType=ADD\nCommitData=True\n\n" +
            Block(N("ID"), "Mapped To", "ID", {}) + blocks + "\nSqlBefore\n\nSqlAfter\n";
        QString error;
        EXPECT_EQ(RunJob(script, dir_, error), succeeds) << error.toStdString();
        return ReadFile(dir_.filePath("job.log"));
    }

    std::string Rows(const QString& select) const { return ReadRows(*target_, select); }

    QTemporaryDir dir_;
    std::optional<Target> target_;
};

// The messages of the log, without status and time.
QStringList Messages(const QString& log, const QString& status) {
    QStringList out;
    for (const QString& line : log.split(u'\n')) {
        if (line.section(u'\t', 0, 0) == status) {
            out << line.section(u'\t', 2).trimmed();
        }
    }
    return out;
}

// A decimal's digits as the databases write them differ only in trailing
// zeros.
std::string WithoutTrailingZeros(std::string rows) {
    std::string out;
    std::size_t i = 0;
    while (i < rows.size()) {
        const std::size_t end = rows.find_first_of("|\n", i);
        std::string value = rows.substr(i, end == std::string::npos ? std::string::npos : end - i);
        const bool number =
            !value.empty() && value.find_first_not_of("-0123456789.") == std::string::npos;
        if (number && value.find('.') != std::string::npos) {
            value.erase(value.find_last_not_of('0') + 1);
            if (value.back() == '.') {
                value.pop_back();
            }
        }
        out += value;
        if (end == std::string::npos) {
            break;
        }
        out += rows[end];
        i = end + 1;
    }
    return out;
}

class UniColumnTypesByPath : public UniColumnTypes,
                             public ::testing::WithParamInterface<std::tuple<Backend, Path>> {
  protected:
    Backend backend() const override { return std::get<0>(GetParam()); }
    bool loader() const { return std::get<1>(GetParam()) == Path::Loader; }
};

// A DATE gets a date, a TIME a time and a time stamp both, from before 1900
// to the calendar's last day; a decimal keeps every digit its column holds. An ISO time stamp with its "T" keeps its
// time.
TEST_P(UniColumnTypesByPath, EachColumnGetsItsOwnTypeAndEveryDigit) {
    const bool mariadb = backend() == Backend::MariaDb;
    const bool firebird = backend() == Backend::Firebird;
    const QString time = mariadb                            ? "TIME(3)"
                         : backend() == Backend::PostgreSql ? "TIME(3)"
                                                            : "TIME";
    const QString stamp = mariadb ? "DATETIME(3)" : "TIMESTAMP";
    // Firebird's exact numbers hold 18 digits.
    const QString amount = firebird ? "NUMERIC(18,2)" : "NUMERIC(30,10)";
    const QString table =
        Table("D DATE, T " + time + ", TS " + stamp + ", AMOUNT " + amount + ", SRC VARCHAR(10)");
    QString blocks = Block(N("D"), "Mapped To", "D", {}) + Block(N("T"), "Mapped To", "T", {}) +
                     Block(N("TS"), "Mapped To", "TS", {}) +
                     Block(N("AMOUNT"), "Mapped To", "AMOUNT", {});
    if (!loader()) {
        // An SQL function keeps the job off the loader.
        blocks += Block(N("SRC"), "Sql Function", {}, "'sql'");
    }
    const QString log = Run(table,
                            "ID,D,T,TS,AMOUNT\r\n"
                            "1,2024-01-31,10:20:30,2015-12-31T10:20:30.125,123456789012345.67\r\n"
                            "2,2024-02-29,23:59:59.5,2024-02-29,9007199254740993\r\n"
                            "3,1999-12-31,00:00:01,1999-12-31 23:59:59,-0.01\r\n"
                            "4,1865-04-15,06:07:08.001,1865-04-15 06:07:08.25,7\r\n"
                            "5,9999-12-31,23:59:59.999,9999-12-31 23:59:59.999,-2\r\n",
                            blocks);
    EXPECT_TRUE(Messages(log, "Error").isEmpty()) << log.toStdString();
    EXPECT_EQ(
        WithoutTrailingZeros(Rows("SELECT ID, D, T, TS, AMOUNT FROM " + table + " ORDER BY ID")),
        "1|2024-01-31|10:20:30|2015-12-31 10:20:30.125|123456789012345.67\n"
        "2|2024-02-29|23:59:59.500|2024-02-29 00:00:00|9007199254740993\n"
        "3|1999-12-31|00:00:01|1999-12-31 23:59:59|-0.01\n"
        "4|1865-04-15|06:07:08.001|1865-04-15 06:07:08.250|7\n"
        "5|9999-12-31|23:59:59.999|9999-12-31 23:59:59.999|-2")
        << log.toStdString();
}

// The century window is for years written short: a year of four digits
// below 100 is stored as written, with or without a Format.
TEST_P(UniColumnTypesByPath, YearsWrittenInFullAreNotWidened) {
    const QString stamp = backend() == Backend::MariaDb ? "DATETIME" : "TIMESTAMP";
    const QString table = Table("D DATE, TS " + stamp + ", E DATE, F DATE, SRC VARCHAR(10)");
    QString blocks = Block(N("D"), "Mapped To", "D", {}) + Block(N("TS"), "Mapped To", "TS", {}) +
                     Block(N("E"), "Mapped To", "E", {}, "YYYY-MM-DD") +
                     Block(N("F"), "Mapped To", "F", {}, "DD/MM/YY");
    if (!loader()) {
        blocks += Block(N("SRC"), "Sql Function", {}, "'sql'");
    }
    const QString log = Run(table,
                            "ID,D,TS,E,F\r\n"
                            "1,0001-01-01,0001-01-01 00:00:01,0001-01-01,31/12/99\r\n"
                            "2,0099-12-31,0099-12-31 23:59:59,0099-12-31,01/01/05\r\n"
                            "3,0100-01-01,0050-06-15 12:00:00,0049-02-28,28/02/49\r\n",
                            blocks);
    EXPECT_TRUE(Messages(log, "Error").isEmpty()) << log.toStdString();
    EXPECT_EQ(Rows("SELECT ID, D, TS, E, F FROM " + table + " ORDER BY ID"),
              "1|0001-01-01|0001-01-01 00:00:01|0001-01-01|1999-12-31\n"
              "2|0099-12-31|0099-12-31 23:59:59|0099-12-31|2005-01-01\n"
              "3|0100-01-01|0050-06-15 12:00:00|0049-02-28|2049-02-28")
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Databases, UniColumnTypesByPath,
                         ::testing::Combine(::testing::Values(Backend::SQLite, Backend::PostgreSql,
                                                              Backend::MariaDb, Backend::Firebird),
                                            ::testing::Values(Path::Loader, Path::Statement)),
                         [](const ::testing::TestParamInfo<std::tuple<Backend, Path>>& info) {
                             return BackendName({std::get<0>(info.param), info.index}) +
                                    (std::get<1>(info.param) == Path::Loader ? "Loader"
                                                                             : "Statement");
                         });

class UniColumnTypesByBackend : public UniColumnTypes,
                                public ::testing::WithParamInterface<Backend> {
  protected:
    Backend backend() const override { return GetParam(); }
};

// A date or time that does not exist, or a value that does not match its
// mask entirely, is an error of its field: the error policy applies and the
// log names the field and the value as written; nothing stands in for it.
TEST_P(UniColumnTypesByBackend, DatesNotOnTheCalendarAreErrorsOfTheirField) {
    const QString stamp = GetParam() == Backend::MariaDb ? "DATETIME" : "TIMESTAMP";
    const QString table = Table("D DATE, TS " + stamp + ", E DATE");
    // The type as the catalogue names it.
    const QString stampType =
        GetParam() == Backend::PostgreSql ? "TIMESTAMP WITHOUT TIME ZONE" : stamp;
    const QString blocks =
        Block(N("D"), "Mapped To", "D", {}) +
        Block(N("TS"), "Mapped To", "TS", {}, {}, {}, "Ignore", false, "Set To Null") +
        Block(N("E"), "Mapped To", "E", {}, "DD/MM/YYYY", {}, "Ignore", false, "Set To Null");
    const QString log = Run(table,
                            "ID,D,TS,E\r\n"
                            "1,2024-02-30,2024-01-31 10:00:00,25/08/1997\r\n"
                            "2,2024-01-31,2024-01-31 25:61:61,25/08/19x7\r\n"
                            "3,2024-01-31,0000-00-00 00:00:00,12/25/1997\r\n"
                            "4,2024-01-31,2015-12-31T10:20:30,25/08/1997 10:00\r\n",
                            blocks);
    EXPECT_EQ(Rows("SELECT ID, D, TS, E FROM " + table + " ORDER BY ID"),
              "2|2024-01-31|<null>|<null>\n"
              "3|2024-01-31|<null>|<null>\n"
              "4|2024-01-31|2015-12-31 10:20:30|<null>")
        << log.toStdString();
    const QString d = N("D");
    const QString ts = N("TS");
    const QString e = N("E");
    EXPECT_EQ(Messages(log, "Error"),
              QStringList({"Record/Line:1 Record rejected : Not a date or time (the field has "
                           "no Format) for  field " +
                           d + "(DATE) value 2024-02-30"}))
        << log.toStdString();
    const QString tsFormat = ": Not a date or time (the field has no Format) for  field " + ts +
                             "(" + stampType + ") value ";
    const QString eFormat = ": Can't apply format DD/MM/YYYY for  field " + e + "(DATE) value ";
    EXPECT_EQ(Messages(log, "Warning"),
              QStringList({"Record/Line:2" + tsFormat + "2024-01-31 25:61:61, set to null",
                           "Record/Line:2" + eFormat + "25/08/19x7, set to null",
                           "Record/Line:3" + tsFormat + "0000-00-00 00:00:00, set to null",
                           "Record/Line:3" + eFormat + "12/25/1997, set to null",
                           "Record/Line:4" + eFormat + "25/08/1997 10:00, set to null"}))
        << log.toStdString();
}

// Each field is checked against what its column really holds.
TEST_P(UniColumnTypesByBackend, ChecksFollowTheRealColumn) {
    const Backend b = GetParam();
    const bool sqlite = b == Backend::SQLite;
    const bool firebird = b == Backend::Firebird;
    struct Value {
        const char* text;
        bool accepted;
    };
    struct Case {
        std::vector<Backend> on;
        const char* type;
        std::vector<Value> values;
    };
    const std::vector<Backend> all = {Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                      Backend::Firebird};
    const std::vector<Case> cases = {
        // SQLite's integers have 64 bits.
        {{Backend::SQLite},
         "INTEGER",
         {{"3000000000", true}, {"-9223372036854775808", true}, {"9223372036854775808", false}}},
        {{Backend::PostgreSql, Backend::MariaDb, Backend::Firebird},
         "INTEGER",
         {{"2147483647", true}, {"3000000000", false}}},
        {{Backend::MariaDb},
         "INT UNSIGNED",
         {{"3000000000", true}, {"4294967295", true}, {"-1", false}}},
        {{Backend::MariaDb}, "BIGINT UNSIGNED", {{"18446744073709551615", true}, {"-1", false}}},
        {{Backend::MariaDb}, "TINYINT", {{"-5", true}, {"127", true}, {"128", false}}},
        {{Backend::MariaDb}, "TINYINT UNSIGNED", {{"200", true}, {"-1", false}}},
        // Lengths count characters as the databases do, not UTF-16 units.
        {all, "VARCHAR(3)", {{"😀😀😀", true}, {"Zoë", true}, {sqlite ? "" : "😀😀😀x", false}}},
        // Precision and scale, as the database keeps the number: SQLite as
        // a whole number or a double, Firebird as a whole number of the
        // width its precision gives.
        {all,
         "NUMERIC(10,2)",
         {{"12345678.99", true},
          {"1.234", sqlite},
          {"123456789", sqlite || firebird},
          {"12345678901234567890.5", false}}},
        {{Backend::Firebird}, "NUMERIC(4,2)", {{"327.67", true}, {"327.68", false}}},
    };
    for (const Case& c : cases) {
        if (std::find(c.on.begin(), c.on.end(), b) == c.on.end()) {
            continue;
        }
        SCOPED_TRACE(c.type);
        const QString table = Table("V " + QString::fromLatin1(c.type));
        QByteArray csv = "ID,V\r\n";
        std::string expected;
        int id = 0;
        for (const Value& v : c.values) {
            if (*v.text == '\0') {
                continue;
            }
            csv += QByteArray::number(++id) + "," + v.text + "\r\n";
            if (v.accepted) {
                // Appended piece by piece: GCC 12 at -O3 sees an overflow in
                // the temporaries of a + chain that is not there.
                if (!expected.empty()) {
                    expected += '\n';
                }
                expected += std::to_string(id);
                expected += '|';
                expected += v.text;
            }
        }
        const QString log = Run(table, csv, Block(N("V"), "Mapped To", "V", {}));
        EXPECT_EQ(WithoutTrailingZeros(Rows("SELECT ID, V FROM " + table + " ORDER BY ID")),
                  expected)
            << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, UniColumnTypesByBackend,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSql, Backend::MariaDb,
                                           Backend::Firebird),
                         BackendName);

}  // namespace
}  // namespace kestrava::unitest
