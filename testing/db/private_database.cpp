#include "testing/db/private_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <stdexcept>

#include "platform/db/session.h"
#include "platform/db/settings.h"

namespace kestrava::testing {

namespace {

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// The shared database of `server`, from which the private one is made and
// dropped.
db::ConnectionSettings SharedSettings(SharedServer server) {
    db::ConnectionSettings s;
    const char* prefix = server == SharedServer::PostgreSql ? "KESTRAVA_PG_" : "KESTRAVA_MARIADB_";
    auto var = [prefix](const char* name) { return Env((QByteArray(prefix) + name).constData()); };
    if (var("PORT").isEmpty())
        throw std::runtime_error("test server variables not set (see scripts/services.d)");
    s.providerName = server == SharedServer::PostgreSql ? "POSTGRESQL" : "MYSQL";
    s.server = var("HOST");
    s.port = var("PORT").toInt();
    s.database = var("DB");
    s.username = var("USER");
    s.password = var("PASSWORD");
    if (server == SharedServer::PostgreSql)
        s.specificOptions.set(QStringLiteral("PostgreSQL.SSLMode"), QStringLiteral("smDisable"));
    return s;
}

}  // namespace

QString TestObjectName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QStringLiteral("kx_");
    if (test)
        name += QString::fromUtf8(test->test_suite_name()) + u'_' + QString::fromUtf8(test->name());
    name = name.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")),
                                  QStringLiteral("_"));
    const QString pid = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    constexpr int kLongest = 63;
    if (name.size() + pid.size() > kLongest) {
        const QString hash = QStringLiteral("_%1").arg(qHash(name, 0), 8, 16, QLatin1Char('0'));
        name = name.left(kLongest - pid.size() - hash.size()) + hash;
    }
    return name + pid;
}

PrivateDatabase::PrivateDatabase(SharedServer server) : server_(server), name_(TestObjectName()) {
    // A leftover of a crashed run of the same name goes first.
    Drop();
    Run(QStringLiteral("create database ") + name_);
}

PrivateDatabase::~PrivateDatabase() {
    try {
        Drop();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot drop " << name_.toStdString() << ": " << e.what();
    }
}

void PrivateDatabase::Drop() const {
    // FORCE ends the sessions the test left open (pools, panels).
    Run(QStringLiteral("drop database if exists ") + name_ +
        (server_ == SharedServer::PostgreSql ? QStringLiteral(" with (force)") : QString()));
}

void PrivateDatabase::Run(const QString& sql) const {
    db::Session::open(SharedSettings(server_))->execute(sql);
}

}  // namespace kestrava::testing
