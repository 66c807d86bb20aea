// The bytes of HTTP request bodies that all connections of a listener hold
// at once, and one request's share of them.
//
// Threading: TBodyBudget from any thread; a TBodyReservation belongs to one
// connection thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrava::listeners {

using TBodyBudget = std::atomic<std::int64_t>;

class TBodyReservation {
  public:
    enum class TResult { Taken, Busy, TooLarge };

    explicit TBodyReservation(TBodyBudget& held) : held_(held) {}
    ~TBodyReservation() { held_.fetch_sub(taken_, std::memory_order_relaxed); }
    TBodyReservation(const TBodyReservation&) = delete;
    TBodyReservation& operator=(const TBodyReservation&) = delete;

    // Takes `bytes` while all bodies together stay within `budget`: Busy
    // when others hold too much now, TooLarge when `bytes` alone is more.
    // Precondition: nothing taken yet.
    TResult Take(std::int64_t bytes, std::int64_t budget) {
        if (bytes > budget) {
            return TResult::TooLarge;
        }
        std::int64_t now = held_.load(std::memory_order_relaxed);
        do {
            if (now + bytes > budget) {
                return TResult::Busy;
            }
        } while (!held_.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
        taken_ = bytes;
        return TResult::Taken;
    }

  private:
    TBodyBudget& held_;
    std::int64_t taken_ = 0;
};

}  // namespace kestrava::listeners
