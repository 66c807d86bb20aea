/*
 * Reads UTF-8 XML straight from a file or from memory and reports elements, text and other
 * children to a sink, leaving whatever it cannot judge to the parser. Scan and ScanBytes settle
 * the encoding, wrap the input in TBytes and start TScan, which takes turns between the text up to
 * the next "<" and the markup there. A construct the scan does not handle throws TGiveUp, which
 * becomes a false result. Events sent before that are not taken back, so a caller that gets false
 * must expect a sink that has already been fed.
 */
#include "reader/sources/xml/xml_scan.h"

#include <QFile>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/reader_error.h"
#include "reader/sources/xml/xml_messages.h"

namespace kestrava::xml_source {

namespace {

// The window grows by up to 1,048,576 bytes at a time. It may hold more than one block when a tag,
// comment or run of text has to stay whole.
constexpr qint64 kBlock = 1 << 20;
// Entities in entities deeper than this are left to the parser.
constexpr int kEntityDepth = 8;

// The scan cannot tell what the parser would make of the text.
struct TGiveUp {};

// Being noreturn, it lets callers go on without a return statement; the '!' case in Markup relies
// on this to stay out of the default branch.
[[noreturn]] void GiveUp() {
    throw TGiveUp{};
}

// These four are the white space of XML. The C library's isspace would also accept vertical tab
// and form feed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The bytes of the text in a window sliding over it. Positions count from the
// text's start; pointers into the window hold until the window next moves.
class TBytes {
  public:
    // The file is borrowed and read from where it stands, so it must stay open and outlive this
    // object.
    TBytes(QFile& file, const QString& path) : file_(&file), path_(path) {}
    // The bytes are not copied, so the array must outlive this object. With eof_ set from the
    // start, More returns before it touches the null file_.
    explicit TBytes(const QByteArray& text)
        : text_(text.constData()), size_(text.size()), eof_(true) {}

    // Bytes before `from` are no longer needed.
    void Keep(qint64 from) { keep_ = from; }

    // True when the bytes [pos, pos + n) are in the window.
    bool Have(qint64 pos, qint64 n) {
        // Reads until the range fits or the input ends. With End at 10, Have(8, 3) needs 11 and
        // reads on, while Have(8, 2) is met already. A read moves the window, so take pointers
        // after this call, not before.
        while (pos + n > End()) {
            if (!More()) {
                return false;
            }
        }
        return true;
    }
    // The byte at `pos`, which Have has made sure of.
    char operator[](qint64 pos) const { return *Ptr(pos); }
    const char* Ptr(qint64 pos) const { return Data() + (pos - base_); }
    bool Starts(qint64 pos, std::string_view s) {
        return Have(pos, qint64(s.size())) && std::memcmp(Ptr(pos), s.data(), s.size()) == 0;
    }

    // The position of the first `c` at or after `pos`, -1 when there is none.
    // With `drop`, the bytes passed over are not kept.
    qint64 Find(char c, qint64 pos, bool drop = false) {
        for (;;) {
            // Each turn searches just the bytes not yet seen. The position counts from the text's
            // start, so it stays right when More slides the window.
            const qint64 end = End();
            if (pos < end) {
                const void* hit = std::memchr(Ptr(pos), c, size_t(end - pos));
                if (hit) {
                    return base_ + (static_cast<const char*>(hit) - Data());
                }
                pos = end;
            }
            // Moving keep_ to the end of the searched bytes lets More discard the whole window, so
            // a long skipped text takes no growing buffer.
            if (drop) {
                keep_ = pos;
            }
            if (!More()) {
                return -1;
            }
        }
    }
    qint64 Find(std::string_view s, qint64 pos) {
        for (;;) {
            const qint64 at = Find(s[0], pos);
            // When too few bytes follow this candidate, a later one could not fit either, so the
            // search ends.
            if (at < 0 || !Have(at, qint64(s.size()))) {
                return -1;
            }
            if (std::memcmp(Ptr(at), s.data(), s.size()) == 0) {
                return at;
            }
            // Going on one byte later, not after the whole pattern, finds overlapping matches: in
            // "--->" the search for "-->" fails at 0 and succeeds at 1.
            pos = at + 1;
        }
    }

    // The end of the bytes read so far.
    qint64 End() const { return base_ + (text_ ? size_ : qint64(buf_.size())); }

  private:
    const char* Data() const { return text_ ? text_ : buf_.data(); }

    bool More() {
        if (eof_) {
            return false;
        }
        // keep_ must not lie before base_: the difference is made unsigned and would turn into a
        // huge count. Callers therefore move it only forward.
        const auto drop = size_t(keep_ - base_);
        if (drop > 0) {
            buf_.erase(buf_.begin(), buf_.begin() + qsizetype(drop));
            // base_ moves together with the erased bytes, which keeps every position valid
            // although the pointers are not.
            base_ = keep_;
        }
        const size_t size = buf_.size();
        buf_.resize(size + size_t(kBlock));
        const qint64 n = file_->read(buf_.data() + size, kBlock);
        // A read error leaves as ReaderError, not TGiveUp, so it reaches the caller instead of
        // looking like text for the parser.
        if (n < 0) {
            throw ReaderError(XmlMessages::CannotRead(path_, file_->errorString()));
        }
        buf_.resize(size + size_t(n));
        // A short read is not taken for the end; only a read of no bytes is.
        eof_ = n == 0;
        return n > 0;
    }

    QFile* file_ = nullptr;
    QString path_;
    // A file's window, or the whole of a text in memory.
    std::vector<char> buf_;
    const char* text_ = nullptr;
    qint64 size_ = 0;
    qint64 base_ = 0;
    qint64 keep_ = 0;
    bool eof_ = false;
};

// An element name as written, and its parts as Walk gives them.
struct TName {
    std::string full;
    std::string prefix;  // empty without one
    std::string local;
    // Null stands for "no prefix". The pointer holds as long as the name table does, since the
    // names there are not changed or removed.
    const xmlChar* Prefix() const {
        return prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str());
    }
    const xmlChar* Local() const { return reinterpret_cast<const xmlChar*>(local.c_str()); }
};

// Each distinct name once, so that equal names have equal pointers.
class TNameTable {
  public:
    // Needs n of at least 1, because the last byte is read for the cache slot; NameEnd refuses
    // empty names. "row" gives (3 * 31 + 119) % 64 = 20. Names that share a slot just replace each
    // other there, and the map still finds them.
    const TName& Of(const char* p, size_t n) {
        const std::string_view key(p, n);
        // Documents repeat a few names: a small cache before the map.
        const TName*& cached = cache_[(n * 31 + std::uint8_t(p[n - 1])) % kCache];
        if (cached && cached->full == key) {
            return *cached;
        }
        auto it = map_.find(key);
        if (it == map_.end()) {
            const size_t colon = key.find(':');
            TName name{std::string(key), {}, std::string(key)};
            if (colon != std::string_view::npos) {
                // As the parser reads them, "a:b:c" and ":a" are no plain prefixed names.
                if (colon == 0 || colon + 1 == n || key.find(':', colon + 1) != key.npos) {
                    GiveUp();
                }
                name.prefix = std::string(key.substr(0, colon));
                name.local = std::string(key.substr(colon + 1));
            }
            // A deque does not move its elements when it grows at the end. The map's keys view the
            // strings held here, and open elements keep pointers to them, so a vector would leave
            // both dangling.
            names_.push_back(std::move(name));
            it = map_.emplace(std::string_view(names_.back().full), &names_.back()).first;
        }
        cached = it->second;
        return *it->second;
    }

  private:
    static constexpr size_t kCache = 64;
    const TName* cache_[kCache] = {};
    std::deque<TName> names_;
    std::unordered_map<std::string_view, const TName*> map_;
};

// Appends code point `cp` to `out` in UTF-8; false when XML allows no such
// character.
bool AppendChar(std::string& out, std::uint32_t cp) {
    // The gaps leave out most control characters, the surrogates D800 to DFFF, and FFFE and FFFF.
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed) {
        return false;
    }
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // U+00E9 becomes C3 A9: E9 >> 6 is 3, giving C3, and the low six bits are 29, giving A9.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return true;
}

// The value of a character reference's digits ("#65", "#x41").
bool CharRef(std::string_view ref, std::uint32_t& cp) {
    const bool hex = ref.size() > 1 && ref[1] == 'x';
    const size_t from = hex ? 2 : 1;
    // Eight digits cannot overflow 32 bits, in hex or in decimal. Longer references fail even when
    // they only carry leading zeros. ref[0] must be "#", which Decode has checked.
    if (ref.size() <= from || ref.size() - from > 8) {
        return false;
    }
    cp = 0;
    for (size_t i = from; i < ref.size(); ++i) {
        const char c = ref[i];
        unsigned d = 0;
        if (c >= '0' && c <= '9') {
            d = unsigned(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            d = unsigned(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            d = unsigned(c - 'A' + 10);
        } else {
            return false;
        }
        // For "#x41" this gives 4, then 4 * 16 + 1 = 65, the letter A.
        cp = cp * (hex ? 16 : 10) + d;
    }
    return true;
}

// One pass over one text. open_ holds the path from the root to the current element, prefixes_ the
// namespace prefixes in force along it, and quiet_ whether the sink has declined the children of
// the current element.
class TScan {
  public:
    TScan(TBytes& in, TXmlEventSink& sink) : in_(in), sink_(sink) { open_.reserve(64); }

    void Run() {
        // A byte order mark is passed over, so that it does not count as text before the root.
        qint64 pos = in_.Starts(0, "\xEF\xBB\xBF") ? 3 : 0;
        while (!stopped_) {
            in_.Keep(pos);
            const bool inRoot = !open_.empty();
            // Bytes may be dropped only while quiet inside the root: otherwise the text from pos
            // is read below, by IsBlank or Characters.
            const qint64 lt = in_.Find('<', pos, inRoot && quiet_);
            const qint64 end = lt < 0 ? in_.End() : lt;
            if (!inRoot) {
                // Outside the root there may be nothing but white space between markup.
                if (!IsBlank(in_.Ptr(pos), end - pos)) {
                    GiveUp();
                }
            } else if (!quiet_ && end > pos) {
                Characters(pos, end);
            }
            if (lt < 0) {
                break;
            }
            pos = Markup(lt);
        }
        // A sink that stopped early is a success although elements are still open. Without that,
        // the text must have had a root and closed it.
        if (!stopped_ && (!open_.empty() || !rootSeen_)) {
            GiveUp();
        }
    }

  private:
    struct TOpen {
        const TName* name;
        size_t prefixes;  // the size of prefixes_ before its declarations
    };

    // Called after each event, so that a sink's wish to stop is seen before more is sent.
    void Delivered() {
        if (sink_.Stopped()) {
            stopped_ = true;
        }
    }

    // Stops at the end of the text too, so callers check Have again before they read the byte.
    qint64 SkipSpaces(qint64 p) {
        while (in_.Have(p, 1) && IsSpace(in_[p])) {
            ++p;
        }
        return p;
    }

    // A name ends at white space, "/", ">", "=" or "[".
    static bool EndsName(char c) {
        return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '[';
    }
    static bool BadInName(char c) { return c == '<' || c == '"' || c == '\'' || c == '&'; }

    // The end of a name at `p` in the document type.
    qint64 NameEnd(qint64 p) {
        const qint64 from = p;
        for (; in_.Have(p, 1) && !EndsName(in_[p]); ++p) {
            if (BadInName(in_[p])) {
                GiveUp();
            }
        }
        // The text may not end right after a name, so on return the byte at p can be read.
        if (p == from || !in_.Have(p, 1)) {
            GiveUp();
        }
        return p;
    }

    // Markup at `lt`; returns the position after it.
    qint64 Markup(qint64 lt) {
        // Holds the markup from its "<" on, so that TagEnd and the searches can read further
        // without losing its start.
        in_.Keep(lt);
        if (!in_.Have(lt, 2)) {
            GiveUp();
        }
        switch (in_[lt + 1]) {
            case '/':
                return EndTag(lt);
            case '?':
                return Other(in_.Find("?>", lt + 2), 2);
            case '!':
                if (in_.Starts(lt, "<!--")) {
                    return Other(in_.Find("-->", lt + 4), 3);
                }
                // CDATA is text and so needs an open element; a document type must come before the
                // root, and once at most. Anything else after "<!" falls to GiveUp.
                if (in_.Starts(lt, "<![CDATA[") && !open_.empty()) {
                    return Cdata(lt + 9);
                }
                if (in_.Starts(lt, "<!DOCTYPE") && !rootSeen_ && !doctypeSeen_) {
                    doctypeSeen_ = true;
                    return Doctype(lt + 9);
                }
                GiveUp();
            default:
                return StartTag(lt);
        }
    }

    // A comment or a processing instruction whose end is at `end`.
    qint64 Other(qint64 end, qint64 endLength) {
        if (end < 0) {
            GiveUp();
        }
        // Comments and instructions outside the root, or in an element whose children the sink
        // declined, are passed over without an event.
        if (!open_.empty() && !quiet_) {
            sink_.OtherChild();
            Delivered();
        }
        return end + endLength;
    }

    // The position of the ">" ending the tag at `lt`; one in a quoted value
    // does not.
    qint64 TagEnd(qint64 lt) {
        qint64 from = lt + 1;
        char quote = 0;
        for (;;) {
            const qint64 gt = in_.Find('>', from);
            if (gt < 0) {
                GiveUp();
            }
            // The quote state carries over from one ">" to the next. In <a b="x>y"> the first ">"
            // is met with the quote open, so the search goes on to the second. Pointers are taken
            // anew each turn, as Find may have moved the window.
            for (const char *p = in_.Ptr(from), *e = in_.Ptr(gt); p < e; ++p) {
                if (quote) {
                    quote = *p == quote ? 0 : quote;
                } else if (*p == '"' || *p == '\'') {
                    quote = *p;
                }
            }
            if (!quote) {
                return gt;
            }
            from = gt + 1;
        }
    }

    static const char* SkipSpaces(const char* p, const char* end) {
        while (p < end && IsSpace(*p)) {
            ++p;
        }
        return p;
    }

    // Unlike the version taking a position, this one accepts a name that runs up to `end`, as in
    // <a>, because the tag is already whole in the window.
    static const char* NameEnd(const char* p, const char* end) {
        const char* from = p;
        while (p < end && !EndsName(*p)) {
            if (BadInName(*p)) {
                GiveUp();
            }
            ++p;
        }
        if (p == from) {
            GiveUp();
        }
        return p;
    }

    qint64 StartTag(qint64 lt) {
        if (rootSeen_ && open_.empty()) {
            GiveUp();
        }
        // Finding the end first brings the whole tag into the window. Nothing below reads more
        // input, so the pointers hold until the return.
        const qint64 gt = TagEnd(lt);
        const char* p = in_.Ptr(lt + 1);
        const char* end = in_.Ptr(gt);
        const bool empty = end[-1] == '/';
        if (empty) {
            --end;
        }
        const char* nameEnd = NameEnd(p, end);
        const TName& name = names_.Of(p, size_t(nameEnd - p));
        // Taken before the attributes are read, so that Close can cut off exactly the prefixes
        // this element declares.
        const size_t before = prefixes_.size();
        attributePrefixes_.clear();
        p = nameEnd;
        for (;;) {
            const char* at = SkipSpaces(p, end);
            if (at == end) {
                break;
            }
            if (at == p) {
                GiveUp();  // attributes are set apart by white space
            }
            p = Attribute(at, end);
        }
        // Checked after all attributes, since a tag may use a prefix before the attribute that
        // declares it, as in <p:a xmlns:p="u">.
        if (!name.prefix.empty() && (name.prefix == "xmlns" || !Declared(name.prefix))) {
            GiveUp();
        }
        for (const std::string& prefix : attributePrefixes_) {
            if (!Declared(prefix)) {
                GiveUp();
            }
        }
        open_.push_back({&name, before});
        rootSeen_ = true;
        sink_.StartElement(name.Prefix(), name.Local());
        Delivered();
        // Asked anew for each element. Child elements still send their start and end events when
        // it is set; text, CDATA and other children do not.
        quiet_ = !sink_.WantsChildren();
        // An empty element sends its end at once, unless the sink stopped at the start event.
        if (empty && !stopped_) {
            Close();
        }
        return gt + 1;
    }

    // An attribute at `p`, in a tag ending at `end`; returns the end of its
    // value.
    const char* Attribute(const char* p, const char* end) {
        // Checks the form of an attribute and notes its prefix. The value itself is not passed to
        // the sink.
        const char* nameEnd = NameEnd(p, end);
        const std::string_view attr(p, size_t(nameEnd - p));
        const char* at = SkipSpaces(nameEnd, end);
        if (at == end || *at != '=') {
            GiveUp();
        }
        at = SkipSpaces(at + 1, end);
        if (at == end || (*at != '"' && *at != '\'')) {
            GiveUp();
        }
        // The value ends at the same kind of quote that opened it, so the other kind may occur
        // inside. A "<" in it is not well-formed.
        const auto* close = static_cast<const char*>(std::memchr(at + 1, *at, size_t(end - at - 1)));
        if (!close || std::memchr(at + 1, '<', size_t(close - at - 1))) {
            GiveUp();
        }
        if (attr.substr(0, 6) == "xmlns:") {
            const std::string_view prefix = attr.substr(6);
            if (close == at + 1 || prefix.empty() || prefix.find(':') != prefix.npos) {
                GiveUp();
            }
            // xmlns:x="u" adds "x". An empty value, which would undo a declaration, has given up
            // above.
            prefixes_.emplace_back(prefix);
        } else if (const size_t colon = attr.find(':'); colon != attr.npos) {
            attributePrefixes_.emplace_back(attr.substr(0, colon));
        }
        return close + 1;
    }

    bool Declared(const std::string& prefix) const {
        // XML binds this prefix itself, so xml:lang needs no declaration.
        if (prefix == "xml") {
            return true;
        }
        for (const std::string& p : prefixes_) {
            if (p == prefix) {
                return true;
            }
        }
        return false;
    }

    qint64 EndTag(qint64 lt) {
        if (open_.empty()) {
            GiveUp();
        }
        const qint64 gt = in_.Find('>', lt + 2);
        if (gt < 0) {
            GiveUp();
        }
        const char* p = in_.Ptr(lt + 2);
        const char* end = in_.Ptr(gt);
        // White space is allowed after the name, as in "</a >", but not before it.
        while (end > p && IsSpace(end[-1])) {
            --end;
        }
        const std::string& name = open_.back().name->full;
        // The name is compared as written, prefix included, which is what keeps the nesting right.
        if (size_t(end - p) != name.size() || std::memcmp(p, name.data(), name.size()) != 0) {
            GiveUp();
        }
        Close();
        return gt + 1;
    }

    void Close() {
        // Must come before pop_back, as the count is stored in the element being closed.
        prefixes_.resize(open_.back().prefixes);
        open_.pop_back();
        sink_.EndElement();
        Delivered();
        // The parent is current again, so the sink is asked once more whether it wants children.
        quiet_ = !sink_.WantsChildren();
    }

    // The text [from, end) of the innermost open element.
    void Characters(qint64 from, qint64 end) {
        const std::string_view raw(in_.Ptr(from), size_t(end - from));
        // XML forbids this sequence in plain text, where it may only end a CDATA section.
        if (raw.find("]]>") != raw.npos) {
            GiveUp();
        }
        text_.clear();
        Decode(raw, 0);
        // Judged after decoding, so white space that comes from references is left out as well.
        if (!IsBlank(text_.data(), qsizetype(text_.size()))) {
            sink_.Text(text_.data(), int(text_.size()));
            Delivered();
        }
    }

    // Appends `raw` to text_ with its references resolved and its line ends
    // made line feeds.
    void Decode(std::string_view raw, int depth) {
        size_t i = 0;
        while (i < raw.size()) {
            const size_t special = raw.find_first_of("&\r", i);
            text_.append(raw.substr(i, special == raw.npos ? raw.npos : special - i));
            if (special == raw.npos) {
                return;
            }
            i = special;
            if (raw[i] == '\r') {
                text_ += '\n';
                // A carriage return and line feed count as one line end; a lone carriage return
                // becomes a line feed too.
                i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
                continue;
            }
            const size_t semi = raw.find(';', i);
            if (semi == raw.npos) {
                GiveUp();
            }
            // The name between "&" and ";": "&#65;" gives "#65". The result goes to text_ and is
            // not scanned again, so "&lt;" yields a plain "<" and no markup.
            const std::string_view ref = raw.substr(i + 1, semi - i - 1);
            i = semi + 1;
            std::uint32_t cp = 0;
            if (ref.empty()) {
                GiveUp();
            } else if (ref[0] == '#') {
                if (!CharRef(ref, cp) || !AppendChar(text_, cp)) {
                    GiveUp();
                }
            } else if (ref == "lt") {
                text_ += '<';
            } else if (ref == "gt") {
                text_ += '>';
            } else if (ref == "amp") {
                text_ += '&';
            } else if (ref == "apos") {
                text_ += '\'';
            } else if (ref == "quot") {
                text_ += '"';
            } else {
                const auto entity = entities_.find(std::string(ref));
                // Text starts at depth 0 and an entity's value is decoded one deeper. The bound
                // also ends an entity that refers to itself, which would otherwise recurse without
                // end.
                if (entity == entities_.end() || depth >= kEntityDepth) {
                    GiveUp();
                }
                Decode(entity->second, depth + 1);
            }
        }
    }

    qint64 Cdata(qint64 from) {
        const qint64 end = in_.Find("]]>", from);
        if (end < 0) {
            GiveUp();
        }
        if (!quiet_) {
            text_.clear();
            const std::string_view raw(in_.Ptr(from), size_t(end - from));
            for (size_t i = 0; i < raw.size(); ++i) {
                // A carriage return before a line feed is dropped, since the line feed follows in
                // the next turn: "a\r\nb" becomes "a\nb". References are not resolved in CDATA.
                if (raw[i] != '\r') {
                    text_ += raw[i];
                } else if (i + 1 == raw.size() || raw[i + 1] != '\n') {
                    text_ += '\n';
                }
            }
            // Unlike plain text, CDATA is sent even when it is blank or empty.
            sink_.Text(text_.data(), int(text_.size()));
            Delivered();
        }
        return end + 3;
    }

    // The document type after "<!DOCTYPE": a name and an internal subset.
    qint64 Doctype(qint64 p) {
        qint64 at = SkipSpaces(p);
        // White space must part the keyword from the name.
        if (at == p) {
            GiveUp();
        }
        at = SkipSpaces(NameEnd(at));
        if (in_.Have(at, 1) && in_[at] == '[') {
            at = SkipSpaces(InternalSubset(at + 1));
        }
        // An external identifier, or the end of the text.
        if (!in_.Have(at, 1) || in_[at] != '>') {
            GiveUp();
        }
        return at + 1;
    }

    qint64 InternalSubset(qint64 p) {
        for (;;) {
            p = SkipSpaces(p);
            // Earlier declarations may leave the window; entity names and values have been copied
            // by then.
            in_.Keep(p);
            if (!in_.Have(p, 1)) {
                GiveUp();
            }
            if (in_[p] == ']') {
                return p + 1;
            }
            if (in_.Starts(p, "<!--")) {
                p = EndOf(in_.Find("-->", p + 4), 3);
            } else if (in_.Starts(p, "<?")) {
                p = EndOf(in_.Find("?>", p + 2), 2);
            } else if (in_.Starts(p, "<!ENTITY")) {
                p = EntityDeclaration(p + 8);
            } else if (in_.Starts(p, "<!ELEMENT")) {
                // Element declarations hold no quoted text, so the first ">" ends them.
                p = EndOf(in_.Find('>', p), 1);
            } else if (in_.Starts(p, "<!ATTLIST")) {
                p = AttributeListEnd(p + 9);
            } else {
                GiveUp();
            }
        }
    }

    // Turns the -1 of a failed Find into giving up, before it can be used as a position.
    static qint64 EndOf(qint64 at, qint64 length) {
        if (at < 0) {
            GiveUp();
        }
        return at + length;
    }

    // The end of an attribute-list declaration, whose quoted defaults may
    // hold ">".
    qint64 AttributeListEnd(qint64 p) {
        for (;; ++p) {
            if (!in_.Have(p, 1)) {
                GiveUp();
            }
            const char c = in_[p];
            if (c == '>') {
                return p + 1;
            }
            if (c == '"' || c == '\'') {
                // Jumps to the closing quote, and the loop's step then passes it.
                p = in_.Find(c, p + 1);
                if (p < 0) {
                    GiveUp();
                }
            }
        }
    }

    // An internal general entity; parameter and external entities are left
    // to the parser, and so are values that could make markup.
    qint64 EntityDeclaration(qint64 p) {
        qint64 at = SkipSpaces(p);
        if (at == p || !in_.Have(at, 1) || in_[at] == '%') {
            GiveUp();
        }
        const qint64 nameEnd = NameEnd(at);
        std::string name(in_.Ptr(at), size_t(nameEnd - at));
        const qint64 open = SkipSpaces(nameEnd);
        // An external entity has a keyword such as SYSTEM here instead of a quote, and so ends up
        // with the parser.
        if (open == nameEnd || !in_.Have(open, 1) || (in_[open] != '"' && in_[open] != '\'')) {
            GiveUp();
        }
        const qint64 close = in_.Find(in_[open], open + 1);
        if (close < 0) {
            GiveUp();
        }
        std::string value(in_.Ptr(open + 1), size_t(close - open - 1));
        // "&#" is refused because a reference such as "&#60;" would put a "<" into the value.
        // References to other entities may stay; Decode resolves them on use.
        if (value.find_first_of("<%") != value.npos || value.find("&#") != value.npos) {
            GiveUp();
        }
        const qint64 end = SkipSpaces(close + 1);
        if (!in_.Have(end, 1) || in_[end] != '>') {
            GiveUp();
        }
        // The first declaration holds.
        entities_.emplace(std::move(name), std::move(value));
        return end + 1;
    }

    // Both are borrowed and must outlive the scan.
    TBytes& in_;
    TXmlEventSink& sink_;
    TNameTable names_;
    std::vector<TOpen> open_;
    std::vector<std::string> prefixes_;
    std::vector<std::string> attributePrefixes_;
    std::unordered_map<std::string, std::string> entities_;
    // One buffer reused for each text, so the pointer given to the sink holds only during the
    // call.
    std::string text_;
    bool quiet_ = false;
    bool rootSeen_ = false;
    bool doctypeSeen_ = false;
    bool stopped_ = false;
};

// True when the text's start marks or declares UTF-8, or nothing.
bool Utf8Head(const QByteArray& head) {
    // The two marks are those of UTF-16. A zero byte among the first four tells of UTF-16 or
    // UTF-32 text without a mark.
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.left(4).contains('\0')) {
        return false;
    }
    const QByteArray text = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    if (!text.startsWith("<?xml")) {
        return true;
    }
    const qsizetype close = text.indexOf("?>");
    // When the declaration does not end within the head, what there is of it is searched.
    const QByteArray declaration = text.left(close < 0 ? text.size() : close);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0) {
        return true;
    }
    QByteArray rest = declaration.mid(at + 8).trimmed();
    if (!rest.startsWith('=')) {
        return false;
    }
    rest = rest.mid(1).trimmed();
    if (rest.isEmpty() || (rest[0] != '"' && rest[0] != '\'')) {
        return false;
    }
    const qsizetype end = rest.indexOf(rest[0], 1);
    // The case of the name does not matter: "utf-8" passes, while "ISO-8859-1" or a missing
    // closing quote leaves the text to the parser.
    return end > 0 && rest.mid(1, end - 1).toUpper() == "UTF-8";
}

// Catches TGiveUp alone; a ReaderError from reading the file goes through to the caller.
bool Run(TBytes& bytes, TXmlEventSink& sink) {
    try {
        TScan(bytes, sink).Run();
    } catch (const TGiveUp&) {
        return false;
    }
    return true;
}

}  // namespace

bool Scan(const QString& path, TXmlEventSink& sink, TXmlEncoding& encoding) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReaderError(XmlMessages::CannotRead(path, file.errorString()));
    }
    // The resolved encoding is handed back through the parameter even when the result is false.
    encoding = ResolveEncoding(file, encoding);
    // peek leaves the bytes in place, so the scan still sees the text from its start.
    if (encoding == TXmlEncoding::Ansi || !Utf8Head(file.peek(256))) {
        return false;
    }
    TBytes bytes(file, path);
    return Run(bytes, sink);
}

// Works as Scan does, on text already in memory; `text` has to live only until the return.
bool ScanBytes(const QByteArray& text, TXmlEventSink& sink, TXmlEncoding& encoding) {
    encoding = ResolveEncoding(text, encoding);
    if (encoding == TXmlEncoding::Ansi || !Utf8Head(text.left(256))) {
        return false;
    }
    TBytes bytes(text);
    return Run(bytes, sink);
}

}  // namespace kestrava::xml_source
