#include "engine/targets/load_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "engine/targets/testing/scoped_one_core.h"

namespace kestrava {
namespace {

// A database in miniature: a piece goes in whole unless it holds a refused
// row; with `namesRow` it names the first refused row, as some do.
struct PieceLoader {
    std::set<std::size_t> refused;
    bool namesRow = false;
    std::vector<int> loads;  // per row, how often it went in
    std::vector<int> rejections;
    int tries = 0;

    explicit PieceLoader(std::size_t rows) : loads(rows), rejections(rows) {}

    TPieceResult operator()(std::size_t from, std::size_t to, std::size_t& refusedAt) {
        ++tries;
        const auto bad = refused.lower_bound(from);
        if (bad == refused.end() || *bad >= to) {
            for (std::size_t r = from; r < to; ++r) {
                ++loads[r];
            }
            return TPieceResult::Settled;
        }
        if (to - from == 1) {
            ++rejections[from];
        } else if (namesRow) {
            refusedAt = *bad;
        }
        return TPieceResult::Undone;
    }
};

// Every good row goes in once and every refused row is rejected once, the
// refused rows alone, at the ends or side by side, named or not; a refused
// row costs a few tries for each halving, and a second half that must hold
// it is split without a try of its own.
TEST(LoadInHalves, LoadsEachGoodRowOnceAndRejectsEachRefusedRowOnce) {
    constexpr std::size_t kRows = 500;
    const std::vector<std::set<std::size_t>> cases = {
        {}, {0}, {kRows - 1}, {250}, {0, 1}, {3, 400}, {7, 8, 9, 10}, {0, 499, 250, 125}};
    for (const bool namesRow : {false, true}) {
        for (const auto& refused : cases) {
            SCOPED_TRACE(::testing::Message() << "names the row " << namesRow << ", "
                                              << refused.size() << " refused, first "
                                              << (refused.empty() ? 0 : *refused.begin()));
            PieceLoader db(kRows);
            db.refused = refused;
            db.namesRow = namesRow;
            EXPECT_EQ(LoadInHalves(0, kRows, db), !refused.empty());
            for (std::size_t r = 0; r < kRows; ++r) {
                EXPECT_EQ(db.loads[r], refused.count(r) ? 0 : 1) << r;
                EXPECT_EQ(db.rejections[r], refused.count(r) ? 1 : 0) << r;
            }
        }
    }
    // The whole piece, then per halving its good half only: the half known
    // to hold the row is never tried whole.
    PieceLoader last(kRows);
    last.refused = {kRows - 1};
    LoadInHalves(0, kRows, last);
    EXPECT_EQ(last.tries, 1 + 9 + 1);
    // Named: the piece, the rows before it and the row alone.
    PieceLoader named(kRows);
    named.refused = {250};
    named.namesRow = true;
    LoadInHalves(0, kRows, named);
    EXPECT_EQ(named.tries, 4);
}

// A database that takes a piece in statements of `statement` rows and, of a
// refused piece, keeps the statements before the refused one (as MariaDB's
// arrays): the rows it kept are not sent again, only the refused
// statement's rows are halved, and each row still goes in once or is
// rejected once. Where the database also names the refused row, the rows
// of its statement before it go again once, with no halving.
TEST(LoadInHalves, RowsADatabaseKeepsOfARefusedPieceAreNotSentAgain) {
    constexpr std::size_t kRows = 500;
    constexpr std::size_t kStatement = 100;
    const std::vector<std::set<std::size_t>> cases = {{0},       {kRows - 1},    {99, 100},
                                                      {250},     {3, 400},       {0, 499, 250, 125},
                                                      {0, 1, 2}, {350, 351, 399}};
    for (const bool namesRow : {false, true}) {
        for (const auto& refused : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "names the row " << namesRow << ", " << refused.size()
                         << " refused, first " << *refused.begin());
            PieceLoader db(kRows);
            db.refused = refused;
            db.namesRow = namesRow;
            std::size_t sent = 0;
            const auto keeping = [&](std::size_t from, std::size_t to, std::size_t& refusedAt,
                                     TKeptRows& kept) {
                const auto bad = refused.lower_bound(from);
                if (bad == refused.end() || *bad >= to || to - from == 1) {
                    sent += to - from;
                    return db(from, to, refusedAt);
                }
                ++db.tries;
                // The statements before the refused row's stay; the rows after
                // its statement are not sent.
                const std::size_t statementFrom = from + (*bad - from) / kStatement * kStatement;
                for (std::size_t r = from; r < statementFrom; ++r) {
                    ++db.loads[r];
                }
                sent += std::min(to, statementFrom + kStatement) - from;
                kept = {statementFrom, std::min(to, statementFrom + kStatement)};
                if (db.namesRow) {
                    refusedAt = *bad;
                }
                return TPieceResult::Undone;
            };
            EXPECT_TRUE(LoadInHalves(0, kRows, keeping));
            for (std::size_t r = 0; r < kRows; ++r) {
                EXPECT_EQ(db.loads[r], refused.count(r) ? 0 : 1) << r;
                EXPECT_EQ(db.rejections[r], refused.count(r) ? 1 : 0) << r;
            }
            // The rows once, and each refused row's statement a few times over;
            // named, once more at most.
            EXPECT_LE(sent, kRows + refused.size() * (namesRow ? 1 : 3) * kStatement);
        }
    }
}

// A chunk's values made a few rows at a time are those made at once, the
// rows not yet asked for stay unmade, and a cleared chunk starts again.
TEST(LoadChunk, ResolvesRowsAsTheyAreAskedFor) {
    constexpr std::size_t kWidth = 3;
    const TLoadChunk::TNumberValue number = [](const QByteArray& text, int kind) {
        return db::Value::text(QString::number(kind) + u':' + QString::fromUtf8(text));
    };
    const auto fill = [](TLoadChunk& c) {
        for (std::size_t row = 0; row < 4; ++row) {
            c.records.push_back(std::int64_t(row + 1));
            const std::size_t at = row * kWidth;
            c.SetUtf8Text(at, row == 1 ? QString() : QStringLiteral("ü%1").arg(row));
            c.SetNumber(at + 1, QString::number(10 * row), 2);
            if (row % 2) {
                c.SetValue(at + 2, db::Value::integer(qint64(row)));
            } else {
                c.SetText(at + 2, QStringLiteral("w%1").arg(row));
            }
        }
    };
    const auto texts = [](const TLoadChunk& c, std::size_t rows) {
        QStringList out;
        for (std::size_t i = 0; i < rows * kWidth; ++i) {
            const db::Value& v = c.values[i];
            out << (v.isNull() ? QStringLiteral("null") : v.toText());
        }
        return out;
    };
    TLoadChunk whole;
    fill(whole);
    whole.Resolve(number, kWidth);
    const QStringList want = texts(whole, 4);
    EXPECT_EQ(want.join(u'|'), QStringLiteral("ü0|2:0|w0||2:10|1|ü2|2:20|w2|ü3|2:30|3"));

    TLoadChunk steps;
    for (int round = 0; round < 2; ++round) {
        fill(steps);
        steps.Resolve(number, kWidth, 1);
        EXPECT_EQ(steps.Resolved(), 1u);
        EXPECT_TRUE(steps.values[kWidth].isNull());
        steps.Resolve(number, kWidth, 1);
        steps.Resolve(number, kWidth, 3);
        steps.Resolve(number, kWidth, 9);
        EXPECT_EQ(steps.Resolved(), 4u);
        EXPECT_EQ(texts(steps, 4), want) << "round " << round;
        steps.clear();
        EXPECT_EQ(steps.Resolved(), 0u);
    }
}

// A thread bound to one processor loads inline, one that may run on more
// has a loader thread; the processors it had are its own again afterwards.
TEST(LoadPipeline, ModeFollowsTheProcessorsTheThreadMayRunOn) {
    {
        testing::ScopedOneCore one;
        ASSERT_TRUE(one.ok());
        EXPECT_EQ(TLoadPipeline::ModeForThisThread(), TLoadPipeline::TMode::Inline);
        if (one.before() < 2) {
            GTEST_SKIP() << "this process may run on one processor only";
        }
    }
    EXPECT_EQ(TLoadPipeline::ModeForThisThread(), TLoadPipeline::TMode::Threaded);
}

// Both modes load every chunk handed over once, in order, with its rows as
// filled and its flags, and hand back empty chunks to fill; inline on the
// job's thread before Submit returns, threaded on a thread of its own, all
// of them loaded by Wait.
TEST(LoadPipeline, BothModesLoadEveryChunkInOrder) {
    using TMode = TLoadPipeline::TMode;
    for (const TMode mode : {TMode::Inline, TMode::Threaded}) {
        SCOPED_TRACE(mode == TMode::Inline ? "inline" : "threaded");
        const std::thread::id job = std::this_thread::get_id();
        std::vector<std::int64_t> loaded;
        std::vector<bool> ends;
        std::set<std::thread::id> threads;
        std::size_t submitted = 0;
        bool loadedBeforeReturn = true;
        TLoadPipeline pipeline(
            [&](TLoadChunk& c) {
                threads.insert(std::this_thread::get_id());
                c.Resolve([](const QByteArray&, int) { return db::Value(); }, 1);
                for (std::size_t r = 0; r < c.rows(); ++r) {
                    EXPECT_EQ(c.values[r].toText(), QString::number(c.records[r]));
                }
                loaded.insert(loaded.end(), c.records.begin(), c.records.end());
                ends.push_back(c.endBatch);
            },
            2, mode);
        EXPECT_EQ(pipeline.Mode(), mode);
        std::int64_t record = 0;
        for (int chunk = 0; chunk < 7; ++chunk) {
            TLoadChunk& c = pipeline.Filling();
            EXPECT_EQ(c.rows(), 0u);
            for (int r = 0; r < 1 + chunk % 3; ++r) {
                c.records.push_back(++record);
                c.SetUtf8Text(c.rows() - 1, QString::number(record));
            }
            c.endBatch = chunk == 6;
            pipeline.Submit();
            ++submitted;
            if (mode == TMode::Inline) {
                loadedBeforeReturn = loadedBeforeReturn && ends.size() == submitted;
            }
        }
        pipeline.Wait();
        ASSERT_EQ(ends.size(), submitted);
        EXPECT_TRUE(loadedBeforeReturn);
        std::vector<std::int64_t> want(static_cast<std::size_t>(record));
        std::iota(want.begin(), want.end(), 1);
        EXPECT_EQ(loaded, want);
        EXPECT_EQ(std::count(ends.begin(), ends.end(), true), 1);
        EXPECT_TRUE(ends.back());
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(*threads.begin() == job, mode == TMode::Inline);
    }
}

}  // namespace
}  // namespace kestrava
