/*
 * Checks the mask rules on their own and then the finder against a real temporary folder. Each
 * fixture test starts from the same tree, built afresh in SetUp with hidden, upper-case and nested
 * files, a pipe and a link back to the top. Found searches that tree and returns names relative to
 * its root, so the expected lists stay short and pin the order as well as the contents. The file
 * system must tell letter case apart, because one test puts "A.DAT" and "a.DAT" side by side.
 */
#include "core/find_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kestrava {
namespace {

// The original platform's wildcards, with letter case as names on this
// system have it.
TEST(FileMaskTest, MatchesWildcardsWithLetterCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // Brackets are ordinary characters here, so "[ab].txt" does not match "b.txt". The pairs
    // written as UTF-8 bytes show that letters outside ASCII are not folded either, and an empty
    // mask matches no name that has characters.
    const Case cases[] = {
        {"a.dat", "*.dat", true},     {"a.DAT", "*.dat", false},
        {"a.data", "*.dat", false},   {"dat", "*.dat", false},
        {"abc", "*.*", true},         {"abc", "*", true},
        {"abc", "abc.*", true},       {"abc.txt", "ABC.*", false},
        {"abcd", "abc.*", false},     {"abc", "*.", true},
        {"a.b", "*.", false},         {"x1.csv", "x?.csv", true},
        {"x1.csv", "x?.CSV", false},  {"x12.csv", "x?.csv", false},
        {"[a].txt", "[a].txt", true}, {"b.txt", "[ab].txt", false},
        {"a.b.c", "*.c", true},       {"\xc3\x84.txt", "\xc3\xa4.txt", false},
        {"\xc3\x84.txt", "\xc3\x84.*", true}, {"", "*.dat", false},
        {"x.dat", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches)
            << c.name << " with " << c.mask;
    }
}

class FindFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path() + "/data/";
        for (const char* dir : {"data/sub1/deeper", "data/Sub0", "data/.git"}) {
            ASSERT_TRUE(QDir(tmp_.path()).mkpath(dir));
        }
        // Every file gets five bytes, which the size limits in later tests rely on.
        for (const char* file : {"b.dat", "A.DAT", "c.txt", ".hidden.dat", "sub1/x.dat",
                                 "sub1/deeper/y.dat", "Sub0/z.dat", ".git/h.dat"}) {
            Write(file, "12345");
        }
        // A pipe is neither a regular file nor a folder, so the finder treats it as a system
        // entry.
        ASSERT_EQ(::mkfifo(QFile::encodeName(root_ + "pipe").constData(), 0600), 0);
        // A link back to the top must not make the search go round.
        ASSERT_TRUE(QFile::link(root_, root_ + "sub1/loop"));
    }

    // Takes a name relative to root_. A failed assertion in a helper like this one leaves only the
    // helper; the test that called it runs on.
    void Write(const QString& name, const QByteArray& content) {
        QFile f(root_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void Age(const QString& name, int days) {
        QFile f(root_ + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The extra minute puts the age just past a whole day, so 30 days and a minute still
        // truncate to 30.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-60),
                                  QFileDevice::FileModificationTime));
    }

    QStringList Found(TFindFile& finder) {
        // Repeating the same path is a no-op in SetPath, and SearchForFiles empties the list, so
        // one finder can be searched again with changed settings.
        finder.SetPath(root_);
        finder.SearchForFiles();
        QStringList relative;
        for (const QString& name : finder) {
            EXPECT_TRUE(name.startsWith(root_)) << name.toStdString();
            relative << name.mid(root_.size());
        }
        return relative;
    }

    QTemporaryDir tmp_;
    QString root_;
};

TEST_F(FindFileTest, ListsInAFixedOrderWithMasksAndSubfolders) {
    TFindFile finder;
    // The pipe and the three folders are missing because the default attributes ask for neither
    // system entries nor folders.
    EXPECT_EQ(Found(finder), QStringList({".hidden.dat", "A.DAT", "b.dat", "c.txt"}));

    // Letter case counts, so "A.DAT" drops out.
    finder.FileMask = "*.dat";
    EXPECT_EQ(Found(finder), QStringList({".hidden.dat", "b.dat"}));

    finder.InSubFolders = true;
    // ".git/h.dat" is absent because hidden folders are not entered, and sub1/loop adds nothing
    // because the root was already visited. "sub1/x.dat" precedes "sub1/deeper/y.dat" since a
    // folder's own names come before its subfolders.
    EXPECT_EQ(Found(finder), QStringList({".hidden.dat", "b.dat", "Sub0/z.dat", "sub1/x.dat",
                                          "sub1/deeper/y.dat"}));
}

TEST_F(FindFileTest, AttributesChooseHiddenSystemAndFolders) {
    TFindFile finder;
    finder.FileAttr = ffaReadOnly | ffaArchive;
    EXPECT_EQ(Found(finder), QStringList({"A.DAT", "b.dat", "c.txt"}));

    // Ordinary files stay in the result although only folders are asked for; the folder attribute
    // adds entries and does not filter.
    finder.FileAttr = ffaDirectory;
    EXPECT_EQ(Found(finder), QStringList({"A.DAT", "b.dat", "c.txt", "Sub0", "sub1"}));

    finder.IncludeDirectory = true;
    // "Sub0" fails on its capital letter, and "." and ".." must pass the mask like other names.
    finder.FileMask = "s*";
    EXPECT_EQ(Found(finder), QStringList({"sub1"}));
    // The dot entries are appended ahead of the sorted names.
    finder.FileMask = "*.*";
    EXPECT_EQ(Found(finder).mid(0, 3), QStringList({".", "..", "A.DAT"}));

    finder.FileAttr = ffaAnyFile;
    finder.IncludeDirectory = false;
    EXPECT_EQ(Found(finder), QStringList({".git", ".hidden.dat", "A.DAT", "b.dat", "c.txt", "pipe",
                                          "Sub0", "sub1"}));
    // The pipe is now in the list itself, so nothing is left to note.
    EXPECT_TRUE(finder.Skipped().isEmpty());
}

// A pipe could make its reader wait for ever; a name that is not UTF-8 cannot
// be opened by its text. Both are noted when they match, never dropped
// silently.
TEST_F(FindFileTest, PipesAndNamesThatAreNotUtf8AreNotedAsSkipped) {
    // The byte 0xFF cannot occur in UTF-8, so the name is put together as bytes and created with
    // system calls instead of through QFile.
    const QByteArray bad = QFile::encodeName(root_) + "bad\xff.dat";
    // When creat fails it returns -1 and closing that fails too, so one assertion covers both
    // calls.
    ASSERT_EQ(::close(::creat(bad.constData(), 0644)), 0);
    ASSERT_EQ(::mkdir((QFile::encodeName(root_) + "sub1/dir\xfe").constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(root_ + "nowhere", root_ + "broken.dat"));
    const auto skipped = [](const TFindFile& finder) {
        QStringList out;
        for (const TSkippedEntry& e : finder.Skipped()) {
            out << QStringLiteral("%1 %2").arg(int(e.Reason)).arg(e.Name);
        }
        return out;
    };
    TFindFile finder;
    finder.FileMask = "*";
    EXPECT_EQ(Found(finder), QStringList({".hidden.dat", "A.DAT", "b.dat", "c.txt"}));
    const QString replaced = root_ + QString::fromUtf8("bad\uFFFD.dat");
    // The bad name comes first because ListFolder goes through such names before the sorted
    // entries; "broken.dat" and "pipe" then follow in list order.
    EXPECT_EQ(skipped(finder),
              QStringList({"0 " + replaced, "1 " + root_ + "broken.dat", "1 " + root_ + "pipe"}));

    // An entry the mask does not match is not noted.
    finder.FileMask = "*.txt";
    Found(finder);
    EXPECT_TRUE(finder.Skipped().isEmpty());

    // A folder whose name is not UTF-8 cannot be searched.
    finder.FileMask = "*.dat";
    finder.InSubFolders = true;
    Found(finder);
    EXPECT_EQ(skipped(finder).mid(0, 2),
              QStringList({"0 " + replaced, "1 " + root_ + "broken.dat"}));
    // This folder is noted although "*.dat" does not match its name, since its contents could not
    // be searched.
    EXPECT_TRUE(skipped(finder).contains("0 " + root_ + QString::fromUtf8("sub1/dir\uFFFD")));

    // Asking for system entries lists pipes and broken links.
    finder.InSubFolders = false;
    finder.FileMask = "*";
    finder.FileAttr = TFindFile::DefaultAttr() | ffaSysFile;
    // The file with the bad name stays out even now: the attribute helps system entries, not names
    // that cannot be held as text.
    EXPECT_EQ(Found(finder),
              QStringList({".hidden.dat", "A.DAT", "b.dat", "broken.dat", "c.txt", "pipe"}));
}

// The star in "a*.dat" has to find the file that really bears that name, and "*.*" finds nothing
// since no file is called that.
TEST_F(FindFileTest, AFileNameAsMaskIsMatchedExactly) {
    Write("a.DAT", "x");
    Write("a*.dat", "x");
    TFindFile finder;
    finder.MaskIsFileName = true;
    for (const char* name : {"A.DAT", "a.DAT", "a*.dat"}) {
        finder.FileMask = name;
        EXPECT_EQ(Found(finder), QStringList({name})) << name;
    }
    finder.FileMask = "*.*";
    EXPECT_TRUE(Found(finder).isEmpty());
}

// A named file is looked up alone; what it finds or skips is what listing
// its folder with the name as mask gives.
TEST_F(FindFileTest, ANamedFileIsFoundAsTheFoldersListingFindsIt) {
    ASSERT_TRUE(QFile::link(root_ + "nowhere", root_ + "broken.dat"));
    const QByteArray bad = QFile::encodeName(root_) + "bad\xff.dat";
    ASSERT_EQ(::close(::creat(bad.constData(), 0644)), 0);
    // Joins found and skipped entries into one string, so a single comparison covers both.
    const auto outcome = [this](TFindFile& finder) {
        QStringList out = Found(finder);
        for (const TSkippedEntry& e : finder.Skipped()) {
            out << QStringLiteral("skipped %1 %2").arg(int(e.Reason)).arg(e.Name.mid(root_.size()));
        }
        return out.join(QLatin1String(" | ")).toStdString();
    };
    const TFileAttr attrs[] = {TFindFile::DefaultAttr(), ffaReadOnly | ffaArchive, ffaDirectory,
                               ffaAnyFile};
    // Covers ordinary, hidden, system, folder and missing names. The one with U+FFFD, the empty
    // one and "." are not plain names, so for them the named search also goes through the folder's
    // listing.
    for (const char* name : {"b.dat", "A.DAT", "a.dat", ".hidden.dat", "pipe", "broken.dat",
                             "sub1", ".git", "missing.dat", "bad\xef\xbf\xbd.dat", "", "."}) {
        for (const TFileAttr attr : attrs) {
            TFindFile named;
            named.MaskIsFileName = true;
            named.FileMask = QString::fromUtf8(name);
            named.FileAttr = attr;
            TFindFile listed;
            // None of the names holds a wildcard, so as a mask each one matches only itself.
            listed.FileMask = named.FileMask;
            listed.FileAttr = attr;
            EXPECT_EQ(outcome(named), outcome(listed)) << name << " attributes " << int(attr);
        }
    }
    TFindFile named;
    named.MaskIsFileName = true;
    named.FileMask = "b.dat";
    // The size rule holds for a named file as well: five bytes are not more than 5, but are more
    // than 4.
    named.WhichFile = 4;
    named.FileAge = 5;
    EXPECT_TRUE(Found(named).isEmpty());
    named.FileAge = 4;
    EXPECT_EQ(Found(named), QStringList({"b.dat"}));
}

TEST_F(FindFileTest, WhichFileChoosesByAgeSizeOrCount) {
    Age("A.DAT", 40);
    Age("b.dat", 10);
    Age(".hidden.dat", 30);
    Write("c.txt", "123456789");
    struct Case {
        int which;
        int limit;
        QStringList expected;
    };
    // ".hidden.dat" at exactly 30 days falls under rule 1 and not under rule 2. Values 3 and 7
    // both count names: a limit of 2 keeps the first two in list order, and 0 keeps none.
    const Case cases[] = {
        {1, 30, {".hidden.dat", "b.dat", "c.txt"}},
        {2, 30, {"A.DAT"}},
        {4, 5, {"c.txt"}},
        {3, 2, {".hidden.dat", "A.DAT"}},
        {7, 0, {}},
    };
    for (const Case& c : cases) {
        TFindFile finder;
        finder.WhichFile = c.which;
        finder.FileAge = c.limit;
        EXPECT_EQ(Found(finder), c.expected) << "WhichFile " << c.which;
    }
    // The count is for the whole list, subfolders included.
    TFindFile finder;
    finder.WhichFile = 3;
    finder.FileAge = 2;
    finder.InSubFolders = true;
    EXPECT_EQ(Found(finder), QStringList({".hidden.dat", "A.DAT"}));
}

TEST_F(FindFileTest, PathIsCleanedAndCheckedWhenItChanges) {
    TFindFile finder;
    EXPECT_TRUE(finder.PathIsValid());
    EXPECT_EQ(finder.Path(), QDir::currentPath() + "/");

    finder.SetPath(tmp_.path() + "\\data\\Sub0");
    EXPECT_EQ(finder.Path(), root_ + "Sub0/");

    const QString quoted = "\"" + tmp_.path() + "/data/sub1\"";
    finder.SetPath(quoted);
    EXPECT_EQ(finder.Path(), root_ + "sub1/");
    EXPECT_TRUE(finder.PathIsValid());

    // The same path again is not tested again, also after the folder went.
    ASSERT_TRUE(QDir(root_ + "sub1").removeRecursively());
    // Once cleaned, both spellings equal the stored path, so PathIsValid keeps its old answer.
    finder.SetPath(quoted);
    finder.SetPath(root_ + "sub1/");
    EXPECT_TRUE(finder.PathIsValid());
    finder.SetPath("");
    EXPECT_EQ(finder.Path(), root_ + "sub1/");

    // Without a trailing slash on purpose; SetPath adds it, and the search finds only "z.dat".
    finder.SetPath(root_ + "Sub0");
    finder.SearchForFiles();
    EXPECT_EQ(finder.size(), 1);
    finder.SetPath(root_ + "missing");
    EXPECT_FALSE(finder.PathIsValid());
    // The list is emptied before validity is looked at, so the earlier result does not linger.
    finder.SearchForFiles();
    EXPECT_TRUE(finder.isEmpty());
}

}  // namespace
}  // namespace kestrava
