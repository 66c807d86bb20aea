/*
 * Installs an opener with BrowserLogin that records each address and starts a thread to fetch it,
 * which stores the page body or the error text. One lock guards the address, page and thread
 * lists, shared by the opener, the fetches and the accessors. Destruction removes the opener
 * before it joins the threads.
 */
#include "platform/net/testing/fake_browser.h"

#include "platform/net/browser_login.h"
#include "platform/net/http_client.h"

namespace kestrava::net::testing {

FakeBrowser::FakeBrowser(QString caFile) : FCaFile(std::move(caFile)) {
    BrowserLogin::SetOpener([this](const QUrl& url) {
        const QString address = QString::fromLatin1(url.toEncoded());
        const std::lock_guard guard(FLock);
        FOpened << address;
        FThreads.emplace_back([this, address] {
            HttpClient client;
            client.setCaFile(FCaFile);
            client.setTransferTimeout(10000);
            QString page;
            try {
                page = QString::fromUtf8(client.get(address).body);
            } catch (const std::exception& e) {
                page = QString::fromUtf8(e.what());
            }
            const std::lock_guard done(FLock);
            // Pages are added as fetches finish, so their order can differ from that of FOpened.
            FPages << page;
        });
        return true;
    });
}

FakeBrowser::~FakeBrowser() {
    BrowserLogin::SetOpener({});
    // The threads are joined outside the lock: a fetch needs it to store its page, so joining
    // under it would deadlock.
    std::vector<std::thread> threads;
    {
        const std::lock_guard guard(FLock);
        threads.swap(FThreads);
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

QStringList FakeBrowser::Opened() const {
    const std::lock_guard guard(FLock);
    return FOpened;
}

QStringList FakeBrowser::Pages() const {
    const std::lock_guard guard(FLock);
    return FPages;
}

}  // namespace kestrava::net::testing
