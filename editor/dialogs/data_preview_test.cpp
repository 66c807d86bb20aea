// The data preview over real jobs from a CSV file into SQLite, set up as the
// mapping editor sets it up: the header rows and fixed columns, the rejected
// marks, "Records to Show", and a target that the preview leaves untouched.
#include "editor/dialogs/data_preview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "engine/driver/zub_importer.h"
#include "uitesting/screenshot.h"
#include "widgets/grid/string_grid.h"
#include "widgets/progress/testing/orders_job.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::OrdersJob;
using unitest::Block;

class DataPreviewTest : public ::testing::Test {
  protected:
    // Shows a preview of `script` with "Records to Show" at `records` and
    // waits until its rows are in.
    void Preview(TDataPreviewFrm& frm, const OrdersJob& job, const QStringList& script,
                 int records = 100) {
        job.Prepare(frm.ZUBImp(), script);
        frm.ZUBImp().SetCheckData(true);
        frm.rseRecords->setValue(records);
        bool finished = false;
        const QMetaObject::Connection seen =
            QObject::connect(&frm, &TDataPreviewFrm::Finished, [&] { finished = true; });
        frm.show();
        const bool ended = QTest::qWaitFor([&] { return finished; }, 60000);
        QObject::disconnect(seen);
        ASSERT_TRUE(ended) << "the preview's rows";
        EXPECT_FALSE(frm.Running());
    }

    static QStringList Column(const TDataPreviewFrm& frm, int col, int fromRow, int toRow) {
        QStringList texts;
        for (int row = fromRow; row <= toRow; ++row)
            texts << frm.sg->Cell(col, row);
        return texts;
    }

    shell::TdmTools tools_;
};

TEST_F(DataPreviewTest, ShowsTheMappedRowsAndRejectedMarksWithoutTouchingTheTarget) {
    QStringList rows = OrdersJob::Rows(30);
    rows[4] = "5,,5.50";       // NAME is null: refused by its null policy
    rows[6] = "7,Seven,abc";   // AMOUNT is no number: refused by its error policy
    OrdersJob job(rows);
    const QString blocks = Block("ID", "Mapped To", "ID", {}) +
                           Block("NAME", "Mapped To", "NAME", {}, {}, {}, "Reject") +
                           Block("AMOUNT", "Mapped To", "AMOUNT", {}) +
                           Block("TAKEN", "Sql Function", "ID", "CURRENT_TIMESTAMP");
    TDataPreviewFrm frm;
    Preview(frm, job,
            job.Script(blocks, "INSERT INTO AUDIT VALUES ('before')",
                       "INSERT INTO AUDIT VALUES ('after')"));

    EXPECT_EQ(frm.sg->RowCount(), 9 + 30);
    EXPECT_EQ(frm.sg->ColCount(), 4 + 4);
    EXPECT_EQ(frm.sg->FixedRows(), 9);
    EXPECT_EQ(frm.sg->FixedCols(), 4);
    EXPECT_EQ(frm.rseRecords->value(), 30);
    EXPECT_EQ(frm.CancelBtn->isVisible(), false);
    EXPECT_EQ(frm.windowTitle(), "Data Preview");
    // The fixed columns' widths, or what their labels need.
    const int widths[] = {29, 45, 35, 51, 100};
    for (int c = 0; c < 5; ++c) {
        EXPECT_GE(frm.sg->ColWidth(c), widths[c]) << c;
        EXPECT_GT(frm.sg->ColWidth(c), frm.sg->fontMetrics().horizontalAdvance(frm.sg->Cell(c, 8)) + 6)
            << c;
    }
    EXPECT_EQ(frm.sg->ColWidth(0), 29);
    EXPECT_EQ(frm.sg->ColWidth(4), 100);

    // Header: number, name, type, length, scale, mapping, source, PK, null.
    EXPECT_EQ(Column(frm, 4, 0, 8),
              QStringList({"1", "ID", frm.sg->Cell(4, 2), frm.sg->Cell(4, 3), frm.sg->Cell(4, 4),
                           "Mapped To", "ID", "", "Not Null"}));
    EXPECT_EQ(frm.sg->Cell(4, 2), "INTEGER");
    EXPECT_EQ(frm.sg->Cell(5, 1), "NAME");
    EXPECT_EQ(frm.sg->Cell(6, 8), "Null");
    EXPECT_EQ(Column(frm, 7, 0, 8),
              QStringList({"4", "TAKEN", frm.sg->Cell(7, 2), frm.sg->Cell(7, 3), frm.sg->Cell(7, 4),
                           "Sql Function", "", "", "Null"}));
    EXPECT_EQ(Column(frm, 0, 8, 8) + Column(frm, 1, 8, 8) + Column(frm, 2, 8, 8) +
                  Column(frm, 3, 8, 8),
              QStringList({"", "Line No", "Block", "Rejected"}));

    // Data rows: line, source record, block, mark, then the values.
    EXPECT_EQ(Column(frm, 0, 9, 11), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Column(frm, 1, 9, 11), QStringList({"1", "2", "3"}));
    EXPECT_EQ(frm.sg->Cell(2, 9), "0");
    EXPECT_EQ(frm.sg->Cell(3, 9), "[   ]");
    EXPECT_EQ(frm.sg->Cell(4, 9), "1");
    EXPECT_EQ(frm.sg->Cell(5, 9), "Customer 1");
    EXPECT_EQ(frm.sg->Cell(6, 9), "1.5");
    // The refused rows are marked and still show their values.
    EXPECT_EQ(frm.sg->Cell(3, 13), "[ x ]");
    EXPECT_EQ(frm.sg->Cell(4, 13), "5");
    EXPECT_EQ(frm.sg->Cell(5, 13), "");
    EXPECT_EQ(frm.sg->Cell(6, 13), "5.5");
    EXPECT_EQ(frm.sg->Cell(3, 15), "[ x ]");
    EXPECT_EQ(frm.sg->Cell(5, 15), "Seven");
    int rejected = 0;
    for (const QString& mark : Column(frm, 3, 9, 38))
        rejected += mark == "[ x ]";
    EXPECT_EQ(rejected, 2);
    EXPECT_EQ(frm.sg->Cell(4, 38), "30");

    // Nothing ran on the target: no SQL before or after, no rows.
    EXPECT_EQ(job.Rows("SELECT COUNT(*) FROM AUDIT"), "0");
    EXPECT_EQ(job.Rows("SELECT COUNT(*) FROM ORDERS"), "0");
    EXPECT_TRUE(unitest::ReadFile(job.LogFile()).contains("Checking Data..."));

    frm.sg->SetCurrent(5, 13);
    testing::Screenshot(&frm, "data-preview");
    QTest::mouseClick(frm.OKBtn, Qt::LeftButton);
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.result(), QDialog::Accepted);
}

TEST_F(DataPreviewTest, RecordsToShowEndsTheRunAfterThatManyRows) {
    OrdersJob job(OrdersJob::Rows(30));
    TDataPreviewFrm frm;
    Preview(frm, job, job.Script(), 10);
    EXPECT_EQ(frm.sg->RowCount(), 9 + 10);
    EXPECT_EQ(frm.rseRecords->value(), 10);
    EXPECT_EQ(frm.sg->Cell(1, 18), "10");
    // The stop is the preview's own: the job did not fail for it.
    EXPECT_FALSE(unitest::ReadFile(job.LogFile()).contains("Execution Aborted"));
}

// A filter that cannot evaluate a row ends the run there; the dialog says
// so, with the filter as written and the record, instead of stopping short
// in silence.
TEST_F(DataPreviewTest, ARunThatFailsSaysWhyBelowTheRows) {
    QStringList rows = OrdersJob::Rows(30);
    rows[7] = "8,Eight,abc";
    OrdersJob job(rows);
    QStringList script = job.Script();
    script.insert(script.indexOf("DataSourceType=TEXT") + 1, "Filter=AMOUNT < 100");
    TDataPreviewFrm frm;
    Preview(frm, job, script, 205);
    EXPECT_EQ(frm.Model().RowCount(), 7);
    ASSERT_TRUE(frm.lblStopped->isVisible());
    EXPECT_TRUE(frm.lblStopped->text().startsWith(
        "The preview stopped after 7 row(s): Cannot execute filter AMOUNT < 100 at "
        "Record/Line:8 "))
        << frm.lblStopped->text().toStdString();
    testing::Screenshot(&frm, "data-preview-stopped");

    // Enter in "Records to Show" runs again and does not close the dialog;
    // a run that reaches its limit says nothing.
    bool finished = false;
    QObject::connect(&frm, &TDataPreviewFrm::Finished, [&] { finished = true; });
    QApplication::setActiveWindow(&frm);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    frm.rseRecords->setFocus();
    frm.rseRecords->selectAll();
    QTest::keyClicks(frm.rseRecords, "5");
    QTest::keyClick(frm.rseRecords, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000)) << "the second run's end";
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Model().RowCount(), 5);
    EXPECT_FALSE(frm.lblStopped->isVisible());
}

TEST_F(DataPreviewTest, ClosingDuringARunStopsItAndTheSizeIsKept) {
    OrdersJob job(OrdersJob::Rows(200000));
    {
        TDataPreviewFrm frm;
        job.Prepare(frm.ZUBImp(), job.Script());
        frm.ZUBImp().SetCheckData(true);
        frm.rseRecords->setValue(100000000);
        frm.show();
        frm.resize(900, 520);
        ASSERT_TRUE(QTest::qWaitFor([&] { return frm.Model().RowCount() > 0; }, 60000));
        ASSERT_TRUE(frm.Running());
        // OK stops the run after its current row and waits for it.
        QTest::mouseClick(frm.OKBtn, Qt::LeftButton);
        EXPECT_FALSE(frm.Running());
        EXPECT_FALSE(frm.isVisible());
    }
    // The next dialog opens at the size the last one had, at 100 records.
    TDataPreviewFrm next;
    next.show();
    EXPECT_EQ(next.size(), QSize(900, 520));
    EXPECT_EQ(next.rseRecords->value(), 100);
}

}  // namespace
}  // namespace kestrava::editor
