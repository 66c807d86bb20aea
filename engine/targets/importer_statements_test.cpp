/*
 * Pins down the exact SQL texts and parameter numbers TImporterDM builds, how it splits scripts,
 * and its checks on keys and values. The fixture holds one BaseModule; a test gives it a
 * connection through Use, since the target kind decides the quotes and the name prefix, makes a
 * field list with Field and compares the results. The builders write the PIDs into the fields
 * passed in, so the tests look at the list after the call as well as at the text returned.
 */
#include <gtest/gtest.h>

#include "engine/targets/importer_dm.h"

namespace kestrava {
namespace {

// The base's own behaviour, without a database behind it.
class BaseModule : public TImporterDM {
  public:
    TZUBFieldDefs GetFieldsForTable(const QString&) override { return {}; }
    bool CheckUpdateKey() override { return false; }
    bool LoadData() override { return false; }
    bool UpdateData() override { return false; }
    bool DeleteData() override { return false; }
};

// By default a plain mapped column that is no key. `no` becomes FieldNo and so the number in :F1,
// which is not the PID: PIDs start at 0 and count only parameters.
TZUBFieldDef Field(int no, const char* name, bool key = false,
                   TFieldMapingType mapping = TFieldMapingType::fmtMappedTo,
                   const char* expression = "") {
    TZUBFieldDef f;
    f.FieldNo = no;
    f.FieldName = QString::fromLatin1(name);
    f.Key = key;
    f.MappingType = mapping;
    f.Expression = QString::fromLatin1(expression);
    return f;
}

// The server text matters for ODBC: the tests that expect names like [A] pass one that contains
// "SQL Server".
TWriterConnection Target(TDataTargetType kind, const char* server = "") {
    TWriterConnection c;
    c.ConnectionType = kind;
    c.ServerName = QString::fromLatin1(server);
    c.TargetTable = QStringLiteral("T");
    return c;
}

class StatementsTest : public ::testing::Test {
  protected:
    void Use(const TWriterConnection& c) { module.SetConnection(c); }
    BaseModule module;
};

TEST_F(StatementsTest, InsertTexts) {
    struct Case {
        const char* what;
        TWriterConnection target;
        bool odbc;
        const char* expected;
    };
    // CloseList turns the last comma into a blank and the text after the values starts with
    // another, hence the two blanks in "?,?,?  )". The comparison is exact, so a change to either
    // shows up here.
    const Case cases[] = {
        {"brackets, markers", Target(TDataTargetType::dtODBC, "DRIVER=SQL Server"), true,
         "insert into T ([A],[B],[C] ) values (?,?,?  )"},
        {"backquotes, numbered", Target(TDataTargetType::dtMySql), false,
         "insert into T (`A`,`B`,`C` ) values (:F1,:F2,:F3  )"},
        {"double quotes", Target(TDataTargetType::dtPostgreSQL), true,
         "insert into T (\"A\",\"B\",\"C\" ) values (?,?,?  )"},
        {"BDE prefixes the table", Target(TDataTargetType::dtBDE), false,
         "insert into T (T.\"A\",T.\"B\",T.\"C\" ) values (:F1,:F2,:F3  )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.target);
        TZUBFieldDefs fields{Field(1, "A"), Field(2, "B"), Field(3, "C")};
        EXPECT_EQ(module.CreateInsertStatement(fields, c.odbc), QString::fromLatin1(c.expected));
        EXPECT_EQ(fields[2].InsertPID, 2);
    }
}

TEST_F(StatementsTest, UnmappedAndSqlFunctionFields) {
    Use(Target(TDataTargetType::dtODBC, "SQL Server"));
    TZUBFieldDefs fields{Field(1, "A"), Field(2, "Skip", false, TFieldMapingType::fmtNotMapped),
                         Field(3, "Stamp", false, TFieldMapingType::fmtSqlFunction, "getdate()"),
                         Field(4, "C", false, TFieldMapingType::fmtCalculation)};
    EXPECT_EQ(module.CreateInsertStatement(fields, true),
              QStringLiteral("insert into T ([A],[Stamp],[C] ) values (?,getdate(),?  )"));
    EXPECT_EQ(fields[0].InsertPID, 0);
    EXPECT_EQ(fields[1].InsertPID, -1);
    EXPECT_EQ(fields[2].InsertPID, -1);
    // C is fourth in the list but owns the second `?`, so its PID is 1.
    EXPECT_EQ(fields[3].InsertPID, 1);
    EXPECT_EQ(module.CreateODBCProcedureCall(fields), QStringLiteral("{CALL T(?,getdate(),?  )}"));
}

TEST_F(StatementsTest, KeyStatements) {
    struct Case {
        const char* what;
        TWriterConnection target;
        bool odbc;
        const char* count;
        const char* update;
        const char* del;
    };
    // The blanks differ by builder: the ODBC count and update have one blank after AND, the ODBC
    // delete two, since only the delete passes BlankFirst = true. The numbered form brings its own
    // blank in all three. E is a key but unmapped, and so appears in none of the texts.
    const Case cases[] = {
        {"ODBC form", Target(TDataTargetType::dtODBC, "SQL Server"), true,
         "select count(*) as rec_count from T where [A]=? AND [B]=? ",
         " update T SET [C]=?,[D]=getdate()  Where [A]=? AND [B]=? ",
         "delete from T where  [A]=? AND  [B]=? "},
        {"numbered form", Target(TDataTargetType::dtPostgreSQL), false,
         "select count(*) as rec_count from T where  \"A\"=:F1 AND  \"B\"=:F2 ",
         " update T SET  \"C\"=:F3,\"D\"=getdate()  Where  \"A\"=:F1 AND  \"B\"=:F2 ",
         "delete from T where  \"A\"=:F1 AND  \"B\"=:F2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Use(c.target);
        TZUBFieldDefs fields{Field(1, "A", true), Field(2, "B", true), Field(3, "C"),
                             Field(4, "D", false, TFieldMapingType::fmtSqlFunction, "getdate()"),
                             Field(5, "E", true, TFieldMapingType::fmtNotMapped)};
        EXPECT_EQ(module.CreateCountStatement(fields, c.odbc), QString::fromLatin1(c.count));
        EXPECT_EQ(module.CreateUpdateStatement(fields, c.odbc), QString::fromLatin1(c.update));
        EXPECT_EQ(module.CreateDeleteStatement(fields, c.odbc), QString::fromLatin1(c.del));
        // The SET fields are numbered first, the keys after them.
        EXPECT_EQ(fields[2].UpdatePID, 0);
        EXPECT_EQ(fields[0].UpdatePID, 1);
        EXPECT_EQ(fields[1].UpdatePID, 2);
        // D stands in the SET list as getdate() but binds nothing; E is not in the statement at
        // all. Both end at -1.
        EXPECT_EQ(fields[3].UpdatePID, -1);
        EXPECT_EQ(fields[4].UpdatePID, -1);
        // B is the second key, so it is 1 here but 2 in the update, where C comes before it: a PID
        // belongs to one statement.
        EXPECT_EQ(fields[1].CountPID, 1);
        EXPECT_EQ(fields[1].DeletePID, 1);
        EXPECT_EQ(fields[2].CountPID, -1);
    }
}

TEST_F(StatementsTest, NoKeyLeavesOneEqualsOne) {
    Use(Target(TDataTargetType::dtODBC, "SQL Server"));
    TZUBFieldDefs fields{Field(1, "A")};
    // With no condition the text ends right after 1=1; with one, the blank before the removed term
    // stays, as in the texts above.
    EXPECT_EQ(module.CreateCountStatement(fields, true),
              QStringLiteral("select count(*) as rec_count from T where 1=1"));
}

TEST_F(StatementsTest, AClosingQuoteInANameIsDoubled) {
    Use(Target(TDataTargetType::dtODBC, "SQL Server"));
    TZUBFieldDefs brackets{Field(1, "a]b")};
    EXPECT_EQ(module.CreateInsertStatement(brackets, true),
              QStringLiteral("insert into T ([a]]b] ) values (?  )"));
    Use(Target(TDataTargetType::dtPostgreSQL));
    TZUBFieldDefs quotes{Field(1, "a\"b")};
    EXPECT_EQ(module.CreateInsertStatement(quotes, true),
              QStringLiteral("insert into T (\"a\"\"b\" ) values (?  )"));
}

TEST_F(StatementsTest, UserStatementsKeepTheNumbering) {
    TWriterConnection c = Target(TDataTargetType::dtODBC, "SQL Server");
    c.UseUserDefinedSQL = true;
    // The parameters of these texts follow the order of the built ones: K, V for the insert and V,
    // K for the update. The PIDs checked below describe just that: V has InsertPID 1 and K has
    // UpdatePID 1.
    c.SqlInsert = QStringLiteral("exec ins ?, ?");
    c.SqlCount = QStringLiteral("select count(*) from X where k=?");
    c.SqlUpdate = QStringLiteral("update X set v=? where k=?");
    c.SqlDelete = QStringLiteral("delete from X where k=?");
    c.TransformationType = TTransformationType::ttADDUPDATE;
    Use(c);
    TZUBFieldDefs fields{Field(1, "K", true), Field(2, "V")};
    module.CreateStatements(fields, true);
    EXPECT_EQ(module.InsertSQL, c.SqlInsert);
    EXPECT_EQ(module.CountSQL, c.SqlCount);
    EXPECT_EQ(module.UpdateSQL, c.SqlUpdate);
    EXPECT_TRUE(module.DeleteSQL.isEmpty());
    EXPECT_EQ(fields[1].InsertPID, 1);
    EXPECT_EQ(fields[0].UpdatePID, 1);
}

TEST_F(StatementsTest, StatementsByTransformation) {
    using T = TTransformationType;
    struct Case {
        T type;
        bool insert, count, update, del;
    };
    const Case cases[] = {
        {T::ttADD, true, false, false, false},     {T::ttADDONLY, true, true, false, false},
        {T::ttADDUPDATE, true, true, true, false}, {T::ttUPDATE, false, false, true, false},
        {T::ttDELETE, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TWriterConnection target = Target(TDataTargetType::dtODBC, "SQL Server");
        target.TransformationType = c.type;
        Use(target);
        TZUBFieldDefs fields{Field(1, "K", true), Field(2, "V")};
        module.CreateStatements(fields, true);
        // The module is reused, so an expected false also shows that CreateStatements cleared the
        // text of the case before: ttUPDATE follows ttADDUPDATE, which had filled InsertSQL and
        // CountSQL.
        EXPECT_EQ(!module.InsertSQL.isEmpty(), c.insert);
        EXPECT_EQ(!module.CountSQL.isEmpty(), c.count);
        EXPECT_EQ(!module.UpdateSQL.isEmpty(), c.update);
        EXPECT_EQ(!module.DeleteSQL.isEmpty(), c.del);
    }
    // The transformation type is left at its default, which must be one that inserts, or InsertSQL
    // would stay empty.
    TWriterConnection procedure = Target(TDataTargetType::dtODBC, "SQL Server");
    procedure.TableType = TTargetTableType::ttStoredProcedure;
    Use(procedure);
    TZUBFieldDefs fields{Field(1, "K", true), Field(2, "V")};
    module.CreateStatements(fields, true);
    EXPECT_EQ(module.InsertSQL, QStringLiteral("{CALL T(?,?  )}"));
}

TEST_F(StatementsTest, ScriptParts) {
    struct Case {
        const char* what;
        const char* separator;
        QStringList lines;
        QStringList parts;
    };
    // In the first case " go " matches GO once trimmed and put in upper case, and the GO at the
    // end leaves an empty part that is dropped. In the fourth, the two empty lines after b split
    // twice, with nothing between them to keep.
    const Case cases[] = {
        {"separator ignores case and blanks", "GO", {"a", " go ", "b", "c", "GO"}, {"a", "b\nc"}},
        {"rest without separator", "/", {"a", "/", "b"}, {"a", "b"}},
        {"blank parts dropped", "/", {"/", "  ", "/", "a"}, {"a"}},
        {"empty separator: empty lines split", "", {"a", "", "b", "", "", "c"}, {"a", "b", "c"}},
        {"no text", "GO", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWriterConnection target = Target(TDataTargetType::dtODBC);
        target.SQL_SEPARATOR = QString::fromLatin1(c.separator);
        Use(target);
        EXPECT_EQ(module.ScriptParts(c.lines), c.parts);
    }
}

TEST_F(StatementsTest, ScriptVariablesReplacedInTheWholeText) {
    TWriterConnection target = Target(TDataTargetType::dtODBC);
    target.SQL_SEPARATOR = QStringLiteral("GO");
    Use(target);
    // The separator exists only after the replacement. If the lines were split first, no line
    // would match GO and a single part of three lines would come out.
    module.SetOnReplaceVariables([](const QString& text) {
        QString out = text;
        return out.replace(QStringLiteral("%SEP%"), QStringLiteral("GO"));
    });
    EXPECT_EQ(
        module.ScriptParts({QStringLiteral("a"), QStringLiteral("%SEP%"), QStringLiteral("b")}),
        (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(StatementsTest, AnUnmappedKeyIsNoUpdateKey) {
    TWriterConnection target = Target(TDataTargetType::dtODBC);
    target.TransformationType = TTransformationType::ttUPDATE;
    Use(target);
    TZUBFieldDefs fields{Field(1, "K", true, TFieldMapingType::fmtNotMapped), Field(2, "V")};
    module.SetFieldsList(fields, QStringLiteral("T"));
    QString error;
    // K is flagged as a key, yet the update condition skips unmapped fields and would be left with
    // no key, so StartLoad has to refuse.
    EXPECT_FALSE(module.StartLoad({}, error));
    EXPECT_EQ(error, QStringLiteral("No Update Key Field Was specified"));
    // Changed in the caller's list, with no second SetFieldsList: the test relies on the module
    // working on that same list, which therefore has to live as long as the module uses it.
    fields[0].MappingType = TFieldMapingType::fmtMappedTo;
    EXPECT_TRUE(module.StartLoad({}, error));
}

// With every mapped column a key there is nothing else to set: the keys are
// set to themselves, so the statement stays valid and binds only the keys.
TEST_F(StatementsTest, AnUpdateOfKeysOnlySetsTheKeysToThemselves) {
    Use(Target(TDataTargetType::dtODBC, "SQL Server"));
    TZUBFieldDefs fields{Field(1, "A]b", true), Field(2, "B", true),
                         Field(3, "C", false, TFieldMapingType::fmtNotMapped)};
    // Each self-assignment starts with a blank and the last comma becomes one, which gives the two
    // blanks on either side of the SET list. The name is quoted wherever it stands, so its bracket
    // is doubled three times here.
    EXPECT_EQ(module.CreateUpdateStatement(fields, true),
              " update T SET  [A]]b]=[A]]b], [B]=[B]  Where [A]]b]=? AND [B]=? ");
    EXPECT_EQ(fields[0].UpdatePID, 0);
    EXPECT_EQ(fields[1].UpdatePID, 1);
}

TEST_F(StatementsTest, TheBaseValidatesByColumnTypeAndLogsTheRow) {
    std::vector<TLogMessage> log;
    module.SetonWriteToLog([&](const TLogMessage& m) { log.push_back(m); });
    Use(Target(TDataTargetType::dtODBC));
    TZUBFieldDefs fields{Field(1, "S"), Field(2, "Code")};
    fields[0].DataType = QStringLiteral("SMALLINT");
    fields[0].ValFieldType = TZubFieldType::dftSmallInt;
    fields[1].DataType = QStringLiteral("VARCHAR");
    fields[1].ValFieldType = TZubFieldType::dftString;
    fields[1].Length = 2;
    module.SetFieldsList(fields, QStringLiteral("T"));
    module.SetSourceRecordNo(4);
    // 40000 lies above 32767, the largest signed 16-bit value, so it is refused; 7 then passes and
    // adds nothing to the log, which must hold one entry.
    fields[0].StrValue = QStringLiteral("40000");
    fields[1].StrValue = QStringLiteral("abc");
    EXPECT_FALSE(module.AssignFieldValue(fields[0]));
    fields[0].StrValue = QStringLiteral("7");
    EXPECT_TRUE(module.AssignFieldValue(fields[0]));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(
        log[0].MessageText,
        QStringLiteral("Record/Line:4 Record Rejected: Field: Value '40000' is too big for type "
                       "SMALLINT for  field S"));

    // The Salesforce target checks the length of every field that has one,
    // whatever its type.
    Use(Target(TDataTargetType::dtSalesForce));
    // The column still has Length 2 from above and "abc" has three characters, so the field is
    // refused although it is now an integer.
    fields[1].DataType = QStringLiteral("INTEGER");
    fields[1].ValFieldType = TZubFieldType::dftInteger;
    module.SetFieldsList(fields, QStringLiteral("T"));
    EXPECT_FALSE(module.AssignFieldValue(fields[1]));
    // The refused value is left as it was, not cut to two characters.
    EXPECT_EQ(fields[1].StrValue, QStringLiteral("abc"));
}

}  // namespace
}  // namespace kestrava
