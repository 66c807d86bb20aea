// ZipPackage reads the parts of a ZIP package (the container of .xlsx files)
// by name, streaming each part's bytes in chunks.
//
// A part whose uncompressed size passes kMaxPartSize, or that is larger than
// kRatioFreeSize and expands more than kMaxRatio times, is refused before it
// is inflated (a ZIP bomb); the declared size is enforced while inflating.
// Failures throw WorkbookFault.
//
// Threading: one package belongs to one thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct zip;

namespace kestrava::workbook {

class ZipPackage {
  public:
    static constexpr std::int64_t kMaxPartSize = std::int64_t{4} << 30;
    static constexpr std::int64_t kRatioFreeSize = std::int64_t{1} << 20;
    static constexpr int kMaxRatio = 200;

    // Opens the package; the file is known to start with a ZIP signature.
    explicit ZipPackage(const QString& file);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Part names are compared without case, as packages name them.
    bool HasPart(const QString& name) const;

    // Hands the bytes of part `name` to `sink` in order; `sink` returns false
    // to stop early. Throws for a missing or damaged part.
    void ReadPart(const QString& name, const std::function<bool(const char*, qsizetype)>& sink);

  private:
    zip* archive_ = nullptr;
};

}  // namespace kestrava::workbook
