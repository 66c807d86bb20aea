// The record step: counting, the adaptive progress report, the position
// flags and the hand-over of each row.
#include <cmath>

#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"

namespace kestrava {

namespace {

// Counters shared with listener threads are written by one thread at a time
// (the record step runs under ZubMutex there), so a relaxed load and store is
// enough and cheaper than a locked increment.
std::int64_t Bump(std::atomic<std::int64_t>& counter) {
    const std::int64_t next = counter.load(std::memory_order_relaxed) + 1;
    counter.store(next, std::memory_order_relaxed);
    return next;
}

// The time of day of `days`: a run of 25 hours shows as 01:00:00.
QString Hms(double days) {
    return rtl::FormatDateTime(QStringLiteral("hh:nn:ss"), days);
}

bool ReportsEveryRecord(TDataSourceType kind) {
    using K = TDataSourceType;
    return kind == K::dsFileSystem || kind == K::dsEmail || kind == K::dsImap || kind == K::dsHL7;
}

}  // namespace

void TDataReader::ProcessRecord() {
    updateProgress();

    const std::int64_t recNo = CurRecNo();
    // Only the first record of the whole read is the first record, also when
    // the tables before held a single record each.
    if (Records() > 1) {
        FConnection.FirstRecord = 0;
    }
    const bool atLimit =
        !FConnection.ReadAllData && static_cast<std::int64_t>(recNo) >=
                                        static_cast<std::int64_t>(FConnection.NoOfRecordsToRead);
    // The second record ends the first flags, also when it is the last one.
    if (recNo == 2) {
        FConnection.FirstRecord = 0;
        FConnection.FirstRecordFile = 0;
    }
    if (atLimit || (MaxIsRecordCount && recNo == FStatusInfo.Max)) {
        SetLastRecord();
    } else if (recNo == 2 && !FLastMarked) {
        // Unless the row reader already knows it is the last one.
        FConnection.LastRecord = 0;
        FConnection.LastRecordFile = 0;
    }
    // Written by one thread at a time, as the counters are: a plain store
    // costs a fraction of a full fence, for every row.
    FLastMarked.store(false, std::memory_order_relaxed);
    FRecordRejected.store(false, std::memory_order_relaxed);
    FRecordDropped.store(false, std::memory_order_relaxed);
    const TTrValues& row = FBinding.empty() ? FReadData : BoundRow();
    if (onSetData) {
        onSetData(row);
    }
    // No owner sets a chain today; an empty one costs nothing per row.
    if (!Outputs.empty()) {
        TTrO::SetData(row);
    }
    if (FRecordRejected.load(std::memory_order_relaxed)) {
        WriteRejectedRecord();
    }
    if (ReportsEveryRecord(FConnection.ConnectionType)) {
        ProgressReport();
    }
}

void TDataReader::updateProgress() {
    FConnection.RecordNo = CurRecNo();
    Bump(FRecords);
    Bump(FCurRecNo);
    if (Bump(FBRecNo) == UpdateFrequency()) {
        FBRecNo.store(0, std::memory_order_relaxed);
        if (FConnection.ConnectionType == TDataSourceType::dsText) {
            UpdateFilePosition();
        }
        if (FProgressDeferred) {
            FProgressPending = true;
        } else {
            ProgressReport();
        }
    }
}

void TDataReader::ProgressReport() {
    const double elapsed = Now() - FTimeStart;
    const std::int64_t records = Records();
    double rate = 1;
    if (elapsed != 0) {
        rate = std::trunc(static_cast<double>(records) / (elapsed * 86400) * 100) * 0.01;
    }
    if (rate > 2000) {
        FUpdateFrequency.store(static_cast<std::int32_t>(rtl::Round(rate * 0.25)),
                               std::memory_order_relaxed);
    }
    FStatusInfo.RecSec = rtl::FormatThousands(rate);
    FStatusInfo.Records = rtl::FormatThousands(records);
    FStatusInfo.Rejected = rtl::FormatThousands(RejectedRecords());
    FStatusInfo.Time = Hms(elapsed);
    const std::int64_t remaining = FStatusInfo.Max - FStatusInfo.Position;
    if (remaining == 0) {
        FStatusInfo.TimeL = QStringLiteral("00:00:00");
    } else if (FStatusInfo.Position > 0 && remaining > 0) {
        FStatusInfo.TimeL = Hms(elapsed / static_cast<double>(FStatusInfo.Position) *
                                static_cast<double>(remaining));
    } else {
        // Nothing to estimate from yet, or past the end of the range.
        FStatusInfo.TimeL.clear();
    }
    if (onProgress) {
        FireProgress();
    }
}

void TDataReader::FireProgress() {
    if (!AbortExecution) {
        bool stop = false;
        onProgress(FStatusInfo, stop);
        if (stop) {
            AbortExecution = true;
        }
    } else {
        // The handler cannot undo an abort.
        bool ignored = true;
        onProgress(FStatusInfo, ignored);
    }
}

void TDataReader::UpdateFilePosition() {
    const std::int64_t size = FImportFile ? FImportFile->Size() : 0;
    if (size == 0) {
        FStatusInfo.Position = 0;
        return;
    }
    FStatusInfo.Position = rtl::Round(static_cast<double>(FImportFile->Position()) /
                                      static_cast<double>(size) * 10000);
}

void TDataReader::ResetCounters() {
    SetCurRecNo(0);
    FBRecNo.store(0, std::memory_order_relaxed);
    FBRejectedRecNo.store(0, std::memory_order_relaxed);
    FStatusInfo.Position = 0;
    MaxIsRecordCount = false;
}

void TDataReader::SetFirstRecord() {
    FConnection.FirstRecord = 1;
    FConnection.LastRecord = 0;
    SetFirstRecordInFile();
}

void TDataReader::SetFirstRecordInFile() {
    FConnection.FirstRecordFile = 1;
    FConnection.LastRecordFile = 0;
    FLastMarked = false;
}

void TDataReader::SetLastRecord() {
    if (FLastFile) {
        FConnection.LastRecord = 1;
    }
    FConnection.LastRecordFile = 1;
    FLastMarked = true;
}

void TDataReader::SetMiddleRecord() {
    FConnection.FirstRecord = 0;
    FConnection.LastRecord = 0;
    FConnection.FirstRecordFile = 0;
    FConnection.LastRecordFile = 0;
    FLastMarked = false;
}

}  // namespace kestrava
