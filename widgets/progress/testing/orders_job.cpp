/*
 * Writes a CSV file and creates an empty SQLite database in one temporary folder, then builds the
 * script text that loads the first into the second and sets an importer up with it. The
 * constructor fills csv_ and target_, which the script and the row reader depend on. The folder
 * goes with the object, so the object has to outlive any importer that still uses its files.
 */
#include "widgets/progress/testing/orders_job.h"

#include <gtest/gtest.h>

#include <QFile>

#include "engine/driver/zub_importer.h"
#include "platform/db/session.h"

namespace kestrava::testing {

using unitest::Block;

OrdersJob::OrdersJob(const QStringList& csvRows) {
    EXPECT_TRUE(dir_.isValid());
    csv_ = dir_.filePath("orders.csv");
    QFile f(csv_);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The header line is the one that HeaderLines=1 in the script skips. With no rows the join is
    // empty and one blank line follows the header.
    f.write(("ID,NAME,AMOUNT\n" + csvRows.join(u'\n') + "\n").toUtf8());
    f.close();
    target_ = unitest::TestTarget(unitest::Backend::SQLite, dir_);
    auto session = db::Session::open(target_->settings);
    // NAME refuses nulls while AMOUNT accepts them; TAKEN is not in the CSV, so the default blocks
    // leave it unmapped.
    session->execute(
        "CREATE TABLE ORDERS (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL, "
        "AMOUNT NUMERIC(10,2), TAKEN TIMESTAMP)");
    session->execute("CREATE TABLE AUDIT (WHAT VARCHAR(10))");
}

QStringList OrdersJob::Rows(int count) {
    QStringList rows;
    // One arg call fills all three places: n = 2 gives "2,Customer 2,2.50".
    for (int n = 1; n <= count; ++n)
        rows << QStringLiteral("%1,Customer %1,%1.50").arg(n);
    return rows;
}

QStringList OrdersJob::Script(const QString& blocks, const QString& sqlBefore,
                              const QString& sqlAfter, const QString& table) const {
    const QString fields = blocks.isEmpty()
                               ? Block("ID", "Mapped To", "ID", {}) +
                                     Block("NAME", "Mapped To", "NAME", {}, {}, {}, "Reject") +
                                     Block("AMOUNT", "Mapped To", "AMOUNT", {})
                               : blocks;
    // The three values go in with a single arg call, so a percent sign in a path is not taken for
    // a marker. The blocks and SQL texts are appended afterwards for the same reason.
    const QString s =
        QStringLiteral(
            "Datasource\n\nDataSourceType=TEXT\nDelimited=True\nDelimiter=, \nQuote=\" \n"
            "FileEncoding=2\nFirstField=1\nBlocks=1\nBlockLength=1\nHeaderLines=1\n"
            "FooterLines=0\nSourceFile=%1\nWriteRejected=True\n\nSourceFields\n\n"
            ":ID=[1,10]\n:NAME=[11,20]\n:AMOUNT=[21,30]\n\nDataTarget\n\n"
            "DataTargetType=SQLITE\nDatabase=%2\nTargetTable=%3\nTransformationType=ADD\n"
            "CommitData=True\nSQL_SEPARATOR=\n\n")
            .arg(csv_, target_->database, table) +
        fields + "\nSqlBefore\n\n" + sqlBefore + "\n\nSqlAfter\n\n" + sqlAfter + "\n";
    return s.split(u'\n');
}

void OrdersJob::Prepare(tZUBImporter& d, const QStringList& script) const {
    d.SetWriteLog(true);
    d.SetLogFile(LogFile());
    d.SetRejectedFile(RejectedFile());
    d.SetWriteRejected(true);
    d.SetParseConnection(true);
    d.DecodeScript(script);
    // Taken after the script is decoded; the change to this local object reaches the importer only
    // through SetRConnection.
    TReaderConnection source = d.RConnection();
    source.ReadAllData = true;
    d.SetRConnection(source);
    d.SetWConnection(d.WConnection());
}

std::string OrdersJob::Rows(const QString& select) const {
    return unitest::ReadRows(*target_, select);
}

}  // namespace kestrava::testing
