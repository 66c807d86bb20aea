// TBrightPearlAPI: the client of one Brightpearl search resource. It gets an
// authorisation token for the account's e-mail address and password
// (renewed when more than 30 minutes old), reads the search page by page
// (500 results each) into Fields and Data, and for the order resource loads
// the page's full orders and flattens each order row, with its order and
// parties, into one record of 77 columns.
//
// Credentials go in the token request's JSON body only; nothing is logged.
// HTTP and network errors and answers that are not the expected JSON raise
// (net::NetError, web::ServiceError).
//
// Threading: one instance serves one reader, in one thread at a time.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/field_defs.h"
#include "core/rows.h"
#include "platform/net/http_client.h"
#include "services/web/json_answer.h"

namespace kestrava {

class TBrightPearlAPI {
  public:
    QString accountId;
    QString Email;
    QString Password;
    QString DataCentre;
    // contact, product, order, brand, brightpearl-category, option,
    // option-value or product-type.
    QString Service;
    // Extra query parameters appended to every search address.
    QString SearchString;
    // The service host of a data centre: "%1" stands for DataCentre.
    QString HostPattern = QStringLiteral("https://ws-%1.brightpearl.com");

    QString ApiVersion() const { return QStringLiteral("2.0.0"); }
    // The current token; renewed first when there is none or it expired.
    QString AuthToken();
    QDateTime ReqTime;
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    bool Done = true;
    std::int64_t resultsAvailable = 0;
    std::int64_t resultsReturned = 0;
    std::int64_t firstResult = 0;
    std::int64_t lastResult = 0;
    // Columns and rows of the current page.
    TZUBFieldDefs Fields;
    TTrValuesA Data;

    net::HttpClient& Http() { return FHttp; }

    void Renew();
    bool TokenExpired() const;
    // First page; then GetMoreData while Done is false.
    void GetData();
    void GetMoreData();
    void ProcessSearchPage(const QString& Address);
    void LoadOrderDetails();
    void ParseOrders(const web::Json& Answer);
    void SetOrderFields();

  private:
    QString Host() const;
    QString ResourceAddress() const;
    void ReadPage(std::int64_t first);

    net::HttpClient FHttp;
    QString FAuthToken;
};

}  // namespace kestrava
