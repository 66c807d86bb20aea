// The checks that OK of the source connection dialog runs over the
// connection read from its controls, in their order; the first that fails
// names its message and the page to show.
//
// Threading: pure function; reentrant.
#pragma once

#include <QString>
#include <optional>

#include "core/reader_connection.h"

namespace kestrava::editor {

// Pages of the dialog's PageControl1 that the checks name.
inline constexpr int kGeneralPage = 0;
inline constexpr int kConnectionPage = 1;  // made active before the checks run
inline constexpr int kSourceDataPage = 2;

struct TReaderCheckFailure {
    int Check = 0;  // 1 to 22, in the order they run
    QString Message;
    int Page = kConnectionPage;  // the page active when the message shows
};

struct TReaderCheckInput {
    bool DescriptionIsMandatory = true;
    int SelectedTables = 0;  // entries of "Source Tables:"
};

// The first failing check; nothing when the connection passes them all.
std::optional<TReaderCheckFailure> CheckReaderConnection(const TReaderConnection& connection,
                                                         const TReaderCheckInput& input);

}  // namespace kestrava::editor
