// The demo's command line: the control's wizard closes itself after a run
// only when the host's first argument is there, so the application sees
// "--execute" first or no argument of the demo's at all.
#include "demohost/app_arguments.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

namespace kestrava::demohost {
namespace {

QStringList AppCommandLine(const std::vector<const char*>& given, QStringList* own = nullptr) {
    std::vector<QByteArray> bytes(given.begin(), given.end());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    TAppArguments a(static_cast<int>(argv.size()), argv.data());
    QStringList app;
    for (int i = 0; i < a.Argc(); ++i)
        app << QString::fromLocal8Bit(a.Argv()[i]);
    if (own)
        *own = a.ForParser(app);
    return app;
}

TEST(AppArgumentsTest, OnlyExecuteIsTheApplicationsFirstArgument) {
    struct Case {
        std::vector<const char*> given;
        QStringList app;
        QStringList parser;
    } cases[] = {
        {{"demo"}, {"demo"}, {"demo"}},
        // --log alone: the wizard must stay open after its run.
        {{"demo", "--log", "/x.log"}, {"demo"}, {"demo", "--log", "/x.log"}},
        {{"demo", "--log=/x.log", "--watchdog", "5"}, {"demo"},
         {"demo", "--log=/x.log", "--watchdog", "5"}},
        // --execute anywhere comes first; Qt's options stay for Qt.
        {{"demo", "--screenshots", "/s", "-platform", "offscreen", "--execute"},
         {"demo", "--execute", "-platform", "offscreen"},
         {"demo", "-platform", "offscreen", "--screenshots", "/s", "--execute"}},
        // A value option at the end without its value is the parser's to refuse.
        {{"demo", "--log"}, {"demo"}, {"demo", "--log"}},
    };
    for (const Case& c : cases) {
        QStringList parser;
        EXPECT_EQ(AppCommandLine(c.given, &parser), c.app) << c.app.join(' ').toStdString();
        EXPECT_EQ(parser, c.parser) << c.app.join(' ').toStdString();
    }
}

TEST(AppArgumentsTest, HelpArguments) {
    for (const char* a : {"--help", "-h", "-?", "--help-all"})
        EXPECT_TRUE(IsHelpArgument(a)) << a;
    for (const char* a : {"--helpx", "--execute", "help"})
        EXPECT_FALSE(IsHelpArgument(a)) << a;
}

}  // namespace
}  // namespace kestrava::demohost
