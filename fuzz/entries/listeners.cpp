// What the listener sources read off the wire: MLLP frames of the HL7
// listener, and HTTP requests with their multipart/form-data bodies.
#include <boost/beast/http/parser.hpp>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "reader/sources/listeners/hl7_frame_reader.h"
#include "reader/sources/listeners/http_request.h"
#include "reader/sources/listeners/multipart.h"
#include "reader/sources/listeners/wire_text.h"

namespace kestrava::fuzz {

// The bytes arrive in pieces: byte 0 sets the size of every piece (1 to
// 256); each frame is decoded in the charset it names and encoded back as
// the reply would be.
void FuzzHl7Frames(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    const qsizetype piece = in.Byte() + 1;
    const QByteArray bytes = in.Rest();
    listeners::THL7FrameReader frames;
    for (qsizetype at = 0; at < bytes.size() && !frames.Overflow(); at += piece) {
        frames.Feed(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        while (const std::optional<QByteArray> frame = frames.Next()) {
            if (!listeners::IsHL7Message(*frame)) {
                continue;
            }
            listeners::TWireCodec codec;
            const QString text =
                listeners::DecodeWireText(*frame, listeners::HL7Charset(*frame), &codec);
            listeners::EncodeWireText(text, codec);
        }
    }
}

// The request as the listener reads it off its socket, then its row.
void FuzzHttpRequest(const std::uint8_t* data, std::size_t size) {
    namespace http = boost::beast::http;
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.body_limit(1 << 20);
    boost::system::error_code ec;
    std::size_t used = 0;
    while (!ec && !parser.is_done() && used < size) {
        const std::size_t n = parser.put(boost::asio::const_buffer(data + used, size - used), ec);
        if (ec == http::error::need_more) {
            ec = {};
            break;
        }
        if (n == 0) {
            break;
        }
        used += n;
    }
    if (!ec && !parser.is_done()) {
        parser.put_eof(ec);
    }
    if (!ec && parser.is_done()) {
        listeners::ReadHTTPRequest(parser.get());
    }
}

// A Content-Type header line, then a form body cut at the boundary that
// header names ("b" when it names none).
void FuzzMultipart(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(data, qsizetype(size));
    const qsizetype eol = input.indexOf('\n');
    const QByteArrayView header = eol < 0 ? input : input.first(eol);
    const QByteArrayView body = eol < 0 ? QByteArrayView() : input.sliced(eol + 1);
    const listeners::THeaderValue type = listeners::ParseHeaderValue(header);
    QByteArray boundary = type.params.value("boundary").toUtf8();
    if (boundary.isEmpty()) {
        boundary = "b";
    }
    QList<listeners::TFormPart> parts;
    listeners::ParseFormData(body, boundary, parts);
    for (const listeners::TFormPart& part : parts) {
        listeners::DecodeWireText(part.body, part.charset);
    }
}

}  // namespace kestrava::fuzz
