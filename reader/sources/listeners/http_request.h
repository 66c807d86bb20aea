// What the HTTP listener makes of one request it has read: the values of its
// row, or the answer that ends the request without a row. The request's own
// text (target, headers, body) is outside input; nothing here touches a
// socket.
//
// Threading: pure function, safe from any thread.
#pragma once

#include <QString>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace kestrava::listeners {

struct THTTPRequestRow {
    enum class TOutcome {
        Row,         // a HEAD, GET or POST request: the fields below are its row
        Ignored,     // another method: answered "OK", no row
        BadRequest,  // a form without a boundary or whose first boundary closes it
        NoBoundary,  // a form body with no boundary line at all
    };
    TOutcome outcome = TOutcome::Row;
    QString uri;
    QString host;
    QString command;
    QString query;     // the form fields "name=value&..." when a form sent any
    QString fileName;  // empty when the request sent no file
    QString fileData;
};

// The row of `req`: its target cut at "?" into [URI] and [Query], the Host
// header, the method in upper case, and for a multipart/form-data or text/xml
// body the file and form fields it carries.
THTTPRequestRow ReadHTTPRequest(
    const boost::beast::http::request<boost::beast::http::string_body>& req);

}  // namespace kestrava::listeners
