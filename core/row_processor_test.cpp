/*
 * Checks how a row processor hands rows, ids and finish calls to its outputs, and how it writes
 * log entries. Recording outputs append to one journal per test, so a single list shows who was
 * called, in which order and with which PID. The failure tests read the same journal to see how
 * far the chain got before the exception. The logging tests reach the protected helpers through a
 * small derived class.
 */
#include "core/row_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kestrava {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records every call it receives, with the PID it held at that moment.
class RecordingProcessor : public TTrO {
  public:
    RecordingProcessor(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}

    void SetData(const TTrValues& Value) override {
        // Recorded before the possible throw, so a refused row still leaves its line in the
        // journal.
        journal_.push_back(name_ + ".SetData pid=" + std::to_string(PID) +
                           " fields=" + std::to_string(Value.size()));
        if (throwOnData) {
            throw std::runtime_error("row refused");
        }
    }
    void Finish() override { journal_.push_back(name_ + ".Finish"); }

    bool throwOnData = false;

  private:
    std::string name_;
    // A reference, so the journal must outlive the processor; the tests declare it first.
    std::vector<std::string>& journal_;
};

// Exposes the log helpers that derived processors use.
class LoggingProcessor : public TTrO {
  public:
    using TTrO::InternalSimpleWriteToLog;
    using TTrO::InternalWriteToLog;
};

// Two fields, which is where the "fields=2" in the expected journal lines comes from.
TTrValues OneRow() {
    return {TTrValue{0, QStringLiteral("A"), QStringLiteral("1"), false},
            TTrValue{1, QStringLiteral("B"), QString(), true}};
}

TEST(RowProcessor, WithoutOutputsSetDataAndFinishDoNothing) {
    // With no outputs the empty id list is long enough (0 is not less than 0), so nothing throws.
    TTrO p;
    p.SetData(OneRow());
    p.SetInputs(OneRow());
    p.Finish();
    EXPECT_EQ(p.PID, 0);
    EXPECT_EQ(p.MapObject, nullptr);
}

TEST(RowProcessor, OutputsGetTheirParameterIdBeforeTheRowInOrder) {
    std::vector<std::string> journal;
    RecordingProcessor first("first", journal), second("second", journal);
    TTrO p;
    p.Outputs = {&first, &second};
    p.IParamerIds = {7, 9};

    p.SetData(OneRow());
    // An empty row is forwarded too; its "fields=0" tells these journal lines from those of
    // SetData.
    p.SetInputs({});
    p.Finish();

    EXPECT_THAT(journal,
                ElementsAre("first.SetData pid=7 fields=2", "second.SetData pid=9 fields=2",
                            "first.SetData pid=7 fields=0", "second.SetData pid=9 fields=0",
                            "first.Finish", "second.Finish"));
}

TEST(RowProcessor, ShortParameterListFailsBeforeAnyOutputRuns) {
    std::vector<std::string> journal;
    RecordingProcessor first("first", journal), second("second", journal);
    TTrO p;
    p.Outputs = {&first, &second};
    // One id for two outputs: the first output has its id, yet it must not run either.
    p.IParamerIds = {7};

    EXPECT_THROW(p.SetData(OneRow()), std::out_of_range);
    EXPECT_THROW(p.SetInputs(OneRow()), std::out_of_range);
    EXPECT_THAT(journal, IsEmpty());
    // Still the initial 0 and not 7, so the length check came before the first PID was assigned.
    EXPECT_EQ(first.PID, 0);
}

TEST(RowProcessor, MissingOutputFailsClearly) {
    std::vector<std::string> journal;
    RecordingProcessor first("first", journal);
    TTrO p;
    // The null stands behind a valid output, so an empty journal shows that the whole list is
    // checked before the first call. Two ids are given to get past the length check, which comes
    // earlier and throws another type.
    p.Outputs = {&first, nullptr};
    p.IParamerIds = {1, 2};

    EXPECT_THROW(p.SetData(OneRow()), std::invalid_argument);
    EXPECT_THROW(p.Finish(), std::invalid_argument);
    EXPECT_THAT(journal, IsEmpty());
}

TEST(RowProcessor, FailingOutputStopsTheLoop) {
    std::vector<std::string> journal;
    RecordingProcessor first("first", journal), second("second", journal);
    first.throwOnData = true;
    TTrO p;
    p.Outputs = {&first, &second};
    p.IParamerIds = {1, 2, 3};  // extra ids are allowed

    EXPECT_THROW(p.SetData(OneRow()), std::runtime_error);
    // The second output is never reached, and the exception arrives with its own type.
    EXPECT_THAT(journal, ElementsAre("first.SetData pid=1 fields=2"));
}

TEST(RowProcessor, PrepareClearsTheRunFlags) {
    TTrO p;
    // These flags start out false, so they are raised first to make the reset visible.
    p.AbortExecution = true;
    p.Rejected = true;
    p.Discarded = true;
    EXPECT_TRUE(p.Prepare());
    EXPECT_FALSE(p.AbortExecution);
    EXPECT_FALSE(p.Rejected);
    EXPECT_FALSE(p.Discarded);
}

TEST(RowProcessor, SimpleLogWithoutEventOnlyUpdatesTheEntry) {
    LoggingProcessor p;
    p.GLM.ObjectName = QStringLiteral("orders.csv");
    p.InternalSimpleWriteToLog(QStringLiteral("Warning"), QStringLiteral("short line"));
    EXPECT_EQ(p.GLM.Status, QStringLiteral("Warning"));
    EXPECT_EQ(p.GLM.MessageText, QStringLiteral("short line"));
    EXPECT_EQ(p.GLM.ObjectName, QStringLiteral("orders.csv"));
}

TEST(RowProcessor, SimpleLogKeepsTheOtherFieldsOfTheEntry) {
    LoggingProcessor p;
    std::vector<TLogMessage> written;
    // Stores a copy of each entry. Both calls reuse GLM, so keeping a pointer to it would show the
    // second message twice.
    p.SetonWriteToLog([&](const TLogMessage& m) { written.push_back(m); });
    p.GLM.ObjectName = QStringLiteral("Reader");
    p.GLM.FieldNo = 3;

    p.InternalSimpleWriteToLog(QStringLiteral("Error"), QStringLiteral("first"));
    p.InternalSimpleWriteToLog(QStringLiteral("Information"), QStringLiteral("second"));

    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].Status, QStringLiteral("Error"));
    EXPECT_EQ(written[0].MessageText, QStringLiteral("first"));
    EXPECT_EQ(written[1].Status, QStringLiteral("Information"));
    // Set once before both calls and still there in the second entry, because the helper changes
    // only Status and MessageText.
    EXPECT_EQ(written[1].ObjectName, QStringLiteral("Reader"));
    EXPECT_EQ(written[1].FieldNo, 3);
}

}  // namespace
}  // namespace kestrava
