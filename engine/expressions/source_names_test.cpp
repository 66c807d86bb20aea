#include "engine/expressions/source_names.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(RewriteSourceNamesTest, Cases) {
    struct Case {
        const char* what;
        QStringList names;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"quoted and bare",
         {"Name", "Price"},
         "\"Price\" > 10 and Price < 20",
         "GetSFS(1) > 10 and GetSFF(1) < 20"},
        {"case ignored",
         {"Price"},
         "price + PRICE + \"pRiCe\"",
         "GetSFF(0) + GetSFF(0) + GetSFS(0)"},
        {"not inside a longer identifier",
         {"ID"},
         "ORDERID + ID + IDX + ID2",
         "ORDERID + GetSFF(0) + IDX + ID2"},
        {"string literals untouched",
         {"ID"},
         "'ID' + ID + 'it''s ID'",
         "'ID' + GetSFF(0) + 'it''s ID'"},
        {"longest name wins",
         {"Order", "Order Date"},
         "Order Date + Order",
         "GetSFF(1) + GetSFF(0)"},
        {"inserted text not scanned again", {"GetSFF", "X"}, "X + GetSFF", "GetSFF(1) + GetSFF(0)"},
        {"first of equal names", {"A", "a"}, "A", "GetSFF(0)"},
        {"a digit name is whole", {"1"}, "F1 + 1 + 10", "F1 + GetSFF(0) + 10"},
        {"a quote that opens no name is kept", {"A"}, "\"B\" + A\"", "\"B\" + GetSFF(0)\""},
        {"unterminated literal copied", {"A"}, "A + 'A", "GetSFF(0) + 'A"},
        {"name with non-letters", {"#Qty"}, "x#Qty*2", "xGetSFF(0)*2"},
        {"no names", {}, "A + B", "A + B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RewriteSourceNames(QString::fromUtf8(c.text), c.names),
                  QString::fromUtf8(c.expected));
    }
}

}  // namespace
}  // namespace kestrava
