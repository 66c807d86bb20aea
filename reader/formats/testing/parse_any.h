// Each file class run over a whole file whatever it holds, as the fuzz
// targets and the tests of their kept inputs do: every failure must be a
// ReaderError, never a crash, a hang or a read outside a buffer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <utility>

#include "platform/rtl/exception.h"
#include "reader/formats/clarion/clarion_data_set.h"
#include "reader/formats/dbf/dbf_table.h"
#include "reader/formats/qvd/qvd_file.h"
#include "reader/formats/qvx/qvx_file.h"

namespace kestrava::testing {

// At most this many records are read of one file.
inline constexpr int kParseRecords = 100000;

inline void ParseQvx(const QString& path) {
    TQVXFile qvx;
    qvx.FileName = path;
    try {
        qvx.ReadHeader();
        TTrValues row;
        for (int i = 0; i < kParseRecords && qvx.ReadImportFile() && !qvx.ReadImportFile()->Eof();
             ++i) {
            if (!qvx.ReadRecord(row)) {
                break;
            }
        }
    } catch (const rtl::Exception&) {
    }
}

inline void ParseQvd(const QString& path) {
    for (const bool less : {false, true}) {
        TQvdFile qvd;
        qvd.SetFileName(path);
        try {
            qvd.ReadHeader();
            less ? qvd.ReadPointers() : void(qvd.ReadValues());
            TTrValues row;
            for (int i = 0; i < kParseRecords && qvd.CurrentRecordNo() < qvd.NoOfRecords; ++i) {
                if (!(less ? qvd.ReadRecordLess(row) : qvd.ReadRecord(row))) {
                    break;
                }
            }
        } catch (const rtl::Exception&) {
        }
    }
}

// The data file `path`; its memo file lies beside it.
inline void ParseClarion(const QString& path, bool oem) {
    TClarionDataSet ds;
    ds.TableName = path;
    ds.SetBlobToCache(true);
    ds.SetReadOnly(true);
    ds.OemConvert = oem;
    ds.Password = QStringLiteral("fuzz");
    try {
        ds.Open();
        for (int i = 0; i < kParseRecords && !ds.Eof(); ++i, ds.Next()) {
            for (int f = 0; f < ds.FieldCount(); ++f) {
                ds.FieldText(f);
                ds.FieldDateTime(f);
            }
        }
    } catch (const rtl::Exception&) {
    }
}

// A Clarion fuzz input: the first two bytes tell how many of the rest form
// the data file, the others are its memo file; the lowest bit of the first
// byte switches OEM conversion on. Both files are written into `folder`.
inline void ParseClarionInput(const QByteArray& input, const QString& folder) {
    if (input.size() < 2) {
        return;
    }
    const auto b0 = static_cast<unsigned char>(input[0]);
    const auto b1 = static_cast<unsigned char>(input[1]);
    const qsizetype split = std::min<qsizetype>(input.size() - 2, b0 | b1 << 8);
    const QString table = folder + QStringLiteral("/T.DAT");
    for (const auto& [name, bytes] : {std::pair{table, input.mid(2, split)},
                                      std::pair{folder + QStringLiteral("/T.MEM"),
                                                input.mid(2 + split)}}) {
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    ParseClarion(table, (b0 & 1) != 0);
}

// A dBase fuzz input: the first two bytes tell how many of the rest form the
// table, the others are its memo file (written as both T.DBT and T.FPT).
inline void ParseDbfInput(const QByteArray& input, const QString& folder) {
    if (input.size() < 2) {
        return;
    }
    const auto b0 = static_cast<unsigned char>(input[0]);
    const auto b1 = static_cast<unsigned char>(input[1]);
    const qsizetype split = std::min<qsizetype>(input.size() - 2, b0 | b1 << 8);
    const QString table = folder + QStringLiteral("/T.DBF");
    for (const auto& [name, bytes] :
         {std::pair{table, input.mid(2, split)},
          std::pair{folder + QStringLiteral("/T.DBT"), input.mid(2 + split)},
          std::pair{folder + QStringLiteral("/T.FPT"), input.mid(2 + split)}}) {
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
    TDbfTable dbf;
    try {
        dbf.Open(table);
        for (std::int64_t n = 0; n < std::min<std::int64_t>(dbf.RecordCount(), kParseRecords); ++n) {
            dbf.Seek(n);
            dbf.IsDeleted();
            for (int i = 0; i < int(dbf.Fields().size()); ++i) {
                bool null = false;
                dbf.FieldText(i, null);
            }
        }
    } catch (const rtl::Exception&) {
    }
}

}  // namespace kestrava::testing
