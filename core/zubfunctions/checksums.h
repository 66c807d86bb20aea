// Checksums and message digests of byte strings and files, written as
// lowercase hexadecimal or Base64 text.
//
// Sixteen algorithms, each a published standard: the CRCs of XMODEM, OpenPGP,
// zlib and ECMA-182 (CRC-64/WE), Adler-32, the two forms of the ED2K hash, and
// the MD4, MD5, RIPEMD-160, SHA-1, SHA-2 and Whirlpool digests.
//
// Every function here is reentrant and keeps no state; a `Digester` is used by
// one thread at a time.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_CHECKSUMS_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_CHECKSUMS_H_

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace kestrava::zub {

enum class DigestKind {
    kCrc16,    // CRC-16/XMODEM
    kCrc24,    // CRC-24/OpenPGP (RFC 4880)
    kCrc32,    // CRC-32 of zlib and Ethernet
    kAdler32,  // RFC 1950
    kCrc64,    // CRC-64/WE (ECMA-182 polynomial, all-ones start and final XOR)
    kEDonkey,  // ED2K, the form that keeps a single full chunk's own digest
    kEMule,    // ED2K, the form that appends the empty-input digest on chunk bounds
    kMd4,
    kMd5,
    kRipemd160,
    kSha1,
    kSha224,
    kSha256,
    kSha384,
    kSha512,
    kWhirlpool,
};

// Size of one ED2K chunk in bytes.
inline constexpr qint64 kEd2kChunkSize = 9'728'000;

// Incremental computation of one digest: any number of Update calls, then one
// Finish. The bytes returned are in the order the hexadecimal text shows them:
// CRC-16, CRC-24, CRC-32 and Adler-32 most significant byte first, CRC-64 least
// significant byte first, digests in their own order.
class Digester {
  public:
    explicit Digester(DigestKind kind);
    ~Digester();
    Digester(const Digester&) = delete;
    Digester& operator=(const Digester&) = delete;

    void Update(QByteArrayView data);
    // Requires: not called before on this object.
    QByteArray Finish();

    class Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The digest of `data`, bytes ordered as by Digester::Finish.
QByteArray DigestOf(DigestKind kind, QByteArrayView data);

// The digest of a file's bytes, read in blocks of 61,440 bytes through one
// buffer. Throws rtl::InOutError with "Cannot open file "<name>". <reason>"
// when the file cannot be opened, NotAFileMessage for a folder, a named pipe
// or a device, and an I/O error text when reading it fails.
QByteArray DigestOfFile(DigestKind kind, const QString& file_name);

// The digest as text: format 0 gives lowercase hexadecimal, any other value
// Base64. CRC-16, CRC-32 and Adler-32 are written least significant byte first
// in Base64, the reverse of their hexadecimal text.
QString FormatDigest(DigestKind kind, const QByteArray& digest, int format);

// DigestOf then FormatDigest; `bytes` is text already in the ANSI code page.
QString StringDigest(DigestKind kind, QByteArrayView bytes, int format);

// DigestOfFile then FormatDigest; throws as DigestOfFile.
QString FileDigest(DigestKind kind, const QString& file_name, int format);

// SHA-1 of single-byte text, as used to sign web-service requests.
inline QString StringSHA1(QByteArrayView bytes, int format) {
    return StringDigest(DigestKind::kSha1, bytes, format);
}

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_CHECKSUMS_H_
