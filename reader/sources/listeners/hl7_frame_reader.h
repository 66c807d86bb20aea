// THL7FrameReader: cuts MLLP frames out of the bytes a connection delivers.
// Bytes before a VT are discarded; the message is what follows the VT up to
// the first FS CR. A frame may arrive in pieces and several may arrive at
// once.
//
// Threading: one instance per connection, used by its thread only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace kestrava::listeners {

class THL7FrameReader {
  public:
    static constexpr qsizetype kMaxFrame = 16384;

    // Adds bytes received.
    void Feed(QByteArrayView bytes);
    // The next complete message, if one is buffered. Sets Overflow() and gives
    // nothing once a message runs past kMaxFrame bytes before its FS CR.
    std::optional<QByteArray> Next();
    bool Overflow() const { return overflow_; }
    // A message has begun (its VT came) and is not complete yet, or more
    // complete ones are buffered.
    bool InFrame() const { return inFrame_; }

  private:
    QByteArray buffer_;
    qsizetype scanned_ = 0;  // bytes of the open frame already searched for FS CR
    bool inFrame_ = false;
    bool overflow_ = false;
};

// True when `message` begins as an HL7 message does: a header segment (MSH,
// or a batch's BHS or a file's FHS) and its field separator, after any
// blanks and line ends. An empty frame and other text are not.
bool IsHL7Message(QByteArrayView message);

}  // namespace kestrava::listeners
