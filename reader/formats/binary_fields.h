// What the binary file readers (QVD, Clarion) share: a value read from any
// byte of a record, and the error of a file that ends or breaks early.
//
// Threading: plain functions, any thread.
#pragma once

#include <cstring>

#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

// The `T` stored at `p`, which need not be aligned, in the machine's order.
template <typename T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

[[noreturn]] inline void ReadFailed() {
    throw ReaderError(FormatMessages::kReadError);
}

}  // namespace kestrava
