/*
 * Checks the enumeration texts, the type-name classes, the time stamp helpers and the image
 * indexes against literal expected values. The policy tests write a value to text and read it
 * back, then feed the readers texts they must reject. The larger tests run tables of cases and
 * stream the input into the assertion, so a failure names its row. No fixture is used and the
 * tests share no state, so they can run in any order.
 */
#include "core/tools/enum_texts.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(EnumTextsTest, PoliciesRoundTripThroughTheirTexts) {
    // The casts from int rely on the enumerators running from 0 to kCount - 1 without gaps; a
    // value added inside that range is then tested without a change here.
    for (int i = 0; i < EnumTraits<TFieldMapingType>::kCount; ++i) {
        const auto v = static_cast<TFieldMapingType>(i);
        EXPECT_EQ(StrToMappingType(MappingTypeToStr(v)), v);
    }
    for (int i = 0; i < EnumTraits<TIfNull>::kCount; ++i) {
        const auto v = static_cast<TIfNull>(i);
        EXPECT_EQ(StrToIfNull(IfNullToStr(v)), v);
    }
    // Indexed by the value written, so it needs one entry for each TOnErrorType value, in the
    // enumeration's order. The first three come back as themselves; the last three all come back
    // as oeAbort because they share its text.
    const TOnErrorType readBack[] = {TOnErrorType::oeReject,       TOnErrorType::oeSetToNull,
                                     TOnErrorType::oeSetToDefault, TOnErrorType::oeAbort,
                                     TOnErrorType::oeAbort,        TOnErrorType::oeAbort};
    for (int i = 0; i < EnumTraits<TOnErrorType>::kCount; ++i) {
        EXPECT_EQ(StrToOnErrorType(OnErrorTypeToStr(static_cast<TOnErrorType>(i))), readBack[i]);
    }
    EXPECT_EQ(OnErrorTypeToStr(TOnErrorType::oeDiscard), "Abort");
    EXPECT_EQ(MappingTypeToStr(TFieldMapingType::fmtCalculation), "Calculated");
}

TEST(EnumTextsTest, ReadersIgnoreCaseAndFallBackToZero) {
    EXPECT_EQ(StrToIfNull("set to default"), TIfNull::inDefault);
    // Only case is forgiven: hyphens in place of the spaces make the text unknown, so the reader
    // gives value 0, inIgnore.
    EXPECT_EQ(StrToIfNull("set-to-default"), TIfNull::inIgnore);
    // The readers do not trim, so one leading space is enough to make a known word unknown.
    EXPECT_EQ(StrToIfNull(" Reject"), TIfNull::inIgnore);
    EXPECT_EQ(StrToMappingType("mApPeD tO"), TFieldMapingType::fmtMappedTo);
    // The beginning of a known text is no match either; the whole of "Mapped to" is needed.
    EXPECT_EQ(StrToMappingType("Mapped"), TFieldMapingType::fmtNotMapped);
    EXPECT_EQ(StrToOnErrorType("SET TO NULL"), TOnErrorType::oeSetToNull);
    EXPECT_EQ(StrToOnErrorType(""), TOnErrorType::oeReject);
}

TEST(EnumTextsTest, TransformationsAndBooleans) {
    EXPECT_EQ(TransformationTypeToStr(TTransformationType::ttADD), "ADD Records");
    EXPECT_EQ(TransformationTypeToStr(TTransformationType::ttADDONLY), "ADD New Records");
    EXPECT_EQ(TransformationTypeToStr(TTransformationType::ttADDUPDATE),
              "ADD New and UPDATE Old Records");
    EXPECT_EQ(TransformationTypeToStr(TTransformationType::ttUPDATE), "UPDATE Records");
    EXPECT_EQ(TransformationTypeToStr(TTransformationType::ttDELETE), "DELETE Records");
    EXPECT_EQ(BoolToText(true), "True");
    EXPECT_EQ(BoolToText(false), "False");
}

TEST(EnumTextsTest, SourceKindInTheLog) {
    // One connection serves all the cases and only its ConnectionType changes, so the text has to
    // follow from the kind alone.
    TReaderConnection c;
    const struct {
        TDataSourceType kind;
        const char* text;
    } cases[] = {
        {TDataSourceType::dsApplication, "Connection Type is: Unknown"},
        {TDataSourceType::dsNone, "Connection Type is: Unknown"},
        {TDataSourceType::dsODATA, "Connection Type is: Unknown"},
        {TDataSourceType::dsEntered, "Connection Type is: Entered by the User"},
        {TDataSourceType::dsSqlServerCE, "Connection Type is: MS Sql Server Compact Edition"},
        {TDataSourceType::dsMQ, "Connection Type is: MSMQ"},
        {TDataSourceType::dsTDE, "Connection Type is: Tableau"},
        {TDataSourceType::dsActiveDirectory, "Connection Type is: ActiveDirectory"},
    };
    for (const auto& k : cases) {
        c.ConnectionType = k.kind;
        EXPECT_EQ(GetSourceTypeText(c), QString::fromLatin1(k.text));
    }
}

TEST(EnumTextsTest, TypeNamesToFieldTypes) {
    using F = TZubFieldType;
    // Each row pairs a type name with its class. The lower-case rows at the end repeat names whose
    // upper-case forms are known, such as "datetime" against "DATETIME", to show that they drop to
    // dftString instead of dftDate. SMALLDATE and SMALLDATETIME differ in class, so matching on a
    // common beginning would not do.
    const struct {
        const char* name;
        F type;
    } cases[] = {
        {"VARCHAR", F::dftString},
        {"CHAR VARYNG", F::dftString},
        {"CHAR VARYING", F::dftString},
        {"LONGTEXT", F::dftString},
        {"NVARCHAR", F::dftWideString},
        {"NATIONAL CHARACTER VARYNG", F::dftWideString},
        {"NATIONAL CHARACTER VARYING", F::dftWideString},
        {"NATIONAL CHAR VARYING", F::dftWideString},
        {"XML", F::dftWideString},
        {"NUMBER", F::dftFloat},
        {"N", F::dftFloat},
        {"DOUBLE PRECISION", F::dftFloat},
        {"BIGINT", F::dftInteger},
        {"SMALLINT", F::dftSmallInt},
        {"BIT", F::dftTinyInt},
        {"TINYINT", F::dftTinyInt},
        {"DATETIME", F::dftDate},
        {"SMALLDATE", F::dftDate},
        {"SMALLDATETIME", F::dftSmallDateTime},
        {"TIMESTAMP WITH TIME ZONE", F::dftTimeStamp},
        {"DATETIME2", F::dftDate},
        {"TIME7", F::dftTime},
        {"INTERVAL DAY TO SECOND DURATION", F::dftTime},
        {"D", F::dftDate},
        {"UNIQUEIDENTIFIER", F::dftString},
        {"varchar", F::dftString},
        {"datetime", F::dftString},
        {"int", F::dftString},
        {"", F::dftString},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeNameToFieldType(QString::fromLatin1(c.name)), c.type) << c.name;
    }
}

TEST(EnumTextsTest, BlobTypeNames) {
    // "BINARY" is a blob name while "VARBINARY" below is not, and "VARCHAR(MAX)" is one while
    // "VARCHAR" is not: the whole name decides, not a part of it.
    for (const char* yes : {"VARCHAR(MAX)", "BYTEA", "IMAGE", "SQL_VARIANT", "CLOB", "BINARY"}) {
        EXPECT_TRUE(IsBlobTypeName(QString::fromLatin1(yes))) << yes;
    }
    // A Firebird text blob holds text.
    for (const char* no :
         {"VARCHAR", "varchar(max)", "VARBINARY", "NVARCHAR", "BLOB SUB_TYPE TEXT"}) {
        EXPECT_FALSE(IsBlobTypeName(QString::fromLatin1(no))) << no;
    }
}

TEST(EnumTextsTest, TimeStamps) {
    TSQLTimeStamp t;
    EXPECT_TRUE(IsZeroTimeStamp(t));
    // Starts from the all-zero stamp checked just above, so the hour is the only field that can
    // change the answer.
    t.Hour = 5;
    EXPECT_FALSE(IsZeroTimeStamp(t));  // an hour alone is a time
    t = {};
    // Fractions count as time although the text form stops at seconds, so a stamp that prints as
    // all zeros need not be a zero stamp.
    t.Fractions = 1;
    EXPECT_FALSE(IsZeroTimeStamp(t));

    t = {};
    // A two-digit year shows the padding to four places: 15 becomes "0015" and is not moved into a
    // century.
    t.Year = 15;
    t.Month = 2;
    t.Day = 3;
    t.Hour = 4;
    t.Minute = 5;
    t.Second = 6;
    EXPECT_EQ(SQLTimeStampToAnsiStr(t), QByteArray("0015-02-03 04:05:06"));
    // The zero stamp is written out in zeros and not as empty text, so the result keeps its 19
    // characters.
    EXPECT_EQ(SQLTimeStampToAnsiStr(TSQLTimeStamp{}), QByteArray("0000-00-00 00:00:00"));
}

TEST(EnumTextsTest, ImageIndexes) {
    EXPECT_EQ(GetConnectionImageIndex(1), 139);
    EXPECT_EQ(GetConnectionImageIndex(27), 188);
    EXPECT_EQ(GetConnectionImageIndex(34), 188);
    EXPECT_EQ(GetConnectionImageIndex(43), 77);
    // Numbers without a picture, some of them gaps between kinds that have one. They give -1 here,
    // whereas GetObjectImageIndex gives 0 for an unknown code.
    for (int none : {0, 8, 21, 24, 25, 26, 33, 36, 44}) {
        EXPECT_EQ(GetConnectionImageIndex(none), -1) << none;
    }
    // Both calls pass connection type 7. With object type 100 the 7 is ignored and the result is
    // 136; without an object type the 7 decides and gives 148.
    EXPECT_EQ(GetObjectImageIndex(100, 7), 136);
    EXPECT_EQ(GetObjectImageIndex(std::nullopt, 7), 148);
    EXPECT_EQ(GetObjectImageIndex(0, 7), 3);  // the object type wins, even 0
    // Different object types may share a picture: 711 and 361 both lead to 64.
    EXPECT_EQ(GetObjectImageIndex(711, 0), 64);
    EXPECT_EQ(GetObjectImageIndex(361, 0), 64);
    EXPECT_EQ(GetObjectImageIndex(999, 0), 0);
}

}  // namespace
}  // namespace kestrava
