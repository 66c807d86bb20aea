// The reader of BIFF8 .xls workbooks: the Workbook stream of the compound
// file, its globals (sheets, names, date system, formats) when opened, the
// shared strings on the first read of cells, and each sheet's records
// streamed from the sheet's offset.
//
// Threading: one object belongs to one thread.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/xls/biff_stream.h"

typedef struct _GsfInfile GsfInfile;

namespace kestrava::workbook {

class XlsWorkbook : public WorkbookBackend {
  public:
    // Opens the compound file `file` and reads the globals. Throws
    // WorkbookFault.
    explicit XlsWorkbook(const QString& file);

    void ReadStyles(std::vector<int>& cellFormats, QHash<int, QString>& texts) override;
    void ReadCells(int sheet, const CellHandler& onCell) override;

  private:
    struct RawName {
        QString name;
        std::vector<std::uint8_t> formula;
    };
    struct ExternSheet {
        int supBook = 0;
        int firstSheet = 0;
        int lastSheet = 0;
    };

    void ReadGlobals();
    void ResolveNames(const std::vector<RawName>& raw, const std::vector<ExternSheet>& externs,
                      const std::vector<bool>& internalSupBooks);
    void LoadSharedStrings();
    void ReadSheetRecords(int sheet, const CellHandler& onCell);
    [[noreturn]] void Damaged(const BiffRecord& record) const;

    struct Unref {
        void operator()(void* object) const;
    };
    std::unique_ptr<GsfInput, Unref> input_;  // the compound file
    std::unique_ptr<GsfInfile, Unref> container_;
    std::unique_ptr<GsfInput, Unref> stream_;  // its Workbook stream
    std::unique_ptr<BiffStream> records_;
    std::vector<std::int64_t> sheetOffsets_;
    std::vector<int> cellFormats_;
    QHash<int, QString> formatTexts_;
    std::int64_t sstOffset_ = -1;
    bool sharedStringsLoaded_ = false;
    std::vector<QString> sharedStrings_;
};

}  // namespace kestrava::workbook
