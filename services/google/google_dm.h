// TGoogleDM: the client of the Google spreadsheet service. GrantAccess runs
// the user's OAuth2 consent in the system browser (net::BrowserLogin, a
// loopback redirect) and keeps the refresh token it yields; every request
// first takes a fresh access token from that refresh token. It lists the
// user's spreadsheets from the spreadsheet feed (Atom) and downloads one
// worksheet as tab-separated text.
//
// The service's addresses, the scope and the redirect address are settings.
// The client secret, the tokens and the code are never logged.
//
// Network and HTTP errors raise (net::NetError); a feed that is not XML
// raises web::ServiceError.
//
// Threading: GoogleModule() is process-wide; hold Mutex() while setting the
// credentials and using the module.
#pragma once

#include <QString>
#include <mutex>

#include "core/arrays.h"
#include "platform/net/browser_login.h"
#include "platform/net/http_client.h"

namespace kestrava {

class TGoogleDM {
  public:
    // Settings.
    QString AuthorizationAddress = QStringLiteral("https://accounts.google.com/o/oauth2/auth");
    QString TokenAddress = QStringLiteral("https://www.googleapis.com/oauth2/v3/token");
    QString FeedsAddress = QStringLiteral("https://spreadsheets.google.com");
    QString DocumentsAddress = QStringLiteral("https://docs.google.com");
    QString Scope = QStringLiteral("https://spreadsheets.google.com/feeds");
    // Where the consent's browser comes back to (see net::BrowserLogin),
    // and how long the consent waits.
    QString RedirectAddress = QStringLiteral("http://127.0.0.1");
    int LoginTimeoutMs = 300000;

    const QString& Client_ID() const { return FClient_ID; }
    const QString& Client_Secret() const { return FClient_Secret; }
    const QString& RefreshToken() const { return FRefreshToken; }
    void SetClient_ID(const QString& Value) { FClient_ID = Value; }
    void SetClient_Secret(const QString& Value) { FClient_Secret = Value; }
    void SetRefreshToken(const QString& Value) { FRefreshToken = Value; }

    net::HttpClient& Http() { return FHttp; }
    std::mutex& Mutex() { return FMutex; }

    // Runs the consent and exchanges its code for tokens. True when
    // RefreshToken now holds a new refresh token; false (nothing changed)
    // when the consent gave no code, `cancelled` ended the wait, or the
    // answer holds no refresh token. `cancelled` runs on the calling thread
    // while it waits for the browser.
    bool GrantAccess(const net::BrowserLogin::CancelHook& cancelled = {});
    // A new access token from RefreshToken; an answer without one keeps
    // the old token.
    void RefreshAccessToken();
    // A GET of `Address` with a fresh bearer token; the body as UTF-8 text.
    QString GoogleGet(const QString& Address);
    // Appends three texts per spreadsheet of the user, in feed order: its
    // title, its content address and its key.
    void GetGoogleSpreadsheetList(StringArray& List);
    // The worksheet `Gid` of the spreadsheet `Key` as tab-separated text,
    // from the export address or, when that fails, the older download
    // address, whose errors propagate.
    QString GetGoogleWorksheetData(const QString& Key, int Gid);

  private:
    QString FClient_ID;
    QString FClient_Secret;
    QString FRefreshToken;
    QString FAccessToken;
    net::HttpClient FHttp;
    std::mutex FMutex;
};

// The process-wide module.
TGoogleDM& GoogleModule();

}  // namespace kestrava
