#include "engine/targets/load_pipeline.h"

#include <algorithm>

#include "engine/targets/target_messages.h"

namespace kestrava {

void TLoadChunk::AddText(std::size_t index, QStringView text, int kind) {
    textRefs.push_back({texts.size(), std::uint32_t(index), kind});
    const char16_t* const chars = text.utf16();
    texts.insert(texts.end(), chars, chars + text.size());
}

void TLoadChunk::Resolve(const TNumberValue& number, std::size_t width) {
    values.resize(rows() * width);
    for (auto& [index, value] : set) {
        values[index] = std::move(value);
    }
    for (std::size_t i = 0; i < textRefs.size(); ++i) {
        const TTextRef& r = textRefs[i];
        const std::size_t end = i + 1 < textRefs.size() ? textRefs[i + 1].from : texts.size();
        // An empty text stays empty, not null.
        const QString text =
            end == r.from
                ? QStringLiteral("")
                : QString::fromRawData(reinterpret_cast<const QChar*>(texts.data() + r.from),
                                       qsizetype(end - r.from));
        values[r.value] = r.kind > 0 ? number(text, r.kind) : db::Value::text(text);
    }
}

void TLoadChunk::clear() {
    // The values' texts are let go here, so the fields that shared their
    // buffers own them alone again; the vectors keep their room.
    values.clear();
    texts.clear();
    textRefs.clear();
    set.clear();
    records.clear();
    failedRows.clear();
    held.clear();
    endBatch = false;
}

void TLoadReports::AddLostRow(TReport& report, std::int64_t recordNo, const TRejectedRows& held,
                              std::size_t row) {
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
    AddLostRow(FSkipped, recordNo, held, row);
}

void TLoadReports::ReportSkipped() {
    if (FSkipped.rows == 0) {
        return;
    }
    FSkipped.logLine = msg::BatchFailed(std::int32_t(FSkippedFirst), std::int32_t(FSkippedLast),
                                        FSkipped.rows, msg::kLoadEnded);
    Add(std::exchange(FSkipped, TReport()));
}

std::vector<TLoadReports::TReport> TLoadReports::Take() {
    std::vector<TReport> reports;
    if (!FAny.load(std::memory_order_acquire)) {
        return reports;
    }
    std::lock_guard lock(FMutex);
    reports.swap(FReports);
    FAny.store(false, std::memory_order_relaxed);
    return reports;
}

void TLoadReports::Reset() {
    std::lock_guard lock(FMutex);
    FReports.clear();
    FAny.store(false, std::memory_order_relaxed);
    FLastLostRecord = 0;
    FSkipped = TReport();
}

TLoadPipeline::TLoadPipeline(TLoad load, std::size_t depth) : FLoad(std::move(load)) {
    const std::size_t chunks = std::max<std::size_t>(depth, 1) + 1;
    for (std::size_t i = 0; i < chunks; ++i) {
        FChunks.push_back(std::make_unique<TLoadChunk>());
        FFree.push_back(FChunks.back().get());
    }
    FFilling = FFree.front();
    FFree.pop_front();
    FThread = std::thread([this] { Run(); });
}

TLoadPipeline::~TLoadPipeline() {
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TLoadPipeline::Submit() {
    std::unique_lock lock(FMutex);
    FQueued.push_back(FFilling);
    ++FInFlight;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return !FFree.empty(); });
    FFilling = FFree.front();
    FFree.pop_front();
}

void TLoadPipeline::Wait() {
    std::unique_lock lock(FMutex);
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
        lock.unlock();
        FLoad(*chunk);
        chunk->clear();
        lock.lock();
        FFree.push_back(chunk);
        --FInFlight;
        FChanged.notify_all();
    }
}

}  // namespace kestrava
