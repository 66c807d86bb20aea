// TzubFileReader: reads a text file line by line. The encoding comes from a
// byte-order mark or from the caller; lines end at a configurable set of
// terminators; header, footer and last-line tests are position comparisons
// computed once by StartReading from a scan of the file's tail.
//
// Usual order: create, SetHeaderLines / SetFooterLines / SetEncoding,
// SetLineTerminator, StartReading, then while !Eof(): ReadLine and the tests.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstdint>

#include "core/kinds.h"
#include "reader/textio/buffered_file_reader.h"

namespace kestrava {

// Kinds of line terminator; a reader accepts a set of them.
enum TReaderEOLType : unsigned {
    eolEOF = 1u << 0,   // the end of the file ends the last line
    eolCR = 1u << 1,    // a lone CR
    eolLF = 1u << 2,    // a lone LF
    eolCRLF = 1u << 3,  // the pair CR LF
    eolLFCR = 1u << 4,  // the pair LF CR
    eolZERO = 1u << 5,  // a NUL byte (8-bit and UTF-8 text, only without CR and LF kinds)
};
using TReaderEOLTypes = unsigned;

class TzubFileReader : public TBufferedFileReader {
  public:
    static constexpr std::int64_t kDefaultBufferSize = 1048576;

    // One double quote is removed from the end and one from the start of the
    // name before the file is opened. Throws ReaderError("File open error").
    explicit TzubFileReader(const QString& fileName, std::int64_t bufferSize = kDefaultBufferSize);

    // Line counts are 64-bit: a file may hold more than 2^31 lines.
    std::int64_t HeaderLines() const { return headerLines_; }
    void SetHeaderLines(std::int64_t n) { headerLines_ = n; }
    std::int64_t FooterLines() const { return footerLines_; }
    void SetFooterLines(std::int64_t n) { footerLines_ = n; }
    std::int64_t CurrentLine() const { return currentLine_; }
    void SetCurrentLine(std::int64_t n) { currentLine_ = n; }
    // A line of more bytes than this (0: any) is not gathered: ReadLine
    // throws ReaderError(LongLine) as soon as it has read more.
    std::int64_t MaxLineBytes() const { return maxLineBytes_; }
    void SetMaxLineBytes(std::int64_t n) { maxLineBytes_ = n; }
    // The error of a line or value beyond `limit` bytes, whose line `line` is.
    static QString LongLine(std::int64_t line, std::int64_t limit);

    // The encoding asked for; ftAuto leaves the choice to the byte-order mark.
    void SetEncoding(TZubFileEncoding encoding) { requested_ = encoding; }
    TZubFileEncoding RequestedEncoding() const { return requested_; }
    // The encoding in force after StartReading.
    TZubFileEncoding Encoding() const { return encoding_; }

    // Takes a comma-separated list of tokens ("{CR}+{LF}", "{LF}", "{CR}",
    // "{EOF}", "{LF}+{CR}", a single NUL character; anything else means CR LF).
    // Call before StartReading.
    void SetLineTerminator(const QString& tokens);
    TReaderEOLTypes LineTerminators() const { return eol_; }
    // When set (before StartReading) and the terminator set is CR LF alone,
    // the file's first line end decides: a lone LF or a lone CR there ends
    // every line as well, and DetectedLineEnd() then says which (eolLF or
    // eolCR; 0 when the set stayed as it was). With a `quote` (an ASCII
    // character, or any in UTF-16 text) a line end inside a value that opens
    // with it is not the first one; `delimiter` separates the values.
    void SetDetectLineEnd(bool on, char16_t quote = 0, char16_t delimiter = 0) {
        detectLineEnd_ = on;
        detectQuote_ = quote;
        detectDelimiter_ = delimiter;
    }
    TReaderEOLTypes DetectedLineEnd() const { return detectedLineEnd_; }

    // At position 0: detects the byte-order mark, chooses the line reader,
    // finds the last-line and footer positions, and leaves the position behind
    // the mark with CurrentLine 0.
    void StartReading();

    // The next line without its terminator, decoded by the encoding in force.
    // Call only while !Eof(). Throws ReaderError("Read error") on a truncated
    // UTF-16 unit, or when no terminator set was given and the file ends.
    void ReadLine(QString& line) { (this->*readLine_)(line); }
    // 8-bit and UTF-8 text: the next line's bytes without its terminator,
    // which ReadLine would decode, valid until the next call that reads or
    // moves. LineHadInvalidBytes is false until DecodeLine decodes them.
    QByteArrayView ReadLineBytes();
    // How many bytes from the start of the line ReadLineBytes gave last may
    // be read, the line's own and those behind it in memory.
    qsizetype LineBytesReadable() const { return lineReadable_; }
    // UTF-8 text: the line ReadLine gives for `bytes` from ReadLineBytes.
    void DecodeLine(QString& line, QByteArrayView bytes) { DecodeUTF8(line, bytes); }
    // The next line as its raw bytes / decoded as UTF-8, whatever the encoding.
    QByteArray ReadLn();
    QString ReadLnUTF8();
    // The line ReadLine gave last held bytes that are not valid in the
    // encoding in force (UTF-8 only: each such byte became U+FFFD).
    bool LineHadInvalidBytes() const { return invalidBytes_; }
    // With the encoding left to the byte-order mark and none found, the line
    // (from 1) whose bytes beyond ASCII, the first such line read, are all
    // well-formed UTF-8, so that the text is likely UTF-8 read as ANSI; 0
    // when no such line was read.
    std::int64_t Utf8ReadAsAnsiLine() const { return utf8Line_; }
    // The terminator that ended the line ReadLine gave last, as text ("\r\n",
    // "\n", "\r", "\n\r" or a NUL); empty when the end of the file ended it.
    QLatin1StringView LastLineEnd() const;

    // Asked right after a line was read.
    bool IsHeaderLine() const { return headerLines_ >= currentLine_; }
    bool IsFooterLine() { return Position() > footerPosition_ && footerLines_ > 0; }
    bool IsLastLine() { return Position() > lastLinePosition_; }

    std::int64_t FooterPosition() const { return footerPosition_; }
    std::int64_t LastLinePosition() const { return lastLinePosition_; }

  private:
    using LineReader = void (TzubFileReader::*)(QString&);

    void ReadLineAnsi(QString& line);
    void ReadLineUTF8(QString& line) { DecodeUTF8(line, ReadLineBytes()); }
    // Where the first byte at which a line may end lies in u[0, available),
    // or `available`.
    inline std::int64_t StopIn(const unsigned char* u, std::int64_t available) const;
    void DecodeUTF8(QString& line, QByteArrayView bytes);
    // Looks at the bytes of the line just read for Utf8ReadAsAnsiLine.
    void WatchForUtf8();
    void ReadLineUTF16LE(QString& line) { ReadLineUTF16(line, false); }
    void ReadLineUTF16BE(QString& line) { ReadLineUTF16(line, true); }
    void ReadLineUTF16(QString& line, bool bigEndian);
    // Gathers the next line's bytes into bytes_.
    void ReadByteLine();
    // Decides a CR, LF or NUL unit `b` just consumed; `next` is the following
    // unit or -1 at the end of the file. Sets `consumeNext` when the pair
    // partner ends the line with it.
    bool EndsLine(int b, int next, bool& consumeNext) const;
    // EndsLine, noting the terminator when the line ends.
    bool EndsLineNoted(int b, int next, bool& consumeNext);
    // Where the n-th line from the end starts (0 when the file holds no more
    // than n lines), the text starting at `base` (behind the byte-order mark);
    // `previous` gets where the (n-1)-th starts (Size() for n = 1), found on
    // the same walk. n >= 1.
    std::int64_t FindLineFromEnd(std::int64_t n, std::int64_t base, std::int64_t& previous);
    class TUnitWindow;
    // Derives the bytes at which a line may end from eol_.
    void SetStopBytes();
    // The first line end from `start` outside a quoted value, in units of
    // the encoding in force: LF, CR (a CR alone) or 0 (a CR LF pair, or no
    // line end at all).
    int FirstLineEnd(std::int64_t start);

    std::int64_t footerPosition_ = 0;
    std::int64_t lastLinePosition_ = 0;
    std::int64_t footerLines_ = 0;
    std::int64_t currentLine_ = 0;
    std::int64_t headerLines_ = 0;
    std::int64_t maxLineBytes_ = 0;
    TReaderEOLTypes eol_ = 0;
    bool stopAt_[256] = {};  // bytes at which a line may end
    bool stopAtCR_ = false;
    bool stopAtLF_ = false;
    int singleStop_ = -1;        // the only byte in stopAt_, or -1
    bool stopEndsLine_ = false;  // singleStop_ ends a line on its own
    TZubFileEncoding encoding_ = TZubFileEncoding::ftAsci;
    TZubFileEncoding requested_ = TZubFileEncoding::ftAuto;
    LineReader readLine_ = &TzubFileReader::ReadLineAnsi;
    QByteArray bytes_;
    qsizetype lineReadable_ = 0;
    bool invalidBytes_ = false;
    bool detectLineEnd_ = false;
    char16_t detectQuote_ = 0;
    char16_t detectDelimiter_ = 0;
    TReaderEOLTypes detectedLineEnd_ = 0;
    bool watchForUtf8_ = false;
    std::int64_t utf8Line_ = 0;
    // Each line is decoded on its own; a byte-order mark inside the text is
    // kept as a character.
    QStringDecoder utf8_{QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom};
    // The last line's terminator: its first unit and whether a second one
    // followed; 0 for the end of the file.
    int lineEndUnit_ = 0;
    bool lineEndPair_ = false;
};

}  // namespace kestrava
