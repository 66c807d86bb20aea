/*
 * Exercises the connection checks with table-driven cases from two sides. The first test starts
 * from a connection that passes, clears one field and expects the matching check number, message
 * and page. The second leaves nearly everything empty and expects the earliest check that applies
 * to the kind, then tries a description made of blanks with the description mandatory and
 * optional.
 */
#include "editor/connections/writer_prop_checks.h"

#include <gtest/gtest.h>

namespace kestrava::editor {
namespace {

using enum TDataTargetType;

// A connection of `kind` that passes every check.
TWriterConnection Complete(TDataTargetType kind) {
    // The same values are set whatever the kind, including fields the kind does not use. Clearing
    // one field later is then the sole reason for a check to fail.
    TWriterConnection c;
    c.ConnectionType = kind;
    c.Description = QStringLiteral("Orders");
    c.TargetTable = QStringLiteral("orders");
    c.ServerName = QStringLiteral("db.example");
    c.Database = QStringLiteral("shop");
    c.Environment = QStringLiteral("Twilio");
    c.TargetDirectory = QStringLiteral("/data/out");
    c.TargetFile = QStringLiteral("/data/out/orders.txt");
    c.XMLTableTag = QStringLiteral("Orders");
    c.XMLRecordTag = QStringLiteral("Order");
    return c;
}

TEST(WriterPropChecksTest, EachCheckFailsForItsKindsWithItsMessage) {
    struct Case {
        TDataTargetType kind;
        // A pointer to member lets a table row name the field to blank, so one loop body serves
        // all the rows.
        QString TWriterConnection::*field;
        int check;
        const char* message;
    } cases[] = {
        {dtODBC, &TWriterConnection::Description, 1, "Please provide the Description"},
        {dtODBC, &TWriterConnection::TargetTable, 2, "Please provide table/sheet name"},
        {dtQVD, &TWriterConnection::TargetTable, 2, "Please provide table/sheet name"},
        {dtSqlServerCE, &TWriterConnection::TargetTable, 2, "Please provide table/sheet name"},
        {dtEmail, &TWriterConnection::ServerName, 3, "Please provide Server/Host name/DSN Name"},
        {dtPostgreSQL, &TWriterConnection::ServerName, 3,
         "Please provide Server/Host name/DSN Name"},
        {dtOleDb, &TWriterConnection::ServerName, 4, "Please provide connection string"},
        {dtMySql, &TWriterConnection::Database, 5, "Please provide Database name"},
        {dtSqLite, &TWriterConnection::Database, 5, "Please provide Database name"},
        {dtOracle, &TWriterConnection::ServerName, 6, "Please provide Oracle TNS name"},
        {dtSMS, &TWriterConnection::Environment, 7, "Please provide SMS Server name"},
        {dtDbf, &TWriterConnection::TargetDirectory, 8, "Please provide Target Directory name"},
        {dtFileSystem, &TWriterConnection::TargetDirectory, 8,
         "Please provide Target Directory name"},
        {dtExcel, &TWriterConnection::TargetFile, 9, "Please provide Target Excel file name"},
        {dtText, &TWriterConnection::TargetFile, 10, "Please provide Target text file name"},
        {dtQVX, &TWriterConnection::TargetFile, 11, "Please provide Target QVX file name"},
        {dtQVD, &TWriterConnection::TargetFile, 12, "Please provide Target QVD file name"},
        {dtXML, &TWriterConnection::TargetFile, 13, "Please provide Target XML file name"},
        {dtTDE, &TWriterConnection::TargetFile, 14, "Please provide Target Tableau file name"},
        {dtXML, &TWriterConnection::XMLTableTag, 15, "Please provide XML Table tag"},
        {dtXML, &TWriterConnection::XMLRecordTag, 16, "Please provide Target XML Record tag"},
        {dtAccess, &TWriterConnection::TargetFile, 17,
         "Please provide Target Access Database Name"},
    };
    for (const Case& c : cases) {
        TWriterConnection w = Complete(c.kind);
        // Shows that the untouched record passes, so the failure found after the field is emptied
        // comes from that field alone.
        EXPECT_FALSE(CheckWriterConnection(w, true)) << Ord(c.kind);
        w.*c.field = QString();
        const auto failure = CheckWriterConnection(w, true);
        // ASSERT ends the test here on an empty optional, because the lines below dereference it.
        ASSERT_TRUE(failure) << c.message;
        EXPECT_EQ(failure->Check, c.check);
        EXPECT_EQ(failure->Message, QString::fromLatin1(c.message));
        EXPECT_EQ(failure->Page, c.check == 1 ? 0 : 1);
    }
}

TEST(WriterPropChecksTest, RunsInOrderAndOnlyForTheKindsThatNeedAValue) {
    // Everything missing: the first check that applies to the kind wins.
    struct Case {
        TDataTargetType kind;
        int check;  // 0: passes
    } cases[] = {
        {dtODBC, 2},       {dtOleDb, 2}, {dtEmail, 3},       {dtInterbase, 2}, {dtSMS, 7},
        {dtFileSystem, 8}, {dtText, 10}, {dtXML, 13},        {dtTDE, 14},      {dtSlemma, 0},
        {dtSalesForce, 0}, {dtHL7, 0},   {dtApplication, 0}, {dtMQ, 0},        {dtBDE, 0},
    };
    // dtXML lacks its file and both tags and so stops at 13, ahead of 15 and 16; dtInterbase lacks
    // table and database and stops at 2, ahead of 5.
    for (const Case& c : cases) {
        TWriterConnection w;
        w.ConnectionType = c.kind;
        // A description is given so that check 1 does not hide the one expected for the kind.
        w.Description = QStringLiteral("x");
        const auto failure = CheckWriterConnection(w, true);
        // Check numbers start at 1, which leaves 0 free to stand for a pass.
        EXPECT_EQ(failure ? failure->Check : 0, c.check) << Ord(c.kind);
    }
    // A blank description counts as none, unless it is optional.
    TWriterConnection w = Complete(dtODBC);
    w.Description = QStringLiteral("   ");
    EXPECT_EQ(CheckWriterConnection(w, true)->Check, 1);
    EXPECT_FALSE(CheckWriterConnection(w, false));
}

}  // namespace
}  // namespace kestrava::editor
