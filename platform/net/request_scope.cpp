/*
 * Keeps one pointer per thread to the limits of the innermost scope. Each scope saves the pointer
 * it finds and puts it back when it ends, so scopes have to end in reverse order of their making.
 */
#include "platform/net/request_scope.h"

#include <QUrl>
#include <utility>

namespace kestrava::net {

namespace {
thread_local const TRequestLimits* current = nullptr;
}  // namespace

// Points at the member, not the parameter, so the limits live as long as the scope.
TRequestScope::TRequestScope(TRequestLimits limits) : limits_(std::move(limits)), outer_(current) {
    current = &limits_;
}

TRequestScope::~TRequestScope() {
    current = outer_;
}

const TRequestLimits* TRequestScope::Current() {
    return current;
}

void TRequestScope::PasswordGoesTo(const QString& url) {
    if (!current || !current->passwordInClear) {
        return;
    }
    const QUrl address(url);
    if (address.scheme().compare(u"https", Qt::CaseInsensitive) != 0) {
        current->passwordInClear(address
                                     .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                               QUrl::RemoveQuery | QUrl::RemoveFragment)
                                     .toString());
    }
}

}  // namespace kestrava::net
