#include "reader/sources/listeners/hl7_frame_reader.h"

#include <cctype>

namespace kestrava::listeners {

namespace {
constexpr char kVT = 0x0B;
constexpr QByteArrayView kEnd("\x1c\r", 2);  // FS CR
}  // namespace

void THL7FrameReader::Feed(QByteArrayView bytes) {
    if (overflow_) {
        return;
    }
    if (!inFrame_) {
        // Stray bytes before the VT are not kept.
        const qsizetype vt = bytes.indexOf(kVT);
        if (vt < 0) {
            return;
        }
        inFrame_ = true;
        buffer_.clear();
        scanned_ = 0;
        bytes = bytes.sliced(vt + 1);
    }
    buffer_.append(bytes);
}

std::optional<QByteArray> THL7FrameReader::Next() {
    if (overflow_ || !inFrame_) {
        return std::nullopt;
    }
    // An FS at the end of the last search may have its CR in the new bytes.
    const qsizetype from = scanned_ > 0 ? scanned_ - 1 : 0;
    const qsizetype end = buffer_.indexOf(kEnd, from);
    if (end < 0 || end > kMaxFrame) {
        scanned_ = buffer_.size();
        // A trailing FS may yet end the message.
        const qsizetype text = buffer_.endsWith('\x1c') ? buffer_.size() - 1 : buffer_.size();
        if (end > kMaxFrame || text > kMaxFrame) {
            overflow_ = true;
            buffer_.clear();
        }
        return std::nullopt;
    }
    QByteArray message = buffer_.left(end);
    // What follows the frame is searched for the next VT.
    const qsizetype vt = buffer_.indexOf(kVT, end + 2);
    if (vt < 0) {
        buffer_.clear();
        inFrame_ = false;
    } else {
        buffer_.remove(0, vt + 1);
    }
    scanned_ = 0;
    return message;
}

bool IsHL7Message(QByteArrayView message) {
    qsizetype at = 0;
    while (at < message.size() && QByteArrayView(" \t\r\n").contains(message[at])) {
        ++at;
    }
    if (message.size() - at < 4) {
        return false;
    }
    const QByteArrayView header = message.sliced(at, 3);
    const auto separator = static_cast<unsigned char>(message[at + 3]);
    return (header == "MSH" || header == "BHS" || header == "FHS") && separator > 0x20 &&
           separator < 0x7f && !std::isalnum(separator);
}

}  // namespace kestrava::listeners
