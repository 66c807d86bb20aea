/*
 * Keeps a descriptor that holds the lock and does the writing, next to a buffered reader that
 * opens the same file by name. A write goes straight to the descriptor, after which the reader's
 * buffer is dropped so that the next read sees the new bytes.
 */
#include "reader/formats/clarion/clarion_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace fmtmsg = FormatMessages;

TClarionFile::TClarionFile(const QString& name, TOpen open, bool exclusive,
                           std::int64_t bufferSize)
    : name_(name), writable_(open != TOpen::Read) {
    int flags = O_CLOEXEC | (writable_ ? O_RDWR : O_RDONLY);
    if (open == TOpen::Create) {
        flags |= O_CREAT;
    }
    fd_ = ::open(QFile::encodeName(name).constData(), flags, 0666);
    if (fd_ < 0) {
        throw ReaderError(open == TOpen::Create ? fmtmsg::CannotCreateFile(
                                                      name, QString::fromLocal8Bit(strerror(errno)))
                                                : QStringLiteral("File open error"));
    }
    // LOCK_NB makes a held lock fail at once instead of waiting for the other user.
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd_);
        throw ReaderError(fmtmsg::FileInUse(name));
    }
    // Emptied only once the lock is held, so no other user loses its table.
    if (open == TOpen::Create && ::ftruncate(fd_, 0) != 0) {
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd_);
        throw ReaderError(fmtmsg::CannotCreateFile(name, QString::fromLocal8Bit(strerror(error))));
    }
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    try {
        reader_ = std::make_unique<TBufferedFileReader>(name, bufferSize);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

TClarionFile::~TClarionFile() {
    reader_.reset();
    ::close(fd_);
}

void TClarionFile::Write(std::int64_t at, const char* bytes, std::int64_t n) {
    while (n > 0) {
        const ssize_t w = ::pwrite(fd_, bytes, static_cast<size_t>(n), at);
        // Interrupted by a signal before anything was written: try again.
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 sets no errno, so it is reported as a full disk.
        if (w <= 0) {
            throw ReaderError(fmtmsg::CannotWriteFile(
                name_, QString::fromLocal8Bit(strerror(w < 0 ? errno : ENOSPC))));
        }
        bytes += w;
        at += w;
        n -= w;
    }
    reader_->Discard();
}

}  // namespace kestrava
