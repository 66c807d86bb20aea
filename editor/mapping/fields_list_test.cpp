/*
 * Checks the fields list through its public interface: sorting, the defaults for new rows, the
 * copying of stored rows into the field definitions, and the texts, colours and panel flags
 * derived from a row. Each test builds its own list, opens it and appends rows made by the Row
 * helper. Sorting runs as a parameterised test over a table of cases, and two others loop over a
 * local table.
 */
#include "editor/mapping/fields_list.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QSignalSpy>

namespace kestrava::editor {
namespace {

// Starts from NewRow, so IfError is filled and IfNull is empty, which leaves the null policy to
// AppendRow.
TFieldRow Row(int no, const char* field, const char* type = "Not Mapped") {
    TFieldRow r = TFieldsList::NewRow();
    r.No = no;
    r.Field = QString::fromUtf8(field);
    r.MappingType = QString::fromUtf8(type);
    return r;
}

QStringList FieldOrder(const TFieldsList& list) {
    QStringList names;
    for (const TFieldRow& r : list.Rows()) {
        names << r.Field;
    }
    return names;
}

// One sort to run, with the field names expected from top to bottom afterwards.
struct SortCase {
    const char* name;
    TFieldsList::Column column;
    Qt::SortOrder order;
    QStringList expected;
};

class FieldsListSortTest : public ::testing::TestWithParam<SortCase> {};

// Rows: 1 "b" (PK), 2 "B", 3 "a" (PK), 4 "c"; the sort reorders the rows.
TEST_P(FieldsListSortTest, SortsInPlace) {
    const SortCase& c = GetParam();
    TFieldsList list;
    list.Open();
    for (TFieldRow r : {Row(1, "b"), Row(2, "B"), Row(3, "a"), Row(4, "c")}) {
        // Rows 1 and 3 become keys, giving two pairs of equal values for the stability cases.
        r.PK = r.No % 2 == 1;
        list.AppendRow(r);
    }
    // AppendRow has left the last row current, so "a" is chosen explicitly to see whether the
    // current row follows its record.
    list.SetCurrent(2);  // "a"
    // Goes through the model's sort override, which checks the column and forwards to Sort.
    list.sort(c.column, c.order);
    EXPECT_EQ(FieldOrder(list), c.expected);
    EXPECT_EQ(list.Row(list.Current()).Field, "a");
}

const SortCase kSortCases[] = {
    {"FieldAscendingCaseSensitive", TFieldsList::cField, Qt::AscendingOrder,
     {"B", "a", "b", "c"}},
    {"FieldDescending", TFieldsList::cField, Qt::DescendingOrder, {"c", "b", "a", "B"}},
    {"NoDescending", TFieldsList::cNo, Qt::DescendingOrder, {"c", "a", "B", "b"}},
    // Equal values keep their order.
    {"PkAscendingIsStable", TFieldsList::cPK, Qt::AscendingOrder, {"B", "c", "b", "a"}},
    {"PkDescendingIsStable", TFieldsList::cPK, Qt::DescendingOrder, {"b", "a", "B", "c"}},
};

// The case name becomes part of the test name, where googletest accepts no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FieldsListSortTest, ::testing::ValuesIn(kSortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldsListTest, NewRowRules) {
    struct Case {
        bool pk, mandatory;
        const char* ifNull;
        const char* expected;
    };
    // Either flag alone is enough for "Reject", and the last case shows that a policy already
    // given is kept even for a key.
    for (const Case& c : {Case{true, false, "", "Reject"}, Case{false, true, "", "Reject"},
                          Case{false, false, "", "Ignore"},
                          Case{true, false, "Set To Default", "Set To Default"}}) {
        TFieldsList list;
        list.Open();
        TFieldRow r = Row(1, "F");
        r.PK = c.pk;
        r.Mandatory = c.mandatory;
        r.IfNull = QString::fromUtf8(c.ifNull);
        // The helper fills both texts, so they are cleared here to make AppendRow supply the
        // defaults.
        r.MappingType.clear();
        r.IfError.clear();
        list.AppendRow(r);
        EXPECT_EQ(list.Row(0).IfNull, c.expected);
        EXPECT_EQ(list.Row(0).MappingType, "Not Mapped");
        EXPECT_EQ(list.Row(0).IfError, "Set To Null");
    }
    EXPECT_EQ(TFieldsList::NewRow().MappingType, "Not Mapped");
    EXPECT_EQ(TFieldsList::NewRow().IfError, "Set To Null");
}

TEST(FieldsListTest, AStoredRowReachesItsFieldDefinition) {
    TFieldsList list;
    // The definitions must exist before rows are stored, because copying skips a No beyond their
    // number.
    list.FieldDefs().resize(2);
    list.Open();
    list.AppendRow(Row(1, "A"));
    list.AppendRow(Row(2, "B"));
    list.AppendRow(Row(7, "Outside"));
    // Created after the three appends, so their RowStored signals are not counted.
    QSignalSpy stored(&list, &TFieldsList::RowStored);

    EXPECT_TRUE(list.setData(list.index(1, TFieldsList::cMappedTo), QStringLiteral("[X]"),
                             Qt::EditRole));
    EXPECT_TRUE(list.setData(list.index(1, TFieldsList::cMappingType),
                             QStringLiteral("Mapped To"), Qt::EditRole));
    EXPECT_TRUE(list.setData(list.index(1, TFieldsList::cDateFormat),
                             QStringLiteral("YYYYMMDD"), Qt::EditRole));
    // A flag column accepts only the check-state role; the texts above use the edit role.
    EXPECT_TRUE(list.setData(list.index(1, TFieldsList::cKey), Qt::Checked, Qt::CheckStateRole));
    const TZUBFieldDef& b = list.FieldDefs()[1];
    EXPECT_EQ(b.MappedTo, "[X]");
    EXPECT_EQ(b.MappingType, TFieldMapingType::fmtMappedTo);
    EXPECT_EQ(b.Format, "YYYYMMDD");
    EXPECT_TRUE(b.Key);
    // Each of the four edits stores the whole row once.
    EXPECT_EQ(stored.count(), 4);
    // "SQL Script" of the panel is stored as the converter's "Script".
    list.setData(list.index(0, TFieldsList::cMappingType), QStringLiteral("SQL Script"),
                 Qt::EditRole);
    EXPECT_EQ(list.Row(0).MappingType, "Script");
    EXPECT_EQ(list.FieldDefs()[0].MappingType, TFieldMapingType::fmtScript);
    // A row outside the definitions changes none.
    list.setData(list.index(2, TFieldsList::cMappedTo), QStringLiteral("[Y]"), Qt::EditRole);
    EXPECT_EQ(list.FieldDefs()[0].MappedTo, "");
    // Read-only columns are not edited.
    EXPECT_FALSE(list.setData(list.index(0, TFieldsList::cField), QStringLiteral("Z"),
                              Qt::EditRole));
    EXPECT_FALSE(list.flags(list.index(0, TFieldsList::cDBDefault)) & Qt::ItemIsEditable);
    EXPECT_TRUE(list.flags(list.index(0, TFieldsList::cDefault)) & Qt::ItemIsEditable);
    // While the editor changes many rows, storing copies nothing.
    list.SetStopFlicking(true);
    TFieldRow a = list.Row(0);
    a.MappedTo = QStringLiteral("[Q]");
    // The row itself is still replaced; only its copy into the definition is held back.
    list.PostRow(0, a);
    EXPECT_EQ(list.FieldDefs()[0].MappedTo, "");
}

TEST(FieldsListTest, MappedRowsAreBlueAndTitles) {
    TFieldsList list;
    list.Open();
    list.AppendRow(Row(1, "A", "Not Mapped"));
    list.AppendRow(Row(2, "B", "Sql Function"));
    list.AppendRow(Row(3, "C", "not mapped"));
    // Column 1 is the field name, but the colour depends on the row alone. The third row shows
    // that the mapping type is compared without regard to case.
    EXPECT_FALSE(list.data(list.index(0, 1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(list.data(list.index(1, 1), Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));
    EXPECT_FALSE(list.data(list.index(2, 1), Qt::ForegroundRole).isValid());
    EXPECT_EQ(list.headerData(TFieldsList::cLength, Qt::Horizontal, Qt::DisplayRole),
              "Size/Precision");
    EXPECT_EQ(list.headerData(TFieldsList::cExpression, Qt::Horizontal, Qt::DisplayRole),
              "Calculation");
    // The model has 18 columns and the grid's order leaves out Notes.
    EXPECT_EQ(TFieldsList::GridColumns().size(), 17u);
}

TEST(FieldsListTest, PanelVisibility) {
    struct Case {
        const char* type;
        int no;
        TPanelVisibility expected;
    };
    // The flags stand in the order source field, expression, date format, error group, SQL memo,
    // mapping group. The last case repeats the first with No 0, which turns off only the mapping
    // group.
    for (const Case& c : {
             Case{"Mapped To", 1, {true, false, true, true, false, true}},
             Case{"CALCULATED", 2, {false, true, true, true, false, true}},
             Case{"Sql Function", 3, {false, false, false, false, true, true}},
             Case{"SQL FUNCTION", 3, {false, false, false, false, true, true}},
             Case{"Not Mapped", 4, {false, false, true, true, false, true}},
             Case{"Mapped To", 0, {true, false, true, true, false, false}},
         }) {
        EXPECT_EQ(PanelVisibility(Row(c.no, "F", c.type)), c.expected) << c.type << c.no;
    }
}

}  // namespace
}  // namespace kestrava::editor
