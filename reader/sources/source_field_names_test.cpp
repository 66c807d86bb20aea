// What a check of a job script learns of a source's field names before the
// job runs, against what the job's start says with the same script.
#include "reader/sources/source_field_names.h"

#include <gtest/gtest.h>

#include "platform/db/session.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "reader/sources/listeners/http_source.h"

namespace kestrava {
namespace {

using testing::TestDatabase;

// Builds the field list a job script would hand to the reader, with only the names filled in.
std::shared_ptr<TFieldMaps> Listed(const QStringList& names) {
    auto fields = std::make_shared<TFieldMaps>();
    for (const QString& name : names) {
        TFieldMap f;
        f.FieldName = name;
        fields->push_back(f);
    }
    return fields;
}

TEST(SourceFieldNamesTest, FixedLayoutsAreKnownWithoutOpeningAnything) {
    using K = TDataSourceType;
    // `first` holds just the opening names of a layout and `count` its full size, so long layouts
    // need not be spelled out. `adSource` matters to the directory kind alone.
    struct Case {
        K kind;
        int adSource;
        QStringList first;
        qsizetype count;
    };
    // The directory kind appears twice because its number selects the layout: 0 gives the 24 user
    // attributes, 3 the group and user pair.
    const Case cases[] = {
        {K::dsHL7, 0, {"[Data]"}, 1},
        {K::dsHTTP, 0, {"[URI]", "[Host]", "[Command]", "[Query]", "[FileName]", "[FileData]"}, 6},
        {K::dsEmail,
         0,
         {"[EMail No]", "[UID]", "[Date Sent]", "[From]", "[Priority]", "[Subject]"},
         28},
        {K::dsImap, 0, {"[EMail No]"}, 28},
        {K::dsFileSystem, 0, {"[Directory]", "[File Name]", "[Size]"}, 10},
        {K::dsMQ, 0, {"[Label]", "[Body]", "[Priority]", "[Sent Time]", "[Arrive Time]"}, 5},
        {K::dsEventLog, 0, {"[LogName]", "[ID]", "[Type]"}, 10},
        {K::dsRSS, 0, {"[guid]", "[category]", "[Author]"}, 7},
        {K::dsActiveDirectory, 0, {"[distinguishedName]", "[cn]"}, 24},
        {K::dsActiveDirectory, 3, {"[Group]", "[User]"}, 2},
    };
    for (const Case& k : cases) {
        TReaderConnection c;
        c.ConnectionType = k.kind;
        c.ADSource = k.adSource;
        // Nothing there to open: a layout that tried would fail.
        c.Server = "no-such-host.invalid";
        c.SourceFile = "http://no-such-host.invalid/feed";
        c.QueueName = "/kx-no-such-queue";
        const auto names = FixedLayoutFieldNames(c);
        ASSERT_TRUE(names) << int(k.kind);
        EXPECT_EQ(names->mid(0, k.first.size()), k.first) << int(k.kind);
        EXPECT_EQ(names->size(), k.count) << int(k.kind);
    }
    TReaderConnection c;
    // Directory sources run from 0 to 4, so 9 reaches the default branch of LayoutOf, which
    // throws.
    c.ADSource = 9;
    c.ConnectionType = K::dsActiveDirectory;
    EXPECT_ANY_THROW(FixedLayoutFieldNames(c)) << "an unknown directory source";
    // These kinds have no fixed layout. The database ones among them do name their fields, but
    // only after opening, so they too give nullopt here.
    for (K kind : {K::dsText, K::dsExcel, K::dsXML, K::dsPostgreSQL, K::dsODBC}) {
        c.ConnectionType = kind;
        EXPECT_FALSE(FixedLayoutFieldNames(c)) << int(kind);
    }
}

TEST(SourceFieldNamesTest, AMissingFieldIsSaidInTheWordsTheJobFailsWith) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsHTTP;
    const QStringList names = *FixedLayoutFieldNames(c);
    // Case, brackets and blanks aside, as the job binds them.
    EXPECT_TRUE(MissingSourceFields({"query", " [URI] ", "[FILEDATA]"}, names).isEmpty());
    EXPECT_TRUE(MissingSourceFields({}, names).isEmpty());

    // "[Query]" is in the HTTP layout and the other two are not, so two lines are expected, in the
    // order of this list.
    const QStringList listed{"[Query]", "[Message]", "Body"};
    const QStringList lines = MissingSourceFields(listed, names);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], ReaderMessages::NoSuchSourceField("[Message]", names));
    EXPECT_EQ(lines[1], ReaderMessages::NoSuchSourceField("Body", names));

    // The job's start with the same list fails on the first of them.
    TDataReader reader;
    reader.SetSourceFields(Listed(listed));
    try {
        // Calling the define function directly binds the listed fields as the job's start does,
        // without a listener having to run. It throws at "[Message]", the first missing name,
        // hence the comparison with lines[0] alone.
        DefineHTTPFields(reader);
        ADD_FAILURE() << "the job took a field the source lacks";
    } catch (const ReaderError& e) {
        EXPECT_EQ(e.Message(), lines[0]);
    }
}

// Runs its tests once per database, on a small table that SetUp builds afresh, so that the names
// learned beforehand can be compared with what a real read reports.
class SourceFieldNamesDatabaseTest : public ::testing::TestWithParam<TestDatabase> {
  protected:
    void SetUp() override {
        auto source = testing::TestDatabaseSource(GetParam());
        if (!source) {
            // A database that is not configured skips its tests, unless the variable demands
            // servers, in which case it fails them. Both macros return from SetUp, so `*source`
            // below is reached only with a value.
            if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
                FAIL() << testing::kNoTestDatabase;
            }
            GTEST_SKIP() << testing::kNoTestDatabase;
        }
        // SQLite and Firebird work on files of the test program's own;
        // PostgreSQL and MariaDB in the test's own database.
        source_ = *source;
        source_.Tables = "kx_sfn";
        try {
            // Clears a table left by an earlier run. On a fresh database the drop fails, and that
            // error is expected and ignored.
            testing::ExecOn(source_, {"DROP TABLE kx_sfn"});
        } catch (const db::Error&) {
        }
        testing::ExecOn(source_, {"CREATE TABLE kx_sfn (a INTEGER, b VARCHAR(5), c INTEGER)",
                                  "INSERT INTO kx_sfn VALUES (1, 'x', 3)"});
    }

    // The error the job's read of `c` with `listed` ends with; empty when
    // it read the rows.
    static QString JobError(const TReaderConnection& c, const QStringList& listed) {
        TDataReader reader;
        reader.SetConnection(c);
        reader.SetSourceFields(Listed(listed));
        // Only a ReaderError becomes the result; another exception leaves the function and fails
        // the test.
        try {
            reader.ReadData();
        } catch (const ReaderError& e) {
            return e.Message();
        }
        return QString();
    }

    TReaderConnection source_;
};

TEST_P(SourceFieldNamesDatabaseTest, ATableOrASelectIsOpenedForItsColumnsOnly) {
    // `table` chooses between reading the table and running the select. Every name in `good`
    // exists there, and `bad` contains exactly one that does not.
    struct Case {
        bool table;
        QStringList good;
        QStringList bad;
    };
    // The table has a, b and c, so "zz" is the missing one. The select renames c to x, so there
    // "[X]" is found and "c" is missing although the table has it.
    const Case cases[] = {
        {true, {"c", "[A]"}, {"c", "zz", "[b]"}},
        {false, {"[X]", "a"}, {"c", "a"}},
    };
    for (const Case& k : cases) {
        TReaderConnection c = source_;
        c.IsTable = k.table;
        // Set in both cases, since IsTable decides whether it is used.
        c.SelectStatement = "SELECT c AS x, a FROM kx_sfn";
        const QStringList names = OpenSourceFieldNames(c);
        EXPECT_TRUE(MissingSourceFields(k.good, names).isEmpty()) << names.join(", ").toStdString();
        const QStringList lines = MissingSourceFields(k.bad, names);
        // The job stops at its first missing field, so exactly one line can be compared with its
        // error.
        ASSERT_EQ(lines.size(), 1) << names.join(", ").toStdString();
        EXPECT_EQ(lines[0], JobError(c, k.bad));
        EXPECT_EQ(JobError(c, k.good), "");
    }
}

TEST_P(SourceFieldNamesDatabaseTest, ASourceThatDoesNotOpenSaysWhy) {
    TReaderConnection c = source_;
    // Only the table name is wrong; the database itself can be reached, so the reason must come
    // from opening the table.
    c.Tables = "kx_sfn_none";
    try {
        OpenSourceFieldNames(c);
        ADD_FAILURE() << "a table that is not there named fields";
    } catch (const ReaderError& e) {
        // Case is ignored because a database may fold the table's name in its error text.
        EXPECT_TRUE(e.Message().contains("kx_sfn_none", Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
}

// The generator puts the database's name into the test's name, so a failure shows which one it was
// on.
INSTANTIATE_TEST_SUITE_P(Databases, SourceFieldNamesDatabaseTest,
                         ::testing::Values(TestDatabase::SQLite, TestDatabase::PostgreSql,
                                           TestDatabase::MariaDb, TestDatabase::Firebird),
                         [](const auto& info) { return testing::TestDatabaseName(info.param); });

}  // namespace
}  // namespace kestrava
