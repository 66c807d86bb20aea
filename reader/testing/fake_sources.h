// Test doubles for the data reader: a row reader that serves tables of
// generated records, and a table lister with a fixed answer.
#pragma once

#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "reader/data_reader.h"
#include "reader/sources/row_reader.h"
#include "reader/table_lists/table_lister.h"

namespace kestrava::testing {

// What the fake row reader saw and does; shared with the test because the
// data reader owns the row reader itself.
struct FakeSourceScript {
    // Records per table (by Connection().Table) or file (by SourceFile name);
    // unknown names give `defaultRecords`.
    QMap<QString, int> records;
    int defaultRecords = 0;
    int fields = 2;
    // Set Max to the record count before reading, as counting sources do.
    bool countFirst = false;
    // Mark the real last record, as sources that know it do.
    bool markLast = true;
    std::string connectError;  // Connect throws this when not empty
    // Log of calls: "connect", "read:<unit>", "disconnect", "destroyed".
    QStringList calls;
    // Fills value `f` of record `r` (both from 1); by default "<unit>-r-f".
    std::function<QString(const QString& unit, int r, int f)> value;
};

class FakeRowReader : public TRowReader {
  public:
    FakeRowReader(std::shared_ptr<FakeSourceScript> script, bool byFile)
        : script_(std::move(script)), byFile_(byFile) {}
    ~FakeRowReader() override { script_->calls << QStringLiteral("destroyed"); }

    void Connect(TDataReader& reader) override;
    void Read(TDataReader& reader) override;
    void Disconnect(TDataReader&) override { script_->calls << QStringLiteral("disconnect"); }
    int EstimateFields(TDataReader&) override { return script_->fields; }

  private:
    std::shared_ptr<FakeSourceScript> script_;
    bool byFile_;
};

class FakeTableLister : public TTableLister {
  public:
    // Answers with what the test holds at the time of the call.
    FakeTableLister(const QStringList* tables, const std::string* error)
        : tables_(tables), error_(error) {}
    void GetTablesListR(const TReaderConnection&, QStringList& tablesList, bool, bool) override {
        if (!error_->empty()) {
            throw std::runtime_error(*error_);
        }
        tablesList << *tables_;
    }

  private:
    const QStringList* tables_;
    const std::string* error_;
};

}  // namespace kestrava::testing
