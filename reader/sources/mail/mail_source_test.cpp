/*
 * Runs the mail row reader end to end, against a mail server described by environment variables
 * and against a small scripted POP3 peer, and checks the rows, the job log and what is left
 * behind. Tests build a connection with Mailbox or PlainMailbox, pass it to the fixture's Read and
 * then look at rows_, log_ and reader_. The parameterised suites repeat their checks for POP3 and
 * IMAP4, one of them also for four TLS modes. Tests that need the server skip without it, unless
 * KESTRAVA_REQUIRE_SERVERS is set.
 */
#include "reader/sources/mail/mail_source.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <optional>
#include <thread>

#include "platform/rtl/ansi_code_page.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"
#include "testing/scoped_env.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

// Where services.d/60-dovecot listens.
struct MailServer {
    QString Host, PlainHost, User, EmptyUser, Password, CA, Maildir;
    int Pop3 = 0, Pop3s = 0, Imap = 0, Imaps = 0, PlainPop3 = 0, PlainImap = 0;
};

// The host alone decides whether a server is configured. The other variables are not checked: an
// unset one gives an empty string or port 0, and the test that uses it then fails instead of being
// skipped.
std::optional<MailServer> TestMailServer() {
    MailServer s;
    s.Host = qEnvironmentVariable("KESTRAVA_MAIL_HOST");
    if (s.Host.isEmpty()) {
        return std::nullopt;
    }
    s.PlainHost = qEnvironmentVariable("KESTRAVA_MAIL_PLAIN_HOST");
    s.User = qEnvironmentVariable("KESTRAVA_MAIL_USER");
    s.EmptyUser = qEnvironmentVariable("KESTRAVA_MAIL_EMPTY_USER");
    s.Password = qEnvironmentVariable("KESTRAVA_MAIL_PASSWORD");
    s.CA = qEnvironmentVariable("KESTRAVA_MAIL_CA");
    s.Maildir = qEnvironmentVariable("KESTRAVA_MAIL_MAILDIR");
    s.Pop3 = qEnvironmentVariableIntValue("KESTRAVA_MAIL_POP3_PORT");
    s.Pop3s = qEnvironmentVariableIntValue("KESTRAVA_MAIL_POP3S_PORT");
    s.Imap = qEnvironmentVariableIntValue("KESTRAVA_MAIL_IMAP_PORT");
    s.Imaps = qEnvironmentVariableIntValue("KESTRAVA_MAIL_IMAPS_PORT");
    s.PlainPop3 = qEnvironmentVariableIntValue("KESTRAVA_MAIL_PLAIN_POP3_PORT");
    s.PlainImap = qEnvironmentVariableIntValue("KESTRAVA_MAIL_PLAIN_IMAP_PORT");
    return s;
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they stand in,
// which has to be the test body itself. The optional stays in that scope as var##Maybe, since var
// is only a reference into it.
#define MAIL_SERVER_OR_SKIP(var)                                                       \
    const std::optional<MailServer> var##Maybe = TestMailServer();                     \
    if (!var##Maybe) {                                                                 \
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS"))                     \
            FAIL() << "mail server variables not set (see scripts/services.d)";         \
        GTEST_SKIP() << "mail server variables not set (see scripts/services.d)";       \
    }                                                                                  \
    const MailServer& var = *var##Maybe

// The Maildir's file names: flags live in them, after ":2,".
QStringList MaildirFiles(const QString& maildir) {
    // The folder is part of each entry, so a message moved from new to cur changes the list even
    // if its name stays the same. Sorting by name makes two listings comparable.
    QStringList files;
    for (const char* sub : {"cur", "new"}) {
        const QString dir = maildir + u'/' + QLatin1String(sub);
        for (const QString& f : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            files << QLatin1String(sub) + u'/' + f;
        }
    }
    return files;
}

// Gives each test a temporary state folder, so that the protocol logs found there can only come
// from its own reads, and builds the connections to the test mailboxes.
class MailSourceTest : public testing::FormatSourceTest {
  protected:
    void SetUp() override {
        // The protocol log goes to a state folder of the test's own.
        stateHome_.emplace("XDG_STATE_HOME", state_.path().toLocal8Bit());
    }
    void TearDown() override { stateHome_.reset(); }

    static TReaderConnection Mailbox(const MailServer& s, K kind, int tls) {
        TReaderConnection c = Connection(kind);
        const bool imap = kind == K::dsImap;
        c.Server = s.Host;
        // Mode 2 speaks TLS from the first byte and needs the port meant for it; modes 0, 1 and 3
        // start in plain text on the ordinary port. For example, dsImap with tls 2 takes s.Imaps,
        // with tls 3 s.Imap.
        c.Port = tls == 2 ? (imap ? s.Imaps : s.Pop3s) : (imap ? s.Imap : s.Pop3);
        c.UserName = s.User;
        c.Password = s.Password;
        c.DataBase = QStringLiteral("INBOX");
        c.TLS = tls;
        c.SSLCACert = s.CA;
        return c;
    }
    // A server that offers no TLS.
    static TReaderConnection PlainMailbox(const MailServer& s, K kind, int tls) {
        // Only the address differs from Mailbox, so the same user and the same three messages are
        // expected here.
        TReaderConnection c = Mailbox(s, kind, tls);
        c.Server = s.PlainHost;
        c.Port = kind == K::dsImap ? s.PlainImap : s.PlainPop3;
        return c;
    }

    QStringList ProtocolLogFiles() const {
        // Looks in the folder itself and not below it, which is enough because ProtocolLogFileName
        // puts the log directly under XDG_STATE_HOME.
        return QDir(state_.path()).entryList(QStringList{"*.log"}, QDir::Files);
    }

    // No form of the password in the job log: as written, or in base64 alone
    // or in a PLAIN login.
    void ExpectNoPassword(const MailServer& s) const {
        const QString all = log_.join(u'\n');
        // A PLAIN login is NUL, user, NUL, password, encoded as one piece. The password's own
        // base64 need not occur in it, as the bytes in front shift the grouping by three, so both
        // forms are searched for. The first NUL is built by count because a "\0" literal would
        // convert to an empty array.
        const QByteArray plain = QByteArray(1, '\0') + s.User.toUtf8() + '\0' + s.Password.toUtf8();
        for (const QString& form :
             {s.Password, QString::fromLatin1(s.Password.toUtf8().toBase64()),
              QString::fromLatin1(plain.toBase64())}) {
            EXPECT_FALSE(all.contains(form)) << form.toStdString();
        }
    }

    QTemporaryDir state_;
    std::optional<kestrava::testing::ScopedEnv> stateHome_;
};

// Takes the wall clock time and zone offset of a Date header and gives the text expected in the
// row, in the zone of the machine running the test. 10:15:30 at +60 minutes is 09:15:30 UTC;
// 23:59:59 at -300 is 04:59:59 UTC on the next day.
QString LocalTime(int y, int mo, int d, int h, int mi, int sec, int offsetMinutes) {
    const QDateTime utc(QDate(y, mo, d), QTime(h, mi, sec), Qt::UTC);
    return utc.addSecs(-offsetMinutes * 60).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

struct MailMode {
    K Kind;
    // 0 is no TLS, 1 upgrades the connection if the server offers it, 2 is TLS from the start, and
    // 3 upgrades or refuses to go on.
    int TLS;
};

// Test names may hold only letters, digits and underscores and must differ within the suite:
// dsImap with mode 3 becomes IMAP_TLS3.
std::string ModeName(const ::testing::TestParamInfo<MailMode>& info) {
    return std::string(info.param.Kind == K::dsImap ? "IMAP" : "POP3") + "_TLS" +
           std::to_string(info.param.TLS);
}

class MailModeTest : public MailSourceTest, public ::testing::WithParamInterface<MailMode> {};

TEST_P(MailModeTest, ReadsEveryMessageLeavingTheMailboxAsItWas) {
    MAIL_SERVER_OR_SKIP(s);
    const bool imap = GetParam().Kind == K::dsImap;
    // Taken before the first read, as the comparison further down needs the untouched state.
    const QStringList before = MaildirFiles(s.Maildir);
    ASSERT_EQ(before.size(), 3);

    TReaderConnection c = Mailbox(s, GetParam().Kind, GetParam().TLS);
    c.ReadAllTables = false;
    // More than the mailbox holds, so the log must name 3 and not 5 as the number of messages
    // being read.
    c.NoOfTablesToRead = 5;
    c.ReadFileContent = true;
    Read(c);
    EXPECT_FALSE(reader_.ErrorSeen()) << log_.join(u'\n').toStdString();
    EXPECT_TRUE(log_.contains("Information|There are : 3 Message(s) on the server"));
    EXPECT_TRUE(log_.contains("Information|Reading first 3 message(s)"));
    ASSERT_EQ(rows_.size(), 3);
    // Fields without a value, such as unused attachment slots, are expected as empty strings and
    // not as nulls.
    for (const QList<bool>& nulls : nulls_) {
        EXPECT_FALSE(nulls.contains(true));
    }
    EXPECT_EQ(FieldNames().mid(0, 10),
              (QStringList{"[EMail No]", "[UID]", "[Date Sent]", "[From]", "[Priority]",
                           "[Subject]", "[Message]", "[Number of Attachments]",
                           "[Attachments Names 01]", "[Attachment 01]"}));
    EXPECT_EQ(FieldNames().last(), QStringLiteral("[Attachment 10]"));

    // Without parts; an encoded subject and sender; X-Priority 1.
    const QStringList& plain = rows_[0];
    // Fields 2 to 7, from the date to the attachment count; the number and the UID are checked
    // further down.
    EXPECT_EQ(plain.mid(2, 6),
              (QStringList{LocalTime(2025, 1, 6, 10, 15, 30, 60),
                           QStringLiteral("Jürgen Weiß <juergen@example.org>"), "0",
                           QStringLiteral("Grüße aus Köln"),
                           QStringLiteral("Erste Zeile\r\nZweite Zeile: äöü\r\n"), "0"}));
    // The ten name and content pairs after the first 8 of the 28 fields, all empty for a message
    // without attachments.
    EXPECT_EQ(plain.mid(8), QStringList(20, QString()));
    // A text part and an HTML alternative: the last one is the message.
    const QStringList& alternative = rows_[1];
    EXPECT_EQ(alternative.mid(2, 6),
              (QStringList{LocalTime(2025, 1, 7, 23, 59, 59, -300),
                           QStringLiteral("Ann Lee <ann@example.org>, bob@example.org"), "4",
                           QStringLiteral("Two bodies"),
                           QStringLiteral("<html><body><p>HTML body €</p></body></html>\r\n"),
                           "0"}));
    // Twelve attachments in ten slots.
    const QStringList& many = rows_[2];
    // The count tells how many attachments the message has, 12, not how many found a slot.
    EXPECT_EQ(many.mid(4, 4), (QStringList{"3", QStringLiteral("Zwölf Anhänge"),
                                           QStringLiteral("See the attachments.\n"), "12"}));
    QStringList names;
    for (int slot = 0; slot < 10; ++slot) {
        // Slot names sit at the even indexes from 8, each followed by its content: slot 0 is 8 and
        // 9, slot 9 is 26 and 27.
        names << many[8 + 2 * slot];
    }
    EXPECT_EQ(names, (QStringList{"bytes.bin", QStringLiteral("Übersicht.txt"),
                                  QStringLiteral("Ärger-name.dat"), "file04.txt", "file05.txt",
                                  "file06.txt", "file07.txt", "file08.txt", "file09.txt",
                                  "file10.txt"}));
    // An attachment with each byte value once shows that binary content, NUL included, survives
    // the way into a string field and back.
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += char(b);
    }
    EXPECT_EQ(rtl::StringToAnsi(many[9]), allBytes);
    // The literal is split because a hex escape takes in every hex digit that follows, so "\xDFe"
    // would be read as one character.
    EXPECT_EQ(rtl::StringToAnsi(many[11]), QByteArray("Gr\xF6\xDF" "e\r\n"));
    EXPECT_EQ(many[27], QStringLiteral("attachment 10\r\n"));
    // One warning for the message, and with TLS off one that the password
    // went unencrypted.
    QStringList warnings;
    // Only mode 0 expects this warning: in mode 1 the server offers TLS here and the connection is
    // upgraded before the login.
    if (GetParam().TLS == 0) {
        warnings << "Warning|TLS is off: the password goes to " + s.Host + " unencrypted";
    }
    warnings << "Warning|The number of attachmensts is more than 10, skipping the rest";
    // The whole list is compared, so an additional warning or another order fails too.
    EXPECT_EQ(Lines("Warning"), warnings);

    // Identifiers: IMAP's UIDs, POP3's UIDL.
    QStringList uids{rows_[0][1], rows_[1][1], rows_[2][1]};
    EXPECT_EQ(rows_[2][0], QStringLiteral("3"));
    if (imap) {
        EXPECT_EQ(uids, (QStringList{"1", "2", "3"}));
    } else {
        // removeDuplicates returns how many entries it removed, so 0 means that the three
        // identifiers differ. Their values are up to the server and are not compared.
        EXPECT_EQ(uids.removeDuplicates(), 0);
        EXPECT_FALSE(uids.contains(QString()));
    }

    // The protocol log is in the job log and gone; no password in either.
    EXPECT_TRUE(ProtocolLogFiles().isEmpty());
    EXPECT_FALSE(log_.filter(QRegularExpression("^Information\\|Recv: ")).isEmpty());
    // PEEK fetches a message without setting its Seen flag; a plain BODY[] would set it in a
    // mailbox opened for writing and so change the Maildir's file names.
    EXPECT_FALSE(log_.filter(imap ? "Sent: K2 FETCH 1 (UID BODY.PEEK[])" : "Sent: RETR 1").isEmpty());
    // Exactly one upgrade command in modes 1 and 3, named STARTTLS in IMAP4 and STLS in POP3. Mode
    // 2 needs none, being encrypted already.
    EXPECT_EQ(log_.filter(QRegularExpression("^Information\\|Sent: .*(STARTTLS|STLS)$")).size(),
              GetParam().TLS == 1 || GetParam().TLS == 3 ? 1 : 0);
    ExpectNoPassword(s);
    // Flags live in the file names.
    EXPECT_EQ(MaildirFiles(s.Maildir), before);

    // Without the contents, each used slot says so.
    c.ReadFileContent = false;
    // The size check also shows that the rows of the first read are gone, as they would otherwise
    // add up to six.
    Read(c);
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[2][9], QStringLiteral("Binary data..."));
    EXPECT_EQ(rows_[2][27], QStringLiteral("Binary data..."));
    // A slot without an attachment stays empty and does not get the placeholder text.
    EXPECT_EQ(rows_[1][9], QString());
}

INSTANTIATE_TEST_SUITE_P(AllModes, MailModeTest,
                         ::testing::Values(MailMode{K::dsEmail, 0}, MailMode{K::dsEmail, 1},
                                           MailMode{K::dsEmail, 2}, MailMode{K::dsEmail, 3},
                                           MailMode{K::dsImap, 0}, MailMode{K::dsImap, 1},
                                           MailMode{K::dsImap, 2}, MailMode{K::dsImap, 3}),
                         ModeName);

// For checks that depend on the protocol but need only a TLS mode or two, which each test picks
// for itself.
class MailKindTest : public MailSourceTest, public ::testing::WithParamInterface<K> {};

TEST_P(MailKindTest, ListedFieldsAreTheMessageFieldsOfTheirNames) {
    MAIL_SERVER_OR_SKIP(s);
    const TReaderConnection c = Mailbox(s, GetParam(), 2);
    // With a list, a row holds just the listed fields, in the order of the list.
    List({"[Subject]"});
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{QStringLiteral("Grüße aus Köln")},
                                         {QStringLiteral("Two bodies")},
                                         {QStringLiteral("Zwölf Anhänge")}}));
    // Names match without brackets and in another case, and ListedNames gives them back as the
    // source spells them. The order differs from the source's on purpose, to show that values
    // follow their names and not their positions.
    List({"subject", "[EMail No]"});
    Read(c);
    ASSERT_EQ(rows_.size(), 3);
    EXPECT_EQ(rows_[2], (QStringList{QStringLiteral("Zwölf Anhänge"), "3"}));
    EXPECT_EQ(ListedNames(), (QStringList{"[Subject]", "[EMail No]"}));

    List({"[Subject]", "[Body]"});
    // Unlike a failed connection, an unknown field name reaches the caller as a ReaderError,
    // before any row is handed on.
    EXPECT_TRUE(ReadError<ReaderError>(c).startsWith(
        "The source has no field [Body] of the job script's SourceFields; its fields are "
        "[EMail No], [UID], [Date Sent], [From], "))
        << ReadError<ReaderError>(c).toStdString();
    EXPECT_TRUE(rows_.isEmpty());
}

TEST_P(MailKindTest, WithoutTlsOnOfferExplicitWarnsAndRequiredRefuses) {
    MAIL_SERVER_OR_SKIP(s);
    // Mode 1 goes on without encryption and says so in a warning; mode 3 below must stop before
    // the login.
    Read(PlainMailbox(s, GetParam(), 1));
    EXPECT_EQ(rows_.size(), 3);
    EXPECT_TRUE(Lines("Warning").contains(
        "Warning|The server does not offer TLS: the login and the messages travelled "
        "unencrypted"));

    Read(PlainMailbox(s, GetParam(), 3));
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].startsWith("Error|Could not connect to the Server: "));
    // A failed connection leaves no fields behind, whereas a mailbox that cannot be selected keeps
    // them, see ImapMailboxMustExist.
    EXPECT_TRUE(reader_.Row().empty());
    // Nothing of the login left the client.
    EXPECT_TRUE(log_.filter(QRegularExpression("Sent: .*(USER|PASS|AUTH|LOGIN)")).isEmpty());
    EXPECT_TRUE(ProtocolLogFiles().isEmpty());
}

TEST_P(MailKindTest, UntrustedCertificateOrWrongPasswordDoNotConnect) {
    MAIL_SERVER_OR_SKIP(s);
    TReaderConnection c = Mailbox(s, GetParam(), 2);
    c.SSLCACert.clear();  // the system's store does not know the test CA
    Read(c);
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].startsWith("Error|Could not connect to the Server: "));
    // The certificate has to be rejected before the login, or the credentials would already have
    // gone to an unverified server.
    EXPECT_TRUE(log_.filter(QRegularExpression("Sent: .*(USER|PASS|AUTH|LOGIN)")).isEmpty());

    // The CA is set again here, so the password is the only thing left that can fail.
    c = Mailbox(s, GetParam(), 3);
    c.Password = QStringLiteral("wrong-") + s.Password;
    Read(c);
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    ASSERT_EQ(Lines("Error").size(), 1);
    EXPECT_TRUE(Lines("Error")[0].startsWith("Error|Could not connect to the Server: "));
    EXPECT_EQ(reader_.Row().size(), 0u);
    EXPECT_EQ(reader_.FieldDescs.size(), 0u);
    // ExpectNoPassword searches for the password of the server it is given, so it needs a copy
    // holding the one that was really sent.
    MailServer wrong = s;
    wrong.Password = c.Password;
    ExpectNoPassword(wrong);
}

TEST_P(MailKindTest, EmptyMailboxIsAnError) {
    MAIL_SERVER_OR_SKIP(s);
    TReaderConnection c = Mailbox(s, GetParam(), 2);
    // The login itself succeeds; it is the message count of 0 that is reported as an Error.
    c.UserName = s.EmptyUser;
    Read(c);
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    EXPECT_EQ(Lines("Error"), QStringList{"Error|Could not find any Messages to read"});
    EXPECT_TRUE(log_.contains("Information|Reading all messages"));
    EXPECT_TRUE(ProtocolLogFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, MailKindTest, ::testing::Values(K::dsEmail, K::dsImap),
                         [](const auto& info) {
                             return std::string(info.param == K::dsImap ? "IMAP" : "POP3");
                         });

TEST_F(MailSourceTest, ImapMailboxMustExist) {
    MAIL_SERVER_OR_SKIP(s);
    TReaderConnection c = Mailbox(s, K::dsImap, 2);
    // Connection and login work and only the selection fails, which is why the error names the
    // mailbox and not the server.
    c.DataBase = QStringLiteral("NoSuchBox");
    Read(c);
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_TRUE(reader_.ErrorSeen());
    EXPECT_EQ(Lines("Error"), QStringList{"Error|Could not select mailbox:NoSuchBox"});
    // The fields stay defined.
    EXPECT_EQ(reader_.Row().size(), 28u);

    c.DataBase = QStringLiteral("Empty");
    Read(c);
    EXPECT_EQ(Lines("Error"), QStringList{"Error|Could not find any Messages to read"});
}

TEST_F(MailSourceTest, WithoutLogEventTheProtocolLogStays) {
    MAIL_SERVER_OR_SKIP(s);
    // With no log event there is nowhere to copy the protocol to, so the file is kept, and its
    // contents can be examined here.
    reader_.SetonWriteToLog(nullptr);
    reader_.SetConnection(Mailbox(s, K::dsImap, 2));
    reader_.ReadData();
    const QStringList files = ProtocolLogFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].endsWith("_imap.log"));
    QFile file(QDir(state_.path()).filePath(files[0]));
    // The file holds message contents, so neither the group nor others may read it.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // EXAMINE opens a mailbox read-only, where SELECT would allow changes to it.
    EXPECT_TRUE(text.contains("Sent: K1 EXAMINE \"INBOX\"\r\n"));
    EXPECT_FALSE(text.contains(s.Password.toUtf8()));
}

// A POP3 server of its own on loopback that answers the login and the first
// message, then drops the connection halfway through the second.
class DroppingPop3Peer {
  public:
    DroppingPop3Peer() {
        // The address is zeroed, so the port is 0 and the system picks a free one, which
        // getsockname then reports. The socket listens before the thread starts, so a client can
        // connect at once and wait in the queue until Serve accepts it.
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DroppingPop3Peer() {
        // Joined first because Serve still uses listen_. If no client ever connects, this waits
        // until the poll in Serve times out.
        thread_.join();
        ::close(listen_);
    }
    int Port() const { return port_; }

  private:
    void Serve() {
        pollfd p{listen_, POLLIN, 0};
        // Limits the wait to 30 seconds, so that a test whose client never connects still ends.
        if (::poll(&p, 1, 30000) != 1) {
            return;
        }
        const int c = ::accept(listen_, nullptr, nullptr);
        const std::string message = "Subject: first\r\n\r\nbody one\r\n";
        Send(c, "+OK ready\r\n");
        std::string line;
        while (ReadLine(c, line)) {
            if (line.rfind("CAPA", 0) == 0) {
                Send(c, "+OK\r\nUSER\r\nUIDL\r\n.\r\n");
            } else if (line.rfind("USER", 0) == 0 || line.rfind("PASS", 0) == 0) {
                Send(c, "+OK\r\n");
            } else if (line == "STAT") {
                // Promises three messages, so the reader has a reason to ask for the second one.
                Send(c, "+OK 3 300\r\n");
            } else if (line == "UIDL") {
                Send(c, "+OK\r\n1 a\r\n2 b\r\n3 c\r\n.\r\n");
            } else if (line == "RETR 1") {
                Send(c, "+OK\r\n" + message + ".\r\n");
            } else if (line == "RETR 2") {
                // No line end and no closing "." follow, so the client is still waiting for the
                // rest when the connection is closed.
                Send(c, "+OK\r\nSubject: second\r\n\r\nthe first half");
                break;
            } else {
                Send(c, "-ERR\r\n");
            }
        }
        ::close(c);
    }
    static void Send(int c, const std::string& s) { (void)!::write(c, s.data(), s.size()); }
    // Reads one byte at a time, so nothing beyond the line feed is consumed. Returns false at the
    // end of the connection or on an error, and a line begun by then does not count.
    static bool ReadLine(int c, std::string& line) {
        line.clear();
        char ch;
        while (::read(c, &ch, 1) == 1) {
            if (ch == '\n') {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return true;
            }
            line += ch;
        }
        return false;
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST_F(MailSourceTest, ServerDroppingAMessageEndsTheReadWithAnError) {
    DroppingPop3Peer peer;
    TReaderConnection c = Connection(K::dsEmail);
    c.Server = QStringLiteral("127.0.0.1");
    c.Port = peer.Port();
    c.UserName = QStringLiteral("u");
    c.Password = QStringLiteral("p");
    Read(c);
    // The first message was handed on before the second was requested, so its row stays although
    // the read fails; of the half message no row may appear.
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][5], QStringLiteral("first"));
    EXPECT_EQ(rows_[0][1], QStringLiteral("a"));
    EXPECT_TRUE(reader_.ErrorSeen());
    EXPECT_EQ(Lines("Error"),
              QStringList{"Error|The server closed the connection before its answer was complete"});
    // The protocol log is copied and deleted after a failed read as well.
    EXPECT_TRUE(ProtocolLogFiles().isEmpty());
}

}  // namespace
}  // namespace kestrava
