// The checks the target connection dialog runs on OK, in their fixed order,
// over the connection it would return.
//
// Pure function; safe from any thread.
#pragma once

#include <QString>
#include <optional>

#include "core/writer_connection.h"

namespace kestrava::editor {

struct TWriterPropCheckFailure {
    int Check = 0;  // 1 .. 17, in the order run
    QString Message;
    // The page of PC to make active: 0 ("Connection Type") for the first
    // check, 1 ("Connection") for every later one.
    int Page = 0;
};

// The first failing check; nothing when the connection may be accepted.
std::optional<TWriterPropCheckFailure> CheckWriterConnection(const TWriterConnection& connection,
                                                             bool descriptionIsMandatory);

}  // namespace kestrava::editor
