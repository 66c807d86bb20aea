// The enumerations shared by the reader, the import engine, the target
// modules and the user interface: source and target kinds, the policies of a
// target field, field type classes, text encodings, catalogue categories and
// the small option sets.
//
// The ordinal numbers are persisted (settings line, connection repository,
// automation interface), so values are never reordered or renumbered. Every
// enumeration is one byte wide, as the records hold it.
//
// Text forms of the values live with the tools routines, not here.
//
// Thread safety: declarations and constexpr helpers only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>

namespace kestrava {

// Kind of a source. Shares its numbers with TDataTargetType: a kind number
// copied from a target record into a source record keeps its meaning.
enum class TDataSourceType : std::uint8_t {
    dsNone = 0,
    dsText = 1,
    dsODBC = 2,
    dsDbf = 3,
    dsAccess = 4,
    dsExcel = 5,
    dsSqlServer = 6,
    dsOracle = 7,
    dsEntered = 8,
    dsMySql = 9,
    dsPostgreSQL = 10,
    dsInterbase = 11,
    dsOleDb = 12,
    dssInsert = 13,
    dsFileSystem = 14,
    dsEmail = 15,
    dsSqLite = 16,
    dsXML = 17,
    dsSqlServerCE = 18,
    dsImap = 19,
    dsHL7 = 20,
    dsTwitter = 21,
    dsRSS = 22,
    dsGoogleSpreadsheet = 23,
    dsFTP = 24,
    dsSMTP = 25,
    dsPOP3 = 26,
    dsQVX = 27,
    dsEventLog = 28,
    dsSalesForce = 29,
    dsJDBC = 30,
    dsClarion = 31,
    dsBrightPearl = 32,
    dsSugarCRM = 33,
    dsQVD = 34,
    dsBDE = 35,
    dsApplication = 36,
    dsHTTP = 37,
    dsODATA = 38,
    dsSMS = 39,
    dsMQ = 40,
    dsTDE = 41,
    dsSlemma = 42,
    dsActiveDirectory = 43,
};

// Kind of a target; the same numbers and meanings as TDataSourceType.
enum class TDataTargetType : std::uint8_t {
    dtNone = 0,
    dtText = 1,
    dtODBC = 2,
    dtDbf = 3,
    dtAccess = 4,
    dtExcel = 5,
    dtSqlServer = 6,
    dtOracle = 7,
    dtEntered = 8,
    dtMySql = 9,
    dtPostgreSQL = 10,
    dtInterbase = 11,
    dtOleDb = 12,
    dtInsert = 13,
    dtFileSystem = 14,
    dtEmail = 15,
    dtSqLite = 16,
    dtXML = 17,
    dtSqlServerCE = 18,
    dtImap = 19,
    dtHL7 = 20,
    dtTwitter = 21,
    dtRSS = 22,
    dtGoogleSpreadsheet = 23,
    dtFTP = 24,
    dtSMTP = 25,
    dtPOP3 = 26,
    dtQVX = 27,
    dtEventLog = 28,
    dtSalesForce = 29,
    dtJDBC = 30,
    dtClarion = 31,
    dtBrightPearl = 32,
    dtSugarCRM = 33,
    dtQVD = 34,
    dtBDE = 35,
    dtApplication = 36,
    dtHTTP = 37,
    dtODATA = 38,
    dtSMS = 39,
    dtMQ = 40,
    dtTDE = 41,
    dtSlemma = 42,
    dtActiveDirectory = 43,
};

// The target is a table, or a stored procedure called once per record.
enum class TTargetTableType : std::uint8_t { ttTable = 0, ttStoredProcedure = 1 };

enum class TOperationType : std::uint8_t { otImport = 0, otExport = 1 };

// Excel: the binary workbook format; Excel2007: the XML workbook format.
enum class TExcelVersion : std::uint8_t { Excel = 0, Excel2007 = 1 };

// Access: ".mdb" only; Access2007: ".mdb" and ".accdb" (the newer driver).
enum class TAccessVersion : std::uint8_t { Access = 0, Access2007 = 1 };

// Oracle logon mode.
enum class ToraConnectAs : std::uint8_t { ocaNormal = 0, ocaSYSDBA = 1, ocaSYSOPER = 2 };

// What is done with each record at the target.
enum class TTransformationType : std::uint8_t {
    ttADD = 0,        // add every record
    ttADDONLY = 1,    // add only records that are not there yet
    ttADDUPDATE = 2,  // add new records, update existing ones
    ttUPDATE = 3,     // update existing records
    ttDELETE = 4,     // delete records
};

// How the value of a target field is obtained.
enum class TFieldMapingType : std::uint8_t {
    fmtNotMapped = 0,
    fmtMappedTo = 1,     // the value of a source field
    fmtSqlFunction = 2,  // an SQL function
    fmtCalculation = 3,  // an expression of the script language
    fmtScript = 4,
};

// Policy of a target field for a null value.
enum class TIfNull : std::uint8_t {
    inIgnore = 0,
    inDefault = 1,  // use the field's default
    inReject = 2,   // reject the record
    inAbort = 3,    // stop the job
};

// Policy of a target field for a value that cannot be assigned.
enum class TOnErrorType : std::uint8_t {
    oeReject = 0,
    oeSetToNull = 1,
    oeSetToDefault = 2,
    oeSetToSysdate = 3,
    oeDiscard = 4,
    oeAbort = 5,
};

// Class of a field's type, derived from its SQL type name.
enum class TZubFieldType : std::uint8_t {
    dftUnknown = 0,
    dftInteger = 1,
    dftFloat = 2,
    dftString = 3,
    dftWideString = 4,
    dftSmallInt = 5,
    dftTinyInt = 6,
    dftDate = 7,
    dftSmallDateTime = 8,
    dftTimeStamp = 9,
    dftBinary = 10,
    dftTime = 11,
};

// Encoding of a text file. ftAuto decides by the byte-order mark when reading;
// ftAsci is 8-bit text in the system code page.
enum class TZubFileEncoding : std::uint8_t {
    ftAuto = 0,
    ftAsci = 1,
    ftUTF8 = 2,
    ftUTF16LSB = 3,
    ftUTF16MSB = 4,
    ftUTF32LSB = 5,
    ftUTF32MSB = 6,
};

// How the transformation text of an XML source is applied before reading.
enum class TXMLTransformationType : std::uint8_t { xttNone = 0, xttXSLT = 1, xttXQUERY = 2 };

// Category of an expression-function catalogue entry. zuftAll as a filter
// means every entry.
enum class TZubFunctionType : std::uint8_t {
    zuftAll = 0,
    zuftString = 1,
    zuftConversion = 2,
    zuftFileSystem = 3,
    zuftNumber = 4,
    zuftDatetime = 5,
    zuftMisc = 6,
    zuftMath = 7,
    zuftVariables = 8,
    zuftTemplates = 9,
    zuftProcedures = 10,
};

// Number of values of each enumeration; values run from 0 to count - 1.
template <class E>
struct EnumTraits;
template <>
struct EnumTraits<TDataSourceType> {
    static constexpr int kCount = 44;
};
template <>
struct EnumTraits<TDataTargetType> {
    static constexpr int kCount = 44;
};
template <>
struct EnumTraits<TTargetTableType> {
    static constexpr int kCount = 2;
};
template <>
struct EnumTraits<TOperationType> {
    static constexpr int kCount = 2;
};
template <>
struct EnumTraits<TExcelVersion> {
    static constexpr int kCount = 2;
};
template <>
struct EnumTraits<TAccessVersion> {
    static constexpr int kCount = 2;
};
template <>
struct EnumTraits<ToraConnectAs> {
    static constexpr int kCount = 3;
};
template <>
struct EnumTraits<TTransformationType> {
    static constexpr int kCount = 5;
};
template <>
struct EnumTraits<TFieldMapingType> {
    static constexpr int kCount = 5;
};
template <>
struct EnumTraits<TIfNull> {
    static constexpr int kCount = 4;
};
template <>
struct EnumTraits<TOnErrorType> {
    static constexpr int kCount = 6;
};
template <>
struct EnumTraits<TZubFieldType> {
    static constexpr int kCount = 12;
};
template <>
struct EnumTraits<TZubFileEncoding> {
    static constexpr int kCount = 7;
};
template <>
struct EnumTraits<TXMLTransformationType> {
    static constexpr int kCount = 3;
};
template <>
struct EnumTraits<TZubFunctionType> {
    static constexpr int kCount = 11;
};

// The persisted ordinal of a value.
template <class E>
constexpr int Ord(E value) {
    return static_cast<int>(static_cast<std::underlying_type_t<E>>(value));
}

// The value with ordinal n, or nothing when n is out of range (a stored
// number from a newer or damaged file must not become an invalid value).
template <class E>
constexpr std::optional<E> EnumFromOrd(long long n) {
    if (n < 0 || n >= EnumTraits<E>::kCount) {
        return std::nullopt;
    }
    return static_cast<E>(n);
}

// The kind with the same number on the other side.
constexpr TDataTargetType ToTargetType(TDataSourceType kind) {
    return static_cast<TDataTargetType>(Ord(kind));
}
constexpr TDataSourceType ToSourceType(TDataTargetType kind) {
    return static_cast<TDataSourceType>(Ord(kind));
}

// A set of catalogue categories, stored in 16 bits with bit n for value n.
class TZubFunctionTypes {
  public:
    constexpr TZubFunctionTypes() = default;
    constexpr TZubFunctionTypes(std::initializer_list<TZubFunctionType> types) {
        for (TZubFunctionType t : types) {
            Include(t);
        }
    }
    // The set of every category (the number 2047).
    static constexpr TZubFunctionTypes All() { return FromBits((1u << kCount) - 1); }
    // Bits beyond the known categories are dropped.
    static constexpr TZubFunctionTypes FromBits(std::uint16_t bits) {
        TZubFunctionTypes s;
        s.bits_ = bits & ((1u << kCount) - 1);
        return s;
    }

    constexpr std::uint16_t Bits() const { return bits_; }
    constexpr bool Contains(TZubFunctionType t) const { return (bits_ >> Ord(t)) & 1u; }
    constexpr void Include(TZubFunctionType t) {
        bits_ = static_cast<std::uint16_t>(bits_ | (1u << Ord(t)));
    }
    constexpr void Exclude(TZubFunctionType t) {
        bits_ = static_cast<std::uint16_t>(bits_ & ~(1u << Ord(t)));
    }
    constexpr bool IsEmpty() const { return bits_ == 0; }

    friend constexpr bool operator==(TZubFunctionTypes, TZubFunctionTypes) = default;

  private:
    static constexpr int kCount = EnumTraits<TZubFunctionType>::kCount;
    std::uint16_t bits_ = 0;
};

}  // namespace kestrava
