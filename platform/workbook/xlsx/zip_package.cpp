/*
 * Reads ZIP entries through libzip and turns its errors into WorkbookFault. The constructor opens
 * the archive and adds up the declared sizes; ReadPart checks one entry, opens it and lends the
 * caller a reader that inflates it piece by piece while counting the bytes. archive_ stays open
 * from the constructor to the destructor, and an opened entry is closed before ReadPart returns or
 * throws.
 */
#include "platform/workbook/xlsx/zip_package.h"

#include <zip.h>

#include <QFile>
#include <algorithm>
#include <memory>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/workbook_messages.h"

namespace kestrava::workbook {
namespace {

QString ZipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text can belong to `error`, so it is copied into the QString before zip_error_fini
    // releases it.
    QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Tells encryption from damage, so that a workbook with a password isn't reported as broken.
[[noreturn]] void FailWith(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_WRONGPASSWD) {
        throw WorkbookFault(reasons::Encrypted());
    }
    throw WorkbookFault(reasons::DamagedZip(ZipErrorText(error)));
}

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

ZipPackage::ZipPackage(const QString& file) {
    int code = 0;
    archive_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &code);
    if (!archive_) {
        throw WorkbookFault(reasons::DamagedZip(ZipErrorText(code)));
    }
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE)) {
            total += stat.size;
        }
        if (total > static_cast<zip_uint64_t>(kMaxPackageSize)) {
            // The destructor doesn't run for an object whose constructor throws, so the archive is
            // released here.
            zip_discard(archive_);
            throw WorkbookFault(reasons::PackageTooLarge(kMaxPackageSize));
        }
    }
}

ZipPackage::~ZipPackage() {
    zip_discard(archive_);
}

bool ZipPackage::HasPart(const QString& name) const {
    return zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

void ZipPackage::ReadPart(const QString& name,
                          const std::function<void(const PartReader&)>& parse) {
    const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        throw WorkbookFault(reasons::MissingPart(name));
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        FailWith(zip_get_error(archive_));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        throw WorkbookFault(reasons::Encrypted());
    }
    // An undeclared size counts as 0, and the reader below then throws at the first byte that
    // comes out.
    const zip_uint64_t size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const zip_uint64_t packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    if (size > static_cast<zip_uint64_t>(kMaxPartSize)) {
        throw WorkbookFault(reasons::PartTooLarge(name, kMaxPartSize));
    }
    // For a part of 300 MiB, size / 200 is 1.5 MiB, so fewer packed bytes than that are refused.
    // Dividing the size avoids the overflow that multiplying `packed` could cause.
    if (size > static_cast<zip_uint64_t>(kRatioFreeSize) && size / kMaxRatio > packed) {
        throw WorkbookFault(reasons::PartRatioTooHigh(name, kMaxRatio));
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> part(
        zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0));
    if (!part) {
        FailWith(zip_get_error(archive_));
    }
    // The central directory's size is what the checks above saw; a stream
    // that inflates to more, or to less, is damaged or hostile.
    zip_uint64_t total = 0;
    // The reader refers to locals of this call, so `parse` must not keep it beyond its return.
    const PartReader read = [&](char* data, qsizetype want) -> qsizetype {
        // One byte more than the part may hold shows a part that runs over.
        const zip_uint64_t room = size - std::min(total, size) + 1;
        const zip_int64_t got =
            zip_fread(part.get(), data, std::min<zip_uint64_t>(zip_uint64_t(want), room));
        if (got < 0) {
            FailWith(zip_file_get_error(part.get()));
        }
        total += static_cast<zip_uint64_t>(got);
        // A part that ends early shows only when a read gives 0, so a caller that stops sooner
        // doesn't meet that check.
        if (total > size || (got == 0 && total != size)) {
            throw WorkbookFault(reasons::DamagedZip(ZipErrorText(ZIP_ER_INCONS)));
        }
        return static_cast<qsizetype>(got);
    };
    parse(read);
}

}  // namespace kestrava::workbook
