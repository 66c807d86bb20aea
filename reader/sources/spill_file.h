// TSpillFile: rows of a source written to a temporary file while the source
// streams and read back once, in the same order, when what must come before
// the first row (its field list, its row count) is known. Memory stays flat
// whatever the source's size; the file goes when the object does.
//
// Values are 64-bit integers, texts and runs of bytes, read back with the
// calls that wrote them, in the same order.
//
// Threading: one thread uses an object.
#pragma once

#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

class TSpillFile {
  public:
    // Creates the file in the temporary folder. Throws ReaderError.
    TSpillFile();

    void PutInt(std::int64_t n) { Put(&n, sizeof n); }
    void PutString(const QString& text);
    // Small numbers in one byte: seven bits a byte, the high bit for more.
    void PutCount(std::uint64_t n) {
        if (n < 0x80 && used_ < buffer_.size()) {
            buffer_[used_++] = char(n);
            return;
        }
        PutLongCount(n);
    }
    void PutBytes(std::string_view bytes) {
        PutCount(bytes.size());
        Put(bytes.data(), bytes.size());
    }

    // Ends the writing and goes back to the start. Throws ReaderError.
    void Rewind();
    // True when nothing more was written.
    bool AtEnd();
    std::int64_t GetInt();
    // Into `text`, whose buffer is reused when it is not shared.
    void GetString(QString& text);
    std::uint64_t GetCount() {
        if (at_ < used_ && static_cast<unsigned char>(buffer_[at_]) < 0x80) {
            return static_cast<unsigned char>(buffer_[at_++]);
        }
        return GetLongCount();
    }
    // The bytes in the buffer when they lie there whole, else copied into
    // `scratch`; valid until the next call.
    std::string_view GetBytes(std::string& scratch) {
        const auto n = size_t(GetCount());
        if (n <= used_ - at_) {
            const std::string_view bytes(buffer_.data() + at_, n);
            at_ += n;
            return bytes;
        }
        return GetBytesAcross(n, scratch);
    }

  private:
    void Put(const void* data, size_t n) {
        if (n <= buffer_.size() - used_) {
            std::memcpy(buffer_.data() + used_, data, n);
            used_ += n;
            return;
        }
        PutAcross(data, n);
    }
    void PutAcross(const void* data, size_t n);
    void PutLongCount(std::uint64_t n);
    std::uint64_t GetLongCount();
    std::string_view GetBytesAcross(size_t n, std::string& scratch);
    void Get(void* data, size_t n);
    void Flush();
    bool Fill();
    [[noreturn]] void Fail();

    QTemporaryFile file_;
    // One buffer, kept for the whole life: bytes [at_, used_) are still to
    // be read back, or bytes [0, used_) still to be written.
    std::vector<char> buffer_;
    size_t used_ = 0;
    size_t at_ = 0;
};

}  // namespace kestrava
