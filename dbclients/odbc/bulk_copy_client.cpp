/*
 * Performs bulk-copy calls by setting driver-specific connection attributes through the ODBC
 * driver manager. Each method packs its arguments into a parameter struct on the stack and passes
 * its address to SetAttribute; row counts come back in the same struct. Nothing is kept between
 * calls, so one shared object serves all connections.
 */
#include "dbclients/odbc/bulk_copy_client.h"

#define TDSODBC_BCP
#include <odbcss.h>

#include <cstdint>

namespace kestrava {

namespace {

// SQL_IS_POINTER marks the value as a pointer rather than text of some length.
// SQL_SUCCESS_WITH_INFO also counts as success.
bool SetAttribute(SQLHDBC dbc, SQLINTEGER attribute, void* params) {
    return SQL_SUCCEEDED(ODBC().SQLSetConnectAttrW(dbc, attribute, params, SQL_IS_POINTER));
}

class FreeTDSClient final : public TBulkCopyClient {
  public:
    bool Init(SQLHDBC dbc, const QByteArray& table, const QByteArray& errorFile) override {
        // The second field, the data file, is null because rows come from bound memory. An empty
        // QByteArray still yields a non-null pointer to "", so a missing error file needs an
        // explicit nullptr.
        tdsodbc_impl_bcp_init_params params{table.constData(), nullptr,
                                            errorFile.isEmpty() ? nullptr : errorFile.constData(),
                                            BCP_DIRECTION_IN};
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_INITA, &params);
    }

    bool Control(SQLHDBC dbc, TBcpOption option, const QByteArray& hints) override {
        tdsodbc_impl_bcp_control_params params{0, nullptr};
        switch (option) {
            case TBcpOption::KeepNulls:
                // The pointer field carries the number -1 itself, meaning on; it is not an address
                // to read.
                params = {kBcpKeepNulls, reinterpret_cast<void*>(std::intptr_t(-1))};
                break;
            case TBcpOption::KeepIdentity:
                params = {BCPKEEPIDENTITY, reinterpret_cast<void*>(std::intptr_t(-1))};
                break;
            case TBcpOption::Hints:
                params = {BCPHINTS, const_cast<char*>(hints.constData())};
                break;
        }
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_CONTROL, &params);
    }

    bool Bind(SQLHDBC dbc, const void* data, int prefixLength, int length, int type,
              int column) override {
        // The null and 0 after the length mean that no terminator marks the end of a value.
        tdsodbc_impl_bcp_bind_params params{static_cast<const unsigned char*>(data),
                                            prefixLength,
                                            length,
                                            nullptr,
                                            0,
                                            type,
                                            column};
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_BIND, &params);
    }

    bool SendRow(SQLHDBC dbc) override {
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_SENDROW, nullptr);
    }

    int Batch(SQLHDBC dbc) override {
        // Starting at -1 keeps a count the driver did not fill in from passing as a number of
        // rows.
        tdsodbc_impl_bcp_batch_params params{-1};
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_BATCH, &params) ? params.rows : -1;
    }

    int Done(SQLHDBC dbc) override {
        tdsodbc_impl_bcp_done_params params{-1};
        return SetAttribute(dbc, SQL_COPT_TDSODBC_IMPL_BCP_DONE, &params) ? params.rows : -1;
    }

    // The driver drops the copy with the connection.
    void Abandon(SQLHDBC) override {}
};

}  // namespace

TBulkCopyClient& FreeTDSBulkCopy() {
    static FreeTDSClient client;
    return client;
}

}  // namespace kestrava
