// A small real job for the tests of the windows that run jobs: a CSV file of
// orders (ID, NAME, AMOUNT) and an SQLite table ORDERS in a temporary
// folder, and the job script that loads the one into the other.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "engine/targets/unidac/testing/uni_test_targets.h"

namespace kestrava {
class tZUBImporter;
}

namespace kestrava::testing {

class OrdersJob {
  public:
    // `csvRows` are the lines after the header "ID,NAME,AMOUNT". The table
    // is created empty (NAME not null), with an AUDIT table beside it.
    explicit OrdersJob(const QStringList& csvRows);
    // Rows "n,Customer n,n.50" for n = 1 .. count.
    static QStringList Rows(int count);

    // The job script; `blocks` replaces the field blocks (all three mapped,
    // NAME rejected when null), `sqlBefore` / `sqlAfter` are its SQL texts.
    QStringList Script(const QString& blocks = {}, const QString& sqlBefore = {},
                       const QString& sqlAfter = {},
                       const QString& table = QStringLiteral("ORDERS")) const;
    // Sets up `d` as the mapping editor does: log and rejected files in the
    // folder, the script decoded, every record read, the connections set.
    void Prepare(tZUBImporter& d, const QStringList& script) const;

    // The rows of `select`, one line per row, values separated by "|".
    std::string Rows(const QString& select) const;
    QString LogFile() const { return dir_.filePath("job.log"); }
    QString RejectedFile() const { return dir_.filePath("rejected.txt"); }

  private:
    QTemporaryDir dir_;
    QString csv_;
    std::optional<unitest::Target> target_;
};

}  // namespace kestrava::testing
