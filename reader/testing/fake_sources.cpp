/*
 * Plays a data source from a script shared with the test: Connect declares the fields, and Read
 * generates records and pushes them through the reader one by one. Calls are logged in the script,
 * which outlives the row reader.
 */
#include "reader/testing/fake_sources.h"

#include <QFileInfo>

namespace kestrava::testing {

void FakeRowReader::Connect(TDataReader& reader) {
    script_->calls << QStringLiteral("connect");
    if (!script_->connectError.empty()) {
        throw std::runtime_error(script_->connectError);
    }
    reader.SetFieldCount(script_->fields);
    for (int f = 1; f <= script_->fields; ++f) {
        reader.DefineField(f, QStringLiteral("F%1").arg(f), QStringLiteral("STRING"));
    }
}

void FakeRowReader::Read(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    const QString unit = byFile_ ? QFileInfo(c.SourceFile).fileName() : c.Table;
    script_->calls << QStringLiteral("read:") + unit;
    // A name listed with 0 records stays empty; only names not in the map fall back to the
    // default.
    const int n = script_->records.value(unit, script_->defaultRecords);
    reader.ResetCounters();
    reader.SetFirstRecordInFile();
    if (script_->countFirst) {
        reader.SetRecordCount(n);
    }
    for (int r = 1; r <= n; ++r) {
        TTrValues& row = reader.Row();
        for (int f = 0; f < static_cast<int>(row.size()); ++f) {
            // Without a value function, record 2, field 1 of unit "T" becomes "T-2-1". An empty
            // text from the function counts as null.
            row[f].StrValue = script_->value
                                  ? script_->value(unit, r, f + 1)
                                  : QStringLiteral("%1-%2-%3").arg(unit).arg(r).arg(f + 1);
            row[f].ValueIsNull = row[f].StrValue.isEmpty();
        }
        // Set before ProcessRecord, so the last record itself carries the mark.
        if (script_->markLast && r == n) {
            reader.SetLastRecord();
        }
        if (script_->countFirst) {
            reader.SetPosition(r);
        }
        reader.ProcessRecord();
        if (reader.AbortExecution) {
            return;
        }
        // Tested after the record was handed on, so the record that reaches the limit is still
        // delivered. A read cut short here never marks a last record.
        if (!c.ReadAllData && reader.CurRecNo() >= static_cast<std::int64_t>(c.NoOfRecordsToRead)) {
            reader.LogRecordLimit(c.NoOfRecordsToRead);
            return;
        }
    }
}

}  // namespace kestrava::testing
