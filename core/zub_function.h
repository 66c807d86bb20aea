// One entry of the expression-function catalogue shown in the editors.
//
// A plain value. Thread safety: as any value type.
#pragma once

#include <QString>

#include "core/kinds.h"

namespace kestrava {

struct TZubFunction {
    QString Name;
    QString Example;
    QString Description;
    TZubFunctionType FunctionType = TZubFunctionType::zuftAll;

    friend bool operator==(const TZubFunction&, const TZubFunction&) = default;
};

}  // namespace kestrava
