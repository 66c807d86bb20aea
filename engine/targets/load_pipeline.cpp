/*
 * Carries rows from the thread that fills chunks to the code that loads them, and reports back the
 * other way. While a chunk is filled, texts go end to end into shared buffers with a small
 * reference apiece; Resolve later walks those references and makes values that point into the
 * buffers until clear lets them go. The pipeline moves chunk pointers between a free list and a
 * queue under one mutex and condition variable. Reports pass through a vector with its own mutex,
 * and an atomic flag spares the reader the lock when there is nothing to take.
 */
#include "engine/targets/load_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <new>

#include "engine/targets/target_messages.h"

namespace kestrava {

namespace {

// Makes the value at `slot` in place. A temporary moved in costs a stall:
// its bytes, just written, would be read back in wider loads than they were
// written in.
template <class TMake>
void MakeAt(db::Value& slot, TMake&& make) {
    // The slot must hold a live value on entry. If `make` throws, a null value goes back in first;
    // otherwise the vector would later destroy a value that is already gone.
    slot.~Value();
    try {
        new (&slot) db::Value(make());
    } catch (...) {
        new (&slot) db::Value();
        throw;
    }
}

}  // namespace

void TLoadChunk::SetText(std::size_t index, QStringView text) {
    // Keeps an offset, not a pointer, since the insert may move the buffer. "ab" then "c" give
    // starts 0 and 2, and the second start is also the end of the first text.
    wideRefs.push_back({wideTexts.size(), std::uint32_t(index), 0});
    const char16_t* const chars = text.utf16();
    wideTexts.insert(wideTexts.end(), chars, chars + text.size());
}

void TLoadChunk::GrowUtf8(std::size_t room) {
    // At least doubles, so many short texts cause few moves: from 100 bytes, a need of 130 gives
    // 200 and a need of 250 gives 250.
    utf8Texts.resize(std::max(room, 2 * utf8Texts.size()));
}

void TLoadChunk::Resolve(TNumberValue number, std::size_t width, std::size_t upTo) {
    upTo = std::min(upTo, rows());
    if (upTo <= resolvedRows) {
        return;
    }
    // Sized for all rows even when `upTo` is lower, so a later call with the same `width` moves
    // none of the values already made. With `width` 3 and `upTo` 1, `end` is 3 and slots 0 to 2
    // are made.
    values.resize(rows() * width);
    // The values are noted row by row, so those of the rows before `upTo`
    // come first.
    const std::size_t end = upTo * width;
    for (; resolvedSet < set.size() && set[resolvedSet].first < end; ++resolvedSet) {
        values[set[resolvedSet].first] = std::move(set[resolvedSet].second);
    }
    // An empty text stays empty, not null.
    for (; resolvedWide < wideRefs.size() && wideRefs[resolvedWide].value < end; ++resolvedWide) {
        const std::size_t i = resolvedWide;
        const TTextRef& r = wideRefs[i];
        const std::size_t to = i + 1 < wideRefs.size() ? wideRefs[i + 1].from : wideTexts.size();
        MakeAt(values[r.value], [&] {
            return db::Value::text(
                to == r.from ? QStringLiteral("")
                             : QString::fromRawData(
                                   reinterpret_cast<const QChar*>(wideTexts.data() + r.from),
                                   qsizetype(to - r.from)));
        });
    }
    for (; resolvedUtf8 < utf8Refs.size() && utf8Refs[resolvedUtf8].value < end; ++resolvedUtf8) {
        const std::size_t i = resolvedUtf8;
        const TTextRef& r = utf8Refs[i];
        const std::size_t to = i + 1 < utf8Refs.size() ? utf8Refs[i + 1].from : utf8Used;
        const char* const from = utf8Texts.data() + r.from;
        const qsizetype size = qsizetype(to - r.from);
        if (r.kind > 0) {
            // These bytes have no terminator, and the next text may follow directly, so `number`
            // must go by the array's size.
            MakeAt(values[r.value],
                   [&] { return number(QByteArray::fromRawData(from, size), r.kind); });
        } else {
            MakeAt(values[r.value],
                   [&] { return db::Value::utf8TextView(QByteArrayView(from, size)); });
        }
    }
    resolvedRows = upTo;
}

void TLoadChunk::clear() {
    // The values' texts are let go here, so the fields that shared their
    // buffers own them alone again; the vectors keep their room.
    values.clear();
    wideTexts.clear();
    wideRefs.clear();
    // Only the count goes back to 0; the buffer keeps its size, which AddUtf8 takes as the room it
    // has.
    utf8Used = 0;
    utf8Refs.clear();
    set.clear();
    resolvedRows = resolvedSet = resolvedWide = resolvedUtf8 = 0;
    records.clear();
    failedRows.clear();
    held.clear();
    endBatch = false;
}

void TLoadReports::AddLostRow(TReport& report, std::int64_t recordNo, const TRejectedRows& held,
                              std::size_t row) {
    // Blocks of records 7, 7, 8 append two rows. Skip shares this memory of the last record, so a
    // record partly refused and partly skipped still gives one row.
    if (row < held.rows() && recordNo != FLastLostRecord) {
        report.lost.AppendRow(held, row);
        FLastLostRecord = recordNo;
    }
}

void TLoadReports::Add(TReport report) {
    std::lock_guard lock(FMutex);
    FReports.push_back(std::move(report));
    FAny.store(true, std::memory_order_release);
}

void TLoadReports::Skip(std::int64_t recordNo, const TRejectedRows& held, std::size_t row) {
    if (FSkipped.rows == 0) {
        FSkippedFirst = recordNo;
    }
    FSkippedLast = recordNo;
    ++FSkipped.rows;
    if (FSkipped.fate == TFate::Rejected) {
        AddLostRow(FSkipped, recordNo, held, row);
    }
}

void TLoadReports::ReportSkipped() {
    if (FSkipped.rows == 0) {
        return;
    }
    FSkipped.logLine = msg::BatchFailed(std::int32_t(FSkippedFirst), std::int32_t(FSkippedLast),
                                        FSkipped.rows, msg::kLoadEnded);
    // The exchange leaves a fresh report whose fate is Rejected, so the fate set for skipped rows
    // is put back. Its row count of 0 makes a second call add nothing.
    const TFate fate = FSkipped.fate;
    Add(std::exchange(FSkipped, TReport()));
    FSkipped.fate = fate;
}

std::vector<TLoadReports::TReport> TLoadReports::Take() {
    std::vector<TReport> reports;
    if (!FAny.load(std::memory_order_acquire)) {
        return reports;
    }
    std::lock_guard lock(FMutex);
    reports.swap(FReports);
    // Relaxed is enough: the flag is written under the mutex, so an Add that comes after the swap
    // sets it again.
    FAny.store(false, std::memory_order_relaxed);
    return reports;
}

void TLoadReports::Reset() {
    std::lock_guard lock(FMutex);
    FReports.clear();
    FAny.store(false, std::memory_order_relaxed);
    // The loader's fields are used without the mutex elsewhere, so no load may be running here.
    FLastLostRecord = 0;
    FSkipped = TReport();
}

TLoadPipeline::TMode TLoadPipeline::ModeForThisThread() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Pid 0 means the calling thread, whose mask a thread it starts inherits. If the mask can't be
    // read, the count is unknown and Threaded is taken.
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        return TMode::Threaded;
    }
    return CPU_COUNT(&cpus) == 1 ? TMode::Inline : TMode::Threaded;
}

TLoadPipeline::TLoadPipeline(TLoad load, std::size_t depth, TMode mode)
    : FLoad(std::move(load)), FMode(mode) {
    // Inline, the one chunk is filled again once it is loaded.
    const std::size_t chunks = mode == TMode::Inline ? 1 : std::max<std::size_t>(depth, 1) + 1;
    for (std::size_t i = 0; i < chunks; ++i) {
        FChunks.push_back(std::make_unique<TLoadChunk>());
        FFree.push_back(FChunks.back().get());
    }
    FFilling = FFree.front();
    FFree.pop_front();
    if (mode == TMode::Threaded) {
        FThread = std::thread([this] { Run(); });
    }
}

TLoadPipeline::~TLoadPipeline() {
    if (!FThread.joinable()) {
        return;
    }
    {
        // Set under the mutex: otherwise the loader could test the flag, miss the notification and
        // sleep on, and the join would never return.
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TLoadPipeline::Submit() {
    if (FMode == TMode::Inline) {
        FLoad(*FFilling);
        FFilling->clear();
        return;
    }
    std::unique_lock lock(FMutex);
    FQueued.push_back(FFilling);
    ++FInFlight;
    FChanged.notify_all();
    // With `depth` 2 there are three chunks, so the third Submit waits here if none has been
    // loaded yet.
    FChanged.wait(lock, [this] { return !FFree.empty(); });
    FFilling = FFree.front();
    FFree.pop_front();
    lock.unlock();
    // Emptied here, not by the loader thread: while that empties a chunk
    // the database waits for its next rows.
    FFilling->clear();
}

void TLoadPipeline::Wait() {
    std::unique_lock lock(FMutex);
    // The count falls after `FLoad` returns, not when a chunk leaves the queue, so the chunk being
    // loaded is waited for too. Inline it stays 0.
    FChanged.wait(lock, [this] { return FInFlight == 0; });
}

void TLoadPipeline::Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FQuit || !FQueued.empty(); });
        if (FQuit) {
            return;
        }
        TLoadChunk* chunk = FQueued.front();
        FQueued.pop_front();
        // Unlocked during the load, so the job's thread can go on handing over chunks.
        lock.unlock();
        FLoad(*chunk);
        lock.lock();
        FFree.push_back(chunk);
        --FInFlight;
        FChanged.notify_all();
    }
}

}  // namespace kestrava
