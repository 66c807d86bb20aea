// File and system routines of the script function library.
//
// File names are used as written (absolute, or relative to the process's
// current folder); contents are raw bytes, which the callers convert from and
// to the ANSI code page. Nothing is cached: every call works on the file
// system afresh. Safe to call from any thread.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_

#include <QByteArray>
#include <QString>

namespace kestrava::zub {

// The whole file; an empty name gives no bytes without touching the disk.
// Throws rtl::Exception "Cannot open file ..." when the file cannot be opened.
QByteArray ReadWholeFile(const QString& file_name);

// Creates or empties the file and writes `bytes`. Throws rtl::Exception
// "Cannot create file ..." when it cannot be created, "Write error" when
// writing fails (the file may then stay behind, empty or short).
void WriteWholeFile(const QString& file_name, const QByteArray& bytes);

// Line `line_number` (0 = first) without its line break (LF or CR LF); the
// empty text past the last line or for a negative number. Throws rtl::Exception
// with an I/O error text when the file is missing or cannot be read.
QByteArray FileLine(const QString& file_name, int line_number);

// Copies contents and permissions. With `fail_if_exists` an existing target
// is left alone and the result is false; otherwise it is replaced. Never
// throws: any failure gives false.
bool CopyFile(const QString& source, const QString& target, bool fail_if_exists);

// Parameter `n` of the process's command line, 0 being the program's full
// path; the empty text for a negative number or one past the last parameter.
QString CommandLineParameter(int n);

// A new random GUID: braces around 32 upper-case hexadecimal digits in groups
// of 8-4-4-4-12.
QString NewGuid();

// Gives free heap memory back to the operating system; failures are ignored.
void ReleaseMemory();

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_
