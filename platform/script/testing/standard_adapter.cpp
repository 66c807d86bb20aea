/*
 * Builds one shared adapter from the System, SysUtils and Math function sets, and supplies the
 * callback through which a test script reaches its engine. The callback captures its TestEngine by
 * address, so the engine must outlive it; fields and variables changed after the callback was made
 * are seen by later calls.
 */
#include "platform/script/testing/standard_adapter.h"

#include "platform/script/stdlib/standard_sets.h"

namespace kestrava::script::testing {

const Adapter& StandardAdapter() {
    static Adapter* adapter = [] {
        auto* a = new Adapter;
        RegisterSystemFunctions(*a);
        RegisterSysUtilsFunctions(*a);
        RegisterMathFunctions(*a);
        return a;
    }();
    return *adapter;
}

GetValue TestEngine::Callback() {
    return [this](const QString& name, std::span<const Variant> args, Variant& value) {
        asked.append(name);
        const QString upper = name.toUpper();
        if ((upper == "GETSFF" || upper == "GETSFS") && args.size() == 1) {
            const QString field = fields.value(args[0].ToInt32());
            // GETSFS differs only by the double quotes it puts around the field: abc becomes
            // "abc".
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
