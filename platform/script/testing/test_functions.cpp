/*
 * Provides a small adapter whose functions give easily recognised answers or failures, and a
 * callback that serves fields and variables out of a TestEngine. The adapter is built once, on the
 * first call, and is not deleted, so references to it stay valid. The callback holds the address
 * of its engine, which must therefore outlive it.
 */
#include "platform/script/testing/test_functions.h"

#include <stdexcept>

#include "platform/rtl/number_text.h"
#include "platform/script/operators.h"

namespace kestrava::script::testing {

const Adapter& TestAdapter() {
    static Adapter* adapter = [] {
        auto* a = new Adapter;
        // Tan and Delete are each registered under two units with different answers, so a test can
        // tell from the result which registration a lookup chose.
        a->AddFunction("System", "Tan", 1, [](auto) { return Variant("system"); });
        a->AddFunction("System", "Delete", 3, [](auto) { return Variant("system"); });
        a->AddFunction("Test", "UpperCase", 1, [](std::span<const Variant> args) {
            return Variant(args[0].ToText().toUpper());
        });
        a->AddFunction("Test", "Replace", 3, [](std::span<const Variant> args) {
            return Variant(args[0].ToText().replace(args[1].ToText(), args[2].ToText()));
        });
        a->AddFunction("Test", "GUID", 0, [](auto) { return Variant("{guid}"); });
        a->AddFunction("Test", "Iif", 3, [](std::span<const Variant> args) {
            // Both values are already computed when this runs; it only picks one of them.
            return args[0].ToBool() ? args[1] : args[2];
        });
        a->AddFunction("Test", "Fail", 1, [](std::span<const Variant> args) -> Variant {
            throw ScriptError(args[0].ToText(), "EConvertError");
        });
        a->AddFunction("Test", "StrToInt", 1, [](std::span<const Variant> args) {
            return Variant(rtl::StrToInt(args[0].ToText()));
        });
        a->AddFunction("Test", "Boom", 0,
                       [](auto) -> Variant { throw std::runtime_error("boom"); });
        // The list {0} names the argument passed by reference, which is why this handler takes a
        // span of non-const Variants. It writes the sum back into args[0] and returns Empty.
        a->AddFunction("Test", "Inc", 1, {0}, [](std::span<Variant> args) {
            args[0] = Apply(BinaryOp::Add, args[0], Variant(1));
            return Variant();
        });
        a->AddFunction("Math", "Tan", 1, [](auto) { return Variant("math"); });
        a->AddFunction("ZUB", "Delete", 3, [](std::span<const Variant> args) {
            // Script positions count from 1 and QString positions from 0: Delete('abcdef', 2, 3)
            // removes three characters from index 1 and leaves 'aef'.
            return Variant(args[0].ToText().remove(args[1].ToInt32() - 1, args[2].ToInt32()));
        });
        return a;
    }();
    return *adapter;
}

GetValue TestEngine::Callback() {
    return [this](const QString& name, std::span<const Variant> args, Variant& value) {
        // Recorded before any check, in the spelling the script used, so names that end in false
        // are listed too.
        asked.append(name);
        const QString upper = name.toUpper();
        if ((upper == "GETSFF" || upper == "GETSFS") && args.size() == 1) {
            // QStringList::value gives an empty string for an index outside the list.
            const QString field = fields.value(args[0].ToInt32());
            value = upper == "GETSFF" ? field : '"' + field + '"';
            return true;
        }
        if (upper == "GETVARIABLE" && args.size() == 1) {
            value = variables.value(args[0].ToText());
            return true;
        }
        if (upper == "SETVARIABLE" && args.size() == 2) {
            variables.insert(args[0].ToText(), args[1].ToText());
            value = QString();
            return true;
        }
        return false;
    };
}

}  // namespace kestrava::script::testing
