// The process-wide mutex that serialises the HTTP listener's request threads
// around the record step. Re-entrant for the thread that holds it.
//
// Threading: safe from any thread; created on first use.
#pragma once

#include <mutex>

namespace kestrava {

std::recursive_mutex& ZubMutex();

}  // namespace kestrava
