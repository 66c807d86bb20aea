/*
 * Runs a table of texts through RewriteSourceNames and compares each whole result with the one
 * expected. A row holds the source fields, the script text and the result, and the single loop at
 * the end does the work, so a new rule needs only a new row. The function keeps no state between
 * calls, so the order of the rows is free.
 */
#include "engine/expressions/source_names.h"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

TEST(RewriteSourceNamesTest, Cases) {
    struct Case {
        const char* what;
        // The position in this list is the number expected in GetSFS and GetSFF. The function
        // sorts its own copy longest first, yet Order Date at position 1 still gives GetSFF(1),
        // although it is tried before Order.
        QStringList names;
        const char* text;
        const char* expected;
    };
    // In x#Qty*2 the scan copies the identifier x and then tries #Qty: the name begins with a
    // symbol, so the x before it does not block the match. In F1 + 1 + 10 the name 1 matches only
    // the middle number, since F1 is passed over as one identifier and the 0 in 10 continues the
    // digit.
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
        {"comments copied as they are",
         {"A"},
         "A { don't A } + A (* A *) // A",
         "GetSFF(0) { don't A } + GetSFF(0) (* A *) // A"},
        {"not before a call",
         {"MONTH", "DT"},
         "Month(DT, 'DD/MM/YYYY') + Month (DT, 'DD') + MONTH",
         "Month(GetSFF(1), 'DD/MM/YYYY') + Month (GetSFF(1), 'DD') + GetSFF(0)"},
        {"not a declared variable or constant",
         {"I", "C", "X"},
         "var i: integer; s: string = 'x'; const C = 1; begin for i := 1 to C do s := s + X end;",
         "var i: integer; s: string = 'x'; const C = 1; begin for i := 1 to C do s := s + "
         "GetSFF(2) "
         "end;"},
        {"not Result in a program",
         {"RESULT"},
         "begin Result := RESULT end;",
         "begin Result := RESULT end;"},
        {"Result in a bare expression", {"RESULT"}, "RESULT * 2", "GetSFF(0) * 2"},
        {"not a word of the language",
         {"END", "DIV", "Q"},
         "begin Result := Q div 2 end;",
         "begin Result := GetSFF(2) div 2 end;"},
        {"not after a dot, nor an exception variable",
         {"MESSAGE", "E"},
         "begin try except on E: Exception do Result := E.Message + E . MESSAGE end end;",
         "begin try except on E: Exception do Result := E.Message + E . MESSAGE end end;"},
        {"not a routine or its parameters",
         {"F", "N", "V", "K"},
         "function F(n: integer; var v: string): integer; const K = 2; begin Result := n * K end; "
         "begin Result := F end;",
         "function F(n: integer; var v: string): integer; const K = 2; begin Result := n * K end; "
         "begin Result := F end;"},
        {"quoted names in a program",
         {"I"},
         "var i: integer; begin Result := \"I\" end;",
         "var i: integer; begin Result := GetSFS(0) end;"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, as EXPECT_EQ reports the same source line for them all and
        // lets the loop go on.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RewriteSourceNames(QString::fromUtf8(c.text), c.names),
                  QString::fromUtf8(c.expected));
    }
}

}  // namespace
}  // namespace kestrava
