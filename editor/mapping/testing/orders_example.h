// examples/orders as a job of a test database, for the tests of the mapping
// editor's runs: the CSV copied into a temporary folder with extra rows
// added, a table of its four columns, and the example's script pointed at
// both. The table is dropped again (SQLite's goes with the folder).
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "engine/targets/unidac/testing/uni_test_targets.h"

namespace kestrava::testing {

class OrdersExample {
  public:
    // `extraRows` are appended to the CSV as they are.
    explicit OrdersExample(unitest::Backend b, const QStringList& extraRows = {});
    ~OrdersExample();
    OrdersExample(const OrdersExample&) = delete;
    OrdersExample& operator=(const OrdersExample&) = delete;

    // False when the backend's server is not there.
    bool Available() const { return target_.has_value(); }
    // Preconditions of the rest: Available().
    const unitest::Target& Target() const { return *target_; }
    const QString& Table() const { return table_; }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // The example's script; `sourceKind` "APPLICATION" makes it a host's job.
    QStringList Script(const QString& sourceKind = QStringLiteral("TEXT")) const;

    // CUSTOMERID|ORDERNO|AMOUNT in cents, one line per row by ORDERNO.
    std::string Rows() const;

  private:
    unitest::Backend backend_;
    QTemporaryDir dir_;
    std::optional<unitest::Target> target_;
    QString csv_;
    QString table_;
};

// For tests that keep the example's CSV where it is and let the host give
// the target connection:
// A table of the running test's own on `b`, `prefix` and the test's name,
// since the tests of one binary run side by side.
QString TestTable(unitest::Backend b, const QString& prefix);
// Creates `table` afresh with the example's four columns, CUSTOMERID its
// key.
void CreateKeyedOrdersTable(const unitest::Target& target, const QString& table);
// examples/orders/orders-to-sqlite.tjs with LF line ends, aimed at `table`
// of `target`'s kind.
QString ExampleScriptText(const unitest::Target& target, const QString& table);

// The rows of Orders.csv as Rows() gives them; amounts in cents, as SQLite
// keeps no trailing zeros.
inline constexpr char kOrdersLoaded[] =
    "BLONP|10265|117600\nBERGS, AB|10278|148880\nANATR|10308|8880\n"
    "M\xC3\x9CLLR|10501|14900\nALFKI|10643|81450";

}  // namespace kestrava::testing
