/*
 * Keeps one process-wide factory behind a mutex; setting a new one hands back the old, and
 * creating a lister without one gives null.
 */
#include "reader/seams/table_lister.h"

#include <mutex>
#include <utility>

namespace kestrava {

namespace {

std::mutex& FactoryMutex() {
    static std::mutex mutex;
    return mutex;
}

TTableListerFactory& Factory() {
    static TTableListerFactory factory;
    return factory;
}

}  // namespace

TTableListerFactory SetTableListerFactory(TTableListerFactory factory) {
    std::lock_guard lock(FactoryMutex());
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<TTableLister> CreateTableLister() {
    TTableListerFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        factory = Factory();
    }
    // Called on a copy after the lock is released, so the factory may itself call
    // SetTableListerFactory without a deadlock.
    return factory ? factory() : nullptr;
}

}  // namespace kestrava
