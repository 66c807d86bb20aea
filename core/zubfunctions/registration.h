// The script function library as the interpreter sees it: every function's
// name, argument count and routine, registered under the unit "ZUB".
//
// Each routine converts its arguments with the Variant conversions, in the
// order it reads them, and throws on failure (script::ScriptError for a failed
// conversion, rtl::Exception for everything else). Routines keep no state and
// may run on any thread.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_REGISTRATION_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_REGISTRATION_H_

#include <QString>
#include <vector>

#include "platform/script/adapter.h"

namespace kestrava::zub {

inline constexpr char kZubUnit[] = "ZUB";

struct ZubFunction {
    const char* name;
    int arg_count;
    // The names of the arguments, comma-separated, in the order the routine
    // takes them: what the function catalogue's call forms must show.
    const char* parameters;
    script::Routine routine;
    // Set in place of `routine` for a function that may take its argument's
    // text instead of copying it: it is given the call's own argument values.
    script::RefRoutine taking = {};
    // The function as an edit of its argument's text, if it has one.
    script::TextEdit edit = nullptr;
};

// The library's functions in registration order: family by family as the
// function catalogue's categories group them (zuftString, zuftConversion,
// zuftFileSystem, zuftNumber, zuftDatetime, zuftMisc). No two share a name
// but IntegerToString, which appears twice, as it is registered twice.
// Built on first use; read-only afterwards.
const std::vector<ZubFunction>& ZubFunctionTable();

// Adds every function of the table to `adapter` under kZubUnit, in table
// order. Requires: the adapter is not sealed. Registering after the standard
// sets makes this library serve the names they share (UpperCase, LowerCase,
// Delete).
void RegisterZubFunctions(script::Adapter& adapter);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_REGISTRATION_H_
