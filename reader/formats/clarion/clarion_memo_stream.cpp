/*
 * Loads the memo of one record whole when the stream is built, serves reads, seeks and writes from
 * that buffer, and writes it back on a write. The constructor walks the block chain through
 * ReadChain, which also fills blocks_; Store later writes over those blocks or replaces the list
 * with new ones. memo_ holds deciphered bytes, and position_ stays between 0 and its size, on
 * which the copies in Read and Write rely.
 */
#include "reader/formats/clarion/clarion_memo_stream.h"

#include <algorithm>
#include <cstring>

#include "reader/formats/binary_fields.h"
#include "reader/formats/clarion/clarion_data_set.h"
#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace fmtmsg = FormatMessages;

QByteArray TClarionMemoStream::ReadChain(TBufferedFileReader& file, std::uint32_t first,
                                         int memoLen, std::vector<std::uint32_t>* blocks) {
    QByteArray memo(memoLen, '\0');
    qsizetype collected = 0;
    const std::int64_t size = file.Size();
    // A chain that loops back on itself still ends, because each pass adds at least one byte and
    // memoLen bounds the total. A length of 600 takes passes of 252, 252 and 96 bytes.
    for (std::uint32_t block = first; block != 0 && collected < memo.size();) {
        const std::int64_t at = RPtrToOffset(block);
        const qsizetype n = std::min<qsizetype>(kBlockData, memo.size() - collected);
        // The last block may be cut short in the file: it needs its 4 link bytes and the n bytes
        // still wanted, not the full 256.
        if (at < 6 || at + 4 + n > size) {
            throw ReaderError(fmtmsg::kReadError);
        }
        file.SetPosition(at);
        char next[4];
        file.ReadFully(next, 4);
        file.ReadFully(memo.data() + collected, n);
        collected += n;
        if (blocks) {
            blocks->push_back(block);
        }
        block = Load<std::uint32_t>(next);
    }
    return memo;
}

TClarionMemoStream::TClarionMemoStream(TClarionDataSet& ds, TMode mode) : ds_(ds), mode_(mode) {
    if (mode != TMode::Read) {
        ds.CheckEditing();
        ds.CheckCanModify();
    }
    const int memoLen = ds.header_.MemoLen;
    const std::uint32_t first = Load<std::uint16_t>(ds.ActiveRecord().constData() + 1);
    TClarionFile& file = ds.MemoFile();
    // A writer needs the record's chain, whatever the caching, so that it
    // writes over the record's own blocks and no other's.
    if (first != 0 && (ds.blobToCache_ || mode != TMode::Read)) {
        memo_ = ReadChain(file.Reader(), first, memoLen, &blocks_);
        // The zero filler of a short chain must stay zero: with two blocks of a 600-byte memo, 504
        // bytes are deciphered and 96 left alone.
        ds.Decipher(memo_.data(), std::min<qsizetype>(memo_.size(),
                                                      qsizetype(blocks_.size()) * kBlockData));
    } else {
        memo_ = QByteArray(memoLen, '\0');
    }
    if (mode == TMode::Write) {
        memo_.fill(' ');
    }
}

std::int64_t TClarionMemoStream::Read(char* buffer, std::int64_t count) {
    const std::int64_t n = std::clamp<std::int64_t>(memo_.size() - position_, 0, count);
    std::memcpy(buffer, memo_.constData() + position_, size_t(n));
    position_ += n;
    return n;
}

std::int64_t TClarionMemoStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                              : origin == TSeekOrigin::Current ? position_
                                                               : memo_.size();
    position_ = std::clamp<std::int64_t>(base + offset, 0, memo_.size());
    return position_;
}

std::int64_t TClarionMemoStream::Write(const char* buffer, std::int64_t count) {
    if (mode_ == TMode::Read) {
        throw ReaderError(fmtmsg::kDataSetNotEditing);
    }
    const std::int64_t n = std::clamp<std::int64_t>(memo_.size() - position_, 0, count);
    std::memcpy(memo_.data() + position_, buffer, size_t(n));
    position_ += n;
    modified_ = true;
    Store();
    return n;
}

void TClarionMemoStream::Store() {
    // Without the unsigned cast, bytes from 0x80 up would count as blank where char is signed.
    const bool blank = std::all_of(memo_.cbegin(), memo_.cend(),
                                   [](char c) { return static_cast<unsigned char>(c) < 33; });
    if (memo_.isEmpty() || (blank && blocks_.empty())) {
        return;
    }
    const qsizetype needed = (memo_.size() + kBlockData - 1) / kBlockData;
    TClarionFile& file = ds_.MemoFile();
    if (qsizetype(blocks_.size()) < needed) {
        // New blocks after the last whole or partial block of the file.
        const std::int64_t size = std::max<std::int64_t>(file.Size(), 6);
        // Rounds up to the next block start: a file of 262 bytes gives block 2 at 262, one of 300
        // bytes gives block 3 at 518.
        const std::uint32_t first = OffsetToRPtr(size + kBlockSize - 1);
        // The record keeps only the low 16 bits of its memo pointer.
        if (first > 0xFFFF) {
            throw ReaderError(fmtmsg::ClarionMemoFileFull(file.FileName()));
        }
        blocks_.clear();
        for (qsizetype b = 0; b < needed; ++b) {
            blocks_.push_back(first + std::uint32_t(b));
        }
        std::memcpy(ds_.edit_.data() + 1, &first, 4);
    }
    // Works on a copy so that memo_ stays deciphered for later calls.
    QByteArray data = memo_;
    ds_.Decipher(data.data(), data.size());
    QByteArray out;
    for (qsizetype b = 0; b < needed; ++b) {
        const std::uint32_t next = b + 1 < needed ? blocks_[size_t(b + 1)] : 0;
        QByteArray block(kBlockSize, ' ');
        std::memcpy(block.data(), &next, 4);
        const QByteArray part = data.mid(b * kBlockData, kBlockData);
        std::memcpy(block.data() + 4, part.constData(), size_t(part.size()));
        // Consecutive blocks go out in one write.
        out += block;
        // A run ends at the last block or at a gap: the chain 5, 6, 9 goes out as 512 bytes at
        // 1030 and 256 bytes at 2054.
        if (b + 1 == needed || blocks_[size_t(b + 1)] != blocks_[size_t(b)] + 1) {
            const std::int64_t at = RPtrToOffset(blocks_[size_t(b)]) -
                                    (out.size() / kBlockSize - 1) * kBlockSize;
            file.Write(at, out.constData(), out.size());
            out.clear();
        }
    }
}

}  // namespace kestrava
