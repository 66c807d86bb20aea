#include "reader/sources/text/text_splitters.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/tools/text_buffer.h"
#include "platform/rtl/string_room.h"
#include "reader/textio/utf8_text.h"

namespace kestrava::text {
namespace {

inline void SetValue(TTrValue& v, const QChar* p, qsizetype n) {
    v.ValueIsNull = n == 0;
    CopyText(v.StrValue, QStringView(p, n));
}

inline void SetNull(TTrValue& v) {
    v.ValueIsNull = true;
    v.StrValue.resize(0);
}

inline void NullFrom(TTrValues& row, size_t field) {
    for (; field < row.size(); ++field) {
        SetNull(row[field]);
    }
}

// Fills the fields after the last value given; the fit of a line that ran out
// of values.
inline TLineFit EndShort(TTrValues& row, size_t field) {
    const TLineFit fit = field < row.size() ? TLineFit::Short : TLineFit::Exact;
    NullFrom(row, field);
    return fit;
}

template <typename Find>
TLineFit SplitAt(const QString& line, TTrValues& row, qsizetype delimiterLength, Find find) {
    const size_t n = row.size();
    if (line.isEmpty() || n == 0) {
        NullFrom(row, 0);
        return TLineFit::Exact;
    }
    const QChar* data = line.constData();
    const qsizetype len = line.size();
    qsizetype pos = 0;
    size_t field = 0;
    for (;;) {
        const qsizetype next = find(pos);
        const qsizetype end = next < 0 ? len : next;
        SetValue(row[field++], data + pos, end - pos);
        if (next < 0) {
            return EndShort(row, field);
        }
        if (field == n) {
            return TLineFit::Long;
        }
        pos = next + delimiterLength;
    }
}

// Values are short: an inline loop beats a library search call per value.
// Eight units at a time where the processor has the instructions.
inline qsizetype Scan(const QString& line, QChar c, qsizetype from) {
    const auto* const data = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype len = line.size();
    const char16_t wanted = c.unicode();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi16(static_cast<short>(wanted));
    for (; i + 8 <= len; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, pattern));
        if (hits != 0) {
            return i + __builtin_ctz(static_cast<unsigned>(hits)) / 2;
        }
    }
#endif
    for (; i < len; ++i) {
        if (data[i] == wanted) {
            return i;
        }
    }
    return -1;
}

// An empty delimiter never matches: the rest of the line is one value.
inline qsizetype Find(const QString& line, const QString& what, qsizetype from) {
    return what.isEmpty() ? -1 : line.indexOf(what, from);
}

// Scan over the bytes of a line: where `wanted` occurs first from `from`
// on, or -1.
inline qsizetype ScanBytes(const unsigned char* data, qsizetype len, unsigned char wanted,
                           qsizetype from) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(wanted));
    for (; i + 16 <= len; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern));
        if (hits != 0) {
            return i + __builtin_ctz(static_cast<unsigned>(hits));
        }
    }
#endif
    for (; i < len; ++i) {
        if (data[i] == wanted) {
            return i;
        }
    }
    return -1;
}

// Room in s's own buffer for n units and the 16 that wide steps may write
// beyond them; SetSizeInRoom then gives s its size.
[[gnu::noinline]] void GrowRoom(QString& s, qsizetype n) {
    s.reserve(n + 17);
}

// The same, with the room it has then.
[[gnu::always_inline]] inline char16_t* ValueRoom(QString& s, qsizetype n, qsizetype& room) {
    room = rtl::RoomOf(s);
    if (room < n + 16) {
        GrowRoom(s, n);
        room = rtl::RoomOf(s);
    }
    return reinterpret_cast<char16_t*>(s.data_ptr().data());
}

[[gnu::always_inline]] inline char16_t* ValueRoom(QString& s, qsizetype n) {
    qsizetype room = 0;
    return ValueRoom(s, n, room);
}

// SetValue of the n bytes at p, of which `readable` (at least n) may be
// read; false when they are not all well formed. For the values ScanValue
// leaves.
inline bool SetUtf8Value(TTrValue& v, const unsigned char* p, qsizetype n, qsizetype readable) {
    v.ValueIsNull = n == 0;
    QString& s = v.StrValue;
    char16_t* const begin = ValueRoom(s, n);
    char16_t* out = begin;
    qsizetype i = 0;
    DecodeWellFormedUtf8(p, n, readable, i, out);
    if (i != n) {
        return false;
    }
    rtl::SetSizeInRoom(s, out - begin);
    return true;
}

// The value from line[from] to the first `stop` byte or the line's end,
// scanned and decoded into v in one pass, 16 bytes at a time, while its
// room and the bytes that may be read allow and its bytes are well formed.
// With `Pairs` a doubled stop byte stands for one and does not stop it.
// Returns where it ends, or -1 (v's text then undefined) where it stopped
// short. A multibyte sequence never holds the ASCII stop byte, so each is
// decided within the line.
template <bool Pairs>
[[gnu::always_inline]] inline qsizetype ScanValue(TTrValue& v, const unsigned char* line,
                                                  qsizetype from, qsizetype len, qsizetype readable,
                                                  unsigned char stop) {
    constexpr bool pairs = Pairs;
#if defined(__SSE2__)
    QString& s = v.StrValue;
    qsizetype room = 0;
    char16_t* const begin = ValueRoom(s, 48, room);
    const __m128i pattern = _mm_set1_epi8(static_cast<char>(stop));
    const __m128i zero = _mm_setzero_si128();
    char16_t* out = begin;
    qsizetype i = from;
    // Units never outnumber bytes: i - from bounds what was written. `last`
    // is where the last wide step the bytes and the room allow may start.
    const qsizetype last = std::min(readable, from + room) - 16;
    while (i <= last) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        // The line's end is a stop as well; bit 16 stands for none within
        // the step.
        const unsigned stops =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern))) |
            1u << std::min<qsizetype>(len - i, 16);
        const unsigned mine = (stops & (0 - stops)) - 1;
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes)) & mine;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        if (high == 0) {
            const int k = __builtin_ctz(stops);
            if (k < 16) {
                if (pairs && i + k + 1 < len && line[i + k + 1] == stop) {
                    // The pair's first byte is already written as its unit.
                    i += k + 2;
                    out += k + 1;
                    continue;
                }
                out += k;
                v.ValueIsNull = out == begin;
                rtl::SetSizeInRoom(s, out - begin);
                return i + k;
            }
            i += 16;
            out += 16;
            continue;
        }
        const int k = __builtin_ctz(high);
        i += k;
        out += k;
        if (i - from + 2 > room) {
            return -1;
        }
        int units = 0;
        const int length = Utf8Sequence(line, len, i, out, units);
        if (length == 0) {
            return -1;
        }
        i += length;
        out += units;
    }
#else
    (void)v, (void)line, (void)from, (void)len, (void)readable, (void)stop;
#endif
    return -1;
}

}  // namespace

TLineFit SplitCharDelimited(const QString& line, TTrValues& row, QChar delimiter) {
    return SplitAt(line, row, 1, [&](qsizetype from) { return Scan(line, delimiter, from); });
}

TLineFit SplitDelimited(const QString& line, TTrValues& row, const QString& delimiter) {
    return SplitAt(line, row, delimiter.size(),
                   [&](qsizetype from) { return Find(line, delimiter, from); });
}

TLineFit SplitCharQuoted(QString& line, TTrValues& row, QChar quote, QChar delimiter,
                         TLineContinuation* more, bool& unterminated) {
    const size_t n = row.size();
    if (line.isEmpty() || n == 0) {
        NullFrom(row, 0);
        return TLineFit::Exact;
    }
    size_t field = 0;
    qsizetype pos = 0;
    for (;;) {
        // One value starting at pos.
        qsizetype cursor;
        const qsizetype closing =
            pos < line.size() && line.at(pos) == quote ? Scan(line, quote, pos + 1) : -1;
        if (closing >= 0 && (closing + 1 == line.size() || line.at(closing + 1) != quote)) {
            // The usual quoted value: no doubled quote, closed on its line.
            SetValue(row[field], line.constData() + pos + 1, closing - pos - 1);
            cursor = closing + 1;
        } else if (pos < line.size() && line.at(pos) == quote) {
            // Written in place: the value is never longer than the rest of
            // the text.
            QString& out = row[field].StrValue;
            out.resize(line.size() - pos);
            qsizetype n = 0;
            const auto put = [&](qsizetype from, qsizetype count) {
                CopyChars(out.data() + n, line.constData() + from, count);
                n += count;
            };
            qsizetype i = pos + 1;
            for (;;) {
                const qsizetype k = Scan(line, quote, i);
                if (k >= 0) {
                    put(i, k - i);
                    if (k + 1 < line.size() && line.at(k + 1) == quote) {
                        out.data()[n++] = quote;
                        i = k + 2;
                        continue;
                    }
                    cursor = k + 1;
                    break;
                }
                // No closing quote on this line: a pair or the opening quote
                // at its very end leaves the value open as well.
                put(i, line.size() - i);
                cursor = line.size();
                const qsizetype end = line.size();
                if (more == nullptr || !more->Append(line)) {
                    unterminated = true;
                    break;
                }
                out.resize(n + line.size() - end);
                i = end;
            }
            out.resize(n);
            row[field].ValueIsNull = out.isEmpty();
        } else {
            const qsizetype k = Scan(line, delimiter, pos);
            cursor = k < 0 ? line.size() : k;
            SetValue(row[field], line.constData() + pos, cursor - pos);
        }
        ++field;
        const qsizetype len = line.size();
        if (field == n) {
            return cursor < len ? TLineFit::Long : TLineFit::Exact;
        }
        // What follows the value.
        for (;;) {
            if (cursor >= len) {
                return EndShort(row, field);
            }
            if (line.at(cursor) != delimiter) {
                // Only after a closing quote: a last character is dropped,
                // anything else starts the next value.
                if (cursor == len - 1) {
                    return EndShort(row, field);
                }
                pos = cursor;
                break;
            }
            if (cursor == len - 1) {
                SetNull(row[field++]);
                return EndShort(row, field);
            }
            if (line.at(cursor + 1) == delimiter) {
                SetNull(row[field++]);
                if (field == n) {
                    return TLineFit::Long;
                }
                ++cursor;
                continue;
            }
            ++cursor;
            while (cursor < len && line.at(cursor).unicode() >= 1 &&
                   line.at(cursor).unicode() <= 31) {
                ++cursor;
            }
            pos = cursor;
            break;
        }
    }
}

namespace {

// SplitUtf8 for lines with a quote or without, each its own loop.
template <bool Quoted>
bool SplitUtf8Line(QByteArrayView bytes, qsizetype readable, TTrValues& row, char quoteChar,
                   char delimiterChar, TLineFit& fit) {
    constexpr bool quoted = Quoted;
    const auto* const line = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype len = bytes.size();
    readable = std::max(readable, len);
    const auto quote = static_cast<unsigned char>(quoteChar);
    const auto delimiter = static_cast<unsigned char>(delimiterChar);
    const size_t n = row.size();
    fit = TLineFit::Exact;
    if (len == 0 || n == 0) {
        NullFrom(row, 0);
        return IsWellFormedUtf8(line, len);
    }
    // The rest of a line that had more values than fields is decoded, too.
    const auto endLong = [&](qsizetype from) {
        fit = TLineFit::Long;
        return IsWellFormedUtf8(line + from, len - from);
    };
    TTrValue* const values = row.data();
    size_t field = 0;
    qsizetype pos = 0;
    for (;;) {
        qsizetype cursor;
        const bool opens = quoted && pos < len && line[pos] == quote;
        qsizetype scanned =
            opens ? ScanValue<true>(values[field], line, pos + 1, len, readable, quote)
                  : ScanValue<false>(values[field], line, pos, len, readable, delimiter);
        if (scanned == len && opens) {
            scanned = -1;
        }
        const qsizetype closing = !opens         ? -1
                                  : scanned >= 0 ? scanned
                                                 : ScanBytes(line, len, quote, pos + 1);
        if (scanned >= 0) {
            cursor = opens ? scanned + 1 : scanned;
        } else if (closing >= 0 && (closing + 1 == len || line[closing + 1] != quote)) {
            if (!SetUtf8Value(values[field], line + pos + 1, closing - pos - 1,
                              readable - pos - 1)) {
                return false;
            }
            cursor = closing + 1;
        } else if (opens) {
            if (closing < 0) {
                return false;
            }
            QString& out = values[field].StrValue;
            out.resize(len - pos);
            char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
            char16_t* to = begin;
            qsizetype i = pos + 1;
            for (;;) {
                const qsizetype k = ScanBytes(line, len, quote, i);
                if (k < 0) {
                    return false;
                }
                qsizetype taken = 0;
                DecodeWellFormedUtf8(line + i, k - i, taken, to);
                if (taken != k - i) {
                    return false;
                }
                if (k + 1 < len && line[k + 1] == quote) {
                    *to++ = quote;
                    i = k + 2;
                    continue;
                }
                cursor = k + 1;
                break;
            }
            out.resize(to - begin);
            values[field].ValueIsNull = out.isEmpty();
        } else {
            const qsizetype k = ScanBytes(line, len, delimiter, pos);
            cursor = k < 0 ? len : k;
            if (!SetUtf8Value(values[field], line + pos, cursor - pos, readable - pos)) {
                return false;
            }
        }
        ++field;
        if (field == n) {
            return cursor < len ? endLong(cursor) : true;
        }
        // Most values are followed by a delimiter and the next value's
        // first character.
        if (cursor + 1 < len && line[cursor] == delimiter) {
            const unsigned char next = line[cursor + 1];
            if (next != delimiter && !(quoted && static_cast<unsigned char>(next - 1) < 31)) {
                pos = cursor + 1;
                continue;
            }
        }
        for (;;) {
            if (cursor >= len) {
                fit = EndShort(row, field);
                return true;
            }
            if (line[cursor] != delimiter) {
                // Only after a closing quote. Whether a character is the last
                // one is a question of the line's units.
                if (line[cursor] >= 0x80) {
                    return false;
                }
                if (cursor == len - 1) {
                    fit = EndShort(row, field);
                    return true;
                }
                pos = cursor;
                break;
            }
            if (cursor == len - 1) {
                SetNull(values[field++]);
                fit = EndShort(row, field);
                return true;
            }
            if (line[cursor + 1] == delimiter) {
                SetNull(values[field++]);
                if (field == n) {
                    return endLong(cursor + 1);
                }
                ++cursor;
                continue;
            }
            ++cursor;
            // Codes 1 to 31.
            while (quoted && cursor < len && static_cast<unsigned char>(line[cursor] - 1) < 31) {
                ++cursor;
            }
            pos = cursor;
            break;
        }
    }
}

}  // namespace

bool SplitUtf8(QByteArrayView bytes, qsizetype readable, TTrValues& row, bool quoted, char quote,
               char delimiter, TLineFit& fit) {
    return quoted ? SplitUtf8Line<true>(bytes, readable, row, quote, delimiter, fit)
                  : SplitUtf8Line<false>(bytes, readable, row, quote, delimiter, fit);
}

TLineFit SplitQuoted(const QString& line, TTrValues& row, const QString& quote,
                     const QString& delimiter) {
    const size_t n = row.size();
    if (n == 0) {
        return TLineFit::Exact;
    }
    SetNull(row[0]);
    if (line.isEmpty()) {
        NullFrom(row, 0);
        return TLineFit::Exact;
    }
    const QString marker = quote + delimiter;
    const QChar* data = line.constData();
    const qsizetype len = line.size();
    qsizetype pos = 0;
    size_t field = 0;
    for (;;) {
        qsizetype next;  // where the value's end marker starts, -1 for none
        qsizetype start = pos;
        qsizetype end;
        qsizetype markerLength;
        if (!quote.isEmpty() && QStringView(line).sliced(pos).startsWith(quote)) {
            start = pos + quote.size();
            next = Find(line, marker, start);
            markerLength = marker.size();
            if (next >= 0) {
                end = next;
            } else {
                end = line.indexOf(quote, start) >= 0 ? len - quote.size() : len;
                end = std::max(end, start);
            }
        } else {
            next = Find(line, delimiter, pos);
            markerLength = delimiter.size();
            end = next < 0 ? len : next;
        }
        SetValue(row[field++], data + start, end - start);
        if (next < 0) {
            return EndShort(row, field);
        }
        if (field == n) {
            return TLineFit::Long;
        }
        pos = next + markerLength;
    }
}

void SplitFixed(const QString& line, TTrValues& row, const TFieldMaps& fields) {
    const qsizetype len = line.size();
    for (size_t i = 0; i < row.size(); ++i) {
        const qsizetype first = std::max<qsizetype>(fields[i].StartPos - 1, 0);
        const qsizetype last = std::min<qsizetype>(fields[i].EndPos, len);
        if (last > first) {
            SetValue(row[i], line.constData() + first, last - first);
        } else {
            SetNull(row[i]);
        }
    }
}

}  // namespace kestrava::text
