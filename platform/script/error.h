// The exceptions of the interpreter. Everything that goes wrong while a
// source is parsed or run reaches the caller as a ScriptError, an
// rtl::Exception that also carries the name of the Pascal exception class it
// stands for, which scripts test with `on E: <class> do`, and where in the
// source it happened: a SyntaxError names the place it could not read, an
// error raised while running names the call, operator or statement that
// failed. A script's handler sees the text without the place (E.Message).
//
// A run stopped through the program's abort flag ends with RunAborted
// instead, which is no ScriptError: scripts cannot catch it.
//
// Immutable after construction; safe to copy and to read from any thread.
#pragma once

#include <QString>

#include "platform/rtl/exception.h"

namespace kestrava::script {

class ScriptError : public rtl::Exception {
  public:
    // `class_name` is one of the classes IsKnownExceptionClass() accepts.
    // The error names no place yet.
    explicit ScriptError(QString message, QString class_name = QStringLiteral("Exception"));

    const QString& ClassName() const { return class_name_; }
    // The message without the place.
    const QString& Text() const { return text_; }
    // Where it happened, counting lines and columns from 1 and columns in
    // UTF-16 code units; 0 while the error names no place.
    int Line() const { return line_; }
    int Column() const { return column_; }

    // The same error at a place: message() reads "<text> at line L, column C".
    // Requires line and column >= 1.
    ScriptError At(int line, int column) const;

  protected:
    ScriptError(QString text, QString class_name, int line, int column);

  private:
    QString text_;
    QString class_name_;
    int line_ = 0;
    int column_ = 0;
};

// A source that cannot be parsed, of class ESyntaxError; it always names
// its place.
class SyntaxError : public ScriptError {
  public:
    SyntaxError(const QString& text, int line, int column);
};

// The end of a run that the program's abort flag asked for.
class RunAborted : public rtl::Exception {
  public:
    RunAborted();
};

// Whether `name` (any letter case) is an exception class that scripts may
// raise and catch.
bool IsKnownExceptionClass(QStringView name);

// Whether a handler for class `handler` catches an exception of class
// `raised`: the same class or one of its ancestors. Names ignore case.
bool ExceptionClassMatches(QStringView handler, QStringView raised);

// The spelling of a known class name as the class list writes it.
QString CanonicalExceptionClass(QStringView name);

// Builders of the run-time errors whose texts and classes are fixed.
ScriptError ConversionError(const QString& from_type, const QString& to_type);
ScriptError RangeCheckError();

// The ScriptError for an exception that a routine or callback let escape:
// ScriptError itself, the run-time stand-in's ConvertError (EConvertError),
// InvalidOpError (EInvalidOp) and InOutError (EInOutError), any other
// std::exception as an Exception with its what() text. RunAborted is thrown
// on as it is. Call it only inside a catch block.
[[noreturn]] void RethrowAsScriptError();

}  // namespace kestrava::script
