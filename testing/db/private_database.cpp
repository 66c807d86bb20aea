#include "testing/db/private_database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <array>
#include <memory>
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

// `prefix` and `subject` in lower case, other characters as "_", and the
// process id; at most 63 characters (longer names are cut and keep a hash
// of the whole).
QString ObjectName(const QString& prefix, const QString& subject) {
    QString name =
        (prefix + subject)
            .toLower()
            .replace(QRegularExpression(QStringLiteral("[^a-z0-9_]")), QStringLiteral("_"));
    const QString pid = QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
    constexpr int kLongest = 63;
    if (name.size() + pid.size() > kLongest) {
        const QString hash = QStringLiteral("_%1").arg(qHash(name, 0), 8, 16, QLatin1Char('0'));
        name = name.left(kLongest - pid.size() - hash.size()) + hash;
    }
    return name + pid;
}

QString RunningTest() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return {};
    return QString::fromUtf8(test->test_suite_name()) + u'_' + QString::fromUtf8(test->name());
}

// The own databases of the running test and of the program; GoogleTest owns
// the listener once it is appended.
class OwnDatabases : public ::testing::EmptyTestEventListener {
  public:
    static OwnDatabases& Instance() {
        static OwnDatabases* const instance = [] {
            auto* listener = new OwnDatabases;
            ::testing::UnitTest::GetInstance()->listeners().Append(listener);
            return listener;
        }();
        return *instance;
    }

    QString Name(SharedServer server) {
        const QString test = RunningTest();
        std::unique_ptr<PrivateDatabase>& held =
            (test.isEmpty() ? program_ : test_)[static_cast<size_t>(server)];
        if (!held) {
            const QString name =
                test.isEmpty()
                    ? ObjectName(QStringLiteral("kxp_"),
                                 QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                    : ObjectName(QStringLiteral("kxt_"), test);
            held = std::make_unique<PrivateDatabase>(server, name);
        }
        return held->Name();
    }

    // After the test's fixture is gone, before its result is printed, so that
    // a failed drop shows with the test.
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (auto& held : test_)
            held.reset();
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        for (auto& held : program_)
            held.reset();
    }

  private:
    std::array<std::unique_ptr<PrivateDatabase>, 2> test_;
    std::array<std::unique_ptr<PrivateDatabase>, 2> program_;
};

}  // namespace

QString TestObjectName() {
    return ObjectName(QStringLiteral("kx_"), RunningTest());
}

QString OwnDatabase(SharedServer server) {
    return OwnDatabases::Instance().Name(server);
}

PrivateDatabase::PrivateDatabase(SharedServer server) : PrivateDatabase(server, TestObjectName()) {}

PrivateDatabase::PrivateDatabase(SharedServer server, QString name)
    : server_(server), name_(std::move(name)) {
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
