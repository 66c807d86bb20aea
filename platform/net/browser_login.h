// BrowserLogin: the consent step of an OAuth2 login in the system browser,
// with a loopback redirect. The constructor starts a one-shot listener on
// 127.0.0.1; RedirectUri() is the address the service is to send the
// browser back to. WaitForCode opens the browser at the authorisation
// address (with a random "state" added), waits for the browser's request to
// the redirect address, checks that it carries the same state, answers the
// browser with a short page and returns the "code" of that request.
//
// The browser is opened through a process-wide opener: by default the
// desktop's "xdg-open" with the address as its one argument (no shell);
// tests put a fake browser in its place. Only http and https addresses are
// opened.
//
// Requests to another path, and requests whose state does not match, are
// refused and the wait goes on; the first matching request ends it. Nothing
// of the code or the state is logged.
//
// Threading: one login per object; WaitForCode blocks the calling thread
// (the cancel hook runs on it several times a second). The opener setting is
// guarded and may be changed from any thread.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace kestrava::net {

class BrowserLogin {
  public:
    using Opener = std::function<bool(const QUrl&)>;
    // Returns true to stop waiting.
    using CancelHook = std::function<bool()>;

    // `redirectAddress`: "http://127.0.0.1" or "http://localhost", with a
    // port (listened on as it is, so that it matches an address registered
    // with the service) or without one (a free port), and an optional path.
    // Throws NetError for any other address and when the port cannot be
    // listened on.
    explicit BrowserLogin(const QString& redirectAddress = QStringLiteral("http://127.0.0.1"));
    ~BrowserLogin();
    BrowserLogin(const BrowserLogin&) = delete;
    BrowserLogin& operator=(const BrowserLogin&) = delete;

    // The redirect address with the port listened on, e.g.
    // "http://127.0.0.1:43117" (no trailing slash unless a path was given).
    const QString& RedirectUri() const { return FRedirectUri; }

    // Opens the browser at `address` + "&state=" + the state ("?" instead
    // of "&" when the address has no query) and waits at most `timeoutMs`
    // for the redirect. The code, or an empty text when the browser could
    // not be opened, the wait timed out or was cancelled, or the redirect
    // carried no code (the service's "error" then in Error()).
    QString WaitForCode(const QString& address, int timeoutMs);
    // Why the last WaitForCode returned no code; empty after a code.
    const QString& Error() const { return FError; }
    void SetCancelHook(CancelHook hook) { FCancel = std::move(hook); }

    // Replaces the process-wide opener; an empty function restores xdg-open.
    static void SetOpener(Opener opener);

  private:
    // Answers one connection; true (with FCode or FError set) when it was
    // the redirect.
    bool Serve(int client);

    int FListener = -1;
    QString FRedirectUri;
    QString FPath;
    QString FState;
    QString FCode;
    QString FError;
    CancelHook FCancel;
};

}  // namespace kestrava::net
