// What the interpreter's tests run against: an adapter with the real
// standard function sets (System, SysUtils, Math) registered as start-up
// registers them, and a value callback that plays the import engine's part.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "platform/script/adapter.h"
#include "platform/script/program.h"

namespace kestrava::script::testing {

// Built on first use; sealed by the first lookup.
const Adapter& StandardAdapter();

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
