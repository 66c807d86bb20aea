/*
 * Pages through Brightpearl searches over HTTP and turns the JSON answers into Fields and Data.
 * GetData starts at result 1 and GetMoreData goes on after lastResult; both use ReadPage, which
 * replaces Data with the new page, so a caller has to take the rows before asking for more. For
 * orders the search page supplies just the ids, and a second request replaces its fields and rows
 * with full order records. Every request except the sign-in gets its token from AuthToken, which
 * signs in again when needed.
 */
#include "services/brightpearl/brightpearl_api.h"

#include <QStringList>
#include <QUrl>
#include <array>

#include "core/tools/text_tools.h"
#include "platform/net/request_scope.h"
#include "services/brightpearl/brightpearl_messages.h"
#include "services/web/service_error.h"

namespace kestrava {

using web::Json;

namespace {

// 30 minutes, or 1,800,000 ms.
constexpr qint64 kBrightpearlTokenLifeMs = 30 * 60 * 1000;

// The twelve values of each party, after its prefix.
const std::array<const char*, 12> kPartyFields{"contactId",    "addressFullName", "companyName",
                                               "addressLine1", "addressLine2",    "addressLine3",
                                               "addressLine4", "postalCode",      "country",
                                               "telephone",    "mobileTelephone", "email"};

// Ties one output column to the place of its value in the JSON. `path` holds one member name per
// nesting level.
struct OrderColumn {
    QString name;
    QStringList path;
    bool inRow;  // the path is in the order row, else in the order
};

// The order of the calls fixes the column order and so the field numbers: 61 order columns come
// first, then 16 row columns. Inserting one in the middle renumbers all that follow.
std::vector<OrderColumn> MakeOrderColumns() {
    std::vector<OrderColumn> c;
    // Dots separate the levels, so "orderStatus.name" becomes two steps for At.
    auto order = [&](const QString& name, const QString& path) {
        c.push_back({name, path.split(u'.'), false});
    };
    auto row = [&](const QString& name, const QString& path) {
        c.push_back({name, path.split(u'.'), true});
    };
    for (const char* n : {"id", "parentOrderId", "orderTypeCode", "reference"}) {
        order(QString::fromLatin1(n), QString::fromLatin1(n));
    }
    order(QStringLiteral("orderStatusId"), QStringLiteral("orderStatus.orderStatusId"));
    order(QStringLiteral("orderStatusName"), QStringLiteral("orderStatus.name"));
    for (const char* n : {"stockStatusCode", "placedOn", "createdOn", "createdById", "priceListId",
                          "priceModeCode"}) {
        order(QString::fromLatin1(n), QString::fromLatin1(n));
    }
    order(QStringLiteral("deliveryDate"), QStringLiteral("delivery.deliveryDate"));
    order(QStringLiteral("shippingMethodId"), QStringLiteral("delivery.shippingMethodId"));
    order(QStringLiteral("invoices"), QStringLiteral("invoices"));
    for (const char* n : {"accountingCurrencyCode", "orderCurrencyCode", "exchangeRate"}) {
        order(QString::fromLatin1(n), QStringLiteral("currency.") + QString::fromLatin1(n));
    }
    order(QStringLiteral("totalValuenet"), QStringLiteral("totalValue.net"));
    order(QStringLiteral("totalValuetaxAmount"), QStringLiteral("totalValue.taxAmount"));
    for (const char* n :
         {"staffOwnerContactId", "projectId", "channelId", "leadSourceId", "teamId"}) {
        order(QString::fromLatin1(n),
              QStringLiteral("assignment.current.") + QString::fromLatin1(n));
    }
    // Three parties with twelve values each give 36 columns. "supplier" and "contactId" make the
    // name suppliercontactId and the path parties.supplier.contactId.
    for (const char* party : {"supplier", "delivery", "billing"}) {
        for (const char* n : kPartyFields) {
            order(QString::fromLatin1(party) + QString::fromLatin1(n),
                  QStringLiteral("parties.") + QString::fromLatin1(party) + u'.' +
                      QString::fromLatin1(n));
        }
    }
    for (const char* n : {"orderRowSequence", "productId", "productName", "productSku"}) {
        row(QString::fromLatin1(n), QString::fromLatin1(n));
    }
    row(QStringLiteral("quantity"), QStringLiteral("quantity.magnitude"));
    row(QStringLiteral("ProductSize"), QStringLiteral("productOptions.Size"));
    row(QStringLiteral("RowTaxRate"), QStringLiteral("rowValue.taxRate"));
    row(QStringLiteral("RowTaxCode"), QStringLiteral("rowValue.taxCode"));
    row(QStringLiteral("RowNetCurrencyCode"), QStringLiteral("rowValue.rowNet.currencyCode"));
    row(QStringLiteral("RowNetValue"), QStringLiteral("rowValue.rowNet.value"));
    row(QStringLiteral("RowTaxCurrencyCode"), QStringLiteral("rowValue.rowTax.currencyCode"));
    row(QStringLiteral("RowTaxValue"), QStringLiteral("rowValue.rowTax.value"));
    row(QStringLiteral("nominalCode"), QStringLiteral("nominalCode"));
    for (const char* n : {"bundleParent", "bundleChild", "parentOrderRowId"}) {
        row(QString::fromLatin1(n), QStringLiteral("composition.") + QString::fromLatin1(n));
    }
    return c;
}

// The list is built on the first call and then shared, so the references handed out stay valid.
const std::vector<OrderColumn>& OrderColumns() {
    static const std::vector<OrderColumn> columns = MakeOrderColumns();
    return columns;
}

// The member at `path`; nullptr when a step is missing.
const Json* At(const Json& from, const QStringList& path) {
    const Json* at = &from;
    for (const QString& step : path) {
        if (!at->is_object()) {
            return nullptr;
        }
        const auto it = at->find(step.toStdString());
        if (it == at->end()) {
            return nullptr;
        }
        at = &*it;
    }
    return at;
}

// Removes every double quote in the text, not just an enclosing pair.
QString Unquoted(QString text) {
    return text.remove(u'"');
}

// toLongLong gives 0 for text that is not a whole number, so an unreadable counter becomes 0.
std::int64_t Number(const Json& object, const char* name) {
    return web::MemberText(object, name).toLongLong();
}

}  // namespace

// An unset ReqTime counts as expired. The limit itself still passes: a token fetched at
// 10:00:00.000 is good at 10:30:00.000 and expired one millisecond later.
bool TBrightPearlAPI::TokenExpired() const {
    return !ReqTime.isValid() || ReqTime.msecsTo(Clock()) > kBrightpearlTokenLifeMs;
}

// Called again before each request, so a long run over many pages renews its token on the way.
QString TBrightPearlAPI::AuthToken() {
    if (FAuthToken.isEmpty() || TokenExpired()) {
        Renew();
    }
    return FAuthToken;
}

// Works on a copy, so HostPattern keeps its marker for the next call.
QString TBrightPearlAPI::Host() const {
    return QString(HostPattern).replace(QStringLiteral("%1"), DataCentre);
}

QString TBrightPearlAPI::ResourceAddress() const {
    return Host() + u'/' + ApiVersion() + u'/' + accountId;
}

// The old token is cleared first and ReqTime is set last, so a sign-in that fails leaves no token
// and the next AuthToken call tries again.
void TBrightPearlAPI::Renew() {
    FAuthToken.clear();
    Json body;
    body["apiAccountCredentials"]["emailAddress"] = Email.toStdString();
    body["apiAccountCredentials"]["password"] = Password.toStdString();
    if (!Password.isEmpty()) {
        // The host is announced before the post that carries the password.
        net::TRequestScope::PasswordGoesTo(Host());
    }
    const net::HttpResponse r =
        FHttp.post(Host() + u'/' + accountId + QStringLiteral("/authorise"),
                   QByteArray::fromStdString(body.dump()), "application/json");
    const Json answer = web::ParseJsonAnswer(r);
    // For an answer that is not an object, end() stands for "not found", so one test below covers
    // both cases. That test has to come first, since the others dereference the iterator.
    const auto token = answer.is_object() ? answer.find("response") : answer.end();
    if (token == answer.end() || !token->is_string() || token->get<std::string>().empty()) {
        web::RaiseUnexpected(r, "response");
    }
    FAuthToken = QString::fromStdString(token->get<std::string>());
    ReqTime = Clock();
}

// Everything from an earlier search is reset before the request, so if it throws no old rows or
// counters remain.
void TBrightPearlAPI::GetData() {
    Data.clear();
    Fields.clear();
    resultsAvailable = resultsReturned = firstResult = lastResult = 0;
    Done = false;
    ReadPage(1);
}

// Continues from lastResult, so GetData has to come first. With lastResult at 500 this asks for
// result 501 onwards. An empty page sets lastResult to 0, which also counts as not advancing.
void TBrightPearlAPI::GetMoreData() {
    const std::int64_t before = lastResult;
    ReadPage(lastResult + 1);
    // A page that returns nothing or does not advance would be asked again
    // and again.
    if (Data.empty() || lastResult <= before) {
        Done = true;
    }
}

void TBrightPearlAPI::ReadPage(std::int64_t first) {
    static const QStringList productGroup{
        QStringLiteral("brand"), QStringLiteral("brightpearl-category"), QStringLiteral("option"),
        QStringLiteral("option-value"), QStringLiteral("product-type")};
    QString group;
    if (Service == u"contact" || Service == u"product" || Service == u"order") {
        // The group names the service in the address: "order" gives order-service/order-search,
        // and "brand" gives product-service/brand-search.
        group = Service;
    } else if (productGroup.contains(Service)) {
        group = QStringLiteral("product");
    }
    QString address = ResourceAddress() + u'/' + group + QStringLiteral("-service/") + Service +
                      QStringLiteral("-search?pageSize=500&firstResult=") + QString::number(first);
    // A fixed sort by id keeps the order of results the same from one page request to the next.
    if (Service == u"order") {
        address += QStringLiteral("&sort=orderId|ASC");
    }
    if (!SearchString.isEmpty()) {
        // Added unchanged, so SearchString must already be query text without a leading "&".
        address += u'&' + SearchString;
    }
    ProcessSearchPage(address);
    // Needs the ids that the search page has just put into Data. The counters still describe the
    // search afterwards, so they count orders, while Data may hold several records per order.
    if (Service == u"order") {
        LoadOrderDetails();
    }
    // With 1200 results, pages of 500 end at 500, 1000 and 1200, and the third one sets Done.
    Done = resultsAvailable == lastResult || resultsReturned == 0;
}

// The metadata columns define Fields, and each result is an array whose values match those columns
// by position. `response`, `meta` and the other pointers refer into `root`, so it has to stay
// alive to the end.
void TBrightPearlAPI::ProcessSearchPage(const QString& Address) {
    const QString token = AuthToken();
    const net::HttpResponse r = FHttp.get(Address, {{"brightpearl-auth", token.toUtf8()}});
    const Json root = web::ParseJsonAnswer(r);
    const Json* response = At(root, {QStringLiteral("response")});
    const Json* meta = response ? At(*response, {QStringLiteral("metaData")}) : nullptr;
    if (!meta) {
        // The lines below dereference `meta`, so they rely on this call not returning.
        web::RaiseUnexpected(r, "response.metaData");
    }
    resultsAvailable = Number(*meta, "resultsAvailable");
    resultsReturned = Number(*meta, "resultsReturned");
    // A page without results has no range, so both ends become 0 whatever the answer says.
    firstResult = resultsReturned != 0 ? Number(*meta, "firstResult") : 0;
    lastResult = resultsReturned != 0 ? Number(*meta, "lastResult") : 0;
    Fields.clear();
    Data.clear();
    if (const Json* columns = At(*meta, {QStringLiteral("columns")});
        columns && columns->is_array()) {
        for (const Json& col : *columns) {
            TZUBFieldDef f;
            // The size is read before the field is added, so numbering starts at 1.
            f.FieldNo = std::int32_t(Fields.size()) + 1;
            f.FieldName = AddBrackets(Unquoted(web::MemberText(col, "name")).toUpper());
            f.Mandatory = web::MemberText(col, "required") == u"true";
            f.DataType = Unquoted(web::MemberText(col, "reportDataType"));
            Fields.push_back(std::move(f));
        }
    }
    const Json* results = At(*response, {QStringLiteral("results")});
    if (!results || !results->is_array()) {
        // Fields and counters are already set here, so a page without results still describes its
        // columns.
        return;
    }
    for (const Json& result : *results) {
        if (!result.is_array()) {
            continue;
        }
        TTrValues row;
        // Values beyond the last column have no name to go by; they are left out.
        for (std::size_t k = 0; k < result.size() && k < Fields.size(); ++k) {
            TTrValue v;
            v.FieldID = Fields[k].FieldNo;
            v.FieldName = Fields[k].FieldName;
            // The flag keeps a JSON null apart from an empty text, since both leave StrValue
            // empty.
            v.ValueIsNull = result[k].is_null();
            v.StrValue = v.ValueIsNull ? QString() : web::JsonValueText(result[k]);
            row.push_back(std::move(v));
        }
        Data.push_back(std::move(row));
    }
}

// Takes the first column of each search row as the order id. The ids must be collected before Data
// is cleared, because Data is their one source.
void TBrightPearlAPI::LoadOrderDetails() {
    QStringList ids;
    for (const TTrValues& row : Data) {
        if (!row.empty() && !row.front().StrValue.isEmpty()) {
            ids << row.front().StrValue;
        }
    }
    // Set ahead of the early return, so a page without ids still shows the order columns and not
    // those of the search.
    SetOrderFields();
    Data.clear();
    // Without an order id there is nothing to ask for.
    if (ids.isEmpty()) {
        return;
    }
    const QString token = AuthToken();
    // One request fetches all orders of the page. The comma is left out of the percent-encoding,
    // so ids 101 and 102 go out as 101,102.
    const net::HttpResponse r =
        FHttp.get(ResourceAddress() + u'/' + Service + QStringLiteral("-service/") + Service +
                      u'/' + QString::fromLatin1(QUrl::toPercentEncoding(ids.join(u','), ",")),
                  {{"brightpearl-auth", token.toUtf8()}});
    ParseOrders(web::ParseJsonAnswer(r));
}

// Field k stands for entry k of OrderColumns; ParseOrders depends on this when it fills its cells
// by index.
void TBrightPearlAPI::SetOrderFields() {
    Fields.clear();
    for (const OrderColumn& c : OrderColumns()) {
        TZUBFieldDef f;
        f.FieldNo = std::int32_t(Fields.size()) + 1;
        f.FieldName = AddBrackets(c.name.toUpper());
        f.DataType = QStringLiteral("STRING");
        Fields.push_back(std::move(f));
    }
}

// An order with three rows gives three records that repeat the 61 order values and differ in the
// 16 row values. Each record has a cell for every column, null where the path leads nowhere.
void TBrightPearlAPI::ParseOrders(const Json& Answer) {
    SetOrderFields();
    Data.clear();
    const Json* orders = At(Answer, {QStringLiteral("response")});
    if (!orders || !orders->is_array()) {
        // The message quotes no more than the first 200 bytes of the answer.
        throw web::ServiceError(
            QString::fromLatin1(brightpearl::messages::kUnexpectedOrders)
                .arg(QString::fromUtf8(QByteArray::fromStdString(Answer.dump()).left(200))));
    }
    const std::vector<OrderColumn>& columns = OrderColumns();
    // Static because `rows` keeps its address. Being an empty object, it makes each row column
    // null.
    static const Json kNoRow = Json::object();
    for (const Json& order : *orders) {
        // Holds pointers into Answer, so no row is copied.
        std::vector<const Json*> rows;
        if (const Json* orderRows = At(order, {QStringLiteral("orderRows")});
            orderRows && orderRows->is_object()) {
            for (const auto& r : orderRows->items()) {
                rows.push_back(&r.value());
            }
        }
        // Each order row is a record of its own; an order without rows
        // still gives one.
        if (rows.empty()) {
            rows.push_back(&kNoRow);
        }
        for (const Json* orderRow : rows) {
            TTrValues record;
            for (std::size_t k = 0; k < columns.size(); ++k) {
                // The column decides where the search starts, in the current row or in the order
                // around it.
                const Json* v = At(columns[k].inRow ? *orderRow : order, columns[k].path);
                TTrValue value;
                value.FieldID = Fields[k].FieldNo;
                value.FieldName = Fields[k].FieldName;
                // The pointer is tested first, so a missing member and a JSON null both end as a
                // null value.
                value.ValueIsNull = !v || v->is_null();
                if (!value.ValueIsNull) {
                    value.StrValue = web::JsonValueText(*v);
                }
                record.push_back(std::move(value));
            }
            Data.push_back(std::move(record));
        }
    }
}

}  // namespace kestrava
