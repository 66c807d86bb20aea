// The exceptions of the interpreter. Everything that goes wrong while a
// source is parsed or run reaches the caller as a ScriptError, an
// rtl::Exception that also carries the name of the Pascal exception class it
// stands for, which scripts test with `on E: <class> do`. A SyntaxError also
// names the line and column.
//
// Immutable after construction; safe to copy and to read from any thread.
#pragma once

#include <QString>

#include "platform/rtl/exception.h"

namespace kestrava::script {

class ScriptError : public rtl::Exception {
  public:
    // `class_name` is one of the classes IsKnownExceptionClass() accepts.
    explicit ScriptError(QString message, QString class_name = QStringLiteral("Exception"));

    const QString& ClassName() const { return class_name_; }

  private:
    QString class_name_;
};

// A source that cannot be parsed. message() reads "<text> at line L, column C";
// lines and columns count from 1, columns in UTF-16 code units.
class SyntaxError : public ScriptError {
  public:
    SyntaxError(const QString& text, int line, int column);

    const QString& Text() const { return text_; }
    int Line() const { return line_; }
    int Column() const { return column_; }

  private:
    QString text_;
    int line_;
    int column_;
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
// ScriptError itself, the run-time stand-in's ConvertError (EConvertError)
// and InvalidOpError (EInvalidOp), any other std::exception as an Exception
// with its what() text. Call it only inside a catch block.
[[noreturn]] void RethrowAsScriptError();

}  // namespace kestrava::script
