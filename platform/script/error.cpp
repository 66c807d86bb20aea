/*
 * Builds the interpreter's errors and decides which handler class catches which raised class. The
 * class tree is a flat table in which each entry names its parent, and both the name checks and
 * the ancestor walk go through FindClass. RethrowAsScriptError turns exceptions of other kinds
 * into ScriptErrors, so that code above it has one type to deal with.
 */
#include "platform/script/error.h"

#include <array>
#include <utility>

#include "platform/script/messages.h"

namespace kestrava::script {

namespace {

// `parent` must be spelled like the name of another entry, or the ancestor walk ends there. A new
// class also needs a higher count in the type of kClasses.
struct ClassEntry {
    const char* name;
    const char* parent;  // nullptr for the root
};

// The classes a script can meet: the run-time errors of the interpreter and
// of the function sets, under the common root.
constexpr std::array<ClassEntry, 16> kClasses{{
    {"Exception", nullptr},
    {"EAbort", "Exception"},
    {"EConvertError", "Exception"},
    {"EVariantError", "Exception"},
    {"EVariantTypeCastError", "EVariantError"},
    {"EIntError", "Exception"},
    {"EDivByZero", "EIntError"},
    {"ERangeError", "EIntError"},
    {"EIntOverflow", "EIntError"},
    {"EMathError", "Exception"},
    {"EZeroDivide", "EMathError"},
    {"EInvalidOp", "EMathError"},
    {"EOverflow", "EMathError"},
    {"EInOutError", "Exception"},
    {"EFileNotFoundException", "EInOutError"},
    {"EStackOverflow", "Exception"},
}};

const ClassEntry* FindClass(QStringView name) {
    for (const ClassEntry& entry : kClasses) {
        if (name.compare(QLatin1StringView(entry.name), Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// The base is initialised before the members, so it copies `message` before text_ moves from it.
ScriptError::ScriptError(QString message, QString class_name)
    : rtl::Exception(message), text_(std::move(message)), class_name_(std::move(class_name)) {}

ScriptError::ScriptError(QString text, QString class_name, int line, int column)
    : rtl::Exception(QString::fromLatin1(msg::kErrorAt).arg(text).arg(line).arg(column)),
      text_(std::move(text)),
      class_name_(std::move(class_name)),
      line_(line),
      column_(column) {}

// Starts from text_, not from the finished message, so placing an error a second time replaces the
// place instead of adding another. The result is a plain ScriptError, even when called on a
// SyntaxError.
ScriptError ScriptError::At(int line, int column) const {
    return ScriptError(text_, class_name_, line, column);
}

// ESyntaxError is not in kClasses, so ExceptionClassMatches accepts only "Exception" or that very
// name as its handler.
SyntaxError::SyntaxError(const QString& text, int line, int column)
    : ScriptError(text, QStringLiteral("ESyntaxError"), line, column) {}

RunAborted::RunAborted() : rtl::Exception(QString::fromLatin1(msg::kRunAborted)) {}

bool IsKnownExceptionClass(QStringView name) {
    return FindClass(name) != nullptr;
}

bool ExceptionClassMatches(QStringView handler, QStringView raised) {
    // Climbs from the raised class to the root. Raised EZeroDivide with handler EMathError matches
    // at the second step; with handler EIntError the walk goes through Exception and finds
    // nothing.
    for (const ClassEntry* entry = FindClass(raised); entry != nullptr;
         entry = entry->parent ? FindClass(QString::fromLatin1(entry->parent)) : nullptr) {
        if (handler.compare(QLatin1StringView(entry->name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    // A class unknown to the list still is an Exception.
    return handler.compare(QLatin1StringView("Exception"), Qt::CaseInsensitive) == 0 ||
           handler.compare(raised, Qt::CaseInsensitive) == 0;
}

QString CanonicalExceptionClass(QStringView name) {
    // An unknown name comes back as it was written.
    const ClassEntry* entry = FindClass(name);
    return entry ? QString::fromLatin1(entry->name) : name.toString();
}

ScriptError ConversionError(const QString& from_type, const QString& to_type) {
    // The two-argument arg() fills both marks in one pass, so a "%" sequence in a type name is not
    // taken for a mark.
    return ScriptError(QString::fromLatin1(msg::kCouldNotConvert).arg(from_type, to_type),
                       QStringLiteral("EVariantTypeCastError"));
}

ScriptError RangeCheckError() {
    return ScriptError(QString::fromLatin1(msg::kRangeCheckError), QStringLiteral("ERangeError"));
}

}  // namespace kestrava::script

namespace kestrava::script {

// The bare throw brings back the exception being handled so the clauses can sort it; with none
// active it ends the process. Clauses are tried in order, and ScriptError and RunAborted are
// rtl::Exceptions too, so they must stay above that clause or they would lose their class.
void RethrowAsScriptError() {
    try {
        throw;
    } catch (const ScriptError&) {
        // Rethrows the same object, so a SyntaxError stays one and a place is kept. The errors
        // built below have no place yet.
        throw;
    } catch (const RunAborted&) {
        throw;
    } catch (const rtl::ConvertError& e) {
        throw ScriptError(e.message(), QStringLiteral("EConvertError"));
    } catch (const rtl::InvalidOpError& e) {
        throw ScriptError(e.message(), QStringLiteral("EInvalidOp"));
    } catch (const rtl::InOutError& e) {
        throw ScriptError(e.message(), QStringLiteral("EInOutError"));
    } catch (const rtl::Exception& e) {
        throw ScriptError(e.message());
    } catch (const std::exception& e) {
        throw ScriptError(QString::fromUtf8(e.what()));
    }
}

}  // namespace kestrava::script
