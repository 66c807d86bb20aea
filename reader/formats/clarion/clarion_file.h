// TClarionFile: one file of a Clarion table (its data or its memo file),
// open for reading or for reading and writing under a lock that stands for
// the table's sharing: shared, or exclusive. Reads go through a buffered
// reader; writes are positioned and make the reader forget what it buffered.
//
// Threading: one owner, one thread.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "reader/textio/buffered_file_reader.h"

namespace kestrava {

class TClarionFile {
  public:
    enum class TOpen : std::uint8_t { Read, ReadWrite, Create };

    // Opens `name` (Create: creates it, or empties an existing one) and locks
    // it: exclusively with `exclusive`, else shared, so an exclusive user and
    // any other user exclude each other. Throws ReaderError("File open
    // error") when the file cannot be opened, FormatMessages::FileInUse when
    // the lock is held by another user.
    TClarionFile(const QString& name, TOpen open, bool exclusive, std::int64_t bufferSize);
    ~TClarionFile();
    TClarionFile(const TClarionFile&) = delete;
    TClarionFile& operator=(const TClarionFile&) = delete;

    const QString& FileName() const { return name_; }
    bool Writable() const { return writable_; }
    TBufferedFileReader& Reader() { return *reader_; }
    std::int64_t Size() const { return reader_->Size(); }
    // Writes `n` bytes at byte `at`. Precondition: Writable(). Throws
    // ReaderError(CannotWriteFile) when they cannot all be written.
    void Write(std::int64_t at, const char* bytes, std::int64_t n);

  private:
    QString name_;
    int fd_ = -1;
    bool writable_ = false;
    std::unique_ptr<TBufferedFileReader> reader_;
};

}  // namespace kestrava
