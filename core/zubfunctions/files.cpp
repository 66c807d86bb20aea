#include "core/zubfunctions/files.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {
namespace {

// A file descriptor opened read-only; failures throw the I/O error text.
class ReadOnlyFd {
  public:
    explicit ReadOnlyFd(const QString& file_name)
        : fd_(::open(QFile::encodeName(file_name).constData(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw rtl::Exception(IoErrorMessage(errno));
        }
    }
    ~ReadOnlyFd() { ::close(fd_); }
    ReadOnlyFd(const ReadOnlyFd&) = delete;
    ReadOnlyFd& operator=(const ReadOnlyFd&) = delete;

    // Bytes read into `buffer`, 0 at the end of the file.
    qsizetype Read(char* buffer, qsizetype size) {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(size));
            if (got >= 0) {
                return got;
            }
            if (errno != EINTR) {
                throw rtl::Exception(IoErrorMessage(errno));
            }
        }
    }

  private:
    int fd_;
};

}  // namespace

QByteArray ReadWholeFile(const QString& file_name) {
    if (file_name.isEmpty()) {
        return {};
    }
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw rtl::Exception(CannotOpenFileMessage(file_name, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw rtl::Exception(QStringLiteral("Read error"));
    }
    return bytes;
}

void WriteWholeFile(const QString& file_name, const QByteArray& bytes) {
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw rtl::Exception(CannotCreateFileMessage(file_name, file.errorString()));
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw rtl::Exception(QStringLiteral("Write error"));
    }
}

QByteArray FileLine(const QString& file_name, int line_number) {
    ReadOnlyFd fd(file_name);
    if (line_number < 0) {
        return {};
    }
    QByteArray line;
    int current = 0;
    bool after_cr = false;  // a LF right after CR ends no further line
    char buffer[65536];
    for (;;) {
        const qsizetype got = fd.Read(buffer, sizeof buffer);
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
    const auto options =
        fail_if_exists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(fs::path(QFile::encodeName(source).toStdString()),
                         fs::path(QFile::encodeName(target).toStdString()), options, ec) &&
           !ec;
}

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

void ReleaseMemory() {
    ::malloc_trim(0);
}

}  // namespace kestrava::zub
