/*
 * Prepares the orders example for a chosen test backend. The constructor copies the CSV and
 * creates an empty table, Script points the job at both, and Rows reads the loaded table back as
 * text. They share target_, csv_ and table_, which the constructor sets, so an unavailable backend
 * rules out Script and Rows. The free functions need no OrdersExample.
 */
#include "editor/mapping/testing/orders_example.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "platform/db/session.h"

namespace kestrava::testing {

using unitest::Backend;

OrdersExample::OrdersExample(Backend b, const QStringList& extraRows) : backend_(b) {
    target_ = unitest::TestTarget(b, dir_);
    if (!target_)
        return;
    csv_ = dir_.filePath("Orders.csv");
    QFile in(QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/Orders.csv"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Rows follow the file's last byte directly, so Orders.csv has to end with a line break for
    // the first one to start its own line.
    for (const QString& row : extraRows)
        bytes += row.toUtf8() + "\r\n";
    QFile out(csv_);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // The process id keeps test processes apart on a shared server; two live instances in one
    // process would get the same name.
    table_ =
        unitest::Folded(b, QStringLiteral("ED_ORDERS_%1").arg(QCoreApplication::applicationPid()));
    auto session = db::Session::open(target_->settings);
    session->execute("DROP TABLE IF EXISTS " + table_);
    session->execute("CREATE TABLE " + table_ +
                     " (CUSTOMERID VARCHAR(20), ORDERNO INTEGER, ORDERDATE DATE, "
                     "AMOUNT NUMERIC(10,2))");
}

OrdersExample::~OrdersExample() {
    if (target_ && backend_ != Backend::SQLite)
        db::Session::open(target_->settings)->execute("DROP TABLE IF EXISTS " + table_);
}

QStringList OrdersExample::Script(const QString& sourceKind) const {
    QFile f(QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/orders-to-sqlite.tjs"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // With the carriage returns gone, a script with CRLF line ends still matches the whole-line
    // comparisons below.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(u'\r').split(u'\n');
    QStringList out;
    for (const QString& line : lines) {
        if (line == u"DataSourceType=TEXT") {
            out << "DataSourceType=" + sourceKind;
        } else if (line == u"SourceFile=Orders.csv") {
            out << "SourceFile=" + csv_;
        } else if (line == u"DataTargetType=SQLITE") {
            const unitest::Target& t = *target_;
            out << "DataTargetType=" + t.kind;
            for (const auto& [key, value] : {std::pair{"Server=", t.server},
                                             {"Port=", t.port},
                                             {"UserName=", t.user},
                                             {"Password=", t.password}}) {
                // An empty value gets no line, so a target without server, port, user and password
                // adds only its kind.
                if (!value.isEmpty())
                    out << key + value;
            }
        } else if (line == u"Database=orders.db") {
            out << "Database=" + target_->database;
        } else if (line == u"TargetTable=Orders") {
            out << "TargetTable=" + table_;
        } else {
            out << line;
        }
    }
    return out;
}

std::string OrdersExample::Rows() const {
    // Whole cents avoid differences in how backends print decimals: 1176.00 is read as 117600.
    return unitest::ReadRows(
        *target_, "SELECT CUSTOMERID, ORDERNO, CAST(AMOUNT * 100 AS INTEGER) FROM " + table_ +
                      " ORDER BY ORDERNO");
}

QString TestTable(Backend b, const QString& prefix) {
    // Needs a running test, as current_test_info() is null outside one. The name is cut at the
    // first slash, so Loads/0 gives Loads.
    const QString test =
        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return unitest::Folded(b, prefix + test.section(u'/', 0, 0));
}

void CreateKeyedOrdersTable(const unitest::Target& target, const QString& table) {
    auto session = db::Session::open(target.settings);
    session->execute("DROP TABLE IF EXISTS " + table);
    session->execute("CREATE TABLE " + table +
                     " (CUSTOMERID INTEGER NOT NULL PRIMARY KEY, ORDERNO VARCHAR(20) NOT NULL, "
                     "ORDERDATE DATE, AMOUNT NUMERIC(10,2))");
}

QString ExampleScriptText(const unitest::Target& target, const QString& table) {
    QFile f(QStringLiteral(KESTRAVA_SOURCE_DIR "/examples/orders/orders-to-sqlite.tjs"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Replaces matching text anywhere, where Script compares whole lines; the source file and
    // Database lines stay as they are.
    text.replace(QStringLiteral("DataTargetType=SQLITE"), "DataTargetType=" + target.kind);
    text.replace(QStringLiteral("TargetTable=Orders"), "TargetTable=" + table);
    return text;
}

}  // namespace kestrava::testing
