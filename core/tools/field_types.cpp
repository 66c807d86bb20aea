#include "core/tools/field_types.h"

namespace kestrava {

QString FieldTypeToStr(std::optional<db::FieldClass> FieldType) {
    return FieldType ? db::fieldClassName(*FieldType) : QStringLiteral("UNKNOWN");
}

}  // namespace kestrava
