/*
 * Hands out one function-local mutex, constructed once even when threads race.
 */
#include "reader/textio/zub_mutex.h"

namespace kestrava {

std::recursive_mutex& ZubMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace kestrava
