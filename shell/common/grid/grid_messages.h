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

}  // namespace kestrava::shell::messages
