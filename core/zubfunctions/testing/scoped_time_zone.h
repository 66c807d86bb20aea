// Sets the process's time zone (the TZ variable) for the lifetime of the
// object and restores the previous setting afterwards. Tests only; not
// thread-safe: no other thread may read the time zone meanwhile.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_TESTING_SCOPED_TIME_ZONE_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_TESTING_SCOPED_TIME_ZONE_H_

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace kestrava::zub::testing {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

}  // namespace kestrava::zub::testing

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_TESTING_SCOPED_TIME_ZONE_H_
