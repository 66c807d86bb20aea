/*
 * Exercises Registry against INI files in a temporary folder, from writing and reopening keys to
 * deletion and files written by hand. The fixture points both root keys at that folder before a
 * test body runs and restores the defaults afterwards. Registry objects must be created inside the
 * test body, because the file is chosen on construction.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kestrava::registry {
namespace {

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        SetRootFile(RootKey::CurrentUser, dir_.filePath("user.ini"));
        SetRootFile(RootKey::LocalMachine, dir_.filePath("machine.ini"));
    }
    void TearDown() override {
        // The overrides last for the whole process, so without this later tests would use paths in
        // a folder that is already deleted.
        SetRootFile(RootKey::CurrentUser, QString());
        SetRootFile(RootKey::LocalMachine, QString());
    }
    void WriteMachineFile(const QByteArray& text) {
        QFile f(dir_.filePath("machine.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir_;
};

TEST_F(RegistryTest, ValuesSurviveInTheFileAndMatchWithoutCase) {
    {
        // The block ends this object's life before the values are read through a second one with
        // other letter case.
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Varnhold\\Wizard", true));
        EXPECT_TRUE(reg.WriteString("Left", "120"));
        EXPECT_TRUE(reg.WriteInteger("Width", -640));
        EXPECT_TRUE(reg.WriteBool("Maximized", true));
        // The length is given because the data starts with a zero byte, which would otherwise end
        // it.
        EXPECT_TRUE(reg.WriteBinary("Blob", QByteArray("\x00\xff", 2)));
        EXPECT_TRUE(reg.WriteString("", "default"));
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("software/VARNHOLD/wizard"));
    EXPECT_EQ(reg.ReadString("left"), "120");
    EXPECT_EQ(reg.ReadInteger("WIDTH"), -640);
    EXPECT_EQ(reg.ReadBool("maximized"), true);
    EXPECT_EQ(reg.ReadBinary("blob"), QByteArray("\x00\xff", 2));
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_TRUE(reg.GetValueNames().contains(QString()));
    EXPECT_FALSE(reg.ValueExists("Top"));
    EXPECT_EQ(reg.ReadInteger("Top"), std::nullopt);
    EXPECT_EQ(reg.ReadInteger("Left"), 120);
    // The same stored text "120" is read as a string, an integer and, being non-zero, as true.
    EXPECT_EQ(reg.ReadBool("Left"), true);
}

TEST_F(RegistryTest, RewritingKeepsTheFirstSpelling) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Varnhold", true));
    ASSERT_TRUE(reg.WriteString("Path", "a"));
    // Opening with other letter case and without canCreate succeeds only if the existing group is
    // found, so the next write must land in "Path".
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\VARNHOLD", false));
    ASSERT_TRUE(reg.WriteString("PATH", "b"));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"Path"});
    EXPECT_EQ(reg.ReadString("path"), "b");
    ASSERT_TRUE(reg.OpenKey("Software", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Varnhold"});
}

TEST_F(RegistryTest, MissingKeysAndReadOnlyKeysRefuseWork) {
    Registry reg(RootKey::LocalMachine);
    // Nothing has been written to this root yet, so both ways of opening fail and leave no current
    // key for the reads and writes that follow.
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\ORACLE\\ALL_HOMES"));
    EXPECT_FALSE(reg.OpenKey("Software\\ORACLE", false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_EQ(reg.ReadString("LAST_HOME"), QString());
    EXPECT_FALSE(reg.WriteString("LAST_HOME", "x"));
    EXPECT_EQ(ReadRegistryString(RootKey::LocalMachine, "Software\\ORACLE\\ALL_HOMES", "LAST_HOME"),
              QString());

    ASSERT_TRUE(reg.OpenKey("Software\\ORACLE\\ALL_HOMES", true));
    ASSERT_TRUE(reg.WriteString("LAST_HOME", "0"));
    // Reopening the same key on the same object drops the write access, and the refused write and
    // delete must leave "0" in place.
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\ORACLE\\ALL_HOMES"));
    EXPECT_FALSE(reg.WriteString("LAST_HOME", "1"));
    EXPECT_FALSE(reg.DeleteValue("LAST_HOME"));
    EXPECT_EQ(reg.ReadString("LAST_HOME"), "0");
    // The other root is another file.
    EXPECT_FALSE(Registry(RootKey::CurrentUser).KeyExists("Software\\ORACLE"));
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsSubkeysAndClosesIt) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Varnhold\\Forms\\Main", true));
    // A value is needed for the key to show up in the file, so that it can be opened below without
    // canCreate.
    ASSERT_TRUE(reg.WriteInteger("Top", 1));
    ASSERT_TRUE(reg.OpenKey("Software\\Varnhold\\Other", true));
    ASSERT_TRUE(reg.WriteInteger("Top", 2));
    // Makes a subkey of the deleted key the current one, so DeleteKey has to close it; the sibling
    // "Other" must survive.
    ASSERT_TRUE(reg.OpenKey("Software\\Varnhold\\Forms\\Main", false));
    EXPECT_TRUE(reg.DeleteKey("software\\varnhold\\forms"));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.KeyExists("Software\\Varnhold\\Forms\\Main"));
    EXPECT_TRUE(reg.KeyExists("Software\\Varnhold\\Other"));
    EXPECT_FALSE(reg.DeleteKey("Software\\Varnhold\\Forms"));
}

TEST_F(RegistryTest, ReadsAHandWrittenFile) {
    // "%20" in a section name is read as a space, so the first look-up uses "Database Engine". The
    // second differs from the file in the case of both key and value name.
    WriteMachineFile(
        "[Software/Borland/Database%20Engine]\n"
        "DLLPATH=/opt/bde\n"
        "[Software/ORACLE/HOME]\n"
        "ORACLE_HOME=/opt/oracle/\n");
    EXPECT_EQ(
        ReadRegistryString(RootKey::LocalMachine, "Software\\Borland\\Database Engine", "DLLPATH"),
        "/opt/bde");
    EXPECT_EQ(ReadRegistryString(RootKey::LocalMachine, "SOFTWARE\\Oracle\\Home", "oracle_home"),
              "/opt/oracle/");
}

}  // namespace
}  // namespace kestrava::registry
