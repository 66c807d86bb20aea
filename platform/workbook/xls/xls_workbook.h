// The reader of .xls workbooks. A compound file holds the BIFF5, BIFF7 or
// BIFF8 workbook stream (named Workbook or Book, whichever version it
// holds): its globals (sheets, names, date system, code page, formats) are
// read when opened, the shared strings of BIFF8 on the first read of cells,
// and each sheet's records are streamed from the sheet's offset. A BIFF2,
// BIFF3 or BIFF4 file is one worksheet stream of its own, named after the
// file. Texts of the versions before BIFF8 are bytes of the book's code page.
//
// Threading: one object belongs to one thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/xls/biff_stream.h"

typedef struct _GsfInfile GsfInfile;

namespace kestrava::workbook {

class XlsWorkbook : public WorkbookBackend {
  public:
    // Opens `file`, a compound file or, for `worksheetFile`, a BIFF2 to
    // BIFF4 worksheet, and reads the globals. Throws WorkbookFault.
    XlsWorkbook(const QString& file, bool worksheetFile);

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

    void OpenCompoundFile(const QString& file);
    void ReadGlobals();
    // One record of the globals but BOF and EOF.
    void ReadGlobalRecord(const BiffRecord& r, std::vector<RawName>& rawNames,
                          std::vector<ExternSheet>& externs, std::vector<bool>& internalSupBooks);
    void ResolveNames(const std::vector<RawName>& raw, const std::vector<ExternSheet>& externs,
                      const std::vector<bool>& internalSupBooks);
    void LoadSharedStrings();
    void ReadSheetRecords(int sheet, const CellHandler& onCell);
    // The text of `bytes` in the book's code page.
    QString CodePageText(const std::string& bytes);
    // A string of the version's cells: a count of `countBytes` and BIFF8's
    // flags and characters, or code-page bytes (before BIFF8, and in BIFF2
    // records).
    QString CellString(BiffRecordReader& in, int countBytes);

    struct Unref {
        void operator()(void* object) const;
    };
    std::unique_ptr<GsfInput, Unref> input_;  // the file
    std::unique_ptr<GsfInfile, Unref> container_;
    std::unique_ptr<GsfInput, Unref> stream_;  // its workbook stream
    std::unique_ptr<BiffStream> records_;
    int biff_ = 8;  // 2, 3, 4, 5 (also BIFF7) or 8
    bool worksheetFile_ = false;
    QStringDecoder codePage_;
    std::vector<std::int64_t> sheetOffsets_;
    std::vector<int> cellFormats_;
    QHash<int, QString> formatTexts_;
    int formatsInOrder_ = 0;  // BIFF2 to BIFF4 number their formats in file order
    std::int64_t sstOffset_ = -1;
    bool sharedStringsLoaded_ = false;
    std::vector<QString> sharedStrings_;
};

}  // namespace kestrava::workbook
