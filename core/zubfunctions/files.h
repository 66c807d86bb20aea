// File and system routines of the script function library.
//
// File names are used as written (absolute, or relative to the process's
// current folder); contents are raw bytes, which the callers convert from and
// to the ANSI code page. Nothing is cached: every call works on the file
// system afresh. Only regular files are read or written: a folder, a named
// pipe or a device is refused at once (rtl::InOutError), never waited on.
// Every failure is an rtl::InOutError. Safe to call from any thread.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kestrava::zub {

// A regular file open for reading.
class ReadOnlyFile {
  public:
    // How the message of a file that cannot be opened reads, from the file
    // name and the system's error number.
    using OpenFailure = QString (*)(const QString& file_name, int error_number);
    // The I/O error text (IoErrorMessage) and "Cannot open file ..."
    // (CannotOpenFileMessage with the system's reason).
    static QString IoFailure(const QString& file_name, int error_number);
    static QString CannotOpen(const QString& file_name, int error_number);

    // Opens `file_name`; throws rtl::InOutError with the `failure` text when
    // it cannot be opened, NotAFileMessage when it is no regular file.
    ReadOnlyFile(const QString& file_name, OpenFailure failure);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    qint64 Size() const { return size_; }
    // Bytes read into `buffer`, 0 at the end of the file. Throws
    // rtl::InOutError when reading fails.
    qsizetype Read(char* buffer, qsizetype size);

  private:
    int fd_;
    qint64 size_ = 0;
};

// The whole file; an empty name gives no bytes without touching the disk.
// Throws "Cannot open file ..." when the file cannot be opened.
QByteArray ReadWholeFile(const QString& file_name);

// Creates or empties the file and writes `bytes`. Throws "Cannot create file
// ..." when it cannot be created, "Write error" when writing fails (the file
// may then stay behind, empty or short).
void WriteWholeFile(const QString& file_name, const QByteArray& bytes);

// Line `line_number` (0 = first) without its line break (LF or CR LF); the
// empty text past the last line or for a negative number. Throws with an I/O
// error text when the file is missing or cannot be read.
QByteArray FileLine(const QString& file_name, int line_number);

// The size of a file in bytes; 0 when it does not exist. Throws with an I/O
// error text when it exists but cannot be opened.
qint64 FileSize(const QString& file_name);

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

// The text that cell `cell` (an A1 reference) of sheet `sheet` of workbook
// `file_name` shows, formatted by its number format with the default format
// settings. The empty text when the trimmed file or sheet name is empty, the
// file does not exist, the reference is malformed, no sheet has that name
// (exactly), or the workbook cannot be read. Never throws. Reads the sheet
// only up to the cell.
QString GetExcelCellValue(const QString& file_name, const QString& sheet, const QString& cell);

// Gives free heap memory back to the operating system; failures are ignored.
void ReleaseMemory();

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_FILES_H_
