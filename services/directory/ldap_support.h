// Small owners and converters around libldap's C interface, shared by the
// files of TNTADS2.
//
// Threading: none of its own.
#pragma once

#define LDAP_DEPRECATED 0
#include <ldap.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrava::directory_support {

// Frees a search result however the caller leaves.
struct ResultGuard {
    LDAPMessage* message = nullptr;
    ~ResultGuard() {
        if (message != nullptr) {
            ldap_msgfree(message);
        }
    }
};

// A paged-results cookie.
struct Cookie {
    berval value{0, nullptr};
    ~Cookie() { ber_memfree(value.bv_val); }
    bool empty() const { return value.bv_len == 0; }
};

// Attribute names as libldap takes them: a null-ended array of UTF-8 texts.
class AttributeList {
  public:
    explicit AttributeList(const QStringList& names) {
        for (const QString& n : names) {
            utf8_.push_back(n.toUtf8());
        }
        if (utf8_.empty()) {
            utf8_.push_back(QByteArray(LDAP_NO_ATTRS));
        }
        for (QByteArray& n : utf8_) {
            pointers_.push_back(n.data());
        }
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }
    const char* at(qsizetype i) const { return utf8_[std::size_t(i)].constData(); }

  private:
    std::vector<QByteArray> utf8_;
    std::vector<char*> pointers_;
};

inline QStringList Texts(berval** values) {
    QStringList texts;
    for (int i = 0; values != nullptr && values[i] != nullptr; ++i) {
        texts << QString::fromUtf8(values[i]->bv_val, qsizetype(values[i]->bv_len));
    }
    return texts;
}

inline QString FirstValue(LDAP* ld, LDAPMessage* entry, const char* attribute) {
    berval** values = ldap_get_values_len(ld, entry, attribute);
    const QStringList texts = Texts(values);
    ldap_value_free_len(values);
    return texts.isEmpty() ? QString() : texts.first();
}

}  // namespace kestrava::directory_support
