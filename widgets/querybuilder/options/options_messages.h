// The texts of the query builder's options dialogs: captions, item lists of
// the choice boxes (their order is the value "options.ini" stores) and the
// message of "Save defaults".
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava::shell::options_messages {

// Four items for the stored values 0 to 3. The reader in options_store.cpp ignores a number above
// its own maximum, so a new item needs that maximum raised as well.
inline QStringList BorderStyleItems() {
    return {QStringLiteral("3D style"), QStringLiteral("Flat style"),
            QStringLiteral("Ultraflat style"), QStringLiteral("No border")};
}
// Positions 0 to 2 match the range that the store accepts for BkDarkness.
inline QStringList BkDarknessItems() {
    return {QStringLiteral("Light gray on White"), QStringLiteral("Dark gray on Light gray"),
            QStringLiteral("Light gray on Dark gray")};
}
// Three items for the TabStyle values 0 to 2. Moving one would give files already saved another
// meaning.
inline QStringList TabStyleItems() {
    return {QStringLiteral("Tabs"), QStringLiteral("Buttons"), QStringLiteral("Flat Buttons")};
}
// Positions 0 to 3 match the range of AddObjectStyle in the store.
inline QStringList AddObjectStyleItems() {
    return {QStringLiteral("Icon style"), QStringLiteral("Small Icon style"),
            QStringLiteral("List style"), QStringLiteral("Report style")};
}
// Positions 0 to 2. The default is 1, "MS Access style", and the dialog test looks for that text.
inline QStringList LinkPainterItems() {
    return {QStringLiteral("Simple style"), QStringLiteral("MS Access style"),
            QStringLiteral("SQL Server Enterpise Manager style")};
}
// Nine items for the stored values 0 to 8. For example, 3 is "Group by Database, Schema", and the
// default 6 is "Group by Database, Schema, Object Type".
inline QStringList GroupingTypeItems() {
    return {QStringLiteral("No grouping"),
            QStringLiteral("Group by Database"),
            QStringLiteral("Group by Object Type"),
            QStringLiteral("Group by Database, Schema"),
            QStringLiteral("Group by Database, Object Type"),
            QStringLiteral("Group by Object Type, Database"),
            QStringLiteral("Group by Database, Schema, Object Type"),
            QStringLiteral("Group by Database, Object Type, Schema"),
            QStringLiteral("Group by Object Type, Database, Schema")};
}

// TfmAQBOptions.
inline QString AQBOptionsCaption() {
    return QStringLiteral("Query Builder Options");
}
inline QString BehaviorPage() {
    return QStringLiteral("Behavior Options");
}
inline QString VisualPage() {
    return QStringLiteral("Visual Options");
}
inline QString MetadataTreePage() {
    return QStringLiteral("Metadata Tree Options");
}
inline QString QueryTreePage() {
    return QStringLiteral("Query Tree Options");
}
// Has the same words as SQLBuilderOptionsCaption, but this one names a page. Changing one leaves
// the other as it is.
inline QString SQLBuilderPage() {
    return QStringLiteral("SQL Builder Options");
}
// The button writes the options file at once and leaves the dialog open, with the bound builder
// unchanged, so it is no second OK.
inline QString SaveDefaults() {
    return QStringLiteral("Save defaults");
}

inline QString AllowSleepMode() {
    return QStringLiteral("Allow sleep mode (keep a statement that is not a SELECT as text)");
}
inline QString ParsingErrorOnUnknownObjects() {
    return QStringLiteral("Report a parsing error on unknown objects");
}

inline QString ShowTreePane() {
    return QStringLiteral("Show query tree pane");
}
inline QString ShowMetadataTreePane() {
    return QStringLiteral("Show metadata tree pane");
}
inline QString ShowColumnsPane() {
    return QStringLiteral("Show columns pane");
}
// The unit is in the text because the file holds a whole number from 0 to 10. A value of 3 stands
// for three tenths.
inline QString SplitVertical() {
    return QStringLiteral("Vertical splitter position (tenths):");
}
// Also in tenths, but the store accepts 1 to 10 here, so 0 is not a valid position as it is for
// the vertical splitter.
inline QString SplitHorizontal() {
    return QStringLiteral("Horizontal splitter position (tenths):");
}
inline QString BorderWidth() {
    return QStringLiteral("Border width:");
}
inline QString BorderStyle() {
    return QStringLiteral("Border style:");
}
inline QString BkDarkness() {
    return QStringLiteral("Background:");
}
inline QString TabStyle() {
    return QStringLiteral("Tab style:");
}
inline QString AddObjectStyle() {
    return QStringLiteral("\"Add Object\" window style:");
}
inline QString LinkPainter() {
    return QStringLiteral("Link style:");
}

inline QString GroupingType() {
    return QStringLiteral("Grouping:");
}
// The file has separate user and system keys for tables, views, procedures and synonyms, while the
// four texts below exist once. This heading and the next one tell the two sets apart.
inline QString UserObjects() {
    return QStringLiteral("User objects");
}
inline QString SystemObjects() {
    return QStringLiteral("System objects");
}
inline QString ShowTables() {
    return QStringLiteral("Show tables");
}
inline QString ShowViews() {
    return QStringLiteral("Show views");
}
inline QString ShowProcedures() {
    return QStringLiteral("Show procedures");
}
inline QString ShowSynonyms() {
    return QStringLiteral("Show synonyms");
}

inline QString ShowFields() {
    return QStringLiteral("Show fields");
}
inline QString ShowObjects() {
    return QStringLiteral("Show objects");
}
// Labels a box whose content is itself a caption, "Expressions" by default. The user can change
// that content, but not this label.
inline QString FieldsCaption() {
    return QStringLiteral("Fields caption:");
}
inline QString ObjectsCaption() {
    return QStringLiteral("Objects caption:");
}
inline QString UnionsCaption() {
    return QStringLiteral("Unions caption:");
}
inline QString ExpandFields() {
    return QStringLiteral("Expand fields");
}
inline QString ExpandObjects() {
    return QStringLiteral("Expand objects");
}
inline QString ExpandSubqueries() {
    return QStringLiteral("Expand subqueries");
}
inline QString ExpandUnions() {
    return QStringLiteral("Expand unions");
}

// The generator has no switch of its own for this: with the box off it receives a right margin of
// 0.
inline QString EnableWordWrap() {
    return QStringLiteral("Enable word wrap");
}
// The store accepts 1 to 1000 for this number. 0 is left out because it means no word wrap in the
// generator.
inline QString RightMargin() {
    return QStringLiteral("Right margin:");
}
inline QString ParenthesizeANDGroups() {
    return QStringLiteral("Parenthesize AND groups");
}
inline QString ParenthesizeSingleCriterion() {
    return QStringLiteral("Parenthesize a single criterion");
}
inline QString LayoutsGroup() {
    return QStringLiteral("Statement layouts");
}
// First of three texts for the three statement layouts, each of which has its own button and its
// own section in the file.
inline QString MainLayoutOptions() {
    return QStringLiteral("Main query layout options");
}
inline QString ExpressionLayoutOptions() {
    return QStringLiteral("Expression subqueries layout options");
}
inline QString DerivedLayoutOptions() {
    return QStringLiteral("Derived subqueries layout options");
}
inline QString CopyLayout() {
    return QStringLiteral("Copy layout");
}
// The paste buttons stay disabled until a layout has been copied in the same dialog.
inline QString PasteLayout() {
    return QStringLiteral("Paste layout");
}

// TfmSQLBuilderOptions.
inline QString SQLBuilderOptionsCaption() {
    return QStringLiteral("SQL Builder Options");
}
inline QString StartPartsFromNewLines() {
    return QStringLiteral("Start parts from new lines");
}
inline QString NewLineAfterPartKeywords() {
    return QStringLiteral("Insert new line after part keywords ");
}
// The ampersand marks P as the shortcut letter and is not shown. The label below uses G, so the
// two do not clash.
inline QString PartIndent() {
    return QStringLiteral("&Part indent:");
}
inline QString GlobalIndent() {
    return QStringLiteral("&Global indent:");
}
inline QString NewLineAfterSelectItem() {
    return QStringLiteral("Insert new line after each select list item");
}
inline QString NewLineAfterDataSource() {
    return QStringLiteral("Insert new line after each data source item");
}
inline QString NewLineAfterJoin() {
    return QStringLiteral("Insert new line after each JOIN keyword");
}
// This box alone gives the stored value 2. Together with the box for the remaining operators it
// gives 3, and without it the value is 0.
inline QString NewLineAfterTopMost() {
    return QStringLiteral("Insert new line after top-most logical operators");
}
// Its box can be ticked only while the top-most one is, so the text says "the rest" and relies on
// standing below the other.
inline QString NewLineAfterRest() {
    return QStringLiteral("Insert new line after the rest of logical operators");
}
inline QString NestedConditionIndent() {
    return QStringLiteral("Indent of nested conditions:");
}
inline QString NewLineAfterGroupItem() {
    return QStringLiteral("Insert new line after each group list item");
}
// The choice reaches the generator on OK, but it has no key in the options file, so "Save
// defaults" does not keep it.
inline QString NewLineAfterOrderItem() {
    return QStringLiteral("Insert new line after each order list item");
}
inline QString StatementGroup() {
    return QStringLiteral("Statement");
}
inline QString SelectFromGroup() {
    return QStringLiteral("SELECT and FROM");
}
inline QString WhereGroup() {
    return QStringLiteral("WHERE");
}
inline QString HavingGroup() {
    return QStringLiteral("HAVING");
}
inline QString GroupOrderGroup() {
    return QStringLiteral("GROUP BY and ORDER BY");
}

inline QString OptionsSavedTo(const QString& fileName) {
    return QStringLiteral("The default options were saved to \"%1\".").arg(fileName);
}
// Chosen when the file went to the user's own configuration folder. The dialog test searches for
// "for you alone", so a new wording has to be changed there too.
inline QString OptionsSavedForUser(const QString& fileName) {
    return QStringLiteral(
               "The program's folder cannot be written to, so the default options were saved "
               "for you alone, to \"%1\".")
        .arg(fileName);
}
// Both values go in with a single call, so a "%2" within the file name stays as it is. Two chained
// calls would replace it with the reason.
inline QString OptionsNotSaved(const QString& fileName, const QString& reason) {
    return QStringLiteral("The default options could not be saved to \"%1\": %2")
        .arg(fileName, reason);
}
// Like the text below, this follows the colon in OptionsNotSaved, hence the small first letter and
// no full stop.
inline QString FileCannotBeRead() {
    return QStringLiteral("the file cannot be read");
}
inline QString FolderCannotBeCreated() {
    return QStringLiteral("its folder cannot be created");
}

}  // namespace kestrava::shell::options_messages
