// TBufferedFileReader: a file opened for reading behind one large byte
// buffer. Callers that scan text work on the buffered bytes directly
// (Peek/Skip), so a line costs a few block copies, not a call per byte.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace kestrava {

class TBufferedFileReader {
  public:
    // Opens an existing file for reading; other readers and writers may keep it
    // open. Throws ReaderError("File open error") when it cannot be opened.
    TBufferedFileReader(const QString& fileName, std::int64_t bufferSize);
    ~TBufferedFileReader();

    TBufferedFileReader(const TBufferedFileReader&) = delete;
    TBufferedFileReader& operator=(const TBufferedFileReader&) = delete;

    const QString& FileName() const { return fileName_; }

    // Byte position of the next byte to read.
    std::int64_t Position() const { return bufferStart_ + cursor_; }
    void SetPosition(std::int64_t position);
    // Forgets the buffered bytes, so that what was written to the file since
    // is read; the position stays.
    void Discard();
    // The file's size now (it may grow while it is read).
    std::int64_t Size() const;
    // Its size when it was opened: a file now shorter was cut while read.
    std::int64_t SizeAtOpen() const { return sizeAtOpen_; }
    // No byte left in the buffer and the file at its end.
    bool Eof() { return cursor_ >= bufferLength_ && !Fill(); }

    // Reads up to `count` bytes into `out`; returns the count read.
    std::int64_t Read(char* out, std::int64_t count);
    QByteArray ReadBytes(std::int64_t count);

    // Binary reads. Each throws ReaderError("Read error") when the file ends
    // before the bytes asked for.
    std::uint8_t ReadByte();
    // Exactly `count` bytes into `out`.
    void ReadFully(char* out, std::int64_t count);
    // `count` bytes as 8-bit text in the ANSI code page.
    QString ReadAnsiString(std::int64_t count);
    // The bytes up to the next `stop` byte, which is consumed, or up to the
    // end of the file.
    QByteArray ReadUntil(char stop);

    // The buffered bytes from the position on, refilling the buffer when it is
    // used up; `available` is 0 only at the end of the file. The pointer stays
    // valid until the next call that reads or moves.
    const char* Peek(std::int64_t& available) {
        if (cursor_ >= bufferLength_) {
            Fill();
        }
        available = bufferLength_ - cursor_;
        return buffer_.data() + cursor_;
    }
    // Moves past `count` bytes, which must not exceed what Peek offered.
    void Skip(std::int64_t count) { cursor_ += count; }
    // The next byte without moving, or -1 at the end of the file.
    int PeekByte();

  private:
    bool Fill();

    QString fileName_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
    std::int64_t bufferLength_ = 0;
    std::int64_t cursor_ = 0;
    std::int64_t sizeAtOpen_ = 0;
};

}  // namespace kestrava
