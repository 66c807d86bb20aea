// TClarionMemoStream: the memo of a Clarion data set's active record as a
// stream of MemoLen bytes (its size), kept whole in memory. The memo file
// (6-byte header, then 256-byte blocks numbered from 1: the next block's
// number, 0 for the last, and 252 data bytes) holds each memo as a chain of
// blocks from the record's memo pointer. Bytes are as stored, deciphered;
// the data set converts texts.
//
// Reading: the chain is followed until its end or MemoLen bytes; the rest
// of the memo is zero bytes, and all of it is zeros when the data set does
// not cache memos (BlobToCache). Writing (the data set in edit or insert
// mode) starts from a memo of blanks (TMode::Write) or the stored one
// (ReadWrite); every Write stores the whole memo: over the record's own
// chain when it is long enough, else in new blocks at the end of the memo
// file, whose first block becomes the edited record's memo pointer (saved
// when the record is posted). A memo of blanks takes no blocks of a record
// without one.
//
// Threading: one thread; lives for one memo access while its data set stays
// open on the same record.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace kestrava {

class TBufferedFileReader;
class TClarionDataSet;

class TClarionMemoStream {
  public:
    enum class TMode : std::uint8_t { Read, Write, ReadWrite };
    enum class TSeekOrigin : std::uint8_t { Beginning, Current, End };

    static constexpr std::uint16_t kMemoSignature = 13133;
    static constexpr int kBlockSize = 256;
    static constexpr int kBlockData = 252;

    // Precondition: `ds` is open and has a memo; for writing it is in edit
    // or insert mode (else ReaderError kDataSetNotEditing) and can modify
    // (kDataSetReadOnly). Throws "ERR_INVALID_MEMO_HEADER" for a memo file
    // of another signature, ReaderError("Read error") for a chain that
    // leaves the file.
    TClarionMemoStream(TClarionDataSet& ds, TMode mode);

    // Copies up to `count` bytes from the position on; answers the count
    // copied and moves past them.
    std::int64_t Read(char* buffer, std::int64_t count);
    // Puts up to `count` bytes at the position (the memo does not grow past
    // MemoLen), stores the memo and answers the count taken.
    std::int64_t Write(const char* buffer, std::int64_t count);
    // Answers the new position, kept within 0 and the size.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
    std::int64_t GetBlobSize() const { return memo_.size(); }
    bool Modified() const { return modified_; }
    const QByteArray& Bytes() const { return memo_; }

    // Byte position of block `block` in the memo file, and back.
    static std::int64_t RPtrToOffset(std::uint32_t block) {
        return std::int64_t(block) * kBlockSize - 250;
    }
    static std::uint32_t OffsetToRPtr(std::int64_t offset) {
        return static_cast<std::uint32_t>((offset - 6) / kBlockSize + 1);
    }

    // The memo of `memoLen` bytes whose chain starts at block `first` of the
    // memo file behind `file`, still enciphered; `blocks` gets the chain's
    // block numbers. A chain that ends early leaves zero bytes; one that
    // leaves the file throws ReaderError("Read error").
    static QByteArray ReadChain(TBufferedFileReader& file, std::uint32_t first, int memoLen,
                                std::vector<std::uint32_t>* blocks = nullptr);

  private:
    void Store();

    TClarionDataSet& ds_;
    TMode mode_;
    QByteArray memo_;
    std::vector<std::uint32_t> blocks_;  // the record's chain as read
    std::int64_t position_ = 0;
    bool modified_ = false;
};

}  // namespace kestrava
