// ScopedDrop: runs the statements that drop what a test made on a shared
// server when it goes, also when the test fails half-way. The statements
// must bear an object that is not there (IF EXISTS): a test that failed
// early may not have made it.
//
// Threading: as `exec`'s; tests construct it on their own thread.
#pragma once

#include <QStringList>
#include <functional>
#include <utility>

namespace kestrava::testing {

class ScopedDrop {
  public:
    using Exec = std::function<void(const QStringList&)>;

    ScopedDrop(Exec exec, QStringList statements)
        : exec_(std::move(exec)), statements_(std::move(statements)) {}
    ~ScopedDrop() { exec_(statements_); }
    ScopedDrop(const ScopedDrop&) = delete;
    ScopedDrop& operator=(const ScopedDrop&) = delete;

  private:
    Exec exec_;
    QStringList statements_;
};

}  // namespace kestrava::testing
