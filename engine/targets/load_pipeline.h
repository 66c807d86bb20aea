// TLoadPipeline: a loader thread beside the job's thread (or, on one core,
// the load on the job's thread at each hand-over). The job's thread
// fills a chunk of rows (their bound values and, when rejected rows go to a
// file, their source fields for the rejected-file lines) while the loader thread sends the chunks
// handed over before it, in order. The chunks are a small ring of buffers
// reused from chunk to chunk, so memory stays flat however many rows pass.
//
// Threading: Filling, Submit and Wait belong to the job's thread (the one
// that made the pipeline); `load` runs on the loader thread only (Inline: on
// the job's thread, inside Submit), one chunk at a time. A chunk belongs to
// one thread at a time: the job's while it is filled, the loader's from
// Submit until `load` returns. `load` must not
// throw: what goes wrong in it is the module's to report.
#pragma once

#include <QString>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/db/value.h"
#include "reader/rejected_rows.h"

namespace kestrava {

struct TLoadChunk {
    // How the loader thread turns the text of a number of a kind the
    // module chose (above 0), as UTF-8, into its value. The text's bytes are
    // the chunk's: the value may point into them (Value::utf8DecimalView).
    using TNumberValue = db::Value (*)(const QByteArray&, int);

    // The values of the rows, row after row, `width` a row, made by
    // Resolve on the loader thread: the job's thread only notes the values
    // set, so the rows' values never pass between the threads' caches.
    // Texts and numbers given by the Set functions are copied into the
    // chunk (so the job's fields keep their buffers to themselves and reuse
    // them for the next row). A value not set is null.
    std::vector<db::Value> values;
    // Each index is the row's place (from 0) times `width` plus the column.
    void SetValue(std::size_t index, db::Value value) { set.emplace_back(index, std::move(value)); }
    // A text kept as it is, for a module that binds UTF-16.
    void SetText(std::size_t index, QStringView text);
    // A text kept as UTF-8, for a module that writes UTF-8: its value holds
    // the bytes the loader writes (Value::utf8Text).
    void SetUtf8Text(std::size_t index, QStringView text) { AddUtf8(index, text, 0); }
    // A number's text, kept as UTF-8. Requires kind > 0.
    void SetNumber(std::size_t index, QStringView text, int kind) { AddUtf8(index, text, kind); }
    // Loader thread: makes `values` of the rows before `upTo` (every row by
    // default) that are not made yet, so that a loader can send the first
    // rows while it makes the later ones; texts and numbers point into the
    // chunk's own copy of their texts (no copy, no allocation), `number`
    // makes the value of a number's text.
    void Resolve(TNumberValue number, std::size_t width, std::size_t upTo = std::size_t(-1));
    // The rows whose values are made.
    std::size_t Resolved() const { return resolvedRows; }
    // Per row: its source record.
    std::vector<std::int64_t> records;
    // The rows' source fields for their rejected-file lines; empty when
    // rejected rows are not kept.
    TRejectedRows held;
    // Rows (by their place in the chunk) whose values could not be made,
    // with the reason; the loader fails their batch at them, in order.
    std::vector<std::pair<std::size_t, QString>> failedRows;
    // The loader ends its batch after these rows (the source has no more).
    bool endBatch = false;

    std::size_t rows() const { return records.size(); }
    // Empties the chunk and keeps its storage.
    void clear();

  private:
    void AddUtf8(std::size_t index, QStringView text, int kind) {
        utf8Refs.push_back({utf8Used, std::uint32_t(index), kind});
        const std::size_t room = utf8Used + 3 * std::size_t(text.size());
        if (room > utf8Texts.size()) {
            GrowUtf8(room);
        }
        utf8Used = std::size_t(db::writeUtf8(utf8Texts.data() + utf8Used, text) - utf8Texts.data());
    }
    void GrowUtf8(std::size_t room);
    // A text runs from `from` to the next one's start (the last to the end
    // of its buffer's part in use): 16 bytes a value.
    struct TTextRef {
        std::size_t from;
        std::uint32_t value;
        std::int32_t kind;  // 0: a text
    };
    std::vector<char16_t> wideTexts;
    std::vector<TTextRef> wideRefs;
    // UTF-8, the first `utf8Used` bytes; the room only grows, so that a
    // text costs no resize.
    std::vector<char> utf8Texts;
    std::size_t utf8Used = 0;
    std::vector<TTextRef> utf8Refs;
    std::vector<std::pair<std::size_t, db::Value>> set;
    // How far Resolve has come in `set` and the refs.
    std::size_t resolvedRows = 0;
    std::size_t resolvedSet = 0;
    std::size_t resolvedWide = 0;
    std::size_t resolvedUtf8 = 0;
};

// What a loader thread hands back to the job's thread: rows it took that
// did not reach the table, each report with its log line (an Error) and
// the rows' source fields for the rejected-records file (their lines are
// made on the job's thread), what ends the job, and warnings on rows that
// were loaded.
//
// Threading: Add, Skip and ReportSkipped on the loader thread; Take on the
// job's thread.
class TLoadReports {
  public:
    // What became of a report's rows: refused by the database (rejected
    // rows, with their rejected-file lines); not loaded through no fault of
    // their own (the connection was lost before their commit); or committed
    // without an answer, so that they may or may not be in the table.
    enum class TFate { Rejected, NotLoaded, Unknown };

    struct TReport {
        QString logLine;
        // A Warning on rows that reached the table: logged, nothing lost.
        bool warning = false;
        // An Information line (rows committed): logged, nothing lost.
        bool information = false;
        TFate fate = TFate::Rejected;
        qint64 rows = 0;
        TRejectedRows lost;
        // Not empty: the job cannot go on (the JobError the importer reports).
        QString jobError;
    };

    // Row `row` of `held` (the fields of a lost row) for the rejected file,
    // unless the row before was of the same source record (the blocks of a
    // cross-table row are one line); none when `held` has no such row (no
    // lines are kept).
    void AddLostRow(TReport& report, std::int64_t recordNo, const TRejectedRows& held,
                    std::size_t row);
    void Add(TReport report);
    // A row taken after the load ended: not sent, handed back as lost; the
    // rows skipped in a row become one report at ReportSkipped.
    void Skip(std::int64_t recordNo, const TRejectedRows& held, std::size_t row);
    void ReportSkipped();
    // The fate of the rows skipped from now on (Rejected after Reset).
    void SetSkippedFate(TFate Fate) { FSkipped.fate = Fate; }
    // The reports since the last Take, in order; cheap while there are none.
    std::vector<TReport> Take();
    // Whether a Take would give any: a check per row that costs no call.
    bool Pending() const { return FAny.load(std::memory_order_acquire); }
    // Before a load: no reports, no record seen.
    void Reset();

  private:
    std::mutex FMutex;
    std::vector<TReport> FReports;
    std::atomic<bool> FAny{false};
    // Loader thread only.
    std::int64_t FLastLostRecord = 0;
    TReport FSkipped;
    std::int64_t FSkippedFirst = 0;
    std::int64_t FSkippedLast = 0;
};

// The savepoint a piece of rows goes in inside a transaction, in the words
// SQLite, PostgreSQL, MariaDB and Firebird share: a piece the database
// refuses in part is undone without the rows before it.
inline const QString kRowsSavepoint = QStringLiteral("SAVEPOINT kestrava_rows");
inline const QString kReleaseRowsSavepoint = QStringLiteral("RELEASE SAVEPOINT kestrava_rows");
inline const QString kUndoRowsSavepoint = QStringLiteral("ROLLBACK TO SAVEPOINT kestrava_rows");

// How one try of a piece of rows ended.
enum class TPieceResult {
    Settled,  // every row is in the table or handed back as lost
    Undone,   // none is in; a piece of one row was refused (and reported)
    Stopped,  // the load cannot go on
};

// The rows of an undone piece that a database keeps all the same (those of
// the statements it took before the one it refused): [from, to) stay in,
// and the refused row is before `refusedBefore`.
struct TKeptRows {
    std::size_t to;
    std::size_t refusedBefore;
};

// Loads rows [From, To) through Try(from, to, refusedAt), which loads them as
// one piece or undoes them all. A piece undone runs again in halves, down to
// single rows, whose refusal Try reports: a few refused rows cost a few
// pieces each, not a statement per row. Where Try knows the row the
// database refused (it sets refusedAt, left at `to` otherwise), the rows
// before it go again as one piece and the row alone. When the first half of
// an undone piece goes in, the refused row is in the second, which is split
// at once instead of being tried whole (`Refused`). A Try that also takes a
// TKeptRows (left at {from, to}) may keep rows of an undone piece: only the
// rows where the refused one is are then halved (or, where Try names the
// refused row, those before it go as one piece and the row alone), and
// those after them go as one piece. Once Try answers Stopped it must answer
// so for every later piece. True when the piece was undone.
template <class TTry>
bool LoadInHalves(std::size_t From, std::size_t To, TTry&& Try, bool Refused = false) {
    if (From >= To) {
        return false;
    }
    std::size_t refusedAt = To;
    TKeptRows kept{From, To};
    if (!Refused || To - From == 1) {
        TPieceResult result;
        if constexpr (std::is_invocable_v<TTry&, std::size_t, std::size_t, std::size_t&,
                                          TKeptRows&>) {
            result = Try(From, To, refusedAt, kept);
        } else {
            result = Try(From, To, refusedAt);
        }
        if (result != TPieceResult::Undone) {
            return false;
        }
        if (To - From == 1) {
            return true;
        }
    }
    if (kept.to > From || kept.refusedBefore < To) {
        if (refusedAt >= kept.to && refusedAt < To) {
            LoadInHalves(kept.to, refusedAt, Try);
            LoadInHalves(refusedAt, refusedAt + 1, Try);
            LoadInHalves(refusedAt + 1, To, Try);
        } else if (kept.to < To) {
            const std::size_t before = std::clamp(kept.refusedBefore, kept.to + 1, To);
            LoadInHalves(kept.to, before, Try, true);
            LoadInHalves(before, To, Try);
        }
        return true;
    }
    if (refusedAt < To) {
        LoadInHalves(From, refusedAt, Try);
        LoadInHalves(refusedAt, refusedAt + 1, Try);
        LoadInHalves(refusedAt + 1, To, Try);
        return true;
    }
    const std::size_t middle = From + (To - From) / 2;
    const bool firstUndone = LoadInHalves(From, middle, Try);
    LoadInHalves(middle, To, Try, !firstUndone);
    return true;
}

class TLoadPipeline {
  public:
    using TLoad = std::function<void(TLoadChunk&)>;

    // Threaded: a loader thread beside the job's. Inline: no thread, Submit
    // loads the chunk on the job's thread, for a job bound to one processor,
    // where two threads only take turns and every turn costs a switch and
    // the caches' contents.
    enum class TMode { Threaded, Inline };
    // Inline when the calling thread may run on one processor only.
    static TMode ModeForThisThread();

    // Starts the loader thread (Threaded). `depth` (at least 1) chunks may
    // wait for it or be in its hands while the job's thread fills the next
    // one.
    TLoadPipeline(TLoad load, std::size_t depth, TMode mode = TMode::Threaded);
    // Ends the thread once the chunk in its hands is loaded; the chunks
    // still waiting are dropped (Wait first to have them loaded).
    ~TLoadPipeline();
    TLoadPipeline(const TLoadPipeline&) = delete;
    TLoadPipeline& operator=(const TLoadPipeline&) = delete;

    TMode Mode() const { return FMode; }
    // The chunk the job's thread fills.
    TLoadChunk& Filling() { return *FFilling; }
    // Hands the filled chunk to the loader thread and gives an empty one to
    // fill, waiting while `depth` chunks are already on their way; Inline,
    // loads it before it returns.
    void Submit();
    // Returns once every chunk handed over is loaded.
    void Wait();

  private:
    void Run();

    TLoad FLoad;
    TMode FMode;
    std::vector<std::unique_ptr<TLoadChunk>> FChunks;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TLoadChunk*> FFree;
    std::deque<TLoadChunk*> FQueued;
    TLoadChunk* FFilling = nullptr;
    // Chunks handed over and not yet loaded.
    std::size_t FInFlight = 0;
    bool FQuit = false;
    std::thread FThread;
};

}  // namespace kestrava
