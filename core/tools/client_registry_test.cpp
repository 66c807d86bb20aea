/*
 * Runs the look-ups against a registry file and client folders made in a temporary directory, so
 * the results do not depend on what the machine has installed. Set prepares registry values and
 * WriteFile the files that those values lead to. ParseTnsNames needs neither and is tested with
 * plain strings.
 */
#include "core/tools/client_registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/registry/registry.h"

namespace kestrava {
namespace {

using registry::Registry;
using registry::RootKey;

// Each test gets its own object and so its own directory, which QTemporaryDir removes afterwards.
class ClientRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        registry::SetRootFile(RootKey::LocalMachine, dir_.filePath("machine.ini"));
    }
    // The root file is set process-wide, so it is reset here to keep one test's file from serving
    // the next.
    void TearDown() override { registry::SetRootFile(RootKey::LocalMachine, QString()); }

    // A failed ASSERT in this helper or in WriteFile leaves only the helper; the test is marked as
    // failed but goes on.
    void Set(const QString& key, const QString& name, const QString& value) {
        Registry reg(RootKey::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(key, true));
        ASSERT_TRUE(reg.WriteString(name, value));
    }
    void WriteFile(const QString& path, const QByteArray& content) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    QTemporaryDir dir_;
};

TEST_F(ClientRegistryTest, WithoutKeysEverythingIsEmpty) {
    EXPECT_EQ(GetOracleHome(), QString());
    EXPECT_EQ(GetTnsNamesList(), QString());
    EXPECT_FALSE(RunBDEAdministrator());
}

TEST_F(ClientRegistryTest, OracleHomeByLastHomeOrByVersionKey) {
    // Homes are added from the lowest rank to the highest, so each new one must win over those
    // already present.
    Set("Software\\ORACLE\\KEY_OraDb11g_home1", "ORACLE_HOME", "/opt/ora11");
    EXPECT_EQ(GetOracleHome(), "/opt/ora11");
    Set("Software\\ORACLE\\KEY_OraDb10g_home1", "ORACLE_HOME", "/opt/ora10");
    EXPECT_EQ(GetOracleHome(), "/opt/ora10");
    Set("Software\\ORACLE\\HOME2", "ORACLE_HOME", "/opt/ora2");
    // The value "2" is appended to the key name and leads to HOME2, set just before.
    Set("Software\\ORACLE\\ALL_HOMES", "LAST_HOME", "2");
    EXPECT_EQ(GetOracleHome(), "/opt/ora2");
}

TEST_F(ClientRegistryTest, TnsNamesComeFromTheFirstAdminFolderThatHasThem) {
    const QString home = dir_.filePath("oracle");
    Set("Software\\ORACLE\\KEY_OraDb10g_home1", "ORACLE_HOME", home);
    // Both files exist; net8 is searched before net80, so LATER must not show up in the result.
    WriteFile(home + "/net80/admin/tnsnames.ora", "LATER = (DESCRIPTION = ())\n");
    // Covers a comment line, CR LF breaks, a group spread over several lines and a tab before the
    // second name.
    WriteFile(home + "/net8/admin/tnsnames.ora",
              "# test databases\r\n"
              "ORCL =\r\n"
              "  (DESCRIPTION =\r\n"
              "    (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521))\r\n"
              "    (CONNECT_DATA = (SERVICE_NAME = orcl))\r\n"
              "  )\r\n"
              "\tSALES.WORLD = (DESCRIPTION = (ADDRESS = (HOST = db2)))\n");
    EXPECT_EQ(GetTnsNamesList(), "ORCL=SALES.WORLD=");
}

TEST(ParseTnsNamesTest, KeepsOnlyNamesAndEqualSigns) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The second case has a comment inside a group: its text is skipped, and the ")" on the next
    // line still closes the group. The fifth never returns to depth 0, so only what precedes the
    // group stays.
    const Case cases[] = {
        {"A = (x = (y = (z)))\r\nB=(q)", "A=B="},
        {"# one\r\n# two\nA =\n# inside\n (DESCRIPTION = (# not a name\n))", "A="},
        {"A = (x) # trailing comment", "A="},
        {"#", ""},
        {"A = (open (never closed", "A="},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTnsNames(c.in), c.out) << c.in;
}

TEST_F(ClientRegistryTest, BdeAdministratorStartsFromTheDllFolder) {
    const QString marker = dir_.filePath("started");
    const QString bde = dir_.filePath("bde");
    // A shell script stands in for the program and creates the marker file when run, which shows
    // that it really started.
    WriteFile(bde + "/bdeadmin.exe", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
    // Without the execute permission RunBDEAdministrator would return false before any start.
    QFile::setPermissions(bde + "/bdeadmin.exe",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This folder does not exist, so the value is found but the program is not.
    Set("Software\\Borland\\Database Engine", "DLLPATH", dir_.filePath("elsewhere"));
    EXPECT_FALSE(RunBDEAdministrator());
    Set("Software\\Borland\\Database Engine", "DLLPATH", bde);
    ASSERT_TRUE(RunBDEAdministrator());
    QElapsedTimer waited;
    waited.start();
    // The program runs detached, so its marker may appear after the call returns; polling stops as
    // soon as it does, or after 60 seconds.
    while (!QFile::exists(marker) && waited.elapsed() < 60000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
}

}  // namespace
}  // namespace kestrava
