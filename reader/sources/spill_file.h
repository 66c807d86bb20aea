// TSpillFile: rows of a source kept while the source streams and read back
// once, in the same order, when what must come before the first row (its
// field list, its row count) is known. The first kMemoryBound bytes stay in
// memory, in blocks the kernel backs with huge pages where it can (a fresh
// page of a temporary file costs several times as much on a virtual
// machine); the rest goes to a temporary file, so memory stays bounded
// whatever the source's size. The file goes when the object does.
//
// Values are 64-bit integers, texts (UTF-16 as held) and runs of bytes, read
// back with the calls that wrote them, in the same order.
//
// Threading: one thread uses an object.
#pragma once

#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

class TSpillFile {
  public:
    static constexpr size_t kMemoryBound = size_t(256) << 20;

    TSpillFile() = default;
    ~TSpillFile();
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    void PutInt(std::int64_t n) { Put(&n, sizeof n); }
    void PutString(const QString& text);
    // Small numbers in one byte: seven bits a byte, the high bit for more.
    void PutCount(std::uint64_t n) {
        if (n < 0x80 && used_ < capacity_) {
            window_[used_++] = char(n);
            return;
        }
        PutLongCount(n);
    }
    void PutBytes(std::string_view bytes) {
        PutCount(bytes.size());
        Put(bytes.data(), bytes.size());
    }

    // Ends the writing and goes back to the start. Throws ReaderError (as
    // the writing does once it needs the file and cannot write it).
    void Rewind();
    // True when nothing more was written.
    bool AtEnd();
    std::int64_t GetInt();
    // Into `text`, whose buffer is reused when it is not shared.
    void GetString(QString& text);
    std::uint64_t GetCount() {
        if (at_ < used_ && static_cast<unsigned char>(window_[at_]) < 0x80) {
            return static_cast<unsigned char>(window_[at_++]);
        }
        return GetLongCount();
    }
    // The bytes where they lie when they lie in one piece, else copied into
    // `scratch`; valid until the next call.
    std::string_view GetBytes(std::string& scratch);

  private:
    void Put(const void* data, size_t n) {
        if (n <= capacity_ - used_) {
            std::memcpy(window_ + used_, data, n);
            used_ += n;
            return;
        }
        PutAcross(data, n);
    }
    void PutAcross(const void* data, size_t n);
    void PutLongCount(std::uint64_t n);
    std::uint64_t GetLongCount();
    void Get(void* data, size_t n);
    // The next window to write into: a new block while the bound allows,
    // then the file's buffer.
    void NextWindow();
    void Flush();
    bool Fill();
    [[noreturn]] void Fail();

    struct TBlock {
        char* data;
        size_t used;
    };
    // Written bytes: blocks_ in order, then the file.
    std::vector<TBlock> blocks_;
    std::unique_ptr<QTemporaryFile> file_;
    std::vector<char> buffer_;
    // Where Put writes or Get reads: a block or buffer_. Bytes [at_, used_)
    // are still to be read back, or bytes [0, used_) are written.
    char* window_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
    size_t at_ = 0;
    size_t nextBlock_ = 0;  // the block the reading takes next
};

}  // namespace kestrava
