// What a code-completion list of an editor is filled with: the words to
// insert and, line for line, the items shown (with image codes such as
// "\image{203}" in front), the image list the codes refer to and the
// characters that open the list.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava::shell {

class TImageList;

// The characters that open the list in the SQL and script editors.
inline constexpr char kCompletionTriggerChars[] = ".,=qwertyuiopasdfghjklzxcvbnm";

struct TCompletionProposal {
    const TImageList* Images = nullptr;
    QString TriggerChars;
    QStringList InsertList;
    QStringList ItemList;
    // The items an open list currently shows (filtered by what was typed).
    QStringList AssignedList;
};

}  // namespace kestrava::shell
