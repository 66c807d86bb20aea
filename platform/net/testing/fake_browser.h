// FakeBrowser: stands in for the desktop browser of BrowserLogin while it
// lives. Each address the login opens is fetched on a thread of its own
// with an HttpClient that follows redirects, as a browser follows the
// service's redirect back to the loopback listener.
//
// Threading: construct and destroy on the test's thread; the destructor
// waits for the fetches and restores the desktop opener.
#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrava::net::testing {

class FakeBrowser {
  public:
    // `caFile`: the CA of the HTTPS pages it opens; empty for the system's.
    explicit FakeBrowser(QString caFile = {});
    ~FakeBrowser();
    FakeBrowser(const FakeBrowser&) = delete;
    FakeBrowser& operator=(const FakeBrowser&) = delete;

    // The addresses opened so far, and the body of the last page each fetch
    // ended on (or its error).
    QStringList Opened() const;
    QStringList Pages() const;

  private:
    QString FCaFile;
    mutable std::mutex FLock;
    QStringList FOpened;
    QStringList FPages;
    std::vector<std::thread> FThreads;
};

}  // namespace kestrava::net::testing
