/*
 * Runs the RSS source against a local HTTP server that serves feed files from the test data, and
 * uses python3-feedparser as an independent reading of the same files. The fixture registers the
 * shared routes once per test; single tests add their own before they read. After each read the
 * tests look at the collected rows, null flags, positions and log lines, or at the text of the
 * exception that ended it. Python with feedparser must therefore be installed for the comparisons.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include "platform/net/net_error.h"
#include "platform/net/testing/test_http_server.h"
#include "reader/reader_error.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"

namespace kestrava {
namespace {

using net::testing::TestHttpServer;

const QString kFeeds = QStringLiteral(KESTRAVA_TESTDATA_DIR "/services/rss/");

// A file that cannot be opened only records a failure here, and the empty result travels on to the
// caller.
QByteArray Feed(const QString& name) {
    QFile f(kFeeds + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// The items of a feed file as python3-feedparser reads them, in the order of
// the row's fields.
QList<QStringList> FeedparserRows(const QString& name) {
    // The key order mirrors the row's fields, with feedparser's own names: 'id' for guid,
    // 'published' for pubDate, 'summary' for description. A missing key becomes '', as a missing
    // child does in the row.
    static const char* kScript =
        "import sys, json, feedparser\n"
        "d = feedparser.parse(open(sys.argv[1], 'rb').read())\n"
        "print(json.dumps([[e.get(k, '') for k in ('id', 'category', 'author', 'published',\n"
        "    'title', 'summary', 'link')] for e in d.entries]))\n";
    QProcess p;
    // With -c, sys.argv[0] is "-c" itself, so the feed's path arrives as sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {"-c", kScript, kFeeds + name});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QList<QStringList> rows;
    for (const QJsonValue& entry : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList row;
        for (const QJsonValue& v : entry.toArray()) {
            row << v.toString();
        }
        rows << row;
    }
    return rows;
}

class RSSSourceTest : public testing::FormatSourceTest {
  protected:
    RSSSourceTest() : server_(TestHttpServer::Tls::Off) {
        for (const char* name : {"two-items.xml", "no-items.xml", "cdata.xml", "iso-8859-1.xml"}) {
            const std::string body = Feed(QString::fromLatin1(name)).toStdString();
            server_.routes().Get(std::string("/") + name,
                                 [body](const httplib::Request&, httplib::Response& res) {
                                     res.set_content(body, "application/rss+xml");
                                 });
        }
        server_.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/two-items.xml");
        });
        // The item is never closed before </channel>, which makes the parser reject the document.
        server_.routes().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<rss><channel><item></channel></rss>", "application/rss+xml");
        });
    }

    // Takes the path without a leading slash, since the slash is added here.
    TReaderConnection Rss(const QString& path) {
        TReaderConnection c = Connection(TDataSourceType::dsRSS);
        c.SourceFile = server_.baseUrl() + "/" + path;
        return c;
    }

    TestHttpServer server_;
};

TEST_F(RSSSourceTest, ItemsGiveTheValuesFeedparserReads) {
    for (const char* name : {"two-items.xml", "cdata.xml", "iso-8859-1.xml", "no-items.xml"}) {
        SCOPED_TRACE(name);
        Read(Rss(QString::fromLatin1(name)));
        EXPECT_EQ(rows_, FeedparserRows(QString::fromLatin1(name)));
        EXPECT_EQ(reader_.StatusInfo().Max, rows_.size());
        // Fields an item lacks must come back as empty values, not as nulls.
        for (const QList<bool>& nulls : nulls_) {
            EXPECT_FALSE(nulls.contains(true));
        }
    }
}

TEST_F(RSSSourceTest, LayoutLogAndProgress) {
    Read(Rss("two-items.xml"));
    EXPECT_EQ(FieldNames(), (QStringList{"[guid]", "[category]", "[Author]", "[pubDate]",
                                         "[Title]", "[Description]", "[link]"}));
    // IDs and field numbers count from 1 while the containers index from 0, so "[guid]" at index 0
    // has number 1.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(reader_.Row()[i].FieldID, i + 1);
        EXPECT_EQ(reader_.FieldDescs[i].FieldNo, i + 1);
        EXPECT_EQ(reader_.FieldDescs[i].DataType, QStringLiteral("WIDESTRING"));
        EXPECT_EQ(reader_.FieldDescs[i].Length, 20);
    }
    // The channel's <docs> after the items makes no row.
    ASSERT_EQ(rows_.size(), 2);
    // The second item has an empty category, and the columns after it must not shift.
    EXPECT_EQ(rows_[1][1], QString());
    EXPECT_EQ(positions_, (QList<std::int64_t>{1, 2}));
    EXPECT_EQ(reader_.StatusInfo().Source, server_.baseUrl() + "/two-items.xml");
    EXPECT_TRUE(log_.contains("Information|Source RSS is: " + server_.baseUrl() + "/two-items.xml"));
    EXPECT_TRUE(log_.contains("Information|Data Source has: 2 Record(s)"));

    // Without items the log still states a count of 0, and the fixture's no-data counter stands at
    // 1.
    Read(Rss("no-items.xml"));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
    EXPECT_TRUE(log_.contains("Information|Data Source has: 0 Record(s)"));
}

TEST_F(RSSSourceTest, AFeedThatIsNotRSSIsAWarningNamingItsRoot) {
    // The root carries a default namespace, yet the warning is expected to show the bare name
    // "feed".
    server_.routes().Get("/atom", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom">)"
                        "<title>t</title><entry><title>one</title></entry></feed>",
                        "application/atom+xml");
    });
    Read(Rss("atom"));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(Lines("Warning"), QStringList{"Warning|The feed " + server_.baseUrl() +
                                            "/atom is not RSS: its root element is <feed>, so no "
                                            "item is read"});
    // An RSS feed without items says nothing of the kind.
    Read(Rss("no-items.xml"));
    EXPECT_TRUE(Lines("Warning").isEmpty());
}

TEST_F(RSSSourceTest, ListedSourceFieldsAreMatchedByName) {
    // "title" has neither the brackets nor the capital of "[Title]" and must still match it. The
    // row then holds just the listed fields, in the listed order.
    List({"[link]", "title"});
    Read(Rss("two-items.xml"));
    EXPECT_EQ(ListedNames(), (QStringList{"[link]", "[Title]"}));
    const QList<QStringList> all = FeedparserRows("two-items.xml");
    ASSERT_EQ(rows_.size(), all.size());
    for (qsizetype i = 0; i < all.size(); ++i) {
        // Indexes 6 and 4 are link and title in feedparser's seven columns.
        EXPECT_EQ(rows_[i], (QStringList{all[i][6], all[i][4]}));
        EXPECT_EQ(nulls_[i], (QList<bool>{false, false}));
    }
    EXPECT_TRUE(Lines("Warning").isEmpty());

    // One unknown name ends the read before any row, even though "[link]" beside it exists.
    List({"[link]", "[Summary]"});
    EXPECT_EQ(ReadError<ReaderError>(Rss("two-items.xml")),
              "The source has no field [Summary] of the job script's SourceFields; its fields "
              "are [guid], [category], [Author], [pubDate], [Title], [Description], [link]");
    EXPECT_TRUE(rows_.isEmpty());
}

TEST_F(RSSSourceTest, RecordLimitAndAbort) {
    TReaderConnection c = Rss("two-items.xml");
    c.ReadAllData = false;
    // The limit counts only while ReadAllData is false; with two items in the feed, a limit of 1
    // must keep just urn:news:1.
    c.NoOfRecordsToRead = 1;
    Read(c);
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][0], QStringLiteral("urn:news:1"));
    EXPECT_FALSE(Lines("Information").filter("Read first 1").isEmpty());

    // Here the read ends through the fixture's stopAfter_ instead of a record limit.
    stopAfter_ = 1;
    Read(Rss("cdata.xml"));
    EXPECT_EQ(rows_.size(), 1);
}

// The Location header is relative, so the client also has to resolve it against the server's
// address.
TEST_F(RSSSourceTest, ARedirectIsFollowed) {
    Read(Rss("moved"));
    EXPECT_EQ(rows_, FeedparserRows("two-items.xml"));
}

TEST_F(RSSSourceTest, FailuresEndTheRead) {
    // No route exists for this path, so the server answers 404. The read repeated after << runs
    // only when the expectation fails.
    EXPECT_TRUE(ReadError<net::HttpError>(Rss("missing.xml")).startsWith("HTTP/1.1 404"))
        << ReadError<net::HttpError>(Rss("missing.xml")).toStdString();
    const QString broken = ReadError<ReaderError>(Rss("broken"));
    EXPECT_TRUE(broken.startsWith("The RSS feed " + server_.baseUrl() + "/broken is not "
                                  "well-formed XML: "))
        << broken.toStdString();
    // Port 1 on the loopback address is expected to have no listener, so the failure comes from
    // connecting, before any HTTP status exists.
    TReaderConnection refused = Rss("two-items.xml");
    refused.SourceFile = QStringLiteral("http://127.0.0.1:1/two-items.xml");
    EXPECT_NE(ReadError<net::NetError>(refused), QStringLiteral("no error"));
}

TEST_F(RSSSourceTest, AnUntrustedCertificateIsRefused) {
    KESTRAVA_TEST_CA_OR_SKIP();
    TestHttpServer https(TestHttpServer::Tls::On);
    https.routes().Get("/feed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(Feed("two-items.xml").toStdString(), "application/rss+xml");
    });
    TReaderConnection c = Connection(TDataSourceType::dsRSS);
    c.SourceFile = https.baseUrl() + "/feed";
    EXPECT_NE(ReadError<net::NetError>(c), QStringLiteral("no error"));
    EXPECT_TRUE(rows_.isEmpty());
    // The read must fail during the TLS handshake: an empty request list shows that the GET never
    // reached the server.
    EXPECT_TRUE(https.requests().empty());
}

}  // namespace
}  // namespace kestrava
