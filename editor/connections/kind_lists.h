// Whether a connection kind is one of a list: the question the source and
// target dialogs' layout and check tables ask of a kind.
//
// Threading: a pure function, any thread.
#pragma once

#include <algorithm>
#include <initializer_list>

namespace kestrava::editor {

template <class Kind>
bool In(Kind kind, std::initializer_list<Kind> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace kestrava::editor
