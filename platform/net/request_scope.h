// TRequestScope: what every HTTP request made on one thread obeys while the
// scope lives there: a stop test and the time-outs of the job that runs on
// that thread. The web-service clients keep their own HttpClient objects,
// some of them process-wide; the scope reaches all of them without each
// client being told, so Stop and the time-outs hold for every one.
//
// Threading: a scope belongs to the thread that made it and must end on it;
// scopes nest, the innermost one counts.
#pragma once

#include <QString>
#include <functional>

namespace kestrava::net {

struct TRequestLimits {
    // Asked several times a second, and at least once a second while a
    // request waits; true cancels the request in flight.
    std::function<bool()> cancel;
    // Milliseconds to connect; 0: the client's own.
    int connectTimeoutMs = 0;
    // Seconds a request may move less than one byte a second before it is
    // ended; 0: the client's own.
    int lowSpeedTimeoutS = 0;
    // Told before a request sends a password where it can be read on the
    // way: basic credentials over http, or any to a proxy (which is reached
    // over plain http). `where` is the address without user, path or query.
    std::function<void(const QString& where)> passwordInClear;
};

class TRequestScope {
  public:
    explicit TRequestScope(TRequestLimits limits);
    ~TRequestScope();
    TRequestScope(const TRequestScope&) = delete;
    TRequestScope& operator=(const TRequestScope&) = delete;

    // The innermost scope of the calling thread; null outside any.
    static const TRequestLimits* Current();
    // A password is about to go to `url` (in a header or a body): tells the
    // thread's scope when `url` is not https. Precondition: none; without a
    // scope nothing happens.
    static void PasswordGoesTo(const QString& url);

  private:
    TRequestLimits limits_;
    const TRequestLimits* outer_;
};

}  // namespace kestrava::net
