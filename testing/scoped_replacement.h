// ScopedReplacement: replaces a process-wide factory (or any registered value)
// for one scope and puts the replaced one back when it goes, also when the
// test fails half-way. The setter it is given returns the value it replaced,
// as TTargetModules::Register, SetTableListerFactory and the other
// registration functions do.
//
// Threading: as the setter's; tests construct it on their own thread.
#pragma once

#include <functional>
#include <utility>

namespace kestrava::testing {

template <typename Value>
class ScopedReplacement {
  public:
    using Setter = std::function<Value(Value)>;

    ScopedReplacement(Setter set, Value value)
        : set_(std::move(set)), old_(set_(std::move(value))) {}
    ~ScopedReplacement() { set_(std::move(old_)); }
    ScopedReplacement(const ScopedReplacement&) = delete;
    ScopedReplacement& operator=(const ScopedReplacement&) = delete;

    // Replaces the value again; the one of before the guard stays the one
    // put back.
    void Set(Value value) { set_(std::move(value)); }

  private:
    Setter set_;
    Value old_;
};

}  // namespace kestrava::testing
