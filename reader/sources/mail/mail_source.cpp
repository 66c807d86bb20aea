/*
 * Delivers each message of a POP3 or IMAP mailbox as one row of a TDataReader. Connect defines the
 * columns, starts the protocol log, logs in and leaves the message count in FMessagesOnTheServer,
 * which ReadMessages relies on, so it has to run first. ReadMessages fetches the messages by
 * number, and FillRow parses each one into the row by the column order of DefineMailFields.
 * Connection and read failures are reported to the reader's log instead of being thrown.
 * FlushProtocolLog then copies the recorded conversation there, after a failed connect or at the
 * end of reading.
 */
#include "reader/sources/mail/mail_source.h"

#include <QFile>
#include <algorithm>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/mail/mail_message.h"
#include "reader/sources/mail/mail_messages.h"
#include "reader/textio/zub_file_reader.h"

namespace kestrava {

namespace msg = ReaderMessages;
namespace mailmsg = MailMessages;
using K = TDataSourceType;

namespace {

QString MessageOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

}  // namespace

void TMailRowReader::Connect(TDataReader& reader) {
    // Every type other than dsImap is read as POP3.
    if (reader.Connection().ConnectionType == K::dsImap) {
        ConnectIMAP(reader);
    } else {
        ConnectPOP3(reader);
    }
}

void TMailRowReader::Disconnect(TDataReader&) {
    FPOP3.Disconnect();
    FIMAP.Disconnect();
}

void TMailRowReader::ConnectPOP3(TDataReader& reader) {
    ConnectStep(reader, false);
}

void TMailRowReader::ConnectIMAP(TDataReader& reader) {
    ConnectStep(reader, true);
}

// Field numbers start at 1 and row indexes at 0, so field n is row[n - 1]. Eight fixed fields come
// first, then a name and content pair for each slot: slot 1 is fields 9 and 10, which are row[8]
// and row[9]. FillRow writes by these positions, so a change of order here needs the same change
// there.
void TMailRowReader::DefineMailFields(TDataReader& reader) {
    reader.SetFieldCount(kFieldCount);
    static const char* const kFixed[][2] = {
        {"[EMail No]", "INTEGER"}, {"[UID]", "STRING"},    {"[Date Sent]", "Date Time"},
        {"[From]", "STRING"},      {"[Priority]", "INTEGER"}, {"[Subject]", "STRING"},
        {"[Message]", "Memo"},     {"[Number of Attachments]", "INTEGER"},
    };
    int n = 0;
    for (const auto& field : kFixed) {
        reader.DefineField(++n, QString::fromLatin1(field[0]), QString::fromLatin1(field[1]));
    }
    for (int slot = 1; slot <= kAttachmentSlots; ++slot) {
        // Pads the slot to two digits, as in "[Attachment 01]".
        const QString two = QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
        reader.DefineField(++n, QStringLiteral("[Attachments Names ") + two + u']',
                           QStringLiteral("STRING"));
        reader.DefineField(++n, QStringLiteral("[Attachment ") + two + u']',
                           QStringLiteral("Binary"));
    }
    reader.BindSourceFields();
}

void TMailRowReader::ConnectStep(TDataReader& reader, bool imap) {
    if (imap) {
        FIMAP.Disconnect();
    } else {
        FPOP3.Disconnect();
    }
    DefineMailFields(reader);

    // The log is stopped before it gets the file name for this protocol, in case an earlier read
    // left it active.
    FIdLogFile.Deactivate();
    FIdLogFile.SetFileName(mail::ProtocolLogFileName(imap ? QStringLiteral("_imap.log")
                                                          : QStringLiteral("_pop.log")));
    try {
        FIdLogFile.Activate();
    } catch (const std::exception& e) {
        // The read goes on without its record of the conversation.
        reader.WriteToLog(msg::kWarning, MessageOf(e));
    }

    const TReaderConnection& c = reader.Connection();
    const mail::TMailAccount account = mail::MailAccountOf(c);
    reader.SetStatusSource(c.Server);
    // Cleared before the attempt, so that after a failed connect ReadMessages finds no messages to
    // fetch.
    FMessagesOnTheServer = 0;

    // Warned before connecting, because the login inside Connect already sends the password.
    if (account.TLS == mail::mtNoTLS && !account.Password.isEmpty()) {
        reader.WriteToLog(msg::kWarning, mailmsg::PasswordUnencrypted(c.Server));
    }
    std::int32_t count = 0;
    try {
        bool tls = false;
        if (imap) {
            FIMAP.Connect(account);
            tls = FIMAP.UsesTLS();
        } else {
            FPOP3.Connect(account);
            tls = FPOP3.UsesTLS();
            // POP3 has a single mailbox and can count at once; IMAP learns its count below, from
            // opening a mailbox.
            count = FPOP3.MessageCount();
        }
        // Only this mode goes on without TLS after asking for it; the two stricter modes fail in
        // Connect.
        if (c.TLS == mail::mtExplicitTLS && !tls) {
            reader.WriteToLog(msg::kWarning, mailmsg::kNoTLS);
        }
    } catch (const std::exception& e) {
        reader.LogCaughtError(mailmsg::CouldNotConnect(MessageOf(e)));
        reader.ResetArrays();
        FlushProtocolLog(reader);
        return;
    }
    if (imap) {
        try {
            // EXAMINE opens the mailbox read-only, so reading does not mark messages as seen.
            // DataBase holds the mailbox name.
            count = FIMAP.Examine(c.DataBase);
        } catch (const std::exception&) {
            reader.LogCaughtError(mailmsg::CouldNotSelect(c.DataBase));
            FlushProtocolLog(reader);
            return;
        }
    }

    FMessagesOnTheServer = count;
    if (count <= 0) {
        reader.LogCaughtError(msg::CouldNotFind(mailmsg::kMessages));
        FlushProtocolLog(reader);
    } else {
        // The protocol log stays active here, so it also records the retrieval; ReadMessages
        // flushes it.
        reader.WriteToLog(msg::kInformation, mailmsg::OnTheServer(count));
    }
}

void TMailRowReader::ReadMessages(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    const bool imap = c.ConnectionType == K::dsImap;
    try {
        std::int64_t n = FMessagesOnTheServer;
        if (c.ReadAllTables) {
            reader.WriteToLog(msg::kInformation, mailmsg::kReadingAll);
        } else {
            if (n >= 0) {
                // The requested number is capped by what is there: 100 requested with 40 on the
                // server reads 40.
                n = std::min<std::int64_t>(c.NoOfTablesToRead, n);
            }
            reader.WriteToLog(msg::kInformation, mailmsg::ReadingFirst(rtl::FormatFloat(
                                                     QStringLiteral("#,##0"), double(n))));
        }
        reader.SetProgressMax(n);
        for (int i = 1; i <= n; ++i) {
            // Set before ProcessRecord, so the reader already knows during the last message that
            // none follows.
            reader.SetLastFile(i == n);
            if (imap) {
                const mail::TImapMessage m = FIMAP.Retrieve(i);
                FillRow(reader, i, m.Uid, m.Content);
            } else {
                FillRow(reader, i, FPOP3.Uid(i), FPOP3.Retrieve(i));
            }
            reader.SetPosition(i);
            reader.ProcessRecord();
            // Checked after the record is processed, so an abort takes effect between messages.
            if (reader.AbortExecution) {
                break;
            }
        }
    } catch (const std::exception& e) {
        // An error ends the loop at that message; rows already processed stay. The disconnect and
        // the flush below run in this case and after an abort as well.
        reader.LogCaughtError(MessageOf(e));
    }
    if (imap) {
        FIMAP.Disconnect();
    } else {
        FPOP3.Disconnect();
    }
    FlushProtocolLog(reader);
}

void TMailRowReader::FillRow(TDataReader& reader, int n, const QString& uid,
                             const QByteArray& raw) {
    const mail::TMailMessage m = mail::ParseMailMessage(raw);
    TTrValues& row = reader.Row();
    // The row is reused for each message, so old values must go. A value the message lacks is left
    // empty, not null.
    for (TTrValue& v : row) {
        v.StrValue.clear();
        v.ValueIsNull = false;
    }
    row[0].StrValue = QString::number(n);
    row[1].StrValue = uid;
    if (m.Date.isValid()) {
        // Here "mm" is the month and "nn" the minutes.
        row[2].StrValue = rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"),
                                              rtl::QDateTimeToDateTime(m.Date));
    }
    row[3].StrValue = m.From;
    row[4].StrValue = QString::number(m.Priority);
    row[5].StrValue = m.Subject;
    int attachments = 0;
    for (const mail::TMailPart& part : m.Parts) {
        if (!part.IsAttachment) {
            // Each text part replaces the one before, so the column ends up with the last.
            row[6].StrValue = part.Text;
            continue;
        }
        ++attachments;
        if (attachments > kAttachmentSlots) {
            // True for the first surplus attachment only, which gives one warning per message.
            // Counting goes on, so row[7] holds the full number.
            if (attachments == kAttachmentSlots + 1) {
                reader.WriteToLog(msg::kWarning, mailmsg::kTooManyAttachments);
            }
            continue;
        }
        // Each attachment takes two columns after the eight fixed ones: the first starts at 8, the
        // third at 8 + 2 * 2 = 12.
        const int name = 8 + 2 * (attachments - 1);
        row[name].StrValue = part.FileName;
        // Byte for byte through the 8-bit code page, so binary contents survive.
        row[name + 1].StrValue =
            reader.ReadFiles ? rtl::AnsiToString(part.Content) : mailmsg::kBinaryData;
    }
    row[7].StrValue = QString::number(attachments);
}

// Copies the protocol log line by line to the reader's log and deletes the file. Without a log
// receiver or a file it only stops the log.
void TMailRowReader::FlushProtocolLog(TDataReader& reader) {
    // Stops the recording before the file is read back and removed.
    FIdLogFile.Deactivate();
    const QString file = FIdLogFile.FileName();
    if (!reader.onWriteToLog() || file.isEmpty() || !QFile::exists(file)) {
        return;
    }
    try {
        TzubFileReader log(file, TzubFileReader::kDefaultBufferSize);
        log.SetEncoding(TZubFileEncoding::ftUTF8);
        log.SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        log.StartReading();
        QString line;
        while (!log.Eof()) {
            log.ReadLine(line);
            reader.WriteToLog(msg::kInformation, line);
        }
    } catch (const std::exception& e) {
        reader.WriteToLog(msg::kWarning, MessageOf(e));
    }
    // Runs after a failed copy too. The file reader lives inside the try block, so it is gone
    // before the file is removed.
    QFile::remove(file);
}

void RegisterMailRowReader(TRowReaderRegistry& registry) {
    // Registers a factory, so each call makes a reader with its own clients and protocol log.
    registry.Register(TRowReaderId::Mail, [] { return std::make_unique<TMailRowReader>(); });
}

}  // namespace kestrava
