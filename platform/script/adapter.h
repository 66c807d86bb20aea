// Adapter: the registry of the function sets that scripts can call by name.
//
// One process-wide adapter (Shared()) is filled once at start-up: each set
// adds its routines under its unit name with AddFunction, in the start-up
// order System, SysUtils, Math, then the script function library "ZUB".
// The first lookup seals the adapter; from then on it is read-only and safe
// to read from any number of threads, and AddFunction throws
// std::logic_error. Registration itself is not thread-safe: it must finish
// before the first program runs. Tests may create adapters of their own.
//
// Names ignore letter case. When two registrations use the same name, the
// later one serves the name; registering the script function library last
// therefore makes it win over the standard sets. A function registered over
// a procedure with by-reference arguments keeps that procedure as its
// procedure form: a statement that calls the name stores the function's
// result where the procedure would have changed its argument.
#pragma once

#include <QHash>
#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "platform/script/variant.h"

namespace kestrava::script {

// A routine receives its evaluated arguments, the first argument first,
// exactly as many as it was registered with, and returns its result (an
// Empty Variant for "no result"). It reports failure by throwing
// ScriptError; any other std::exception it throws reaches the script as an
// Exception with the what() text. It may run on any thread and must not
// keep state shared between threads without guarding it.
using Routine = std::function<Variant(std::span<const Variant> args)>;

// A routine some of whose arguments are variables passed by reference (like
// Pascal's Inc or SetLength): what it leaves in those positions of `args` is
// stored back into the caller's variables.
using RefRoutine = std::function<Variant(std::span<Variant> args)>;

// A one-argument function whose result is always a text made from its
// argument's text, made in place and never longer: text[from, size) holds
// the argument's text (an argument of another type converted by ToText, so
// Null fails there), and the edit leaves the function's result in
// text[from, end), returning end. A run of `+` builds its text with it in
// one buffer, without a text for each call.
using TextEdit = std::size_t (*)(char16_t* text, std::size_t from, std::size_t size);

// A one-argument function whose result depends on its argument's text alone,
// read where a text argument is kept (a source value, a literal), without a
// copy of it.
using TextRead = Variant (*)(QStringView text);

// One registered function.
struct Function {
    QString unit;
    QString name;              // as registered
    int arg_count = 0;         // fixed: calls with another count fail
    std::uint32_t by_ref = 0;  // bit n set: argument n is passed by reference
    // Exactly one is set: `ref_routine` for a registration with by-reference
    // positions (even an empty list), `routine` otherwise.
    Routine routine;
    RefRoutine ref_routine;
    // The procedure of the same name with by-reference arguments that this
    // by-value function replaced, if any.
    std::shared_ptr<const Function> procedure_form;
    // The same function as an edit of its argument's text, if it has one.
    TextEdit text_edit = nullptr;
    // The same function for a text argument read where it is, if it has one.
    TextRead text_read = nullptr;
};

class Adapter {
  public:
    Adapter() = default;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // The adapter of the process, created on first use.
    static Adapter& Shared();

    // Registers `name` (an identifier; any letter case) with `arg_count`
    // arguments (0 to 32) under `unit`, replacing an earlier registration of
    // the same name. Throws std::logic_error once the adapter is sealed or
    // for an invalid name or count.
    void AddFunction(const QString& unit, const QString& name, int arg_count, Routine routine);

    // The same for a routine whose arguments at the positions `by_ref`
    // (counted from 0, each below arg_count) must be variables.
    void AddFunction(const QString& unit, const QString& name, int arg_count,
                     std::initializer_list<int> by_ref, RefRoutine routine);

    // Gives the one-argument function registered last under `name` its
    // TextEdit, which must give the routine's result for every argument the
    // routine accepts. Throws std::logic_error once the adapter is sealed, or
    // for a name with no such function.
    void SetTextEdit(const QString& name, TextEdit edit);
    // The same for its TextRead, which must give the routine's result for
    // every text argument.
    void SetTextRead(const QString& name, TextRead read);

    // The function registered under `name` (any letter case), or nullptr.
    // The pointer stays valid as long as the adapter. Seals the adapter.
    const Function* Find(QStringView name) const;

    bool IsSealed() const { return sealed_.load(std::memory_order_acquire); }

  private:
    void Add(Function function);

    QHash<QString, Function> functions_;  // keyed by the upper-cased name
    mutable std::atomic<bool> sealed_{false};
};

}  // namespace kestrava::script
