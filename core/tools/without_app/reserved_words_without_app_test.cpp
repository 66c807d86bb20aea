// A host that embeds the library need not create a Qt application object.
// This program has none, and runs from a folder other than its own: the
// reserved words must still come from the list beside the program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <clocale>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"

namespace kestrava {
namespace {

TEST(ReservedWordsWithoutApplication, TheShippedListQuotesReservedWords) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(QDir(HostProgramDir()).filePath("sql_reserved_words.txt")))
        << HostProgramDir().toStdString();

    // A list in the current folder is not the program's and is not read.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QFile decoy(elsewhere.filePath("sql_reserved_words.txt"));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write("KX_DECOY\n");
    decoy.close();
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));

    struct Case {
        const char* name;
        const char* quoted;
    };
    const Case cases[] = {
        {"order", "\"order\""}, {"Order", "\"Order\""},   {"USER", "\"USER\""},
        {"group", "\"group\""}, {"select", "\"select\""}, {"values", "\"values\""},
        {"orders", "orders"},   {"customer", "customer"}, {"kx_decoy", "kx_decoy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteODBCName(c.name), c.quoted) << c.name;
    }
    QDir::setCurrent(home);
}

}  // namespace
}  // namespace kestrava

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
