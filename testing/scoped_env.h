// Guards for the process's environment in tests: ScopedEnv sets or unsets one
// variable for its scope, ScopedTimeZone the time zone (TZ, then tzset()).
// Each puts back what was there before, set or unset, when it goes, so a test
// that fails half-way leaves the next one the environment it found.
//
// Threading: the environment is the process's; construct and destroy on the
// test's thread while no other thread reads the variable.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>
#include <optional>

namespace kestrava::testing {

class ScopedEnv {
  public:
    // Sets `name` to `value`, or unsets it when `value` is nullopt.
    // `name` must outlive the guard (a literal).
    ScopedEnv(const char* name, const std::optional<QByteArray>& value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            old_ = qgetenv(name);
        Set(value);
    }
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets the variable again; the value of before the guard stays the one
    // put back.
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<QByteArray> old_;
};

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        tz_.emplace("TZ", QByteArray(zone));
        tzset();
    }
    ~ScopedTimeZone() {
        // The old TZ must be back before tzset() reads it.
        tz_.reset();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<ScopedEnv> tz_;
};

}  // namespace kestrava::testing
