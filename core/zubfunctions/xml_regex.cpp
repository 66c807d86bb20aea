#include "core/zubfunctions/xml_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {

namespace {

QString Pcre2Message(int error_code) {
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(error_code, buffer, std::size(buffer));
    return length < 0 ? QString::number(error_code)
                      : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

// One expression as compiled, or the error that compiling it gave.
struct CompiledExpression {
    QString text;
    pcre2_code* code = nullptr;
    QString error;

    explicit CompiledExpression(const QString& expression) : text(expression) {
        int error_code = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                             static_cast<PCRE2_SIZE>(text.size()), PCRE2_UTF, &error_code, &offset,
                             nullptr);
        if (!code) {
            error = RegexErrorMessage(static_cast<qsizetype>(offset), Pcre2Message(error_code));
            return;
        }
        // Without JIT support the interpreter matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    }
    ~CompiledExpression() { pcre2_code_free(code); }
    CompiledExpression(const CompiledExpression&) = delete;
    CompiledExpression& operator=(const CompiledExpression&) = delete;
};

// The expressions a thread used last, the latest first, with what matching
// needs. A job's filter and fields use a few constant expressions, each
// passed as the same shared text on every row, so the first entry is found
// by its buffer alone.
class ExpressionCache {
  public:
    ExpressionCache()
        : match_(pcre2_match_data_create(1, nullptr)),
          context_(pcre2_match_context_create(nullptr)),
          jit_stack_(pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr)) {
        if (!match_ || !context_ || !jit_stack_) {
            throw std::bad_alloc();
        }
        pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
    }
    ~ExpressionCache() {
        pcre2_jit_stack_free(jit_stack_);
        pcre2_match_context_free(context_);
        pcre2_match_data_free(match_);
    }
    ExpressionCache(const ExpressionCache&) = delete;
    ExpressionCache& operator=(const ExpressionCache&) = delete;

    static ExpressionCache& ForThisThread() {
        thread_local ExpressionCache cache;
        return cache;
    }

    const CompiledExpression& Get(const QString& expression) {
        if (!entries_.empty()) {
            const QString& first = entries_.front()->text;
            if (first.constData() == expression.constData() && first.size() == expression.size())
                return *entries_.front();
        }
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const auto& e) { return e->text == expression; });
        if (it == entries_.end()) {
            if (entries_.size() >= kSize)
                entries_.pop_back();
            entries_.insert(entries_.begin(), std::make_unique<CompiledExpression>(expression));
        } else {
            std::rotate(entries_.begin(), it, it + 1);
            // The caller's text from now on, so its buffer is found next time.
            entries_.front()->text = expression;
        }
        return *entries_.front();
    }

    // Whether `code` has a non-empty match in `s`; throws when the engine
    // gives up.
    bool Matches(const pcre2_code* code, const QString& s) {
        const int rc =
            pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.utf16()),
                        static_cast<PCRE2_SIZE>(s.size()), 0, PCRE2_NOTEMPTY, match_, context_);
        if (rc >= 0)
            return true;  // 0: a match whose groups do not fit, which need not be kept
        if (rc == PCRE2_ERROR_NOMATCH)
            return false;
        throw rtl::Exception(RegexMatchErrorMessage(Pcre2Message(rc)));
    }

  private:
    static constexpr std::size_t kSize = 16;
    std::vector<std::unique_ptr<CompiledExpression>> entries_;
    pcre2_match_data* match_;
    pcre2_match_context* context_;
    pcre2_jit_stack* jit_stack_;
};

}  // namespace

QString EncodeXMLString(const QString& s) {
    QString out = s;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    return out;
}

QString DecodeXMLString(const QString& s) {
    QString out = s;
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

QString EncodeXMLAttribute(const QString& s, const QString& attribute_name) {
    if (s.isEmpty()) {
        return {};
    }
    return attribute_name + QStringLiteral("=\"") + s + u'"';
}

QString DecodeXMLAttribute(const QString& s, const QString& attribute_name) {
    QString out = s;
    if (out.endsWith(u'"')) {
        out.chop(1);
    }
    const QString start = attribute_name + QStringLiteral("=\"");
    if (out.startsWith(start)) {
        out.remove(0, start.size());
    }
    return out;
}

QString EncodeXMLElement(const QString& s, const QString& element_name) {
    if (s.isEmpty()) {
        return u'<' + element_name + QStringLiteral("/>");
    }
    return u'<' + element_name + u'>' + s + QStringLiteral("</") + element_name + u'>';
}

QString DecodeXMLElement(const QString& s, const QString& element_name) {
    if (s.isEmpty() || s == u'<' + element_name + QStringLiteral("/>")) {
        return {};
    }
    QString out = s;
    const QString closing = QStringLiteral("</") + element_name + u'>';
    if (out.endsWith(closing)) {
        out.chop(closing.size());
    }
    const qsizetype gt = out.indexOf(u'>');
    if (gt >= 0) {
        out.remove(0, gt + 1);
    }
    return out;
}

bool RegularExpression(const QString& s, const QString& expression) {
    ExpressionCache& cache = ExpressionCache::ForThisThread();
    const CompiledExpression& compiled = cache.Get(expression);
    if (!compiled.code) {
        throw rtl::Exception(compiled.error);
    }
    // The not-empty rule makes the engine go on to later places when only an
    // empty match is found at one.
    return cache.Matches(compiled.code, s);
}

}  // namespace kestrava::zub
