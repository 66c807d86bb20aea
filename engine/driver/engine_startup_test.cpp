#include "engine/driver/engine_startup.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrava
