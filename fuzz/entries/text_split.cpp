// The byte splitter of the text source against the splitter of the line the
// reader decodes: wherever SplitUtf8 takes a line, its row and fit must be
// the decoded line's and the line must hold no invalid bytes; a difference
// aborts, which the fuzzer reports. The input starts with the settings:
//   byte 0   bit 0 with a quote, bits 1-4 the number of fields (0 to 15)
//   byte 1   the quote, byte 2 the delimiter (their low seven bits)
//   byte 3   how many bytes after the line may be read (modulo 64)
// and the rest is the line.
#include <QStringDecoder>
#include <cstdlib>
#include <vector>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "reader/sources/text/text_splitters.h"
#include "reader/textio/utf8_text.h"

namespace kestrava::fuzz {

void FuzzTextSplit(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    const std::uint8_t flags = in.Byte();
    const bool quoted = (flags & 1) != 0;
    const auto fields = static_cast<size_t>(flags >> 1 & 15);
    const char quote = static_cast<char>(in.Byte() & 0x7F);
    const char delimiter = static_cast<char>(in.Byte() & 0x7F);
    const int after = in.Byte() % 64;
    const QByteArray bytes = in.Rest();

    QStringDecoder converter(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
    QString line;
    const bool invalid = DecodeUtf8Line(line, bytes, converter);
    TTrValues want(fields);
    bool unterminated = false;
    const text::TLineFit wantFit =
        quoted ? text::SplitCharQuoted(line, want, QChar(quote), QChar(delimiter), nullptr,
                                       unterminated)
               : text::SplitCharDelimited(line, want, QChar(delimiter));

    // The line in memory of its own, so that reading beyond what may be read
    // shows under the sanitizers; the row held longer values before.
    std::vector<char> memory(bytes.begin(), bytes.end());
    memory.resize(memory.size() + static_cast<size_t>(after), delimiter);
    TTrValues row(fields);
    for (TTrValue& v : row) {
        v.StrValue = QStringLiteral("an earlier value of the field, longer than most");
    }
    text::TLineFit fit = text::TLineFit::Exact;
    if (!text::SplitUtf8(QByteArrayView(memory.data(), bytes.size()),
                         static_cast<qsizetype>(memory.size()), row, quoted, quote, delimiter,
                         fit)) {
        return;
    }
    if (invalid || fit != wantFit || row != want) {
        std::abort();
    }
}

}  // namespace kestrava::fuzz
