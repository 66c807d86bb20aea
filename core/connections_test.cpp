// Every field of the connection records, through the two routines that
// handle each of them: the settings line (source record) and the conversion
// of a target record into a source record. A field left out of either, or
// written into another field's place, fails here.
#include <gtest/gtest.h>

#include <QStringList>
#include <type_traits>

#include "core/connection/settings_line.h"
#include "core/reader_connection.h"
#include "core/writer_connection.h"

namespace kestrava {
namespace {

// Gives a field a value other than the one a new record holds, the same
// for every field of a type.
template <class T>
void Change(T& field) {
    // The branches are picked at compile time, so each field type compiles only the assignment
    // that fits it; a type that is neither text, bool nor enum takes the numeric one.
    if constexpr (std::is_same_v<T, QString>) {
        // Holds a comma, a backslash, a carriage return and a line feed, so the settings line test
        // also proves escaping: a comma written raw would split one value into two parts and
        // change the part count.
        field = QStringLiteral("x,\\\r\n");
    } else if constexpr (std::is_same_v<T, bool>) {
        // Inverted rather than set to true, so that a flag which starts as true changes as well.
        field = !field;
    } else if constexpr (std::is_enum_v<T>) {
        // Relies on no enum field starting at the value 1; such a field would stay as it was and
        // the test would see no difference.
        field = static_cast<T>(1);
    } else {
        field = 7;
    }
}

// One row of a field table: the member's name as text beside a function that changes that member
// in a given record. The macros below build both from one token, so the name reported and the
// member changed cannot drift apart.
template <class Record>
struct Field {
    // Points to a string literal made by the macro, so it lives as long as the program.
    const char* name;
    // A plain function pointer is enough, because the lambda in the macro captures nothing.
    void (*change)(Record&);
};

// clang-format off
#define KX_FIELD(Record, name) Field<Record>{#name, [](Record& r) { Change(r.name); }}
// clang-format on
#define R_FIELD(name) KX_FIELD(TReaderConnection, name)
#define W_FIELD(name) KX_FIELD(TWriterConnection, name)

// Every field of TReaderConnection, in the record's order.
const Field<TReaderConnection> kReaderFields[] = {
    R_FIELD(Description),
    R_FIELD(ConnectionID),
    R_FIELD(ReaderID),
    R_FIELD(ConnectionType),
    R_FIELD(UseTablesMask),
    R_FIELD(TablesMask),
    R_FIELD(UseFilesMask),
    R_FIELD(FilesMask),
    R_FIELD(SourceFile),
    R_FIELD(Directory),
    R_FIELD(SearchInSubdirectories),
    R_FIELD(ReadFileContent),
    R_FIELD(FileEncoding),
    R_FIELD(Delimited),
    R_FIELD(Delimiter),
    R_FIELD(LineTerminator),
    R_FIELD(Quote),
    R_FIELD(HeaderLines),
    R_FIELD(FooterLines),
    R_FIELD(OdbcDsnName),
    R_FIELD(Server),
    R_FIELD(DataBase),
    R_FIELD(UserName),
    R_FIELD(Password),
    R_FIELD(IsTable),
    R_FIELD(Table),
    R_FIELD(Tables),
    R_FIELD(SelectStatement),
    R_FIELD(ShowSystemTables),
    R_FIELD(DisableBulkFetch),
    R_FIELD(CrossTable),
    R_FIELD(FirstField),
    R_FIELD(Blocks),
    R_FIELD(BlockLength),
    R_FIELD(RejectedFile),
    R_FIELD(RDelimiter),
    R_FIELD(RQuote),
    R_FIELD(RIncludeReaderName),
    R_FIELD(ExcelVersion),
    R_FIELD(AccessVersion),
    R_FIELD(SQL_SEPARATOR),
    R_FIELD(SqlBefore),
    R_FIELD(SqlAfter),
    R_FIELD(Port),
    R_FIELD(DataPort),
    R_FIELD(DataPortFrom),
    R_FIELD(DataPortTo),
    R_FIELD(ReadAllTables),
    R_FIELD(ReadAllData),
    R_FIELD(NoOfTablesToRead),
    R_FIELD(NoOfRecordsToRead),
    R_FIELD(TLS),
    R_FIELD(TimeOut),
    R_FIELD(MaxValueSize),
    R_FIELD(XMLTableTag),
    R_FIELD(XMLRecordTag),
    R_FIELD(XMLTransformationType),
    R_FIELD(XMLTransformation),
    R_FIELD(XMLIgnoreTags),
    R_FIELD(SSLCACert),
    R_FIELD(SSLVerify),
    R_FIELD(SSLCert),
    R_FIELD(SSLKey),
    R_FIELD(LoginRequired),
    R_FIELD(Passive),
    R_FIELD(UseHostCommand),
    R_FIELD(AutoLogin),
    R_FIELD(UseUnicode),
    R_FIELD(Compress),
    R_FIELD(TextMode),
    R_FIELD(SourceFileCreationDate),
    R_FIELD(SourceFileSize),
    R_FIELD(RecordNo),
    R_FIELD(FirstRecord),
    R_FIELD(LastRecord),
    R_FIELD(FirstRecordFile),
    R_FIELD(LastRecordFile),
    R_FIELD(OraConnectAs),
    R_FIELD(GoogleSpreadSheetNo),
    R_FIELD(Client_id),
    R_FIELD(Client_Secret),
    R_FIELD(Security_Token),
    R_FIELD(Environment),
    R_FIELD(UseQueryAll),
    R_FIELD(Email),
    R_FIELD(SearchString),
    R_FIELD(ResponseFile),
    R_FIELD(TransformationName),
    R_FIELD(PackageName),
    R_FIELD(TableType),
    R_FIELD(BDEDriver),
    R_FIELD(BDEParameters),
    R_FIELD(AskForPassword),
    R_FIELD(BasicAuthentication),
    R_FIELD(ProxyPort),
    R_FIELD(ProxyServer),
    R_FIELD(ProxyUserName),
    R_FIELD(ProxyPassword),
    R_FIELD(QueueName),
    R_FIELD(ADSource),
    R_FIELD(ADUseMask),
    R_FIELD(ADMask),
    R_FIELD(ReduceMemory),
};
// Catches a row dropped or added by accident. It counts the rows of the table, not the members of
// the record, so a new member needs its own row above and a higher number here.
static_assert(std::size(kReaderFields) == 103);

// Every field of TWriterConnection, in the record's order.
const Field<TWriterConnection> kWriterFields[] = {
    W_FIELD(Description),
    W_FIELD(ConnectionID),
    W_FIELD(ConnectionType),
    W_FIELD(TransformationType),
    W_FIELD(ServerName),
    W_FIELD(Database),
    W_FIELD(UserName),
    W_FIELD(Password),
    W_FIELD(TargetTable),
    W_FIELD(USEDpl),
    W_FIELD(CommitData),
    W_FIELD(FireTriggers),
    W_FIELD(KeepIdentity),
    W_FIELD(KeepNulls),
    W_FIELD(CheckConstraints),
    W_FIELD(BatchSize),
    W_FIELD(TargetDirectory),
    W_FIELD(TargetFile),
    W_FIELD(CreateHeader),
    W_FIELD(FileEncoding),
    W_FIELD(Delimited),
    W_FIELD(Delimiter),
    W_FIELD(Quote),
    W_FIELD(NoEndOfLine),
    W_FIELD(Overwrite),
    W_FIELD(SQL_SEPARATOR),
    W_FIELD(SqlBefore),
    W_FIELD(SqlAfter),
    W_FIELD(UseUserDefinedSQL),
    W_FIELD(SqlInsert),
    W_FIELD(SqlUpdate),
    W_FIELD(SqlDelete),
    W_FIELD(SqlCount),
    W_FIELD(ExcelVersion),
    W_FIELD(AccessVersion),
    W_FIELD(Port),
    W_FIELD(Header),
    W_FIELD(Footer),
    W_FIELD(AddHeader),
    W_FIELD(AddFooter),
    W_FIELD(LoginRequired),
    W_FIELD(SendAsHTML),
    W_FIELD(TLS),
    W_FIELD(ClearArea),
    W_FIELD(InsertFrom),
    W_FIELD(Area),
    W_FIELD(TopCell),
    W_FIELD(XMLTableTag),
    W_FIELD(XMLRecordTag),
    W_FIELD(XMLIgnoreTags),
    W_FIELD(SSLCACert),
    W_FIELD(SSLVerify),
    W_FIELD(SSLCert),
    W_FIELD(SSLKey),
    W_FIELD(UseUnicode),
    W_FIELD(TimeOut),
    W_FIELD(Compress),
    W_FIELD(TextMode),
    W_FIELD(OraConnectAs),
    W_FIELD(GoogleSpreadSheetNo),
    W_FIELD(Client_id),
    W_FIELD(Client_Secret),
    W_FIELD(Security_Token),
    W_FIELD(Environment),
    W_FIELD(UseBulkAPI),
    W_FIELD(Email),
    W_FIELD(TableType),
    W_FIELD(BDEDriver),
    W_FIELD(BDEParameters),
    W_FIELD(BasicAuthentication),
    W_FIELD(ProxyPort),
    W_FIELD(ProxyServer),
    W_FIELD(ProxyUserName),
    W_FIELD(ProxyPassword),
    W_FIELD(QueueName),
};
// As for the reader table: a new member of the target record needs a row above and a new count
// here.
static_assert(std::size(kWriterFields) == 75);

// Finds the row for a field by a linear search. Taking the array by reference keeps its length, so
// the same code serves both tables.
template <class Record, std::size_t N>
const Field<Record>& Named(const Field<Record> (&fields)[N], const QString& name) {
    for (const Field<Record>& f : fields) {
        // The comparison is case sensitive: "DataBase" finds the source field, "Database" does
        // not.
        if (name == QLatin1String(f.name)) {
            return f;
        }
    }
    // A wrong name marks the test as failed but does not stop it; the first row is returned so
    // that the caller still gets a valid reference.
    ADD_FAILURE() << "no field " << name.toStdString();
    return fields[0];
}

// The source fields that the settings line does not hold.
const QStringList kNotInTheLine = {
    "ReaderID",   "SourceFileCreationDate", "SourceFileSize", "RecordNo",           "FirstRecord",
    "LastRecord", "FirstRecordFile",        "LastRecordFile", "TransformationName", "PackageName",
    "TableType",  "SSLVerify",              "MaxValueSize"};

// Encodes a base record once, then again for each field with only that field changed, and compares
// the two lines part by part. Exactly one part may differ, or none for a field in kNotInTheLine.
// Decoding the changed line must then give back the whole record, which shows that the reading
// side uses the same place as the writing side.
TEST(ReaderConnection, EveryFieldIsInItsOwnPlaceOfTheSettingsLineOrNotThere) {
    TReaderConnection start;
    // Set in the base, so that the comparison of whole records at the end does not fail on the
    // terminator while another field is being tested.
    start.LineTerminator = "{LF}";  // an empty one reads as the default
    const QStringList base = EncodeRConnection(start).split(',');
    for (const Field<TReaderConnection>& f : kReaderFields) {
        SCOPED_TRACE(f.name);
        // Starts from the base again on each pass; changes that piled up would make more than one
        // part differ.
        TReaderConnection changed = start;
        f.change(changed);
        const QStringList line = EncodeRConnection(changed).split(',');
        // Must stop the test here, because the loop below indexes both lists with the size of one.
        ASSERT_EQ(line.size(), base.size());
        int differ = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // The comparison adds 1 for a part that differs and 0 for one that does not.
            differ += line[i] != base[i];
        }
        // The changed value of such a field is not in the line, so reading it back could not
        // restore it; the pass ends after the check that no part moved.
        if (kNotInTheLine.contains(f.name)) {
            EXPECT_EQ(differ, 0);
            continue;
        }
        EXPECT_EQ(differ, 1);
        // A new record, so fields that the line does not carry keep their initial values, the same
        // ones they have in the changed record.
        TReaderConnection read;
        DecodeRConnection(line.join(','), read);
        EXPECT_EQ(read, changed);
    }
}

// Where each target field goes in the source record; the others stay out.
struct Copied {
    // Must match a name in kWriterFields exactly; an entry that matches none is never applied.
    const char* target;
    // A list, since one target field may feed several source fields.
    QStringList source;
};

// Changes one target field at a time and converts the record. The expected result is the
// conversion of an untouched target record, with the same change made to the source fields listed
// for that target.
TEST(WriterConnection, EveryFieldReachesItsSourceFieldOrNone) {
    QList<Copied> copied;
    for (const char* same : {"Description",    "UserName",      "Password",
                             "Delimited",      "Delimiter",     "Quote",
                             "FileEncoding",   "ExcelVersion",  "AccessVersion",
                             "ConnectionType", "Port",          "TLS",
                             "XMLTableTag",    "XMLRecordTag",  "UseUnicode",
                             "LoginRequired",  "SQL_SEPARATOR", "SqlBefore",
                             "SqlAfter",       "Compress",      "TextMode",
                             "SSLCACert",      "SSLVerify",     "SSLCert",
                             "SSLKey",
                             "TimeOut",        "OraConnectAs",  "GoogleSpreadSheetNo",
                             "Client_id",      "Client_Secret", "Security_Token",
                             "Email",          "TableType",     "BDEDriver",
                             "BDEParameters",  "Environment",   "BasicAuthentication",
                             "ProxyPort",      "ProxyServer",   "ProxyUserName",
                             "ProxyPassword",  "ConnectionID"}) {
        // These fields have the same name on both sides.
        copied.append(Copied{same, {same}});
    }
    copied.append(Copied{"TargetFile", {"SourceFile"}});
    copied.append(Copied{"TargetDirectory", {"Directory"}});
    copied.append(Copied{"ServerName", {"Server"}});
    copied.append(Copied{"Database", {"DataBase"}});
    // The one target field that lands in two source fields, so both are changed in the expected
    // record.
    copied.append(Copied{"TargetTable", {"Table", "Tables"}});

    TReaderConnection base;
    // The starting point is a converted record, not a new one, so values that the conversion sets
    // by itself count as expected.
    WConnectionToRConnection(TWriterConnection(), base);
    for (const Field<TWriterConnection>& f : kWriterFields) {
        SCOPED_TRACE(f.name);
        TWriterConnection w;
        f.change(w);
        TReaderConnection r;
        WConnectionToRConnection(w, r);
        TReaderConnection expected = base;
        for (const Copied& c : copied) {
            // A target field without an entry leaves the expected record equal to the base, so it
            // must not reach any source field.
            if (QLatin1String(c.target) == QLatin1String(f.name)) {
                for (const QString& s : c.source) {
                    Named(kReaderFields, s).change(expected);
                }
            }
        }
        // Compares whole records, so a value that also lands in a wrong field fails too.
        EXPECT_EQ(r, expected);
    }
}

}  // namespace
}  // namespace kestrava
