/*
 * Reads a text file line by line in 8-bit, UTF-8 or UTF-16 form. SetLineTerminator turns the
 * accepted line ends into flags, from which SetStopBytes derives the bytes a scan halts at;
 * EndsLine then decides whether such a halt really ends the line. StartReading comes after that:
 * it settles the encoding, may add a detected line end, finds the footer from the end of the file
 * and goes back to the first line. Reading forward and searching backward share EndsLine, so both
 * must see the same flags to agree on where lines start.
 */
#include "reader/textio/zub_file_reader.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <deque>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/rtl/ansi_code_page.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/textio/utf8_text.h"

namespace kestrava {

namespace {

constexpr int kCR = 13;
constexpr int kLF = 10;
// FirstLineEnd reads in steps of this many bytes.
constexpr std::int64_t kTailBlock = 65536;

// Each end is tested by itself, so a name with a quote at one end only loses that one too. A name
// that is a single quote becomes empty at the first test.
QString OpenName(QString name) {
    if (name.endsWith(u'"')) {
        name.chop(1);
    }
    if (name.startsWith(u'"')) {
        name.remove(0, 1);
    }
    return name;
}

[[noreturn]] void ThrowReadError() {
    throw ReaderError(QStringLiteral("Read error"));
}

}  // namespace

TzubFileReader::TzubFileReader(const QString& fileName, std::int64_t bufferSize)
    : TBufferedFileReader(OpenName(fileName), bufferSize) {}

// Takes a comma-separated list: "{LF},{CR}" sets eolLF and eolCR. A token that is not recognised
// counts as CR LF.
void TzubFileReader::SetLineTerminator(const QString& tokens) {
    eol_ = 0;
    for (const QString& token : tokens.split(u',')) {
        if (token == QLatin1String("{CR}+{LF}")) {
            eol_ |= eolCRLF;
        } else if (token == QLatin1String("{LF}")) {
            eol_ |= eolLF;
        } else if (token == QLatin1String("{CR}")) {
            eol_ |= eolCR;
        } else if (token == QLatin1String("{EOF}")) {
            eol_ |= eolEOF;
        } else if (token == QLatin1String("{LF}+{CR}")) {
            eol_ |= eolLFCR;
        } else if (token.size() == 1 && token[0] == QChar(0)) {
            eol_ |= eolZERO;
        } else {
            eol_ |= eolCRLF;
        }
    }
    // Without this flag ReadByteLine would throw at a last line that has no terminator.
    eol_ |= eolEOF;
    SetStopBytes();
}

// Must run after each change of eol_, since the scans look at these derived fields and not at the
// flags. CR is a stop alone or as the first half of CR LF, LF alone or as the first half of LF CR;
// the second half of a pair is no stop on its own account.
void TzubFileReader::SetStopBytes() {
    std::memset(stopAt_, 0, sizeof stopAt_);
    stopAtCR_ = (eol_ & (eolCR | eolCRLF)) != 0;
    stopAtLF_ = (eol_ & (eolLF | eolLFCR)) != 0;
    stopAt_[kCR] = stopAtCR_;
    stopAt_[kLF] = stopAtLF_;
    // A zero byte is a stop only when neither CR nor LF is; beside them it stays text, even with
    // eolZERO set.
    if (!stopAtCR_ && !stopAtLF_ && (eol_ & eolZERO)) {
        stopAt_[0] = true;
    }
    // With exactly one stop byte StopIn can use memchr; -1 stands for two stops or none.
    singleStop_ = stopAtCR_ && stopAtLF_ ? -1
                  : stopAtCR_            ? kCR
                  : stopAtLF_            ? kLF
                  : stopAt_[0]           ? 0
                                         : -1;
    // Whether that byte ends a line whatever follows it.
    stopEndsLine_ = singleStop_ == kLF   ? (eol_ & eolLF) && !(eol_ & eolLFCR)
                    : singleStop_ == kCR ? (eol_ & eolCR) && !(eol_ & eolCRLF)
                                         : singleStop_ == 0;
}

void TzubFileReader::StartReading() {
    SetPosition(0);
    unsigned char m[6] = {};
    const std::int64_t n = Read(reinterpret_cast<char*>(m), 6);
    TZubFileEncoding detected = TZubFileEncoding::ftAsci;
    std::int64_t markLength = 0;
    if (n >= 2 && m[0] == 0xFF && m[1] == 0xFE) {
        detected = TZubFileEncoding::ftUTF16LSB;
        markLength = 2;
    }
    if (n >= 2 && m[0] == 0xFE && m[1] == 0xFF) {
        detected = TZubFileEncoding::ftUTF16MSB;
        markLength = 2;
    }
    if (n >= 3 && m[0] == 0xEF && m[1] == 0xBB && m[2] == 0xBF) {
        detected = TZubFileEncoding::ftUTF8;
        markLength = 3;
    }
    // Has to follow the two-byte test: FF FE 00 00 begins with FF FE as well, and the later match
    // replaces the earlier one.
    if (n >= 4 && m[0] == 0xFF && m[1] == 0xFE && m[2] == 0 && m[3] == 0) {
        detected = TZubFileEncoding::ftUTF32LSB;
        markLength = 4;
    }
    if (n >= 4 && m[0] == 0 && m[1] == 0 && m[2] == 0xFE && m[3] == 0xFF) {
        detected = TZubFileEncoding::ftUTF32MSB;
        markLength = 4;
    }
    // A requested encoding wins over the mark, but markLength stays as detected, so the mark is
    // skipped in both cases.
    encoding_ = requested_ == TZubFileEncoding::ftAuto ? detected : requested_;
    // Only text without a mark, whose encoding was left to detection, is watched for UTF-8.
    watchForUtf8_ = requested_ == TZubFileEncoding::ftAuto && encoding_ == TZubFileEncoding::ftAsci;
    utf8Line_ = 0;
    switch (encoding_) {
        case TZubFileEncoding::ftUTF8:
            readLine_ = &TzubFileReader::ReadLineUTF8;
            break;
        case TZubFileEncoding::ftUTF16LSB:
            readLine_ = &TzubFileReader::ReadLineUTF16LE;
            break;
        case TZubFileEncoding::ftUTF16MSB:
            readLine_ = &TzubFileReader::ReadLineUTF16BE;
            break;
        default:
            // UTF-32 has its mark skipped but is read byte by byte.
            readLine_ = &TzubFileReader::ReadLineAnsi;
            break;
    }
    detectedLineEnd_ = 0;
    // Detection runs only while CR LF is the sole terminator set; other choices are left as they
    // are.
    if (detectLineEnd_ && eol_ == (eolCRLF | eolEOF)) {
        const int end = FirstLineEnd(markLength);
        detectedLineEnd_ = end == kLF   ? TReaderEOLTypes(eolLF)
                           : end == kCR ? TReaderEOLTypes(eolCR)
                                        : 0;
        if (detectedLineEnd_ != 0) {
            // The detected end is added, not put in place of CR LF, so a file that mixes both
            // still splits at each. The stop bytes must be renewed before the footer search below
            // uses them.
            eol_ |= detectedLineEnd_;
            SetStopBytes();
        }
    }
    // With two footer lines this asks for the third line from the end, the last one before the
    // footer, and footerPosition_ receives the start of the second, where the footer begins.
    lastLinePosition_ = FindLineFromEnd(footerLines_ + 1, markLength, footerPosition_);
    // The detection and the footer search have both moved the position.
    SetPosition(markLength);
    currentLine_ = 0;
}

// Returns kLF or kCR when the first line end outside quotes is that unit alone, and 0 when it is
// CR LF or there is none. It leaves the position wherever its last block ended.
int TzubFileReader::FirstLineEnd(std::int64_t start) {
    SetPosition(start);
    const bool utf16 =
        encoding_ == TZubFileEncoding::ftUTF16LSB || encoding_ == TZubFileEncoding::ftUTF16MSB;
    // Index of the high byte within a unit: 41 00 in little-endian order gives 00 << 8 | 41.
    const int hi = encoding_ == TZubFileEncoding::ftUTF16MSB ? 0 : 1;
    const int width = utf16 ? 2 : 1;
    // Bytes of 8-bit and UTF-8 text match an ASCII quote only.
    const int quote = detectQuote_ != 0 && (utf16 || detectQuote_ < 0x80) ? detectQuote_ : -1;
    const int delimiter = utf16 || detectDelimiter_ < 0x80 ? detectDelimiter_ : -1;
    // As the quoted splitter reads: only a value's first unit opens a quote,
    // and a doubled quote inside stands for one.
    enum { kValueStart, kInValue, kQuoted, kQuoteInQuoted, kCRSeen } state = kValueStart;
    // The state outlives the block, so a quoted value or a CR LF pair may lie across two blocks.
    for (;;) {
        const QByteArray block = ReadBytes(kTailBlock / width * width);
        const auto* b = reinterpret_cast<const unsigned char*>(block.constData());
        const qsizetype units = block.size() / width;
        // The text is used up. A CR as its last unit had nothing after it and so stands alone.
        if (units == 0) {
            return state == kCRSeen ? kCR : 0;
        }
        for (qsizetype i = 0; i < units; ++i) {
            const int u = utf16 ? (b[2 * i + hi] << 8) | b[2 * i + 1 - hi] : int(b[i]);
            switch (state) {
                case kCRSeen:
                    // CR LF is already accepted, so it counts as nothing new to add.
                    return u == kLF ? 0 : kCR;
                case kQuoted:
                    // Line ends inside quotes are passed over: in "a LF b" CR, with the quotes as
                    // shown, the answer is CR.
                    state = u == quote ? kQuoteInQuoted : kQuoted;
                    continue;
                case kQuoteInQuoted:
                    if (u == quote) {
                        state = kQuoted;
                        continue;
                    }
                    // The value is closed; what follows starts the next one.
                    state = kValueStart;
                    break;
                default:
                    break;
            }
            if (u == kLF) {
                return kLF;
            }
            if (u == kCR) {
                state = kCRSeen;
            } else if (state == kValueStart && u == quote) {
                // A quote inside a value, as in 5"x, does not get here, because the state is then
                // kInValue.
                state = kQuoted;
            } else {
                state = u == delimiter ? kValueStart : kInValue;
            }
        }
    }
}

// The units of a file between `base` and `end`, read through a window of
// one block that moves backward or forward as they are asked for.
class TzubFileReader::TUnitWindow {
  public:
    // The window starts out empty at the end of the range, so the first unit asked for loads a
    // block that reaches back from there.
    TUnitWindow(TzubFileReader& file, std::int64_t end, int width, bool bigEndian)
        : file_(file), end_(end), width_(width), hi_(bigEndian ? 0 : 1), start_(end) {}

    // The unit at byte position p (within [0, end)).
    int At(std::int64_t p) {
        // Both bytes of a wide unit must lie in the window, hence the width in the upper test.
        if (p < start_ || p + width_ > start_ + bytes_.size()) {
            Load(p);
        }
        return UnitIn(p);
    }

    // The last position from p back to `base` whose unit `stops` takes, or
    // -1; scans the window's bytes without a call per unit.
    template <typename Stops>
    std::int64_t LastStop(std::int64_t p, std::int64_t base, Stops stops) {
        while (p >= base) {
            // Called to bring p into the window; the result is not needed. It has to come before
            // the bound below, which uses the start_ that loading may change.
            At(p);
            for (const std::int64_t low = std::max(start_, base); p >= low; p -= width_) {
                if (stops(UnitIn(p))) {
                    return p;
                }
            }
        }
        return -1;
    }

  private:
    int UnitIn(std::int64_t p) const {
        const auto* u = reinterpret_cast<const unsigned char*>(bytes_.constData()) + (p - start_);
        return width_ == 1 ? u[0] : (u[hi_] << 8) | u[1 - hi_];
    }

    void Load(std::int64_t p) {
        // Backward steps keep the block below p, forward steps the block
        // above; either way the window starts on a unit.
        const std::int64_t from = p < start_ ? p + 2 * width_ - kLineEndBlock : p - width_;
        // p % width_ is the lowest position with p's alignment, so a window cut short at the start
        // of the file still begins on a unit.
        start_ = std::max<std::int64_t>(from, p % width_);
        file_.SetPosition(start_);
        bytes_ = file_.ReadBytes(std::min(kLineEndBlock, end_ - start_));
    }

    // Must stay even, or a window reached by stepping back would start in the middle of a UTF-16
    // unit.
    static constexpr std::int64_t kLineEndBlock = 1 << 20;
    TzubFileReader& file_;
    const std::int64_t end_;
    const int width_;
    const int hi_;
    std::int64_t start_;
    QByteArray bytes_;
};

// Walks back from the end of the file over the units at which a line may end.
// Each run of such units is decided forward, from its first unit, as reading
// decides it (pairs are taken from the left), so the starts found are those a
// read from the start of the file meets. Of a run only the starts still
// wanted are kept: a file may end in millions of empty lines.
std::int64_t TzubFileReader::FindLineFromEnd(std::int64_t n, std::int64_t base,
                                             std::int64_t& previous) {
    const bool utf16 =
        encoding_ == TZubFileEncoding::ftUTF16LSB || encoding_ == TZubFileEncoding::ftUTF16MSB;
    const int width = utf16 ? 2 : 1;
    // A lone byte after the last UTF-16 unit is no unit.
    const std::int64_t end = base + std::max<std::int64_t>(Size() - base, 0) / width * width;
    TUnitWindow units(*this, end, width, encoding_ == TZubFileEncoding::ftUTF16MSB);
    // The table is indexed by a single byte, so UTF-16 units are compared instead; a zero unit is
    // no stop there, just as in ReadLineUTF16.
    const auto stops = [&](int u) {
        return width == 1 ? stopAt_[u] : (u == kCR && stopAtCR_) || (u == kLF && stopAtLF_);
    };
    // For n of 1 there is no line after the wanted one, so the end of the file is given. Otherwise
    // 0 stands until the start of line n - 1 from the end is found.
    previous = n > 1 ? 0 : Size();
    std::deque<std::int64_t> starts;
    std::int64_t found = 0;
    for (std::int64_t i = units.LastStop(end - width, base, stops); i >= base;
         i = units.LastStop(i - width, base, stops)) {
        std::int64_t first = i;
        // Widens the run to its first stop, since pairing from the middle of CR LF CR LF could
        // split a pair.
        while (first - width >= base && stops(units.At(first - width))) {
            first -= width;
        }
        starts.clear();
        const auto wanted = std::uint64_t(n - found);
        for (std::int64_t k = first; k <= i;) {
            bool consumeNext = false;
            const int next = k + width < end ? units.At(k + width) : -1;
            if (EndsLine(units.At(k), next, consumeNext)) {
                k += width * (consumeNext ? 2 : 1);
                // A terminator that closes the file starts no further line.
                if (k < end) {
                    starts.push_back(k);
                    if (starts.size() > wanted) {
                        // Drops the start farthest from the end, as the count runs from the end.
                        starts.pop_front();
                    }
                }
            } else {
                k += width;
            }
        }
        // Nearest the end first. For "a LF b LF c" with LF as the end and n of 2, start 4 goes to
        // previous and start 2 is returned.
        for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
            if (++found == n - 1) {
                previous = *s;
            } else if (found == n) {
                return *s;
            }
        }
        // The next search begins below the whole run, so none of its starts is counted twice.
        i = first;
    }
    // Fewer than n - 1 line ends start a line after them, or exactly that many: the wanted line is
    // then the first one.
    return 0;
}

// Decides for a stop unit b and the unit after it, -1 at the end of the file. With CR LF and CR
// both set, CR before LF takes both units and CR before x takes one; with CR LF alone, CR before x
// ends nothing and stays text.
bool TzubFileReader::EndsLine(int b, int next, bool& consumeNext) const {
    consumeNext = false;
    // If LF CR is accepted as well, the unit after the LF must be looked at first, so this
    // shortcut is left out; the CR test below works the same way.
    if (b == kLF && (eol_ & eolLF) && !(eol_ & eolLFCR)) {
        return true;
    }
    if (b == kCR && (eol_ & eolCR) && !(eol_ & eolCRLF)) {
        return true;
    }
    if (b == 0) {
        return (eol_ & eolZERO) != 0;
    }
    const bool pairLF = b == kLF && (eol_ & eolLFCR);
    const bool pairCR = b == kCR && (eol_ & eolCRLF);
    if ((pairLF && next == kCR) || (pairCR && next == kLF)) {
        consumeNext = true;
        return true;
    }
    // A pair's first unit alone, followed by something else or by the end.
    return (pairLF && (eol_ & eolLF)) || (pairCR && (eol_ & eolCR));
}

bool TzubFileReader::EndsLineNoted(int b, int next, bool& consumeNext) {
    const bool ends = EndsLine(b, next, consumeNext);
    if (ends) {
        // A zero terminator is kept as -1, because 0 means that the line had no terminator.
        lineEndUnit_ = b == 0 ? -1 : b;
        lineEndPair_ = consumeNext;
    }
    return ends;
}

QLatin1StringView TzubFileReader::LastLineEnd() const {
    switch (lineEndUnit_) {
        case kCR:
            return lineEndPair_ ? QLatin1StringView("\r\n") : QLatin1StringView("\r");
        case kLF:
            return lineEndPair_ ? QLatin1StringView("\n\r") : QLatin1StringView("\n");
        case -1:
            // The length is given because a zero-terminated reading of this literal would be
            // empty.
            return QLatin1StringView("\0", 1);
        default:
            return QLatin1StringView();
    }
}

QString TzubFileReader::LongLine(std::int64_t line, std::int64_t limit) {
    return QStringLiteral("Line %1 holds a line or value of more than %2")
        .arg(QString::number(line), ReaderMessages::ValueSizeBound(limit));
}

// Gathers one line in bytes_, without its terminator, over as many buffer loads as it takes. At
// the end of the file it gives an empty line and still counts it, so the end has to be asked for
// through Eof.
void TzubFileReader::ReadByteLine() {
    lineEndUnit_ = 0;
    bytes_.resize(0);
    for (;;) {
        std::int64_t available = 0;
        const char* p = Peek(available);
        if (available == 0) {
            if (!(eol_ & eolEOF)) {
                ThrowReadError();
            }
            break;
        }
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        const std::int64_t i = StopIn(u, available);
        bytes_.append(p, i);
        Skip(i);
        // Checked after each piece, so an overlong line is refused before the rest of it is
        // gathered. currentLine_ counts finished lines, hence the + 1.
        if (maxLineBytes_ > 0 && bytes_.size() > maxLineBytes_) {
            throw ReaderError(LongLine(currentLine_ + 1, maxLineBytes_));
        }
        if (i == available) {
            continue;
        }
        // Copied out first: PeekByte may refill the buffer, after which u is no longer valid.
        const int b = u[i];
        Skip(1);
        bool consumeNext = false;
        if (EndsLineNoted(b, PeekByte(), consumeNext)) {
            if (consumeNext) {
                Skip(1);
            }
            break;
        }
        // A stop that ends nothing is text: with CR LF alone, "a CR b CR LF" keeps its first CR.
        bytes_.append(static_cast<char>(b));
    }
    ++currentLine_;
}

void TzubFileReader::ReadLineAnsi(QString& line) {
    ReadByteLine();
    line = rtl::AnsiToString(bytes_);
    if (watchForUtf8_) {
        WatchForUtf8();
    }
}

void TzubFileReader::WatchForUtf8() {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.constData());
    const qsizetype n = bytes_.size();
    if (std::none_of(b, b + n, [](unsigned char c) { return c >= 0x80; })) {
        return;
    }
    // The first line beyond ASCII decides, once.
    watchForUtf8_ = false;
    if (IsWellFormedUtf8(b, n)) {
        // Only the line number is noted, with currentLine_ already counting this line; the line
        // itself has been decoded as ANSI and the reading method stays the same.
        utf8Line_ = currentLine_;
    }
}

// Returns the index of the first stop byte, or `available` when there is none.
inline std::int64_t TzubFileReader::StopIn(const unsigned char* u, std::int64_t available) const {
    if (singleStop_ >= 0) {
        const void* hit = std::memchr(u, singleStop_, static_cast<size_t>(available));
        return hit ? static_cast<const unsigned char*>(hit) - u : available;
    }
    std::int64_t i = 0;
#if defined(__SSE2__)
    // CR and LF both: a lone LF detected in a file read with CR LF.
    if (stopAtCR_ && stopAtLF_) {
        const __m128i cr = _mm_set1_epi8(kCR);
        const __m128i lf = _mm_set1_epi8(kLF);
        for (; i + 16 <= available; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            const int hits =
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
            if (hits != 0) {
                return i + __builtin_ctz(static_cast<unsigned>(hits));
            }
        }
    }
#endif
    // Handles the last bytes short of 16. If the table holds no stop at all, everything runs
    // through as one line.
    while (i < available && !stopAt_[u[i]]) {
        ++i;
    }
    return i;
}

// The returned view points into the file buffer or into bytes_, so it must be used before the next
// read or move.
QByteArrayView TzubFileReader::ReadLineBytes() {
    invalidBytes_ = false;
    // Most lines lie whole in the buffer with their terminator: taken from
    // there, without gathering their bytes first.
    std::int64_t available = 0;
    const char* p = Peek(available);
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::int64_t i = StopIn(u, available);
    // An overlong line is left to ReadByteLine, which raises the error.
    const bool withinLimit = maxLineBytes_ <= 0 || i <= maxLineBytes_;
    if (stopEndsLine_ && i < available && withinLimit) {
        lineEndUnit_ = u[i] == 0 ? -1 : u[i];
        lineEndPair_ = false;
        Skip(i + 1);
        ++currentLine_;
        // Counts from the line's first byte to the end of the buffered bytes, so it may reach
        // beyond the line itself.
        lineReadable_ = available;
        return QByteArrayView(p, i);
    }
    bool consumeNext = false;
    // The byte after the stop must be in the buffer too, since a pair may lie across its edge.
    // Nothing has been skipped so far, so if this fails ReadByteLine can start the line afresh.
    if (i + 1 < available && withinLimit && EndsLineNoted(u[i], u[i + 1], consumeNext)) {
        Skip(i + 1 + (consumeNext ? 1 : 0));
        ++currentLine_;
        lineReadable_ = available;
        return QByteArrayView(p, i);
    }
    ReadByteLine();
    lineReadable_ = bytes_.size();
    return bytes_;
}

void TzubFileReader::DecodeUTF8(QString& line, QByteArrayView bytes) {
    invalidBytes_ = DecodeUtf8Line(line, bytes, utf8_);
}

QByteArray TzubFileReader::ReadLn() {
    ReadByteLine();
    return bytes_;
}

QString TzubFileReader::ReadLnUTF8() {
    ReadByteLine();
    return QString::fromUtf8(bytes_);
}

// Scans the buffer unit by unit and copies whole stretches into the line. A unit or a pair that
// may cross the buffer's edge goes through readUnit, which moves the position, so a unit read
// ahead has to be given back.
void TzubFileReader::ReadLineUTF16(QString& line, bool bigEndian) {
    lineEndUnit_ = 0;
    line.resize(0);
    const int hi = bigEndian ? 0 : 1;
    auto unitAt = [hi](const unsigned char* p) { return (p[hi] << 8) | p[1 - hi]; };
    // The next unit, or -1 at the end of the file; a lone trailing byte is an
    // error.
    auto readUnit = [this, &unitAt]() -> int {
        unsigned char pair[2];
        const std::int64_t n = Read(reinterpret_cast<char*>(pair), 2);
        if (n == 0) {
            return -1;
        }
        if (n < 2) {
            ThrowReadError();
        }
        return unitAt(pair);
    };
    for (;;) {
        std::int64_t available = 0;
        const char* p = Peek(available);
        if (available == 0) {
            break;
        }
        if (available < 2) {
            // A unit split across the buffer's end.
            const int unit = readUnit();
            if (unit == kCR || unit == kLF) {
                const std::int64_t back = Position();
                const int next = readUnit();
                bool consumeNext = false;
                if (EndsLineNoted(unit, next, consumeNext)) {
                    // The next unit belongs to the following line unless it completed a pair; at
                    // the end of the file nothing was read and nothing needs returning.
                    if (!consumeNext && next >= 0) {
                        SetPosition(back);
                    }
                    break;
                }
                SetPosition(back);
            }
            line.append(QChar(static_cast<char16_t>(unit)));
            continue;
        }
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        // An odd last byte is left out here and met as a split unit on the next round.
        const std::int64_t units = available / 2;
        std::int64_t i = 0;
        int unit = 0;
        for (; i < units; ++i) {
            unit = unitAt(u + 2 * i);
            if ((unit == kCR && stopAtCR_) || (unit == kLF && stopAtLF_)) {
                break;
            }
        }
        const qsizetype old = line.size();
        line.resize(old + i);
        QChar* dest = line.data() + old;
        for (std::int64_t j = 0; j < i; ++j) {
            dest[j] = QChar(static_cast<char16_t>(unitAt(u + 2 * j)));
        }
        Skip(2 * i);
        // The limit is in bytes and each unit takes two.
        if (maxLineBytes_ > 0 && 2 * line.size() > maxLineBytes_) {
            throw ReaderError(LongLine(currentLine_ + 1, maxLineBytes_));
        }
        if (i == units) {
            continue;
        }
        Skip(2);
        const std::int64_t back = Position();
        const int next = readUnit();
        bool consumeNext = false;
        const bool ends = EndsLineNoted(unit, next, consumeNext);
        // For CR LF the LF stays consumed; for a single LF the unit after it is given back.
        if (!consumeNext && next >= 0) {
            SetPosition(back);
        }
        if (ends) {
            break;
        }
        line.append(QChar(static_cast<char16_t>(unit)));
    }
    ++currentLine_;
}

}  // namespace kestrava
