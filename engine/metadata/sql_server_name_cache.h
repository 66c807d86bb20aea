// SqlServerNameCache: the SQL Server names of this process. Browsing the
// network for them takes seconds, so the metadata module fills the list on
// its first request and every later request reuses it.
//
// Threading: guarded; any thread. A browse runs under the guard, so two
// first requests at once browse once.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

namespace kestrava {

class TSqlServerNameCache {
  public:
    // Fills `list` with the names and answers true, or answers false with
    // `error` set; GetSqlServerList has this form.
    using Browse = std::function<bool(QStringList& list, QString& error)>;

    // The names; an empty cache is filled by `browse` first. A failing
    // browse leaves the cache empty, so the next request tries again, and
    // raises its text.
    QStringList Names(const Browse& browse);
    // Empties the cache (the next request browses again).
    void Clear();

  private:
    std::mutex mutex_;
    QStringList names_;
};

// The process-wide cache, created empty.
TSqlServerNameCache& SqlServerNameCache();

}  // namespace kestrava
