// GMime comes first: glib's headers use names that Qt's keywords would
// replace.
#include <gmime/gmime.h>

#include "reader/sources/mail/mail_message.h"

#include <memory>
#include <mutex>

#include "reader/reader_error.h"
#include "reader/sources/mail/mail_messages.h"

namespace kestrava::mail {

namespace {

// Drops one reference, so a GPtr may hold only objects the caller owns. What GMime's plain getters
// return is borrowed and must stay a raw pointer.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, Unref>;

// For strings that glib allocated, which must be released with g_free and not with delete.
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

void InitGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Null, GMime's answer for a missing value, becomes a null QString.
QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

QByteArray HeaderOf(GMimeObject* object, const char* name) {
    const char* value = g_mime_object_get_header(object, name);
    return value ? QByteArray(value).trimmed() : QByteArray();
}

// The decoded content of a leaf.
QByteArray ContentOf(GMimeObject* object) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // A part is written with its transfer encoding undone. An attached message has no such content
    // of its own, so its whole text is written out, headers included. Any other object yields
    // empty bytes.
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        if (content && g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0) {
            throw ReaderError(MailMessages::kUnreadableMessage);
        }
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner && g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get()) < 0) {
            throw ReaderError(MailMessages::kUnreadableMessage);
        }
    }
    // The array belongs to the stream, so the bytes are copied before the stream is released.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char*>(bytes->data), qsizetype(bytes->len));
}

QString FileNameOf(GMimeObject* object) {
    if (GMIME_IS_PART(object)) {
        return Utf8(g_mime_part_get_filename(GMIME_PART(object)));
    }
    // An object that is not a GMimePart, such as an attached message, is asked for the "filename"
    // of its disposition first, then for the "name" of its content type.
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    return Utf8(name ? name : g_mime_object_get_content_type_parameter(object, "name"));
}

bool IsAttachmentDisposition(GMimeObject* object) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(object);
    return d && g_mime_content_disposition_is_attachment(d);
}

void AddLeaf(GMimeObject* object, TMailMessage& message) {
    TMailPart part;
    part.FileName = FileNameOf(object);
    // Tested before the text case, so a text file with a name is delivered as decoded bytes and
    // not as message text.
    if (!part.FileName.isEmpty() || IsAttachmentDisposition(object)) {
        part.IsAttachment = true;
        part.Content = ContentOf(object);
    } else if (GMIME_IS_TEXT_PART(object)) {
        std::unique_ptr<char, GFree> text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
        part.Text = Utf8(text.get());
    } else {
        // An unnamed leaf that is neither text nor marked as attachment, such as an inline image,
        // adds no part.
        return;
    }
    message.Parts.push_back(std::move(part));
}

// Goes depth first, so Parts keeps the order of the message. An attached message is not a
// multipart: it becomes one leaf and its own parts are not visited.
void Walk(GMimeObject* object, TMailMessage& message) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < n; ++i) {
            Walk(g_mime_multipart_get_part(multipart, i), message);
        }
        return;
    }
    AddLeaf(object, message);
}

}  // namespace

int MailPriority(const QByteArray& xPriority, const QByteArray& importance) {
    // "1 (Highest)": the leading digit counts.
    if (!xPriority.isEmpty() && xPriority[0] >= '1' && xPriority[0] <= '5') {
        // Maps '1' to '5' onto 0 to 4. Another first character, as in "7" or "high", falls through
        // to the Importance header.
        return xPriority[0] - '1';
    }
    if (importance.compare("high", Qt::CaseInsensitive) == 0) {
        return 1;
    }
    if (importance.compare("low", Qt::CaseInsensitive) == 0) {
        return 3;
    }
    return 2;
}

TMailMessage ParseMailMessage(const QByteArray& raw) {
    InitGMime();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size())));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    // The parser returns null when it can build no message from the text.
    if (!parsed) {
        throw ReaderError(MailMessages::kUnreadableMessage);
    }
    GMimeMessage* m = parsed.get();
    GMimeObject* object = GMIME_OBJECT(m);

    TMailMessage message;
    if (GDateTime* date = g_mime_message_get_date(m)) {
        // Whole seconds and the microsecond fraction are joined to milliseconds: 5 s and 250000 µs
        // give 5250. The instant is then shown in the local zone, whatever offset the sender
        // wrote.
        const qint64 ms = g_date_time_to_unix(date) * 1000 + g_date_time_get_microsecond(date) / 1000;
        message.Date = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    }
    if (InternetAddressList* from = g_mime_message_get_from(m)) {
        // The list belongs to the message, but the string is new and has to be freed. FALSE leaves
        // the names readable instead of encoding them for a header.
        std::unique_ptr<char, GFree> text(internet_address_list_to_string(from, nullptr, FALSE));
        message.From = Utf8(text.get());
    }
    message.Subject = Utf8(g_mime_message_get_subject(m));
    message.Priority = MailPriority(HeaderOf(object, "X-Priority"), HeaderOf(object, "Importance"));

    GMimeObject* body = g_mime_message_get_mime_part(m);
    // Without a body Parts stays empty; the header values are still returned.
    if (body) {
        Walk(body, message);
    }
    return message;
}

}  // namespace kestrava::mail
