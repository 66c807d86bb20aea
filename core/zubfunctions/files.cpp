/*
 * Gives script functions access to files, the command line and workbook cells. Reading and writing
 * open the file first and then inspect the open descriptor, so the check applies to the very file
 * that is used, and pipes, devices or directories are turned away. ReadOnlyFile owns the
 * descriptor for the read routines and takes a function that words the message for a failed open.
 * Those routines report trouble by throwing rtl::InOutError, whereas CopyFile,
 * CommandLineParameter and GetExcelCellValue answer with false or an empty value.
 */
#include "core/zubfunctions/files.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/sysutils.h"
#include "platform/workbook/cell_reference.h"
#include "platform/workbook/format/number_format.h"
#include "platform/workbook/workbook.h"

namespace kestrava::zub {
namespace {

// Returns a negative descriptor with the reason in errno. An open interrupted by a signal is
// repeated, and O_CLOEXEC keeps the descriptor out of programs started later. The mode matters
// only together with O_CREAT.
int OpenNonBlocking(const QString& file_name, int flags, mode_t mode = 0) {
    int fd;
    do {
        // Non-blocking, so that opening a named pipe does not wait for its
        // other end; regular files ignore the flag.
        fd = ::open(QFile::encodeName(file_name).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The size of the regular file open as `fd`; throws NotAFileMessage for
// anything else, closing `fd`.
qint64 RegularFileSize(int fd, const QString& file_name) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        // Saved first because close may change errno.
        const int error = errno;
        ::close(fd);
        throw rtl::InOutError(IoErrorMessage(error));
    }
    // Opening a directory for reading succeeds on Linux, so the open alone does not prove that
    // there is a file.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw rtl::InOutError(NotAFileMessage(file_name));
    }
    // Blocking again: reads and writes of a regular file never wait anyway.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return st.st_size;
}

}  // namespace

// The name is unused, but the signature must match OpenFailure so that callers can choose between
// this wording and CannotOpen.
QString ReadOnlyFile::IoFailure(const QString&, int error_number) {
    return IoErrorMessage(error_number);
}

QString ReadOnlyFile::CannotOpen(const QString& file_name, int error_number) {
    return CannotOpenFileMessage(file_name, rtl::SysErrorMessage(error_number));
}

ReadOnlyFile::ReadOnlyFile(const QString& file_name, OpenFailure failure)
    : fd_(OpenNonBlocking(file_name, O_RDONLY)) {
    if (fd_ < 0) {
        throw rtl::InOutError(failure(file_name, errno));
    }
    // The call closes the descriptor before it throws, which is needed because the destructor does
    // not run for an object whose constructor failed. The size is the one at opening and does not
    // follow later growth.
    size_ = RegularFileSize(fd_, file_name);
}

ReadOnlyFile::~ReadOnlyFile() {
    ::close(fd_);
}

// May deliver fewer bytes than asked for; 0 means the end of the file. Callers therefore loop
// until 0, and errors reach them as exceptions.
qsizetype ReadOnlyFile::Read(char* buffer, qsizetype size) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(size));
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            throw rtl::InOutError(IoErrorMessage(errno));
        }
    }
}

QByteArray ReadWholeFile(const QString& file_name) {
    // An empty name stands for no file and gives no bytes, where any other name that cannot be
    // opened throws.
    if (file_name.isEmpty()) {
        return {};
    }
    ReadOnlyFile file(file_name, &ReadOnlyFile::CannotOpen);
    QByteArray bytes;
    // Only a hint to avoid regrowth. The loop reads to the real end, so a file that reports size 0
    // but has content, as under /proc, is still read in full.
    bytes.reserve(static_cast<qsizetype>(file.Size()));
    char buffer[65536];
    while (const qsizetype got = file.Read(buffer, sizeof buffer)) {
        bytes.append(buffer, got);
    }
    return bytes;
}

void WriteWholeFile(const QString& file_name, const QByteArray& bytes) {
    // O_TRUNC is left out on purpose of the order below: the target must pass the check for a
    // regular file before its content goes.
    const int fd = OpenNonBlocking(file_name, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        throw rtl::InOutError(CannotCreateFileMessage(file_name, rtl::SysErrorMessage(errno)));
    }
    // Called for its check; the size is not needed. It must run before closer exists, because it
    // closes the descriptor itself on failure and a second close could hit an unrelated file.
    RegularFileSize(fd, file_name);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Emptied only once it is known to be a file.
    if (::ftruncate(fd, 0) != 0) {
        throw rtl::InOutError(CannotCreateFileMessage(file_name, rtl::SysErrorMessage(errno)));
    }
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take only part of the data, so the pointer and the remaining count move by what
    // was accepted.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw rtl::InOutError(QStringLiteral("Write error"));
        }
        data += n;
        left -= n;
    }
}

// A name that does not exist counts as 0 bytes. Other failures of stat go on to the open, which
// raises the error with the I/O wording.
qint64 FileSize(const QString& file_name) {
    struct stat st;
    if (::stat(QFile::encodeName(file_name).constData(), &st) != 0 && errno == ENOENT) {
        return 0;
    }
    return ReadOnlyFile(file_name, &ReadOnlyFile::IoFailure).Size();
}

// Lines count from 0 and may end in CR, LF or CRLF. The file is opened before the number is
// checked, so an unreadable file throws even for a negative number.
QByteArray FileLine(const QString& file_name, int line_number) {
    ReadOnlyFile fd(file_name, &ReadOnlyFile::IoFailure);
    if (line_number < 0) {
        return {};
    }
    QByteArray line;
    int current = 0;
    // Kept outside the read loop, so a CRLF split between two buffers still counts as one break.
    bool after_cr = false;  // a LF right after CR ends no further line
    char buffer[65536];
    for (;;) {
        const qsizetype got = fd.Read(buffer, sizeof buffer);
        // A number past the last line gives the same empty result as an empty line, so callers
        // cannot tell the two apart.
        if (got == 0) {
            // A last line without a line break still counts.
            return current == line_number ? line : QByteArray();
        }
        for (qsizetype i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && after_cr) {
                after_cr = false;
                continue;
            }
            after_cr = c == '\r';
            if (c == '\r' || c == '\n') {
                if (current == line_number) {
                    return line;
                }
                ++current;
                continue;
            }
            if (current == line_number) {
                line.append(c);
            }
        }
    }
}

bool CopyFile(const QString& source, const QString& target, bool fail_if_exists) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // With none, an existing target is reported through ec and the result is false. The error_code
    // overload keeps file system errors from being thrown.
    const auto options =
        fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(fs::path(QFile::encodeName(source).toStdString()),
                         fs::path(QFile::encodeName(target).toStdString()), options, ec) &&
           !ec;
}

// Parameter 0 is the resolved path of the running executable, not the name it was started by. The
// others come from /proc, so no access to main's arguments is needed.
QString CommandLineParameter(int n) {
    if (n < 0) {
        return {};
    }
    if (n == 0) {
        return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    }
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    // The list ends with the empty piece after the last terminator.
    if (n >= args.size() - 1) {
        return {};
    }
    return QFile::decodeName(args[n]);
}

QString NewGuid() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// With glibc this hands unused heap memory back to the system; live allocations are untouched.
void ReleaseMemory() {
    ::malloc_trim(0);
}

// A blank name, an unknown sheet, a malformed reference or an unreadable workbook gives empty
// text, the same as a blank cell.
QString GetExcelCellValue(const QString& file_name, const QString& sheet, const QString& cell) {
    if (file_name.trimmed().isEmpty() || sheet.trimmed().isEmpty() ||
        !QFileInfo(file_name).isFile()) {
        return {};
    }
    try {
        const auto ref = workbook::ParseCellReference(cell);
        if (!ref) {
            return {};
        }
        workbook::Workbook book(file_name);
        // The position counts from 0, while ReadCells is given a number counting from 1.
        const qsizetype position = book.SheetNames().indexOf(sheet);
        if (position < 0) {
            return {};
        }
        QString text;
        // The callback returns true while the wanted cell may still come and false once it is
        // reached or passed, so the rest of a large sheet need not be read. If the cell is absent,
        // text stays empty.
        book.ReadCells(static_cast<int>(position) + 1, [&](const workbook::Cell& c) {
            if (c.row == ref->row && c.col == ref->col) {
                text = workbook::FormatCellValue(c.value, book.NumberFormat(c.formatIndex));
            }
            // Cells come by row, and within a row by column.
            return c.row < ref->row || (c.row == ref->row && c.col < ref->col);
        });
        return text;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace kestrava::zub
