/*
 * Converts texts to and from bzip2 field contents. Saving puts a UTF-8 byte-order mark before the
 * text and compresses both; loading tries to decompress, falls back to the raw bytes, and lets
 * DecodeText choose the encoding by that mark. Decompress therefore reports failure as an empty
 * optional, which differs from a valid stream that holds no bytes.
 */
#include "core/tools/compressed_text.h"

#include <bzlib.h>

#include <new>
#include <optional>

#include "platform/rtl/ansi_code_page.h"

namespace kestrava {
namespace {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr qsizetype kMaxDecompressed = 64 * 1024 * 1024;

std::optional<QByteArray> Decompress(const QByteArray& in) {
    QByteArray out;
    char buffer[65536];
    qsizetype offset = 0;
    bool oneStream = false;
    while (offset < in.size()) {
        bz_stream strm{};
        if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
            return std::nullopt;
        // bzlib declares its input pointer as non-const but only reads from it.
        strm.next_in = const_cast<char*>(in.constData() + offset);
        strm.avail_in = static_cast<unsigned>(in.size() - offset);
        int rc;
        // Goes on while input is left or the buffer came back full, since more output may then be
        // waiting. A cut stream ends the loop with BZ_OK, no input and room in the buffer. The
        // size is tested after each round, so out passes the limit by at most one buffer.
        do {
            strm.next_out = buffer;
            strm.avail_out = sizeof buffer;
            rc = BZ2_bzDecompress(&strm);
            out.append(buffer, qsizetype(sizeof buffer - strm.avail_out));
        } while (rc == BZ_OK && out.size() <= kMaxDecompressed &&
                 (strm.avail_in > 0 || strm.avail_out == 0));
        const qsizetype consumed = (in.size() - offset) - strm.avail_in;
        BZ2_bzDecompressEnd(&strm);
        if (out.size() > kMaxDecompressed)
            return std::nullopt;
        if (rc == BZ_STREAM_END) {
            oneStream = true;
            // Moves to the byte after this stream, where another may begin; its output is appended
            // to the same array.
            offset += consumed;
            continue;
        }
        // After a complete stream, bytes that start no other one are ignored,
        // as the bzip2 tool ignores trailing garbage.
        if (oneStream && rc == BZ_DATA_ERROR_MAGIC)
            break;
        // Output of earlier streams is dropped too, so the caller gets either a full result or
        // none.
        return std::nullopt;
    }
    return out;
}

QString DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith(kUtf8Bom))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return rtl::AnsiToString(bytes);
}

}  // namespace

QByteArray SaveCompressedText(const QString& text) {
    // The mark makes LoadCompressedText read the bytes as UTF-8 rather than in the ANSI code page.
    QByteArray plain = QByteArray(kUtf8Bom) + text.toUtf8();
    // bzip2 needs at most 1% plus 600 bytes more than the input.
    unsigned size = static_cast<unsigned>(plain.size() + plain.size() / 100 + 600);
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    const int rc = BZ2_bzBuffToBuffCompress(packed.data(), &size, plain.data(),
                                            static_cast<unsigned>(plain.size()), 5, 0, 0);
    // The buffer is large enough, so only memory can run out.
    if (rc != BZ_OK)
        throw std::bad_alloc();
    // size went in as the room available and came back as the bytes used.
    packed.truncate(size);
    return packed;
}

QString LoadCompressedText(const QByteArray& content) {
    if (content.isEmpty())
        return QString();
    const std::optional<QByteArray> plain = Decompress(content);
    return DecodeText(plain ? *plain : content);
}

}  // namespace kestrava
