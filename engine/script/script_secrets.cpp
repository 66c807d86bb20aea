#include "engine/script/script_secrets.h"

#include <fcntl.h>
#include <gcrypt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/tools/gcrypt_init.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"

namespace kestrava {

namespace {

constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

QMutex keyMutex;

// The key is taken only from a regular file of this user's that nobody else
// can read or write; a link is not followed, so the checks are of the file
// that is read.
QByteArray ReadKey(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw EngineError(msg::SecretKeyUnreadable(
            path, error == ELOOP ? msg::kSecretKeyIsLink
                                 : QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat st {};
    QString unsafe;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        unsafe = msg::kSecretKeyNotAFile;
    } else if (st.st_uid != ::geteuid()) {
        unsafe = msg::kSecretKeyOtherOwner;
    } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        unsafe = msg::SecretKeyOpenToOthers(path);
    }
    if (!unsafe.isEmpty()) {
        ::close(fd);
        throw EngineError(msg::SecretKeyUnreadable(path, unsafe));
    }
    QByteArray key(kKeySize + 1, '\0');
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t r = ::read(fd, key.data() + got, std::size_t(key.size() - got));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            break;
        }
        got += r;
    }
    ::close(fd);
    if (got != kKeySize) {
        throw EngineError(msg::SecretKeyUnreadable(path, msg::kSecretKeyDamaged));
    }
    key.truncate(kKeySize);
    return key;
}

// The user's key; made (0600, in a 0700 folder) when there is none yet. The
// key is written to a private file of its own and linked into place whole, so
// no reader ever sees a key file that is empty or half written.
QByteArray UserKey() {
    QMutexLocker lock(&keyMutex);
    const QString path = ScriptSecretKeyFile();
    if (QFileInfo::exists(path)) {
        return ReadKey(path);
    }
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(dir) &&
        (!QDir().mkpath(dir) ||
         !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) {
        throw EngineError(msg::SecretKeyUnreadable(path, msg::kSecretKeyNoFolder));
    }
    QByteArray key(kKeySize, '\0');
    InitGcrypt();
    gcry_randomize(key.data(), kKeySize, GCRY_VERY_STRONG_RANDOM);
    const QByteArray native = QFile::encodeName(path);
    const QByteArray temporary = native + '.' + QByteArray::number(::getpid()) + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw EngineError(
            msg::SecretKeyUnreadable(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const bool written = ::write(fd, key.constData(), kKeySize) == kKeySize && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.constData());
        throw EngineError(msg::SecretKeyUnreadable(path, msg::kSecretKeyNotWritten));
    }
    const int linked = ::link(temporary.constData(), native.constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked != 0) {
        if (linkError == EEXIST) {  // made by another process meanwhile
            return ReadKey(path);
        }
        throw EngineError(
            msg::SecretKeyUnreadable(path, QString::fromLocal8Bit(std::strerror(linkError))));
    }
    return key;
}

class Cipher {
  public:
    explicit Cipher(const QByteArray& key) {
        InitGcrypt();
        if (gcry_cipher_open(&hd_, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0 ||
            gcry_cipher_setkey(hd_, key.constData(), key.size()) != 0) {
            throw EngineError(msg::kSecretCipherUnavailable);
        }
    }
    ~Cipher() { gcry_cipher_close(hd_); }
    Cipher(const Cipher&) = delete;
    Cipher& operator=(const Cipher&) = delete;

    gcry_cipher_hd_t get() const { return hd_; }

  private:
    gcry_cipher_hd_t hd_ = nullptr;
};

}  // namespace

QString ScriptSecretKeyFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrava/job-script.key");
}

QString ProtectScriptSecret(const QString& plain) {
    if (plain.isEmpty()) {
        return plain;
    }
    const Cipher cipher(UserKey());
    QByteArray nonce(kNonceSize, '\0');
    gcry_create_nonce(nonce.data(), kNonceSize);
    QByteArray data = plain.toUtf8();
    QByteArray tag(kTagSize, '\0');
    if (gcry_cipher_setiv(cipher.get(), nonce.constData(), kNonceSize) != 0 ||
        gcry_cipher_encrypt(cipher.get(), data.data(), data.size(), nullptr, 0) != 0 ||
        gcry_cipher_gettag(cipher.get(), tag.data(), kTagSize) != 0) {
        throw EngineError(msg::kSecretCipherUnavailable);
    }
    return kProtectedMarker + QString::fromLatin1((nonce + data + tag).toBase64());
}

namespace {

bool IsPasswordName(const QString& name) {
    return name.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
           name.endsWith(u"PASSWORD", Qt::CaseInsensitive);
}

template <class Change>
QString ChangePasswordValues(const QString& connection, Change change);

// A quoted value holds a connection string of its own (OLE DB's "Extended
// Properties" with the ODBC string); its passwords are changed inside.
template <class Change>
QString ChangeQuotedValue(const QString& value, Change change) {
    const QString v = value.trimmed();
    if (v.size() < 2 || (v[0] != u'"' && v[0] != u'\'') || v.back() != v[0]) {
        return value;
    }
    const QString quote(v[0]);
    QString inner = v.mid(1, v.size() - 2);
    inner.replace(quote + quote, quote);
    const QString changed = ChangePasswordValues(inner, change);
    if (changed == inner) {
        return value;
    }
    QString requoted = changed;
    requoted.replace(quote, quote + quote);
    const qsizetype open = value.indexOf(v[0]);
    const qsizetype close = value.lastIndexOf(v[0]);
    return value.left(open) + quote + requoted + quote + value.mid(close + 1);
}

// Replaces the value of every password entry of `connection` with
// `change(value)`. An entry runs to the next ";" outside braces and quotes.
template <class Change>
QString ChangePasswordValues(const QString& connection, Change change) {
    QString out;
    qsizetype p = 0;
    const qsizetype n = connection.size();
    while (p < n) {
        const qsizetype eq = connection.indexOf(u'=', p);
        const qsizetype semi = connection.indexOf(u';', p);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // No "name=" before the entry's end: not an entry to look into.
            const qsizetype end = semi < 0 ? n : semi + 1;
            out += QStringView(connection).mid(p, end - p);
            p = end;
            continue;
        }
        qsizetype v = eq + 1;
        qsizetype q = v;
        while (q < n && connection[q].isSpace()) {
            ++q;
        }
        if (q < n && (connection[q] == u'{' || connection[q] == u'"' || connection[q] == u'\'')) {
            const QChar close = connection[q] == u'{' ? QChar(u'}') : connection[q];
            ++q;
            while (q < n) {
                if (connection[q] == close) {
                    if (q + 1 < n && connection[q + 1] == close) {
                        q += 2;  // doubled: part of the value
                        continue;
                    }
                    ++q;
                    break;
                }
                ++q;
            }
        }
        qsizetype end = connection.indexOf(u';', q);
        if (end < 0) {
            end = n;
        }
        const QString name = connection.mid(p, eq - p).trimmed();
        const QString value = connection.mid(v, end - v);
        out += QStringView(connection).mid(p, v - p);
        if (IsPasswordName(name) && !value.isEmpty()) {
            out += change(value);
        } else {
            out += ChangeQuotedValue(value, change);
        }
        p = end;
    }
    return out;
}

// An entry of a parameter list as its reader takes it: quoted when it holds
// a separator, a control character or a quote.
QString ListEntry(const QString& entry) {
    const bool plain = std::none_of(entry.begin(), entry.end(), [](QChar c) {
        return c == u',' || c == u'"' || c.isSpace() || c.category() == QChar::Other_Control;
    });
    if (plain) {
        return entry;
    }
    return u'"' + QString(entry).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Replaces the value of every password entry of the parameter list `list`
// with `change(value)`; every other byte stays as written. Entries are
// separated by commas and blanks outside double quotes, and a quoted run may
// stand anywhere in an entry. A quote left open ends the look: the rest is
// kept for the list's reader to refuse.
template <class Change>
QString ChangeListPasswords(const QString& list, Change change) {
    QString out;
    const qsizetype n = list.size();
    const auto separator = [](QChar c) { return c == u',' || c.isSpace(); };
    qsizetype i = 0;
    while (i < n) {
        if (separator(list[i])) {
            out += list[i++];
            continue;
        }
        const qsizetype start = i;
        QString entry;
        bool open = false;
        while (i < n && !separator(list[i])) {
            if (list[i] != u'"') {
                entry += list[i++];
                continue;
            }
            open = true;
            for (++i; i < n; ++i) {
                if (list[i] == u'"') {
                    if (i + 1 < n && list[i + 1] == u'"') {
                        entry += u'"';
                        ++i;
                        continue;
                    }
                    open = false;
                    ++i;
                    break;
                }
                entry += list[i];
            }
        }
        if (open) {
            return out + list.mid(start);
        }
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0 && IsPasswordName(entry.left(eq).trimmed()) && eq + 1 < entry.size()) {
            out += ListEntry(entry.left(eq + 1) + change(entry.mid(eq + 1)));
        } else {
            out += QStringView(list).mid(start, i - start);
        }
    }
    return out;
}

}  // namespace

QString ProtectParameterListSecrets(const QString& list) {
    return ChangeListPasswords(list, [](const QString& value) { return ProtectScriptSecret(value); });
}

QString UnprotectParameterListSecrets(const QString& list, const QString& key) {
    return ChangeListPasswords(
        list, [&key](const QString& value) { return UnprotectScriptSecret(value, key); });
}

QString ProtectConnectionStringSecrets(const QString& connection) {
    return ChangePasswordValues(connection,
                                [](const QString& value) { return ProtectScriptSecret(value); });
}

QString UnprotectConnectionStringSecrets(const QString& connection, const QString& key) {
    return ChangePasswordValues(
        connection, [&key](const QString& value) { return UnprotectScriptSecret(value, key); });
}

QString UnprotectScriptSecret(const QString& value, const QString& key) {
    if (!value.startsWith(kProtectedMarker)) {
        return value;
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        value.mid(kProtectedMarker.size()).trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize) {
        throw EngineError(msg::SecretNotReadable(key));
    }
    const QByteArray& raw = decoded.decoded;
    const Cipher cipher(UserKey());
    QByteArray data = raw.mid(kNonceSize, raw.size() - kNonceSize - kTagSize);
    const QByteArray tag = raw.right(kTagSize);
    if (gcry_cipher_setiv(cipher.get(), raw.constData(), kNonceSize) != 0 ||
        gcry_cipher_decrypt(cipher.get(), data.data(), data.size(), nullptr, 0) != 0 ||
        gcry_cipher_checktag(cipher.get(), tag.constData(), kTagSize) != 0) {
        throw EngineError(msg::SecretNotReadable(key));
    }
    return QString::fromUtf8(data);
}

}  // namespace kestrava
