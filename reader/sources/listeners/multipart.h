// Header parameters and multipart/form-data bodies of the HTTP listener:
// media types with their parameters (quoted strings and RFC 2231 forms), and
// a form body cut into its parts, each read whole.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

namespace kestrava::listeners {

struct THeaderValue {
    QByteArray value;                  // before the first ";", trimmed, lower case
    QMap<QByteArray, QString> params;  // names in lower case, values unquoted
};

// Parses "type/sub; a=1; b=\"x;y\"; c*=UTF-8''%C3%A9; d*0=ab; d*1=cd".
THeaderValue ParseHeaderValue(QByteArrayView text);

struct TFormPart {
    QByteArray disposition;  // the Content-Disposition value, e.g. "form-data"
    QString name;
    QString fileName;
    bool hasFileName = false;
    QByteArray type;     // the part's media type, lower case; empty when it names none
    QByteArray charset;  // of the part's Content-Type, if any
    // A view into the body given to ParseFormData, valid as long as it is.
    QByteArrayView body;
};

enum class TFormResult {
    Parts,         // the parts were read
    ClosingFirst,  // the first boundary line is the closing one
    NoBoundary,    // the body ends before any boundary line
};

// The name a peer gave an upload, reduced to its last part: what follows
// its last "/" or "\\", without NUL and control characters; "." and ".."
// give an empty name. A calculated field may save the file under it, so no
// peer can name a place outside the folder it is saved in.
QString UploadBaseName(const QString& name);

// Cuts `body` into its parts at "--" + boundary lines. A part runs up to the
// CR LF before the next boundary line; a body that ends without the closing
// line ends its last part there.
TFormResult ParseFormData(QByteArrayView body, QByteArrayView boundary, QList<TFormPart>& parts);

}  // namespace kestrava::listeners
