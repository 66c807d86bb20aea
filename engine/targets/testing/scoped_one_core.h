// ScopedOneCore: the calling thread may run on one processor only (the
// first it may run on now) for the guard's scope, as under `taskset -c N`;
// the processors it had are put back when the guard goes, also when the test
// fails half-way.
//
// Threading: the affinity is the calling thread's (threads it starts meanwhile
// inherit it); construct and destroy on the same thread.
#pragma once

#include <sched.h>

namespace kestrava::testing {

class ScopedOneCore {
  public:
    ScopedOneCore() {
        CPU_ZERO(&old_);
        ok_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
        if (!ok_) {
            return;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &old_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        ok_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~ScopedOneCore() {
        if (ok_) {
            sched_setaffinity(0, sizeof old_, &old_);
        }
    }
    ScopedOneCore(const ScopedOneCore&) = delete;
    ScopedOneCore& operator=(const ScopedOneCore&) = delete;

    // Whether the thread is bound to one processor now.
    bool ok() const { return ok_; }
    // How many processors the thread had before.
    int before() const { return CPU_COUNT(&old_); }

  private:
    cpu_set_t old_;
    bool ok_ = false;
};

}  // namespace kestrava::testing
