#include "engine/expressions/compile_check.h"

#include "engine/log/log_value.h"
#include "platform/script/error.h"

namespace kestrava {

namespace {

QString ParseError(script::Program& Program, const QString& Text) {
    try {
        Program.SetSource(Text);
        Program.Compile();
    } catch (const script::SyntaxError& e) {
        return LogValue(e.message());
    }
    return QString();
}

}  // namespace

QString CompileError(script::Program& Program, const QString& Rewritten, const QString& AsWritten) {
    const QString error = ParseError(Program, Rewritten);
    if (error.isEmpty() || AsWritten == Rewritten) {
        return error;
    }
    const QString asWritten = ParseError(Program, AsWritten);
    return asWritten.isEmpty() ? error : asWritten;
}

}  // namespace kestrava
