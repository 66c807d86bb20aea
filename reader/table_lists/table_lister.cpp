/*
 * Keeps one process-wide factory behind a mutex; registering swaps it, and creating a lister calls
 * a copy of it.
 */
#include "reader/table_lists/table_lister.h"

#include <mutex>
#include <utility>

namespace kestrava {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TTableListerFactory& ListerFactory() {
    static TTableListerFactory factory;
    return factory;
}

}  // namespace

TTableListerFactory SetTableListerFactory(TTableListerFactory factory) {
    std::lock_guard lock(FactoryMutex());
    return std::exchange(ListerFactory(), std::move(factory));
}

std::unique_ptr<TTableLister> CreateTableLister() {
    TTableListerFactory factory;
    {
        // Only the copy is made under the lock. The factory runs after it is released, so it may
        // itself call SetTableListerFactory without deadlock.
        std::lock_guard lock(FactoryMutex());
        factory = ListerFactory();
    }
    return factory ? factory() : nullptr;
}

}  // namespace kestrava
