// TZubFileWriter: a buffered text file writer. Text is converted once into
// the bytes of the encoding chosen at creation and gathered in a 64 KiB
// buffer, which reaches the file when it is full, on Flush and on
// destruction. No byte-order mark is ever written. The 8-bit encodings write
// the process code page (Windows-1252 unless the host chose another).
//
// While a writer exists it holds the file exclusively (an advisory lock that
// every writer of this library and any cooperating program respects); a
// second writer on the same file fails with "File Is In Use:" + name.
//
// Threading: not safe for concurrent use; each owner uses it from one thread
// at a time.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/kinds.h"

namespace kestrava {

// Who may read a file the writer creates: what the umask leaves (exports), or
// its owner alone, never through a symbolic link at its name (the job's log
// and rejected rows, which hold the source's values).
enum class TFileAccess { Shared, OwnerOnly };

class TZubFileWriter {
  public:
    static constexpr int kBufferSize = 65536;

    // Opens `fileName` for writing: appended to when it exists and `append` is
    // set, created or emptied otherwise. Throws ReaderError("File Is In Use:" +
    // name) when another writer holds the file, and ReaderError naming the file
    // when it cannot be created or opened (missing folder, no right to write,
    // a symbolic link at an OwnerOnly name).
    TZubFileWriter(const QString& fileName, TZubFileEncoding encoding, bool append,
                   TFileAccess access = TFileAccess::Shared);
    // Writes out the buffer and closes the file. A failing final write is
    // swallowed here; call Flush first to see it.
    ~TZubFileWriter();

    TZubFileWriter(const TZubFileWriter&) = delete;
    TZubFileWriter& operator=(const TZubFileWriter&) = delete;

    TZubFileEncoding Encoding() const { return encoding_; }
    const QString& FileName() const { return fileName_; }

    const QString& NewLine() const { return newLine_; }
    const QString& Quote() const { return quote_; }
    const QString& Delimiter() const { return delimiter_; }
    // Each setter encodes its text once, so writing it later costs no conversion.
    void SetNewLine(const QString& value);
    void SetQuote(const QString& value);
    void SetDelimiter(const QString& value);

    void Write(const QString& value);
    void WriteLine(const QString& value);
    void WriteLine();
    // Quote, value, quote, delimiter.
    void WriteQD(const QString& value);
    // Quote, value, quote, new line.
    void WriteQLine(const QString& value);
    // A length-prefixed UTF-16LE record, whatever the writer's encoding: the
    // code-unit count as 4 bytes little endian, then the units.
    void WriteString(const QString& value);
    // Status, date-time and message joined by the delimiter, as one line.
    void WriteToLog(const QString& status, const QString& dateTime, const QString& message);
    // The same with the row number before the message.
    void WriteToLog(const QString& status, const QString& dateTime, const QString& rowNo,
                    const QString& message);
    void WriteBytes(const char* data, std::int64_t size);
    void WriteBytes(const QByteArray& bytes) { WriteBytes(bytes.constData(), bytes.size()); }

    // Writes out the buffer. Throws ReaderError when the file write fails.
    void Flush();
    // Writes out the buffer and moves the file position (bytes from the start).
    void SetPosition(std::int64_t position);

    // Encodes `value` as this writer would write it.
    QByteArray Encode(const QString& value) const;
    // Characters of the values written so far that an 8-bit encoding could
    // not hold; each was written as one "?". Always 0 for UTF-8 and UTF-16.
    qint64 ReplacedCharacters() const { return replaced_; }

  private:
    void Append(const QString& value);
    // UTF-8 or UTF-16; every other encoding writes the ANSI code page.
    bool IsUnicode() const;
    // Encodes `count` units of a Unicode encoding into `out`, which has room for 3 bytes per unit;
    // returns the bytes written.
    qsizetype EncodeUnits(const QChar* units, qsizetype count, char* out) const;
    void Reserve(std::int64_t bytes);

    QString fileName_;
    TZubFileEncoding encoding_;
    int fd_ = -1;
    std::vector<char> buffer_;
    std::int64_t used_ = 0;
    qint64 replaced_ = 0;

    QString newLine_;
    QString quote_;
    QString delimiter_;
    QByteArray bNewLine_;
    QByteArray bQuote_;
    QByteArray bDelimiter_;
};

}  // namespace kestrava
