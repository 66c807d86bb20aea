// A small adapter for the interpreter's tests: a few functions in the shape
// of the real function sets, registered the way start-up registers them, and
// a value callback that plays the import engine's part.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/script/adapter.h"
#include "platform/script/program.h"

namespace kestrava::script::testing {

// UpperCase(1), Replace(3), GUID(0), Iif(3), Fail(1) (raises EConvertError
// with its argument as message), StrToInt(1) (the run-time stand-in's, which
// raises its ConvertError), Boom(0) (throws a std::runtime_error),
// Inc(1, by reference), Tan(1) from "System" and again from "Math" (the Math
// one answers "math"), Delete(3) from "System" (answers "system") and again
// from "ZUB" (removes characters, as the script library does).
const Adapter& TestAdapter();

// The engine side: GETSFF(i) and GETSFS(i) over `fields`, GETVARIABLE(name)
// and SETVARIABLE(name, value) over `variables`; every name asked is
// recorded in `asked`.
struct TestEngine {
    QStringList fields;
    QHash<QString, QString> variables;
    QStringList asked;

    GetValue Callback();
};

}  // namespace kestrava::script::testing
