// What both listener sources do in the reader's thread: lay out their fixed
// row and run the polling loop while their servers serve peers (a pass every
// 100 ms, the progress event, the abort flag and the message limit).
//
// Threading: runs in the reader's thread.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace kestrava {
class TDataReader;
}

namespace kestrava::listeners {

// A row of text fields named `names`, each a STRING of length 100, never
// null until a request says so, with the job's source fields bound to them
// (TDataReader::BindSourceFields).
void DefineListenerFields(TDataReader& reader, std::initializer_list<const char*> names);

inline constexpr std::chrono::milliseconds kPollInterval{100};

// Repeats: `wait` (which returns after one interval; it may do work while it
// waits), then leaves when AbortExecution is set; fires the progress event
// through `progress` when onProgress is set; leaves when AbortExecution is
// set; unless ReadAllTables, leaves with the "Read first N" line once
// CurRecNo has reached NoOfTablesToRead. `logLock`, when given, is held
// while that line is written (request threads may be logging too).
void RunPollingLoop(TDataReader& reader, const std::function<void()>& wait,
                    const std::function<void()>& progress, std::recursive_mutex* logLock = nullptr);

}  // namespace kestrava::listeners
