// The fixture of the QVX, QVD and Clarion source tests: a data reader whose
// rows, null flags, positions, no-data events and log lines are recorded.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include "platform/rtl/format_settings.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"

namespace kestrava::testing {

// Hooks itself into the reader's callbacks and keeps what they deliver, so a test calls Read and
// then compares the lists. The lists are cleared at each Read, but stopAfter_, a field list set by
// List and the reader's own options stay until the test changes them.
class FormatSourceTest : public ::testing::Test {
  protected:
    FormatSourceTest() : settings_(rtl::FormatSettings::Invariant()) {
        reader_.SetonWriteToLog([this](const TLogMessage& m) {
            // Status and text are joined by a bar, the form that Lines searches for and the tests
            // compare.
            log_ << m.Status + QStringLiteral("|") + m.MessageText;
        });
        reader_.onSetData = [this](const TTrValues& row) {
            QStringList values;
            QList<bool> nulls;
            for (const TTrValue& v : row) {
                values << v.StrValue;
                nulls << v.ValueIsNull;
            }
            rows_ << values;
            nulls_ << nulls;
            // Taken during the record step, so it is the position before this record is counted.
            positions_ << reader_.StatusInfo().Position;
            // Sets the stop flag from within the record step; the source sees it after this
            // record, so exactly stopAfter_ rows arrive. 0 turns this off.
            if (stopAfter_ > 0 && rows_.size() == stopAfter_) {
                reader_.AbortExecution = true;
            }
        };
        reader_.onNoData = [this](const TTrValues&) { ++noData_; };
    }

    static TReaderConnection Connection(TDataSourceType kind) {
        TReaderConnection c;
        c.ConnectionType = kind;
        c.Description = QStringLiteral("Source");
        c.ReadAllTables = true;
        c.ReadAllData = true;
        return c;
    }

    bool Read(const TReaderConnection& c) {
        // Runs before the lists are cleared, so anything logged while the connection is set is not
        // kept.
        reader_.SetConnection(c);
        rows_.clear();
        nulls_.clear();
        positions_.clear();
        log_.clear();
        noData_ = 0;
        return reader_.ReadData();
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QStringList Lines(const QString& status) const { return log_.filter(status + "|"); }
    QStringList FieldNames() const {
        QStringList names;
        // Reads the row as the last file left it, so after several files these are the last one's
        // names.
        for (const TTrValue& v : reader_.Row()) {
            names << v.FieldName;
        }
        return names;
    }
    // The names of the source fields the job listed, as the source has them.
    QStringList ListedNames() {
        QStringList names;
        for (const TFieldMap& f : reader_.SourceFields()) {
            names << f.FieldName;
        }
        return names;
    }
    void List(std::initializer_list<const char*> names) {
        // A new list for each call, in the order given.
        auto listed = std::make_shared<TFieldMaps>();
        for (const char* name : names) {
            listed->emplace_back().FieldName = QString::fromLatin1(name);
        }
        reader_.SetSourceFields(listed);
    }
    // The message of the `Error` that Read(c) throws.
    template <typename Error>
    QString ReadError(const TReaderConnection& c) {
        // An exception of another type passes through and fails the test.
        try {
            Read(c);
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    }

    // Declared before reader_, so the invariant formats are in force before the reader is built
    // and until it is gone.
    rtl::ScopedDefaultFormatSettings settings_;
    QTemporaryDir dir_;
    TDataReader reader_;
    QList<QStringList> rows_;
    QList<QList<bool>> nulls_;
    QList<std::int64_t> positions_;
    QStringList log_;
    int noData_ = 0;
    qsizetype stopAfter_ = 0;
};

}  // namespace kestrava::testing
