/*
 * Plays a bulk-copy client without a server: each call adds a line to Calls and then succeeds
 * unless Failing or FailRows says otherwise. Bind stores the caller's addresses, and SendRow reads
 * the values through them at the time of the call, as a real bulk copy does. A counter of rows
 * since the last batch links SendRow with Batch, Done and Abandon.
 */
#include "dbclients/odbc/testing/recording_bulk_copy.h"

#include <cstdint>
#include <cstring>

namespace kestrava::testing {

bool RecordingBulkCopy::Init(SQLHDBC, const QByteArray& table, const QByteArray& errorFile) {
    // Recorded before the throw and the failure test, so a test sees the attempt in either case.
    Calls << "init " + QString::fromLatin1(table) + ' ' + QString::fromLatin1(errorFile);
    if (!LoadError.empty()) {
        throw ODBCLoadError(LoadError);
    }
    return !Failing.contains("init");
}

bool RecordingBulkCopy::Control(SQLHDBC, TBcpOption option, const QByteArray& hints) {
    switch (option) {
        case TBcpOption::KeepNulls:
            Calls << "control keepnulls";
            break;
        case TBcpOption::KeepIdentity:
            Calls << "control keepidentity";
            break;
        case TBcpOption::Hints:
            Calls << "control hints " + QString::fromLatin1(hints);
            break;
    }
    return !Failing.contains("control");
}

bool RecordingBulkCopy::Bind(SQLHDBC, const void* data, int prefixLength, int length, int type,
                             int column) {
    Calls << QStringLiteral("bind %1 %2 %3 %4")
                 .arg(column)
                 .arg(type, 0, 16)
                 .arg(prefixLength)
                 .arg(length);
    // Only the address is kept, so the buffer must stay alive until the last SendRow. Binding a
    // column again replaces its entry.
    bindings_[column] = {static_cast<const unsigned char*>(data), prefixLength, type};
    return !Failing.contains("bind");
}

bool RecordingBulkCopy::SendRow(SQLHDBC) {
    Calls << "sendrow";
    QStringList row;
    for (const auto& [column, b] : bindings_) {
        std::int64_t length = 0;
        // The length stands in front of the value, in 8 or 4 bytes; memcpy reads it without asking
        // for alignment.
        if (b.prefixLength == 8) {
            std::memcpy(&length, b.data, 8);
        } else {
            std::int32_t length32 = 0;
            std::memcpy(&length32, b.data, 4);
            length = length32;
        }
        const char* value = reinterpret_cast<const char*>(b.data + b.prefixLength);
        if (length < 0) {
            row << "<null>";
        } else if (b.type == kBcpSqlNChar || b.type == kBcpSqlNText || b.type == kBcpSqlNVarChar) {
            // The length counts bytes and fromUtf16 counts code units, so 6 bytes are 3 units.
            row << QString::fromUtf16(reinterpret_cast<const char16_t*>(value), length / 2);
        } else {
            row << QString::fromLatin1(value, length);
        }
    }
    SentRows.push_back(row);
    ++sinceBatch_;
    // The row is already in SentRows, so its size is the row's number counted from 1.
    return !FailRows.contains(int(SentRows.size()));
}

int RecordingBulkCopy::Batch(SQLHDBC) {
    Calls << "batch";
    const int rows = sinceBatch_;
    // Cleared even when the batch is told to fail, so no later count includes these rows.
    sinceBatch_ = 0;
    return Failing.contains("batch") ? -1 : rows;
}

int RecordingBulkCopy::Done(SQLHDBC) {
    Calls << "done";
    // Counts only rows sent after the last batch: 5 rows, a batch and 2 more rows give 2 here.
    const int rows = sinceBatch_;
    sinceBatch_ = 0;
    return Failing.contains("done") ? -1 : rows;
}

void RecordingBulkCopy::Abandon(SQLHDBC) {
    Calls << "abandon";
    // The rows are dropped from the count, so a following Batch or Done does not report them.
    sinceBatch_ = 0;
}

}  // namespace kestrava::testing
