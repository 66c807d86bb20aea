// TTableRowStore: writes the posted changes of a workbench result back to
// its table with bound statements on the result's own access path:
// INSERT of the record's non-null values, UPDATE of the changed values and
// DELETE, both by the table's primary key as the record held it before.
// An UPDATE or DELETE that the server says changed no row raises, so an
// edit never passes for done when it reached no row.
//
// The statements run on the result's runner; each write waits for its
// statement in a local event loop that takes no user input, so the window
// keeps painting but the record cannot change under the write.
//
// Threading: main thread only, as the in-memory table it serves. The runner
// must outlive the store and be idle whenever the table posts.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

class TSqlRunner;
struct TSqlParam;

class TTableRowStore final : public TRowStore {
  public:
    // `table` as the statement wrote it; `keyFields` are the table's fields
    // (indexes into the result) of the primary key, in key order.
    TTableRowStore(TSqlRunner& runner, QString table, std::vector<int> keyFields);

    void InsertRow(const TMemTable& table, const TRecordValues& values) override;
    void UpdateRow(const TMemTable& table, const TRecordValues& before,
                   const TRecordValues& after) override;
    void DeleteRow(const TMemTable& table, const TRecordValues& values) override;

  private:
    // " where k1 = :k1 and ..." with the key values of `values` added to
    // `params`; raises when a key value is not known.
    QString KeyCondition(const TMemTable& table, const TRecordValues& values,
                         std::vector<TSqlParam>& params) const;
    QString Column(const TMemTable& table, int field) const;
    void RequireOneRow(qint64 changed) const;
    // Runs the statement; the rows it changed. Raises the server's text.
    qint64 Execute(const QString& sql, const std::vector<TSqlParam>& params);

    TSqlRunner& runner_;
    QString table_;
    std::vector<int> keyFields_;
};

// The fields of `result` that hold the primary-key columns `keys` of the
// table `name`, in key order. Empty, with `reason` set, when the result
// cannot be written back (no key, or a key column it does not hold).
std::vector<int> ResultKeyFields(const TMemTable& result, const QString& name,
                                 const QStringList& keys, QString& reason);

}  // namespace kestrava::shell
