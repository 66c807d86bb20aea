// The settings of the query builder window that "options.ini" keeps beside
// the SQL generator's: how the builder behaves, looks, and fills its
// metadata and query trees. Each field has the file's default; the integer
// settings index the item lists of options_messages.h.
//
// Plain values; safe from any thread.
#pragma once

#include <QString>

#include "widgets/querybuilder/query_generator.h"

namespace kestrava::shell {

// Section "Behavior".
struct TBehaviorOptions {
    // Text that is no SELECT puts the builder to sleep instead of failing.
    bool AllowSleepMode = true;
    bool ParsingErrorOnUnknownObjects = false;
    bool operator==(const TBehaviorOptions&) const = default;
};

// Section "Common".
struct TVisualOptions {
    bool ShowTreePane = false;
    bool ShowMetadataTreePane = true;
    bool ShowColumnsPane = true;
    int SplitVertical = 2;
    int SplitHorizontal = 6;
    int BorderWidth = 3;
    int BorderStyle = 0;     // BorderStyleItems()
    int BkDarkness = 0;      // BkDarknessItems()
    int TabStyle = 0;        // TabStyleItems()
    int AddObjectStyle = 0;  // AddObjectStyleItems()
    int LinkPainter = 1;     // LinkPainterItems(): 1 is the MS Access style
    bool operator==(const TVisualOptions&) const = default;
};

// Section "TreePane": the query tree.
struct TQueryTreeOptions {
    bool ShowFields = true;
    bool ShowObjects = true;
    QString FieldsCaption = QStringLiteral("Expressions");
    QString ObjectsCaption = QStringLiteral("Objects");
    QString UnionsCaption = QStringLiteral("Unions");
    bool ExpandFields = false;
    bool ExpandObjects = false;
    bool ExpandSubqueries = true;
    bool ExpandUnions = true;
    bool operator==(const TQueryTreeOptions&) const = default;
};

// Section "MetadataTreePane".
struct TMetadataTreeOptions {
    int GroupingType = 6;  // GroupingTypeItems(): database, schema, object type
    bool ShowUserTables = true;
    bool ShowUserViews = true;
    bool ShowUserProcedures = true;
    bool ShowUserSynonyms = true;
    bool ShowSystemTables = false;
    bool ShowSystemViews = false;
    bool ShowSystemProcedures = false;
    bool ShowSystemSynonyms = false;
    bool operator==(const TMetadataTreeOptions&) const = default;
};

// What the options dialog sets on the builder itself.
struct TQueryBuilderOptions {
    TBehaviorOptions Behavior;
    TVisualOptions Common;
    TQueryTreeOptions TreePane;
    TMetadataTreeOptions MetadataTreePane;
    bool operator==(const TQueryBuilderOptions&) const = default;
};

// Everything "options.ini" holds. The generator's part is kept as the file
// has it: word wrap and the margin apart (the generator itself knows only a
// margin, 0 for no wrap), and no order-list line breaks.
struct TQueryBuilderStoredOptions {
    TQueryBuilderOptions Builder;
    // Section "Builder".
    bool WordWrap = true;
    int RightMargin = 80;
    bool ParenthesizeANDGroups = true;
    bool ParenthesizeSingleCriterion = false;
    // Sections "MainQuery", "Subqueries", "DerivedQueries".
    TStatementLayout MainQuery;
    TStatementLayout Subqueries;
    TStatementLayout DerivedQueries;
    bool operator==(const TQueryBuilderStoredOptions&) const = default;

    // Sets the generator's layouts, margin (0 without word wrap) and
    // parenthesis rules; its identifier quoting is the connection's and
    // stays.
    void ApplyTo(TSQLGeneratorOptions& generator) const;
};

}  // namespace kestrava::shell
