/*
 * Measures files, tests whether they are in use, appends one to another, creates temporary files
 * and fills in a connection's file details. The work is done on POSIX descriptors: OpenFile opens
 * them, Fd closes them on every way out, and failures become InOutError with the system's text for
 * errno. IsFileInUse and AppendFile cooperate through flock, which is advisory and so binds only
 * those who ask for it. UpdateSourceFileInfo stands apart, as it reads file details without
 * opening the file.
 */
#include "core/tools/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/reader_connection.h"
#include "core/tools/paths.h"
#include "core/zubfunctions/messages.h"
#include "platform/rtl/sysutils.h"

namespace kestrava {
namespace {

// A file descriptor closed on scope exit.
class Fd {
  public:
    // Takes over the descriptor, and also accepts the -1 of a failed open, so callers construct
    // first and ask valid() afterwards.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by then it might belong to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Repeats the call when a signal interrupts it. O_CLOEXEC keeps the descriptor, and any lock held
// through it, from passing to programs started by exec. The mode matters only with O_CREAT and is
// reduced by the umask. On failure errno is left for the caller's message.
int OpenFile(const QString& fileName, int flags, mode_t mode = 0644) {
    int fd;
    do {
        fd = ::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// write may take fewer bytes than offered, so the loop moves on by what was taken until nothing is
// left.
bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

qint64 SizeOfOpenFile(const QString& fileName) {
    // Non-blocking, so that a named pipe does not wait for a writer.
    Fd fd(OpenFile(fileName, O_RDONLY | O_NONBLOCK));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        throw InOutError(zub::CannotOpenFileMessage(fileName, rtl::SysErrorMessage(errno)));
    }
    return st.st_size;
}

}  // namespace

qint64 FileSizeByName(const QString& fileName) {
    // This check is what makes a missing file 0 here, while GetFileLength goes straight to the
    // open and throws.
    if (!QFileInfo::exists(fileName))
        return 0;
    return SizeOfOpenFile(fileName);
}

qint64 GetFileLength(const QString& fileName) {
    return SizeOfOpenFile(fileName);
}

bool IsFileInUse(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return false;
    // Asks for write access too, so a file the caller may only read counts as in use.
    Fd fd(OpenFile(fileName, O_RDWR | O_NONBLOCK));
    if (!fd.valid())
        return true;
    // The lock goes with the descriptor when it closes.
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

void AppendFile(const QString& source, const QString& target) {
    const QString from = UnquoteFileName(source);
    const QString to = UnquoteFileName(target);
    // The target is opened and locked before the source is looked at, which is why it exists even
    // when there is nothing to append. O_APPEND puts each write at the current end of the file.
    Fd out(OpenFile(to, O_WRONLY | O_CREAT | O_APPEND));
    if (!out.valid())
        throw InOutError(zub::CannotCreateFileMessage(to, rtl::SysErrorMessage(errno)));
    // LOCK_NB fails at once instead of waiting for the holder. The lock ends when `out` closes,
    // also when an exception is thrown.
    if (::flock(out.get(), LOCK_EX | LOCK_NB) != 0) {
        throw InOutError(zub::CannotOpenFileMessage(to, rtl::SysErrorMessage(errno)));
    }
    if (!QFileInfo::exists(from))
        return;
    Fd in(OpenFile(from, O_RDONLY));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0) {
        throw InOutError(zub::CannotOpenFileMessage(from, rtl::SysErrorMessage(errno)));
    }
    // Copy no more than the source held when opened, so that a file appended
    // to itself ends instead of growing without end.
    qint64 left = st.st_size;
    char buffer[65536];
    // A source of 70000 bytes takes a read of up to 65536 and then the remaining 4464; short reads
    // only add rounds.
    while (left > 0) {
        const ssize_t n =
            ::read(in.get(), buffer, static_cast<size_t>(qMin<qint64>(left, sizeof buffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InOutError(zub::CannotOpenFileMessage(from, rtl::SysErrorMessage(errno)));
        // The source became shorter after its size was taken; what could be read has been
        // appended.
        if (n == 0)
            break;
        if (!WriteAll(out.get(), buffer, n)) {
            throw InOutError(zub::CannotCreateFileMessage(to, rtl::SysErrorMessage(errno)));
        }
        left -= n;
    }
}

QString GetTempFileNameExt(const QString& extension) {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const QString dir = QDir::tempPath();
    int lastError = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral("~~");
        for (int i = 0; i < 8; ++i) {
            name += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
        }
        const QString path = dir + QLatin1Char('/') + name + extension;
        // O_CREAT with O_EXCL checks and creates in one step, so two callers cannot both get the
        // name. Mode 0600 keeps other users out. The descriptor closes on return and the empty
        // file stays.
        Fd fd(OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (fd.valid())
            return path;
        lastError = errno;
        // Only a name already taken is worth another try; a missing or read-only folder would fail
        // the same way each time.
        if (lastError != EEXIST)
            break;
    }
    throw InOutError(zub::CannotCreateFileMessage(dir, rtl::SysErrorMessage(lastError)));
}

void UpdateSourceFileInfo(TReaderConnection& connection) {
    switch (connection.ConnectionType) {
        case TDataSourceType::dsText:
        case TDataSourceType::dsAccess:
        case TDataSourceType::dsExcel:
        case TDataSourceType::dsInterbase:
        case TDataSourceType::dssInsert:
        case TDataSourceType::dsFileSystem:
        case TDataSourceType::dsSqLite:
        case TDataSourceType::dsXML:
        case TDataSourceType::dsSqlServerCE:
            break;
        default:
            return;
    }
    const QFileInfo file(UnquoteFileName(connection.SourceFile));
    // A folder of that name is also turned away here and leaves both fields as they were.
    if (!file.isFile())
        return;
    connection.SourceFileCreationDate =
        file.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // From the directory entry: a file the reader may not open still gets its
    // row reader, which says why it cannot read it.
    connection.SourceFileSize = static_cast<std::int32_t>(
        qMin<qint64>(file.size(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace kestrava
