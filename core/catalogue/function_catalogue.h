// The expression-function catalogue: what the expression editors show the
// user an expression may call, by category, each entry with the call form to
// copy and a one-line description, plus variable placeholders, code
// templates and language words.
//
// The catalogue only describes; which names an expression can really call is
// decided by the function sets registered with the interpreter. It lists two
// names nothing serves (Year, ExecuteObject) and omits RightPad, which is
// served.
//
// Built on first use, in a fixed order (the order the editors list);
// read-only afterwards and safe to read from any thread.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/kinds.h"
#include "core/zub_function.h"

namespace kestrava {

// Every entry in catalogue order.
const std::vector<TZubFunction>& ZubFunctions();

// The index in ZubFunctions() of the first entry whose name equals `name`
// ignoring letter case; -1 when there is none.
int GetFunctionIndex(const QString& name);

// Clears `list` and adds the names of the entries of category `kind`, in
// catalogue order; zuftAll adds every name.
void GetFunctionNames(TZubFunctionType kind, QStringList& list);

}  // namespace kestrava
