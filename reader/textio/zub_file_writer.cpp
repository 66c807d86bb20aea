/*
 * Encodes text into one shared byte buffer and hands that buffer to a locked file descriptor.
 * Unicode values are encoded in place by Append, while separators, prefixes and 8-bit text arrive
 * as ready bytes through WriteBytes; both go through buffer_ and used_, which keeps the output in
 * call order. The constructor has to open, lock and only then empty or extend the file. Separators
 * are encoded when they are set, so changing one affects later output alone.
 */
#include "reader/textio/zub_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/sysutils.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace {

[[noreturn]] void ThrowFileError(const QString& what, const QString& fileName, int error) {
    throw ReaderError(
        QStringLiteral("%1 \"%2\": %3").arg(what, fileName, rtl::SysErrorMessage(error)));
}

// A surrogate pair takes 4 bytes for its two units and any other unit at most 3, so `dest` needs
// room for 3 bytes per unit. U+20AC becomes E2 82 AC, and the pair D834 DD1E becomes F0 9D 84 9E.
qsizetype EncodeUtf8(const QChar* units, qsizetype count, char* dest) {
    auto* out = reinterpret_cast<unsigned char*>(dest);
    for (qsizetype i = 0; i < count; ++i) {
        char32_t c = units[i].unicode();
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < count && units[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), units[i + 1].unicode());
            ++i;
            *out++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            if (QChar::isSurrogate(c)) {
                c = 0xFFFD;  // a lone surrogate has no UTF-8 form
            }
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return reinterpret_cast<char*>(out) - dest;
}

// `lo` is the offset of the low byte within each pair: U+20AC gives AC 20 with lo = 0 and 20 AC
// with lo = 1.
qsizetype EncodeUtf16(const QChar* units, qsizetype count, bool bigEndian, char* out) {
    const int lo = bigEndian ? 1 : 0;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t u = units[i].unicode();
        out[2 * i + lo] = static_cast<char>(u & 0xFF);
        out[2 * i + 1 - lo] = static_cast<char>(u >> 8);
    }
    return count * 2;
}

}  // namespace

TZubFileWriter::TZubFileWriter(const QString& fileName, TZubFileEncoding encoding, bool append,
                               TFileAccess access)
    : fileName_(fileName), encoding_(encoding) {
    const QByteArray path = QFile::encodeName(fileName);
    // Has to be asked before the open, since O_CREAT makes the file exist.
    const bool existed = ::access(path.constData(), F_OK) == 0;
    const bool ownerOnly = access == TFileAccess::OwnerOnly;
    // O_CLOEXEC keeps a program started by this process from inheriting the descriptor and, with
    // it, the lock.
    fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | (ownerOnly ? O_NOFOLLOW : 0),
                 ownerOnly ? 0600 : 0666);
    if (fd_ < 0) {
        if (ownerOnly && errno == ELOOP) {
            throw ReaderError(QStringLiteral("Cannot open file \"%1\": it is a symbolic link, "
                                             "which is not followed")
                                  .arg(fileName));
        }
        ThrowFileError(QStringLiteral("Cannot open file"), fileName, errno);
    }
    // The lock comes before any truncation, so a refused writer leaves the holder's bytes alone.
    // LOCK_NB makes the call fail at once instead of waiting.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, so the value is saved first. The destructor does not run when a
        // constructor throws, hence the close by hand.
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) {
            throw ReaderError(QStringLiteral("File Is In Use:") + fileName);
        }
        ThrowFileError(QStringLiteral("Cannot lock file"), fileName, error);
    }
    // Appending to a file that was already there moves to its end; every other case truncates,
    // which changes nothing on a new file.
    const bool failed =
        (existed && append) ? ::lseek(fd_, 0, SEEK_END) < 0 : ::ftruncate(fd_, 0) != 0;
    if (failed) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowFileError(QStringLiteral("Cannot open file"), fileName, error);
    }
    buffer_.resize(kBufferSize);
    SetNewLine(QStringLiteral("\r\n"));
}

// The flush runs before the close, so the last bytes go out while the lock is still held.
TZubFileWriter::~TZubFileWriter() {
    try {
        Flush();
    } catch (const ReaderError&) {
        // A destructor cannot report; owners that care call Flush first.
    }
    ::close(fd_);
}

void TZubFileWriter::SetNewLine(const QString& value) {
    newLine_ = value;
    bNewLine_ = Encode(value);
}

void TZubFileWriter::SetQuote(const QString& value) {
    quote_ = value;
    bQuote_ = Encode(value);
}

void TZubFileWriter::SetDelimiter(const QString& value) {
    delimiter_ = value;
    bDelimiter_ = Encode(value);
}

void TZubFileWriter::Write(const QString& value) {
    Append(value);
}

void TZubFileWriter::WriteLine(const QString& value) {
    Append(value);
    WriteBytes(bNewLine_);
}

void TZubFileWriter::WriteLine() {
    WriteBytes(bNewLine_);
}

// Until SetQuote and SetDelimiter are called their bytes are empty, and WriteBytes then adds
// nothing for them.
void TZubFileWriter::WriteQD(const QString& value) {
    WriteBytes(bQuote_);
    Append(value);
    WriteBytes(bQuote_);
    WriteBytes(bDelimiter_);
}

void TZubFileWriter::WriteQLine(const QString& value) {
    WriteBytes(bQuote_);
    Append(value);
    WriteBytes(bQuote_);
    WriteBytes(bNewLine_);
}

// "ab" gives 02 00 00 00 61 00 62 00, and an empty string gives four zero bytes alone. The count
// is in code units, so a surrogate pair counts as 2.
void TZubFileWriter::WriteString(const QString& value) {
    const auto count = static_cast<std::uint32_t>(value.size());
    const char prefix[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                            static_cast<char>((count >> 16) & 0xFF),
                            static_cast<char>((count >> 24) & 0xFF)};
    WriteBytes(prefix, 4);
    QByteArray units(value.size() * 2, Qt::Uninitialized);
    EncodeUtf16(value.constData(), value.size(), false, units.data());
    WriteBytes(units);
}

void TZubFileWriter::WriteToLog(const QString& status, const QString& dateTime,
                                const QString& message) {
    Append(status);
    WriteBytes(bDelimiter_);
    Append(dateTime);
    WriteBytes(bDelimiter_);
    WriteLine(message);
}

void TZubFileWriter::WriteToLog(const QString& status, const QString& dateTime,
                                const QString& rowNo, const QString& message) {
    Append(status);
    WriteBytes(bDelimiter_);
    Append(dateTime);
    WriteBytes(bDelimiter_);
    Append(rowNo);
    WriteBytes(bDelimiter_);
    WriteLine(message);
}

void TZubFileWriter::WriteBytes(const char* data, std::int64_t size) {
    if (size <= 0) {
        return;
    }
    // A block larger than the whole buffer could never fit, so it is written directly, after a
    // flush that keeps earlier bytes ahead of it. A block of exactly 65536 bytes still goes
    // through the buffer.
    if (size > kBufferSize) {
        Flush();
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowFileError(QStringLiteral("Cannot write file"), fileName_, errno);
            }
            data += n;
            size -= n;
        }
        return;
    }
    Reserve(size);
    std::memcpy(buffer_.data() + used_, data, static_cast<size_t>(size));
    used_ += size;
}

// `done` counts the bytes the file took during this call. If 4 of 10 bytes go out before an error,
// the other 6 move to the front and used_ becomes 6, so a retry neither repeats nor loses any.
void TZubFileWriter::Flush() {
    std::int64_t done = 0;
    while (done < used_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, static_cast<size_t>(used_ - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            // Keep what was not written so a later flush can try again.
            std::memmove(buffer_.data(), buffer_.data() + done, static_cast<size_t>(used_ - done));
            used_ -= done;
            ThrowFileError(QStringLiteral("Cannot write file"), fileName_, error);
        }
        done += n;
    }
    used_ = 0;
}

// Buffered bytes belong at the old position, so they must go out before the move. Later writes
// replace what stands at the new position; they do not insert.
void TZubFileWriter::SetPosition(std::int64_t position) {
    Flush();
    if (::lseek(fd_, position, SEEK_SET) < 0) {
        ThrowFileError(QStringLiteral("Cannot seek in file"), fileName_, errno);
    }
}

// Callers must ask for no more than kBufferSize, because an emptied buffer is the most this can
// offer.
void TZubFileWriter::Reserve(std::int64_t bytes) {
    if (used_ + bytes > kBufferSize) {
        Flush();
    }
}

bool TZubFileWriter::IsUnicode() const {
    return encoding_ == TZubFileEncoding::ftUTF8 || encoding_ == TZubFileEncoding::ftUTF16LSB ||
           encoding_ == TZubFileEncoding::ftUTF16MSB;
}

// Unlike Append, this leaves replaced_ alone, so separators do not add to the count.
QByteArray TZubFileWriter::Encode(const QString& value) const {
    if (!IsUnicode()) {
        return rtl::StringToAnsi(value);
    }
    QByteArray out(value.size() * 3, Qt::Uninitialized);
    out.truncate(EncodeUnits(value.constData(), value.size(), out.data()));
    return out;
}

qsizetype TZubFileWriter::EncodeUnits(const QChar* units, qsizetype count, char* out) const {
    switch (encoding_) {
        case TZubFileEncoding::ftUTF8:
            return EncodeUtf8(units, count, out);
        case TZubFileEncoding::ftUTF16LSB:
            return EncodeUtf16(units, count, false, out);
        // Both callers check IsUnicode first, so ftUTF16MSB is the one encoding that gets here.
        default:
            return EncodeUtf16(units, count, true, out);
    }
}

// Values are encoded straight into the buffer in pieces that always fit, so a
// long value costs no temporary copy.
void TZubFileWriter::Append(const QString& value) {
    if (!IsUnicode()) {
        WriteBytes(rtl::StringToAnsi(value, &replaced_));
        return;
    }
    // 16384 units at 3 bytes each need 49152, which an emptied buffer can hold.
    constexpr qsizetype kChunk = kBufferSize / 4;  // at most 3 bytes per unit
    const QChar* units = value.constData();
    qsizetype count = value.size();
    while (count > 0) {
        qsizetype n = count < kChunk ? count : kChunk;
        // Never split a surrogate pair between two pieces.
        if (n < count && units[n - 1].isHighSurrogate()) {
            // This happens only when n equals kChunk, so n stays above zero and the loop still
            // advances.
            --n;
        }
        Reserve(n * 3);
        used_ += EncodeUnits(units, n, buffer_.data() + used_);
        units += n;
        count -= n;
    }
}

}  // namespace kestrava
