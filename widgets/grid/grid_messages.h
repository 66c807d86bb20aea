// Message texts of the data grids and their in-memory table. Texts with "%1"
// take a name or value through QString::arg.
#pragma once

namespace kestrava::shell::messages {

inline constexpr char kDataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char kDataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char kNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr char kDataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr char kDataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr char kFieldRequired[] = "Field '%1' must have a value";
inline constexpr char kFieldReadOnly[] = "Field '%1' cannot be modified";
inline constexpr char kInvalidBoolean[] = "'%1' is not a valid boolean value";
inline constexpr char kDeleteRecord[] = "Delete record?";
inline constexpr char kDeleteSelected[] = "Delete all selected records?";
// A group row: the field, its value and the number of records.
inline constexpr char kGroupRow[] = "%1: %2 (%3)";
inline constexpr char kGroupPanelHint[] = "Drag a column header here to group by that column";
inline constexpr char kGroupByColumn[] = "Group By '%1'";
inline constexpr char kUngroupColumn[] = "Remove '%1' From Grouping";
inline constexpr char kRemoveGroup[] = "Remove from grouping";

}  // namespace kestrava::shell::messages
