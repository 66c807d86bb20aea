/*
 * Drives the Application target without a database: the tests set the host's field names, pass the
 * resulting list to SetFieldsList, start a load and look at the text given to the handler. They
 * also check which transformations and key operations are refused, and that the module factory
 * knows this kind.
 */
#include "engine/targets/application_target.h"

#include <gtest/gtest.h>

#include "engine/targets/target_modules.h"

namespace kestrava {
namespace {

TEST(ApplicationTarget, FieldsComeFromTheHostsNames) {
    TApplicationImporterDM module;
    module.ApplicationTargetFields = "Id\t\"Full Name\"\tCity";
    const TZUBFieldDefs fields = module.GetFieldsForTable("ignored");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].FieldName, "Full Name");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(fields[i].FieldNo, static_cast<int>(i) + 1);
        EXPECT_EQ(fields[i].DataType, "STRING");
        EXPECT_EQ(fields[i].ValFieldType, TZubFieldType::dftString);
        EXPECT_EQ(fields[i].MappingType, TFieldMapingType::fmtNotMapped);
    }
    // With no names at all the result is an empty list, not one field with an empty name.
    module.ApplicationTargetFields.clear();
    EXPECT_TRUE(module.GetFieldsForTable("t").empty());
}

TEST(ApplicationTarget, RowIsTabJoinedWithNullsEmpty) {
    TApplicationImporterDM module;
    module.ApplicationTargetFields = "A\tB\tC";
    TZUBFieldDefs fields = module.GetFieldsForTable("");
    // The module works on this list from here on, so the values written into `fields` below are
    // what LoadData reads.
    module.SetFieldsList(fields, "");
    QStringList rows;
    module.SetonWriteData([&](const QString& row) { rows << row; });
    QString error;
    // No connection was set, so this passes because the module's default transformation is ttADD.
    ASSERT_TRUE(module.StartLoad({}, error)) << error.toStdString();

    fields[0].StrValue = "1";
    fields[1].StrValue = "stale";
    // The null flag must win over the text: "stale" may not appear in the row.
    fields[1].ValueIsNull = true;
    fields[2].StrValue = "x\ty";
    for (TZUBFieldDef& f : fields) {
        EXPECT_TRUE(module.AssignFieldValue(f));
    }
    EXPECT_TRUE(module.LoadData());
    // Values are handed over as they are, a TAB inside one included.
    EXPECT_EQ(rows, QStringList({"1\t\tx\ty"}));
}

// A host that takes no rows still has every row accepted, values as they
// are.
TEST(ApplicationTarget, RowsWithoutAHandlerAreAccepted) {
    TApplicationImporterDM module;
    module.ApplicationTargetFields = "A\tB";
    TZUBFieldDefs fields = module.GetFieldsForTable("");
    module.SetFieldsList(fields, "");
    QString error;
    ASSERT_TRUE(module.StartLoad({}, error)) << error.toStdString();
    fields[0].StrValue = "1";
    fields[1].StrValue = "x";
    for (const TZUBFieldDef& f : fields) {
        EXPECT_TRUE(module.TakesEveryValue(f));
    }
    EXPECT_TRUE(module.LoadData());
    // A load without a handler must not leave a report behind either.
    EXPECT_FALSE(module.HasReport());
}

TEST(ApplicationTarget, OnlyAddingIsSupported) {
    // ttADDONLY is refused as well, although it adds rows too: StartLoad compares with ttADD
    // alone.
    for (TTransformationType t : {TTransformationType::ttADDONLY, TTransformationType::ttADDUPDATE,
                                  TTransformationType::ttUPDATE, TTransformationType::ttDELETE}) {
        TApplicationImporterDM module;
        TWriterConnection c;
        c.ConnectionType = TDataTargetType::dtApplication;
        c.TransformationType = t;
        module.SetConnection(c);
        module.ApplicationTargetFields = "A";
        TZUBFieldDefs fields = module.GetFieldsForTable("");
        // A key field is present, so the refusal cannot come from a missing key.
        fields[0].Key = true;
        module.SetFieldsList(fields, "");
        QString error;
        // The refusal comes back through the return value and `error`, not as an exception.
        EXPECT_FALSE(module.StartLoad({}, error));
        EXPECT_EQ(error, "The Application target can only add records");
    }
}

TEST(ApplicationTarget, KeyOperationsFailWithALogLine) {
    TApplicationImporterDM module;
    std::vector<TLogMessage> log;
    module.SetonWriteToLog([&](const TLogMessage& m) { log.push_back(m); });
    EXPECT_FALSE(module.CheckUpdateKey());
    EXPECT_FALSE(module.UpdateData());
    EXPECT_FALSE(module.DeleteData());
    // One line for each of the three calls, so no refusal is silent or logged twice.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].Status, "Error");
}

TEST(TargetModules, CreatesTheModuleOfAKindOrNone) {
    // The cast checks the concrete class, since a non-null pointer alone would also accept another
    // module. Has and Create must agree for a kind.
    EXPECT_NE(dynamic_cast<TApplicationImporterDM*>(
                  TTargetModules::Create(TDataTargetType::dtApplication).get()),
              nullptr);
    EXPECT_TRUE(TTargetModules::Has(TDataTargetType::dtApplication));
    EXPECT_EQ(TTargetModules::Create(TDataTargetType::dtNone), nullptr);
    EXPECT_FALSE(TTargetModules::Has(TDataTargetType::dtNone));
}

}  // namespace
}  // namespace kestrava
