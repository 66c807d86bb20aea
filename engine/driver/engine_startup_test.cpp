#include "engine/driver/engine_startup.h"

#include <gtest/gtest.h>

#include "engine/driver/zub_importer.h"
#include "platform/script/adapter.h"
#include "platform/script/program.h"

namespace kestrava {
namespace {

TEST(EngineStartup, ExpressionsReachEveryFunctionSet) {
    InitializeImportEngine();
    InitializeImportEngine();  // a second call changes nothing
    script::Program program;
    // Sqrt (System), IntToStr (SysUtils), Max (Math); UpperCase is served by
    // the script function library, registered last.
    program.SetSource("IntToStr(Round(Sqrt(16))) + IntToStr(Max(2, 3)) + UpperCase('a')");
    EXPECT_EQ(program.Run().ToText(), "43A");
}

// A host may create a driver without calling the start-up first. The check
// runs in a fresh process, where no other test has registered the sets.
TEST(EngineStartup, CreatingADriverRegistersTheFunctionSets) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tZUBImporter driver;
            std::exit(script::Adapter::Shared().Find(u"UpperCase") != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kestrava
