/*
 * Reads a file sequentially through one buffer and lets the caller reposition. The buffer holds
 * bufferLength_ bytes from file offset bufferStart_, and cursor_ is the next byte within it; the
 * reading methods work on what Peek offers and advance with Skip. Read, ReadBytes and ReadUntil
 * return less at the end of the file, while ReadByte, ReadFully and ReadAnsiString throw.
 */
#include "reader/textio/buffered_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "reader/reader_error.h"

namespace kestrava {

TBufferedFileReader::TBufferedFileReader(const QString& fileName, std::int64_t bufferSize)
    : fileName_(fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    fd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Opening a directory read-only succeeds, and only reading it would fail, so it is turned away
    // here. The descriptor is closed by hand because a constructor that throws runs no destructor.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        throw ReaderError(QStringLiteral("File open error"));
    }
    sizeAtOpen_ = st.st_size;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    // A size below 16, zero and negative included, becomes 16; an empty buffer would make every
    // read look like the end of the file.
    buffer_.resize(static_cast<size_t>(std::max<std::int64_t>(bufferSize, 16)));
}

TBufferedFileReader::~TBufferedFileReader() {
    ::close(fd_);
}

void TBufferedFileReader::SetPosition(std::int64_t position) {
    // Inside the buffer only the cursor moves. With 50 bytes from offset 100, position 150 is
    // still accepted as the buffer's end, while 151 empties the buffer. Nothing is read until the
    // next Fill.
    if (position >= bufferStart_ && position <= bufferStart_ + bufferLength_) {
        cursor_ = position - bufferStart_;
        return;
    }
    bufferStart_ = position;
    bufferLength_ = 0;
    cursor_ = 0;
}

// Forgets the buffered bytes but keeps the position: start 100 and cursor 30 become start 130 with
// an empty buffer, so the next Fill reads the file's current content from there.
void TBufferedFileReader::Discard() {
    bufferStart_ += cursor_;
    bufferLength_ = 0;
    cursor_ = 0;
}

std::int64_t TBufferedFileReader::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return 0;
    }
    return st.st_size;
}

// Loads the bytes that follow the current buffer, so anything unread in it is skipped; call it
// when the buffer is used up. False means the end of the file, and the offset stays there, so a
// later call finds bytes appended since.
bool TBufferedFileReader::Fill() {
    bufferStart_ += bufferLength_;
    bufferLength_ = 0;
    cursor_ = 0;
    for (;;) {
        // pread takes its offset from bufferStart_ and leaves the descriptor's own alone, so
        // repositioning needs no seek.
        const ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), bufferStart_);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw ReaderError(QStringLiteral("Read error"));
        }
        bufferLength_ = n;
        return n > 0;
    }
}

int TBufferedFileReader::PeekByte() {
    std::int64_t available = 0;
    const char* p = Peek(available);
    // The cast keeps byte 0xFF as 255, distinct from the -1 for the end of the file.
    return available > 0 ? static_cast<unsigned char>(*p) : -1;
}

std::int64_t TBufferedFileReader::Read(char* out, std::int64_t count) {
    std::int64_t done = 0;
    // Loops because Peek offers only what is buffered, so a request larger than the buffer is
    // filled piece by piece.
    while (done < count) {
        std::int64_t available = 0;
        const char* p = Peek(available);
        if (available == 0) {
            break;
        }
        const std::int64_t n = std::min(available, count - done);
        std::memcpy(out + done, p, static_cast<size_t>(n));
        Skip(n);
        done += n;
    }
    return done;
}

QByteArray TBufferedFileReader::ReadBytes(std::int64_t count) {
    QByteArray out(count, Qt::Uninitialized);
    out.truncate(Read(out.data(), count));
    return out;
}

std::uint8_t TBufferedFileReader::ReadByte() {
    std::int64_t available = 0;
    const char* p = Peek(available);
    if (available == 0) {
        throw ReaderError(QStringLiteral("Read error"));
    }
    Skip(1);
    return static_cast<std::uint8_t>(*p);
}

void TBufferedFileReader::ReadFully(char* out, std::int64_t count) {
    // On a short read the bytes that came are already in `out` and the position has moved past
    // them.
    if (Read(out, count) != count) {
        throw ReaderError(QStringLiteral("Read error"));
    }
}

QString TBufferedFileReader::ReadAnsiString(std::int64_t count) {
    // A count the file cannot hold fails before anything is allocated.
    if (count < 0 || count > Size() - Position()) {
        throw ReaderError(QStringLiteral("Read error"));
    }
    QByteArray bytes(count, Qt::Uninitialized);
    ReadFully(bytes.data(), count);
    return rtl::AnsiToString(bytes);
}

// Consumes the stop byte without returning it: "ab;cd" read until ';' gives "ab" and continues at
// 'c'. Without a stop byte the rest of the file is returned, so the result alone does not tell the
// two apart.
QByteArray TBufferedFileReader::ReadUntil(char stop) {
    QByteArray out;
    for (;;) {
        std::int64_t available = 0;
        const char* p = Peek(available);
        if (available == 0) {
            return out;
        }
        const void* hit =
            std::memchr(p, static_cast<unsigned char>(stop), static_cast<size_t>(available));
        if (hit) {
            const std::int64_t n = static_cast<const char*>(hit) - p;
            out.append(p, n);
            Skip(n + 1);
            return out;
        }
        // No stop byte in this stretch: keep it all and search the next one.
        out.append(p, available);
        Skip(available);
    }
}

}  // namespace kestrava
