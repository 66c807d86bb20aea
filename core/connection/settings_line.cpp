/*
 * Turns a TReaderConnection into one line of comma-separated text and back, and copies a target
 * record onto a source record. The table kPositions drives both directions: each entry pairs a
 * function that writes a value with one that reads it, so the encoder and the decoder walk the
 * same list in the same order. Small templates build these pairs from member pointers at compile
 * time. The order of the table is the stored format, so moving or removing an entry changes what
 * lines already saved mean. The decoder first sets a few defaults and then lets the values present
 * overwrite them.
 */
#include "core/connection/settings_line.h"

#include <QStringList>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>

#include "core/connection/connection_messages.h"
#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace kestrava {
namespace {

using R = TReaderConnection;

// One position of the line: how its value is written and read; `name` names
// the field in the error of a number outside its range.
struct Position {
    // A plain function pointer is enough, because the lambdas assigned to it capture nothing; that
    // also lets the whole table be constexpr.
    QString (*encode)(const R&);
    // Receives `name` on each call, but only the decoders made by UInt and Ordinal use it; the
    // others leave the parameter unnamed.
    void (*decode)(R&, const QString& value, const char* name);
    // Stays null for positions whose decoder does not report the field, so a decoder that starts
    // to use it must also be given a name in the table.
    const char* name = nullptr;
};

// Tries the two words first and a number second, after trimming: " True " is true, "0" is false,
// and both "2" and the "-1" that BoolText writes are true because they are not zero. Other text,
// such as "yes", throws.
bool StrToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double value = 0;
    if (rtl::TryStrToFloat(t, value))
        return value != 0;
    // Quotes the text as it was passed in, with its blanks, not the trimmed copy.
    throw rtl::ConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

// True has to be "-1" and not "1": the positions made by MinusOneBool compare with exactly that
// text and would read "1" back as false.
QString BoolText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// The member pointer is a template argument, so the lambdas can use M without capturing it.
// Escaping keeps commas out of the value: a file named in,1.csv is written as in\c1.csv. A raw
// comma would split the value in two and shift all positions after it.
template <auto M>
constexpr Position Text() {
    return {[](const R& c) { return EscapeString(c.*M); },
            [](R& c, const QString& v, const char*) { c.*M = UnEscapeString(v); }};
}

// Reads through StrToBool, so it takes more forms than it writes. A bad value throws with the text
// but without the name of the field.
template <auto M>
constexpr Position Bool() {
    return {[](const R& c) { return BoolText(c.*M); },
            [](R& c, const QString& v, const char*) { c.*M = StrToBool(v); }};
}

// Written as any Boolean, read as true only from "-1".
template <auto M>
constexpr Position MinusOneBool() {
    // The comparison is exact, with no trimming. Unlike Bool, this decoder does not throw: "true",
    // "1", an empty value or plain nonsense all read as false.
    return {[](const R& c) { return BoolText(c.*M); },
            [](R& c, const QString& v, const char*) { c.*M = v == QLatin1String("-1"); }};
}

// Signed fields, so a negative number such as a ConnectionID of -5 reads back. Empty or malformed
// text makes rtl::StrToInt throw, and the field keeps its former value.
template <auto M>
constexpr Position Int() {
    return {[](const R& c) { return QString::number(c.*M); },
            [](R& c, const QString& v, const char*) { c.*M = rtl::StrToInt(v); }};
}

// Read in the whole unsigned 32-bit range, so every value written reads back;
// a negative number is refused rather than wrapped.
template <auto M>
constexpr Position UInt(const char* name) {
    return {[](const R& c) { return QString::number(c.*M); },
            [](R& c, const QString& v, const char* field) {
                // Reads into 64 bits first, so that values outside the field's range can still be
                // seen and compared. 4294967295 passes the check below, while 4294967296 and -1
                // arrive intact and are refused.
                const std::int64_t n = rtl::StrToInt64(v);
                if (n < 0 || n > std::numeric_limits<std::uint32_t>::max())
                    throw rtl::ConvertError(connection_messages::NotAValidValue(v, field));
                // The check above has limited n to what 32 bits hold, so this cast loses nothing.
                c.*M = static_cast<std::uint32_t>(n);
            },
            name};
}

// A number that names no value of the enumeration is refused: keeping its
// low byte would make a kind or version that nothing handles.
template <auto M>
constexpr Position Ordinal(const char* name) {
    // The enumeration is converted to a number for QString::number, so the line holds the ordinal:
    // dsSqlServer is written as 6.
    return {[](const R& c) { return QString::number(static_cast<unsigned>(c.*M)); },
            [](R& c, const QString& v, const char* field) {
                using E = std::remove_reference_t<decltype(c.*M)>;
                // The full 64-bit number goes to EnumFromOrd without narrowing. Cut to a byte, 262
                // would become 6 and pass for dsSqlServer. E needs the reference removed, because
                // decltype of the expression c.*M is a reference type.
                const std::optional<E> value = EnumFromOrd<E>(rtl::StrToInt64(v));
                if (!value)
                    throw rtl::ConvertError(connection_messages::NotAValidValue(v, field));
                c.*M = *value;
            },
            name};
}

// Differs from a Text entry only in reading: an empty value is replaced by a default. A record
// with an empty terminator therefore does not come back empty.
constexpr Position LineTerminator() {
    return {[](const R& c) { return EscapeString(c.LineTerminator); },
            [](R& c, const QString& v, const char*) {
                c.LineTerminator = UnEscapeString(v);
                // Tests the field after unescaping, so the decision rests on the text the record
                // would really hold.
                if (c.LineTerminator.isEmpty())
                    c.LineTerminator = QStringLiteral("{CR}+{LF}");
            }};
}

// The index of an entry is the position of its value in the line. A new setting can go at the end:
// older, shorter lines then stop before it and leave its field alone. The kind of entry is part of
// the format as well; changing positions 54 and 55 from MinusOneBool to Bool, for instance, would
// make a stored "1" read as true. The quoted names go into error messages and should match the
// member beside them.
constexpr Position kPositions[] = {
    Ordinal<&R::ConnectionType>("ConnectionType"),                // 0
    Bool<&R::UseTablesMask>(),                                    // 1
    Text<&R::TablesMask>(),                                       // 2
    Text<&R::SourceFile>(),                                       // 3
    Text<&R::Directory>(),                                        // 4
    Bool<&R::Delimited>(),                                        // 5
    Text<&R::Delimiter>(),                                        // 6
    Text<&R::Quote>(),                                            // 7
    UInt<&R::HeaderLines>("HeaderLines"),                         // 8
    UInt<&R::FooterLines>("FooterLines"),                         // 9
    Text<&R::OdbcDsnName>(),                                      // 10
    Text<&R::Server>(),                                           // 11
    Text<&R::DataBase>(),                                         // 12
    Text<&R::UserName>(),                                         // 13
    Text<&R::Password>(),                                         // 14
    Bool<&R::IsTable>(),                                          // 15
    Text<&R::Table>(),                                            // 16
    Text<&R::Tables>(),                                           // 17
    Text<&R::SelectStatement>(),                                  // 18
    Bool<&R::ShowSystemTables>(),                                 // 19
    Text<&R::Description>(),                                      // 20
    Int<&R::ConnectionID>(),                                      // 21
    Bool<&R::UseFilesMask>(),                                     // 22
    Text<&R::FilesMask>(),                                        // 23
    Bool<&R::CrossTable>(),                                       // 24
    UInt<&R::FirstField>("FirstField"),                           // 25
    UInt<&R::Blocks>("Blocks"),                                   // 26
    UInt<&R::BlockLength>("BlockLength"),                         // 27
    Text<&R::RDelimiter>(),                                       // 28
    Text<&R::RQuote>(),                                           // 29
    LineTerminator(),                                             // 30
    Ordinal<&R::ExcelVersion>("ExcelVersion"),                    // 31
    Ordinal<&R::AccessVersion>("AccessVersion"),                  // 32
    Text<&R::SQL_SEPARATOR>(),                                    // 33
    Text<&R::SqlBefore>(),                                        // 34
    Text<&R::SqlAfter>(),                                         // 35
    Bool<&R::DisableBulkFetch>(),                                 // 36
    Ordinal<&R::FileEncoding>("FileEncoding"),                    // 37
    Int<&R::Port>(),                                              // 38
    Bool<&R::ReadAllTables>(),                                    // 39
    Bool<&R::ReadAllData>(),                                      // 40
    UInt<&R::NoOfTablesToRead>("NoOfTablesToRead"),               // 41
    UInt<&R::NoOfRecordsToRead>("NoOfRecordsToRead"),             // 42
    Text<&R::RejectedFile>(),                                     // 43
    Int<&R::TLS>(),                                               // 44
    Text<&R::XMLTableTag>(),                                      // 45
    Text<&R::XMLRecordTag>(),                                     // 46
    Bool<&R::SearchInSubdirectories>(),                           // 47
    Ordinal<&R::XMLTransformationType>("XMLTransformationType"),  // 48
    Text<&R::XMLTransformation>(),                                // 49
    Bool<&R::LoginRequired>(),                                    // 50
    Bool<&R::Passive>(),                                          // 51
    Bool<&R::UseHostCommand>(),                                   // 52
    Bool<&R::AutoLogin>(),                                        // 53
    MinusOneBool<&R::UseUnicode>(),                               // 54
    MinusOneBool<&R::Compress>(),                                 // 55
    Text<&R::SSLCACert>(),                                        // 56
    Text<&R::SSLCert>(),                                          // 57
    Text<&R::SSLKey>(),                                           // 58
    Int<&R::TimeOut>(),                                           // 59
    Ordinal<&R::OraConnectAs>("OraConnectAs"),                    // 60
    Int<&R::GoogleSpreadSheetNo>(),                               // 61
    Text<&R::Client_id>(),                                        // 62
    Text<&R::Client_Secret>(),                                    // 63
    Text<&R::Security_Token>(),                                   // 64
    Text<&R::Email>(),                                            // 65
    Text<&R::SearchString>(),                                     // 66
    Text<&R::ResponseFile>(),                                     // 67
    Bool<&R::XMLIgnoreTags>(),                                    // 68
    Text<&R::BDEDriver>(),                                        // 69
    Text<&R::BDEParameters>(),                                    // 70
    Bool<&R::TextMode>(),                                         // 71
    Text<&R::Environment>(),                                      // 72
    Int<&R::DataPort>(),                                          // 73
    Int<&R::DataPortFrom>(),                                      // 74
    Int<&R::DataPortTo>(),                                        // 75
    Bool<&R::AskForPassword>(),                                   // 76
    Bool<&R::BasicAuthentication>(),                              // 77
    Int<&R::ProxyPort>(),                                         // 78
    Text<&R::ProxyServer>(),                                      // 79
    Text<&R::ProxyUserName>(),                                    // 80
    Text<&R::ProxyPassword>(),                                    // 81
    Bool<&R::UseQueryAll>(),                                      // 82
    Text<&R::QueueName>(),                                        // 83
    Bool<&R::RIncludeReaderName>(),                               // 84
    Bool<&R::ReadFileContent>(),                                  // 85
    Int<&R::ADSource>(),                                          // 86
    Bool<&R::ADUseMask>(),                                        // 87
    Text<&R::ADMask>(),                                           // 88
    Bool<&R::ReduceMemory>(),                                     // 89
};
// Stops the build when an entry is added or lost by accident. It cannot notice two entries that
// changed places, so the order has to be checked against the stored format.
static_assert(std::size(kPositions) == 90);

const QString kPrefix = QStringLiteral("OP=");

}  // namespace

// Writes the fields as they are, without judging them. Empty texts still take their place between
// two commas, which keeps later values at their positions; 90 values give 89 commas.
QString EncodeRConnection(const TReaderConnection& connection) {
    QStringList values;
    values.reserve(std::size(kPositions));
    for (const Position& p : kPositions)
        values << p.encode(connection);
    return kPrefix + values.join(QLatin1Char(','));
}

// Works directly on the caller's record rather than on a copy. A caller that must keep the old
// settings when a line turns out bad should decode into a record of its own first.
void DecodeRConnection(const QString& line, TReaderConnection& connection) {
    // Comes before the defaults are set, so that a connection without a saved line keeps its
    // settings whole.
    if (line.isEmpty())
        return;
    // A line without the exact prefix is taken as values from its first character. With "op=6,..."
    // the first value is therefore "op=6", which is not a number and throws at position 0.
    const QString body = line.startsWith(kPrefix) ? line.mid(kPrefix.size()) : line;
    // Splitting before unescaping is what makes this work: commas inside texts are still in their
    // escaped form here. "OP=" alone gives one empty value, not none, and so fails as a number.
    const StringArray values = SplitString(body, QStringLiteral(","));

    // These defaults must be set before the loop. A long line then overrides them, so a "0" at
    // position 39 leaves ReadAllTables false, while a line that ends earlier keeps true, whatever
    // the record held before.
    connection.ReadAllTables = true;
    connection.ReadAllData = true;
    connection.UseQueryAll = false;
    connection.ReadFileContent = true;
    // The quotes are part of the stored value, not decoration for display.
    connection.RejectedFile = QLatin1Char('"') + DefaultRejectedFile() + QLatin1Char('"');

    // Handles lines of another length at both ends: a short line stops at its last value, and
    // values beyond the table are ignored. The type is given to std::min because the two sizes
    // have different types.
    const qsizetype present = std::min<qsizetype>(values.size(), std::size(kPositions));
    // Goes upwards and stops at the first exception, which decides which fields are already
    // changed when a caller catches it.
    for (qsizetype i = 0; i < present; ++i)
        kPositions[i].decode(connection, values[i], kPositions[i].name);
}

// Plain assignments with no checks, so nothing is refused. Fields not named here, such as
// QueueName and OdbcDsnName, are left alone, so the result depends on what `source` held; pass a
// fresh record when old settings must not show through.
void WConnectionToRConnection(const TWriterConnection& target, TReaderConnection& source) {
    source.Description = target.Description;
    source.UserName = target.UserName;
    source.Password = target.Password;
    source.Delimited = target.Delimited;
    source.Delimiter = target.Delimiter;
    source.Quote = target.Quote;
    source.FileEncoding = target.FileEncoding;
    source.ExcelVersion = target.ExcelVersion;
    source.AccessVersion = target.AccessVersion;
    // Converts by number, not by name: the result is whichever source kind has the target kind's
    // ordinal. Both enumerations must therefore give a shared kind the same number, and a value
    // added to one has to keep that true.
    source.ConnectionType = static_cast<TDataSourceType>(target.ConnectionType);
    source.Port = target.Port;
    source.TLS = target.TLS;
    source.XMLTableTag = target.XMLTableTag;
    source.XMLRecordTag = target.XMLRecordTag;
    source.UseUnicode = target.UseUnicode;
    source.LoginRequired = target.LoginRequired;
    source.SQL_SEPARATOR = target.SQL_SEPARATOR;
    source.SqlBefore = target.SqlBefore;
    source.SqlAfter = target.SqlAfter;
    source.Compress = target.Compress;
    source.TextMode = target.TextMode;
    source.SSLCACert = target.SSLCACert;
    source.SSLVerify = target.SSLVerify;
    source.SSLCert = target.SSLCert;
    source.SSLKey = target.SSLKey;
    source.TimeOut = target.TimeOut;
    source.OraConnectAs = target.OraConnectAs;
    source.GoogleSpreadSheetNo = target.GoogleSpreadSheetNo;
    source.Client_id = target.Client_id;
    source.Client_Secret = target.Client_Secret;
    source.Security_Token = target.Security_Token;
    source.Email = target.Email;
    source.TableType = target.TableType;
    source.BDEDriver = target.BDEDriver;
    source.BDEParameters = target.BDEParameters;
    source.Environment = target.Environment;
    source.BasicAuthentication = target.BasicAuthentication;
    source.ProxyPort = target.ProxyPort;
    source.ProxyServer = target.ProxyServer;
    source.ProxyUserName = target.ProxyUserName;
    source.ProxyPassword = target.ProxyPassword;
    source.ConnectionID = target.ConnectionID;

    // From here the same setting has a different name in each record, so these pairs cannot be
    // matched by name when a field is added.
    source.SourceFile = target.TargetFile;
    source.Directory = target.TargetDirectory;
    source.Server = target.ServerName;
    source.DataBase = target.Database;
    // The one target table goes into both the single name and the list, so code that reads either
    // field finds it.
    source.Table = target.TargetTable;
    source.Tables = target.TargetTable;

    // These flags come from no target field. They are forced to true so that a false left in
    // `source`, for example in ReadAllData, does not survive the copy.
    source.IsTable = true;
    source.ReadAllTables = true;
    source.ReadAllData = true;
    source.XMLIgnoreTags = true;
}

}  // namespace kestrava
