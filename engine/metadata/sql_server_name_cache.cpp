/*
 * Keeps the names of the first successful browse and hands out copies of them, with one mutex held
 * over browsing, reading and clearing.
 */
#include "engine/metadata/sql_server_name_cache.h"

#include "engine/engine_error.h"

namespace kestrava {

QStringList TSqlServerNameCache::Names(const Browse& browse) {
    std::lock_guard lock(mutex_);
    // An empty but successful browse is not remembered: the next call browses again.
    if (names_.isEmpty()) {
        QStringList found;
        QString error;
        if (!browse(found, error)) {
            throw EngineError(error);
        }
        names_ = found;
    }
    return names_;
}

void TSqlServerNameCache::Clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
}

TSqlServerNameCache& SqlServerNameCache() {
    static TSqlServerNameCache cache;
    return cache;
}

}  // namespace kestrava
