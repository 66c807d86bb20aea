// A MariaDB session whose loader has run waits for each later statement on
// its own: statements, transactions, failures and time-outs end as on a
// session that never loaded.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/db/session.h"
#include "platform/db/testing/test_servers.h"
#include "testing/scoped_drop.h"

namespace kestrava::db {
namespace {

using testing::Backend;

TEST(MariaDbSession, StatementsAfterALoadEndAsOnAFreshSession) {
    KESTRAVA_DB_SETTINGS_OR_SKIP(settings, Backend::MariaDb);
    auto session = Session::open(settings);
    const QString table =
        QStringLiteral("kst_afterload_%1").arg(QCoreApplication::applicationPid());
    const ::kestrava::testing::ScopedDrop drop(
        [&session](const QStringList& statements) {
            try {
                if (session->inTransaction())
                    session->rollback();
                for (const QString& sql : statements)
                    session->execute(sql);
            } catch (const Error&) {
                // The server went: nothing is left to drop.
            }
        },
        {QStringLiteral("drop table if exists ") + table});
    session->execute(QStringLiteral("drop table if exists ") + table);
    session->execute(QStringLiteral("create table ") + table +
                     " (id integer primary key, name varchar(10)) engine=InnoDB");
    {
        auto loader = session->loader({}, table);
        loader->begin();
        for (int id = 1; id <= 3; ++id) {
            const Value row[] = {Value::integer(id), Value::text(QStringLiteral("n%1").arg(id))};
            loader->putRow(row);
        }
        ASSERT_EQ(loader->finish(), 3);
    }

    struct Case {
        const char* what;
        QString sql;
        Markers markers;
        int timeout;
        bool read;           // opened and read to its end instead of executed
        qint64 changed;      // when it runs
        const char* refusal; // in its error's text; null: it runs
    };
    const Case cases[] = {
        {"update", "update " + table + " set name = 'u' where id <= 2", Markers::Named, 0, false,
         2, nullptr},
        {"duplicate key", "insert into " + table + " values (1, 'dup')", Markers::Named, 0, false,
         0, "Duplicate"},
        {"syntax", QStringLiteral("selec 1"), Markers::Named, 0, false, 0, "syntax"},
        {"time-out", QStringLiteral("select seq, sleep(0.02) from seq_1_to_500"), Markers::None,
         1, true, 0, "max_statement_time"},
        {"delete", "delete from " + table + " where id = 3", Markers::Named, 0, false, 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QString message;
        qint64 changed = -1;
        try {
            auto st = session->prepare(k.sql, k.markers);
            st->setCommandTimeout(k.timeout);
            if (k.read) {
                auto c = st->open();
                while (c->next()) {
                }
            } else {
                changed = st->execute();
            }
        } catch (const Error& e) {
            message = e.message();
        }
        if (k.refusal) {
            EXPECT_TRUE(message.contains(QLatin1String(k.refusal), Qt::CaseInsensitive))
                << message.toStdString();
        } else {
            EXPECT_EQ(message.toStdString(), "");
            EXPECT_EQ(changed, k.changed);
        }
    }
    // A transaction's commit and rollback go through the same waits.
    session->begin();
    session->execute("insert into " + table + " values (5, 'kept')");
    session->commit();
    session->begin();
    session->execute("insert into " + table + " values (6, 'undone')");
    session->rollback();

    auto select =
        session->prepare(QStringLiteral("select id, name from ") + table + " order by id");
    auto c = select->open();
    QStringList rows;
    while (c->next())
        rows << c->text(0) + u'|' + c->text(1);
    EXPECT_EQ(rows, QStringList({"1|u", "2|u", "5|kept"}));
}

}  // namespace
}  // namespace kestrava::db
