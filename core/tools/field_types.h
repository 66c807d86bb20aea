// Names of data-set field types, as the stored-procedure targets write a
// parameter's type.
//
// Threading: a pure function.
#pragma once

#include <QString>
#include <optional>

#include "platform/db/session.h"

namespace kestrava {

// The upper-case name of a field type ("STRING", "SMALLINT", "INTEGER",
// "DATETIME", ..., the names of db::fieldClassName); "UNKNOWN" for a type
// the data-access layer does not know (empty).
QString FieldTypeToStr(std::optional<db::FieldClass> FieldType);

}  // namespace kestrava
