// The texts of every error the interpreter raises. Runtime texts keep the
// wording users know from Pascal run-time messages, because stored jobs and
// logs match on them.
#pragma once

namespace kestrava::script::msg {

// Evaluation errors.
inline constexpr char kUndeclaredIdentifier[] = "Undeclared Identifier '%1'";
// WrongCount in nodes.cpp throws this one and the next when the call is evaluated, so a wrong call
// in a branch that never runs raises nothing.
inline constexpr char kNotEnoughParameters[] = "Not enough parameters";
inline constexpr char kTooManyParameters[] = "Too many actual parameters";
// %1 is the type the value has, %2 the type it was to become.
inline constexpr char kCouldNotConvert[] = "Could not convert variant of type (%1) into type (%2)";
// Also raised, as EVariantError, for a set used as a value and for High or Low of a type without
// bounds.
inline constexpr char kInvalidVariantOperation[] = "Invalid variant operation";
inline constexpr char kRangeCheckError[] = "Range check error";
inline constexpr char kIntegerOverflow[] = "Integer overflow";
inline constexpr char kDivisionByZero[] = "Division by zero";
inline constexpr char kFloatDivisionByZero[] = "Floating point division by zero";
inline constexpr char kInvalidFloatOperation[] = "Invalid floating point operation";
// Raised as EOverflow when a value does not fit a Single or Currency variable.
inline constexpr char kFloatOverflow[] = "Floating point overflow";
// The text of the script's own abort, raised as EAbort; a run stopped from outside is a different
// case.
inline constexpr char kOperationAborted[] = "Operation aborted";
// Raised as EStackOverflow, at the call that would go too deep.
inline constexpr char kStackOverflow[] = "Stack overflow";
inline constexpr char kRunAborted[] = "The script was stopped";

// Where a run-time or syntax error happened, after its text.
inline constexpr char kErrorAt[] = "%1 at line %2, column %3";

// Syntax errors; the position is appended by SyntaxError.
inline constexpr char kUnterminatedString[] = "Unterminated string";
inline constexpr char kUnterminatedComment[] = "Unterminated comment";
inline constexpr char kInvalidCharacter[] = "Invalid character '%1'";
inline constexpr char kInvalidNumber[] = "Invalid number '%1'";
inline constexpr char kIntegerTooLarge[] = "Integer constant too large";
// %1 is what the grammar wanted, %2 the token that stood there.
inline constexpr char kExpected[] = "%1 expected but %2 found";
inline constexpr char kNotSupported[] = "'%1' is not supported";
inline constexpr char kUnknownType[] = "Unknown type '%1'";
inline constexpr char kRedeclared[] = "Identifier redeclared: '%1'";
// The same wording as kUndeclaredIdentifier, which is raised while a script runs; change both or
// neither, so an unknown name reads alike in both cases.
inline constexpr char kUndeclaredVariable[] = "Undeclared Identifier '%1'";
inline constexpr char kCannotAssign[] = "Left side cannot be assigned to";
inline constexpr char kVariableRequired[] = "Variable required";
inline constexpr char kOutsideLoop[] = "'%1' outside of a loop";
inline constexpr char kReraiseOutsideHandler[] =
    "'raise' without an exception outside of an exception handler";
inline constexpr char kUnknownExceptionClass[] = "Unknown exception class '%1'";
inline constexpr char kUnknownMember[] = "Unknown member '%1' of an exception";
inline constexpr char kExceptionAsValue[] = "Exception object '%1' used as a value";
// %1 is the limit itself, not the depth reached.
inline constexpr char kTooDeep[] = "Nested more than %1 levels deep";
inline constexpr char kNestedRoutine[] = "Routines cannot be declared inside routines";
inline constexpr char kVarParameterTypes[] =
    "Types of actual and formal var parameters must be identical";
inline constexpr char kNoResultInProcedure[] = "A procedure has no result";
inline constexpr char kTypeRequired[] = "Type expected for '%1'";
inline constexpr char kArrayTypeRequired[] = "Array type required";
inline constexpr char kOrdinalTypeRequired[] = "Ordinal type required";

}  // namespace kestrava::script::msg
