// ZipPackage reads the parts of a ZIP package (the container of .xlsx files)
// by name, streaming each part's bytes in chunks.
//
// The sizes the central directory declares are checked before anything is
// inflated: all parts together may expand to kMaxPackageSize, one part to
// kMaxPartSize, and a part above kRatioFreeSize no more than kMaxRatio times
// its compressed size (a ZIP bomb). The declared size is enforced while
// inflating. Failures throw WorkbookFault.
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
    // What a workbook can expand to and still be loaded: the shared strings
    // are held in memory, and a sheet's rows stream through.
    static constexpr std::int64_t kMaxPackageSize = std::int64_t{4} << 30;
    static constexpr std::int64_t kMaxPartSize = kMaxPackageSize;
    // Below this a part loads whatever its ratio: long repeated texts of real
    // workbooks compress a thousand times. Above it, only bombs expand more
    // than kMaxRatio times.
    static constexpr std::int64_t kRatioFreeSize = std::int64_t{256} << 20;
    static constexpr int kMaxRatio = 200;

    // Opens the package; the file is known to start with a ZIP signature.
    // Throws when its parts together declare more than kMaxPackageSize.
    explicit ZipPackage(const QString& file);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Part names are compared without case, as packages name them.
    bool HasPart(const QString& name) const;

    // Fills up to `size` bytes of `data` with the part's next bytes and
    // gives their count, 0 at its end.
    using PartReader = std::function<qsizetype(char* data, qsizetype size)>;

    // Opens part `name` and hands `parse` the reader of its bytes, which
    // `parse` calls until it has what it needs. Throws for a missing or
    // damaged part, also from the reader.
    void ReadPart(const QString& name, const std::function<void(const PartReader&)>& parse);

  private:
    zip* archive_ = nullptr;
};

}  // namespace kestrava::workbook
