/*
 * Computes checksums and digests through one incremental interface and turns the result into text.
 * `MakeDigester` picks an implementation for the kind: Boost for CRC-16 and CRC-64, zlib for
 * Adler-32, an ED2K chunker, and libgcrypt for the rest. Data passes through `Update` in pieces of
 * any size, and `Finish` fixes the byte order that `FormatDigest` later relies on. The string and
 * file functions are built from these same steps, so both give the same digest for the same bytes.
 */
#include "core/zubfunctions/checksums.h"

#include <gcrypt.h>
#include <zlib.h>

#include <boost/crc.hpp>
#include <cstdint>
#include <vector>

#include "core/tools/gcrypt_init.h"
#include "core/zubfunctions/files.h"
#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {
namespace {

constexpr qint64 kFileBlockSize = 61'440;

using Crc16Xmodem = boost::crc_optimal<16, 0x1021, 0, 0, false, false>;
using Crc64We = boost::crc_optimal<64, 0x42F0E1EBA9EA3693ULL, ~0ULL, ~0ULL, false, false>;

// Fills from the last byte backwards, taking the low byte each time: 0x31C3 in two bytes gives 31
// C3.
QByteArray BigEndian(std::uint64_t value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// The mirror image of `BigEndian`: 0x31C3 in two bytes gives C3 31.
QByteArray LittleEndian(std::uint64_t value, int bytes) {
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return out;
}

// One libgcrypt hash context.
class GcryptHash {
  public:
    explicit GcryptHash(int algo) : algo_(algo) {
        // The library has to be initialised before a context is opened. If opening fails, the
        // constructor throws and the destructor does not run.
        InitGcrypt();
        if (gcry_md_open(&hd_, algo, 0) != 0) {
            throw rtl::Exception(QStringLiteral("Digest algorithm %1 is not available").arg(algo));
        }
    }
    ~GcryptHash() { gcry_md_close(hd_); }
    // The destructor closes the handle, so a copy would close it a second time.
    GcryptHash(const GcryptHash&) = delete;
    GcryptHash& operator=(const GcryptHash&) = delete;

    void Update(QByteArrayView data) { gcry_md_write(hd_, data.data(), data.size()); }

    // Gives the digest and starts a new one.
    QByteArray Take() {
        const auto* bytes = gcry_md_read(hd_, algo_);
        // `gcry_md_read` returns a pointer into the context's own buffer, so the bytes are copied
        // out before the reset.
        QByteArray out(reinterpret_cast<const char*>(bytes),
                       static_cast<qsizetype>(gcry_md_get_algo_dlen(algo_)));
        gcry_md_reset(hd_);
        return out;
    }

  private:
    int algo_;
    gcry_md_hd_t hd_ = nullptr;
};

// Covers the kinds that libgcrypt computes; `MakeDigester` handles the other five itself before it
// gets here.
int GcryptAlgo(DigestKind kind) {
    switch (kind) {
        case DigestKind::kCrc24:
            return GCRY_MD_CRC24_RFC2440;
        case DigestKind::kCrc32:
            return GCRY_MD_CRC32;
        case DigestKind::kMd4:
            return GCRY_MD_MD4;
        case DigestKind::kMd5:
            return GCRY_MD_MD5;
        case DigestKind::kRipemd160:
            return GCRY_MD_RMD160;
        case DigestKind::kSha1:
            return GCRY_MD_SHA1;
        case DigestKind::kSha224:
            return GCRY_MD_SHA224;
        case DigestKind::kSha256:
            return GCRY_MD_SHA256;
        case DigestKind::kSha384:
            return GCRY_MD_SHA384;
        case DigestKind::kSha512:
            return GCRY_MD_SHA512;
        case DigestKind::kWhirlpool:
            return GCRY_MD_WHIRLPOOL;
        default:
            return GCRY_MD_NONE;
    }
}

}  // namespace

// Completes the class that the header only declares. It stands outside the unnamed namespace
// because it is a member of `Digester`, and its destructor is virtual because objects are deleted
// through this base.
class Digester::Impl {
  public:
    virtual ~Impl() = default;
    virtual void Update(QByteArrayView data) = 0;
    virtual QByteArray Finish() = 0;
};

namespace {

// libgcrypt writes CRC-24 and CRC-32 most significant byte first already.
class GcryptDigester final : public Digester::Impl {
  public:
    explicit GcryptDigester(int algo) : hash_(algo) {}
    void Update(QByteArrayView data) override { hash_.Update(data); }
    QByteArray Finish() override { return hash_.Take(); }

  private:
    GcryptHash hash_;
};

class Crc16Digester final : public Digester::Impl {
  public:
    void Update(QByteArrayView data) override { crc_.process_bytes(data.data(), data.size()); }
    QByteArray Finish() override { return BigEndian(crc_.checksum(), 2); }

  private:
    Crc16Xmodem crc_;
};

// Writes its value least significant byte first, unlike the other checksums here, so
// `FormatDigest` need not reverse it for Base64.
class Crc64Digester final : public Digester::Impl {
  public:
    void Update(QByteArrayView data) override { crc_.process_bytes(data.data(), data.size()); }
    QByteArray Finish() override { return LittleEndian(crc_.checksum(), 8); }

  private:
    Crc64We crc_;
};

class Adler32Digester final : public Digester::Impl {
  public:
    void Update(QByteArrayView data) override {
        // zlib takes lengths as uInt; feed very large views in pieces.
        const char* p = data.data();
        qsizetype left = data.size();
        while (left > 0) {
            // A piece is at most 1,073,741,824 bytes, which fits a 32-bit length; a view of 3 GiB
            // goes through in three rounds.
            const auto n = static_cast<uInt>(std::min<qsizetype>(left, 1 << 30));
            value_ = adler32(value_, reinterpret_cast<const Bytef*>(p), n);
            p += n;
            left -= n;
        }
    }
    QByteArray Finish() override { return BigEndian(value_, 4); }

  private:
    // With a null buffer zlib returns the starting value, which is 1, so empty input ends as 00 00
    // 00 01.
    uLong value_ = adler32(0L, Z_NULL, 0);
};

// ED2K: MD4 of every 9,728,000-byte chunk; the two forms differ only when the
// data ends exactly on a chunk boundary.
class Ed2kDigester final : public Digester::Impl {
  public:
    explicit Ed2kDigester(bool emule) : emule_(emule), chunk_(GCRY_MD_MD4) {}

    // Cuts the data at chunk boundaries wherever the caller's pieces fall. On return `in_chunk_`
    // is below the chunk size: 10,000,000 bytes store one digest and leave 272,000 bytes pending.
    void Update(QByteArrayView data) override {
        while (!data.isEmpty()) {
            const qint64 room = kEd2kChunkSize - in_chunk_;
            const auto n = static_cast<qsizetype>(std::min<qint64>(room, data.size()));
            chunk_.Update(data.first(n));
            in_chunk_ += n;
            data = data.sliced(n);
            if (in_chunk_ == kEd2kChunkSize) {
                chunk_digests_.append(chunk_.Take());
                in_chunk_ = 0;
            }
        }
    }

    QByteArray Finish() override {
        // An MD4 digest has 16 bytes, so this counts the completed chunks. It must come before the
        // tail's digest is appended below.
        const qsizetype full_chunks = chunk_digests_.size() / 16;
        if (full_chunks == 0) {
            return chunk_.Take();  // shorter than one chunk, or empty
        }
        if (in_chunk_ > 0) {
            chunk_digests_.append(chunk_.Take());
        } else if (emule_) {
            // `chunk_` was reset when the last chunk closed, so taking it now gives the digest of
            // no data. For 19,456,000 bytes the root then covers 48 bytes, against 32 in the other
            // form.
            chunk_digests_.append(chunk_.Take());  // the digest of the empty tail
        } else if (full_chunks == 1) {
            // Exactly 9,728,000 bytes: the chunk's own digest is the result and is not hashed
            // again.
            return chunk_digests_;
        }
        GcryptHash root(GCRY_MD_MD4);
        root.Update(chunk_digests_);
        return root.Take();
    }

  private:
    bool emule_;
    GcryptHash chunk_;
    qint64 in_chunk_ = 0;
    QByteArray chunk_digests_;
};

std::unique_ptr<Digester::Impl> MakeDigester(DigestKind kind) {
    switch (kind) {
        case DigestKind::kCrc16:
            return std::make_unique<Crc16Digester>();
        case DigestKind::kCrc64:
            return std::make_unique<Crc64Digester>();
        case DigestKind::kAdler32:
            return std::make_unique<Adler32Digester>();
        case DigestKind::kEDonkey:
            return std::make_unique<Ed2kDigester>(false);
        case DigestKind::kEMule:
            return std::make_unique<Ed2kDigester>(true);
        default:
            return std::make_unique<GcryptDigester>(GcryptAlgo(kind));
    }
}

}  // namespace

Digester::Digester(DigestKind kind) : impl_(MakeDigester(kind)) {}
// Defined here, where `Impl` is complete, because `std::unique_ptr` cannot delete an incomplete
// type.
Digester::~Digester() = default;

void Digester::Update(QByteArrayView data) {
    impl_->Update(data);
}
QByteArray Digester::Finish() {
    return impl_->Finish();
}

QByteArray DigestOf(DigestKind kind, QByteArrayView data) {
    Digester digester(kind);
    digester.Update(data);
    return digester.Finish();
}

QByteArray DigestOfFile(DigestKind kind, const QString& file_name) {
    ReadOnlyFile file(file_name, &ReadOnlyFile::CannotOpen);
    Digester digester(kind);
    std::vector<char> buffer(kFileBlockSize);
    for (;;) {
        const qsizetype got = file.Read(buffer.data(), kFileBlockSize);
        digester.Update(QByteArrayView(buffer.data(), got));
        // A read shorter than a block ends the loop. A file of exactly 61,440 bytes therefore
        // takes a second read, which adds nothing to the digest.
        if (got < kFileBlockSize) {
            break;
        }
    }
    return digester.Finish();
}

QString FormatDigest(DigestKind kind, const QByteArray& digest, int format) {
    if (format == 0) {
        return QString::fromLatin1(digest.toHex());
    }
    // Works on a copy, so the caller's digest keeps its order.
    QByteArray bytes = digest;
    // An Adler-32 of 00 00 00 01 becomes 01 00 00 00 and is written as "AQAAAA==". CRC-24 is not
    // in this list and keeps its most significant byte first in Base64 as well.
    if (kind == DigestKind::kCrc16 || kind == DigestKind::kCrc32 || kind == DigestKind::kAdler32) {
        std::reverse(bytes.begin(), bytes.end());
    }
    return QString::fromLatin1(bytes.toBase64());
}

QString StringDigest(DigestKind kind, QByteArrayView bytes, int format) {
    return FormatDigest(kind, DigestOf(kind, bytes), format);
}

QString FileDigest(DigestKind kind, const QString& file_name, int format) {
    return FormatDigest(kind, DigestOfFile(kind, file_name), format);
}

}  // namespace kestrava::zub
