#include "engine/expressions/compile_check.h"

#include <optional>

#include "engine/log/log_value.h"
#include "platform/script/error.h"

namespace kestrava {

namespace {

std::optional<script::SyntaxError> ParseError(script::Program& Program, const QString& Text) {
    try {
        Program.SetSource(Text);
        Program.Compile();
    } catch (const script::SyntaxError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace

QString CompileError(script::Program& Program, const QString& Rewritten, const QString& AsWritten) {
    const std::optional<script::SyntaxError> error = ParseError(Program, Rewritten);
    if (!error) {
        return QString();
    }
    // The text as written is not always a program (a source name such as
    // [ID] is no expression): its place counts only for the same fault.
    if (AsWritten != Rewritten) {
        const std::optional<script::SyntaxError> asWritten = ParseError(Program, AsWritten);
        if (asWritten && asWritten->Text() == error->Text()) {
            return LogValue(asWritten->message());
        }
    }
    return LogValue(error->message());
}

}  // namespace kestrava
