#include "reader/sources/xml/xml_source.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/formats/row_text.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/spill_file.h"
#include "reader/sources/xml/xml_messages.h"
#include "reader/sources/xml/xml_scan.h"
#include "reader/sources/xml/xml_transform.h"

namespace kestrava {

using xml_source::TXmlEventSink;

namespace {

// What a walk knows of one element name.
struct TName {
    QString text;
    int id = 0;  // position among the walk's names, in document order
    bool isTable = false;
    bool isRecord = false;
    bool inTagList = false;  // the tag pass added it
};

// The names of one walk, by libxml2's interned strings.
class TNames {
  public:
    TNames(const QString& table, const QString& record) : table_(table), record_(record) {}

    TName* Of(const xmlChar* prefix, const xmlChar* local) {
        // Most documents repeat a few names: a small cache before the hash.
        // libxml2 keeps a document's names close together: a multiplicative
        // hash spreads them over the cache.
        const auto slot = (reinterpret_cast<std::uintptr_t>(local) * 0x9E3779B97F4A7C15u) >> 58;
        TCached& cached = cache_[slot];
        if (cached.local == local && cached.prefix == prefix && cached.name) [[likely]] {
            return cached.name;
        }
        return Find(cached, prefix, local);
    }

  private:
    // A name the cache does not hold: the hash's, or a new one.
    [[gnu::noinline]] TName* Find(auto& cached, const xmlChar* prefix, const xmlChar* local) {
        const auto key = std::make_pair(static_cast<const void*>(prefix),
                                        static_cast<const void*>(local));
        auto it = names_.find(key);
        if (it == names_.end()) {
            auto name = std::make_unique<TName>();
            name->text = xml_source::ElementName(prefix, local);
            name->id = int(order_.size());
            name->isTable = name->text == table_;
            name->isRecord = name->text == record_;
            sawTable_ = sawTable_ || name->isTable;
            sawRecord_ = sawRecord_ || name->isRecord;
            order_ << name->text;
            it = names_.insert(key, name.release());
        }
        cached = {prefix, local, *it};
        return *it;
    }

  public:
    // The distinct names met, in document order (a name's id is its
    // position), and whether the table and record names were among them.
    const QStringList& Names() const { return order_; }
    bool SawTable() const { return sawTable_; }
    bool SawRecord() const { return sawRecord_; }

    ~TNames() { qDeleteAll(names_); }
    TNames(const TNames&) = delete;
    TNames& operator=(const TNames&) = delete;

  private:
    struct TCached {
        const xmlChar* prefix = nullptr;
        const xmlChar* local = nullptr;
        TName* name = nullptr;
    };
    static constexpr std::size_t kCache = 64;  // the 6 bits of the hash
    std::array<TCached, kCache> cache_{};
    QString table_;
    QString record_;
    QHash<std::pair<const void*, const void*>, TName*> names_;
    QStringList order_;
    bool sawTable_ = false;
    bool sawRecord_ = false;
};

// An element above a record, up to the nearest table element: its name's id
// and its element number.
struct TAbove {
    int name = 0;
    std::int64_t number = 0;
};

// Copies `n` bytes; the short runs of text most events bring without a call.
[[gnu::always_inline]] inline void CopyBytes(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t head = 0;
        std::uint64_t tail = 0;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0 && n < 4) {
        // The first, middle and last bytes cover one to three.
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    } else if (n > 0) {
        std::memcpy(to, from, n);
    }
}

// A text gathered from the parser's pieces, its buffer kept from one text to
// the next.
class TTextRun {
  public:
    std::string_view View() const { return {bytes_.data(), size_}; }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    void Clear() { size_ = 0; }
    // Keeps the first `n` bytes.
    void Truncate(size_t n) { size_ = std::min(n, size_); }
    [[gnu::always_inline]] void Append(const char* text, size_t n) {
        if (n > bytes_.size() - size_) [[unlikely]] {
            bytes_.resize(std::max(bytes_.size() * 2, size_ + n));
        }
        CopyBytes(bytes_.data() + size_, text, n);
        size_ += n;
    }
    void Swap(TTextRun& other) noexcept {
        bytes_.swap(other.bytes_);
        std::swap(size_, other.size_);
    }

  private:
    std::vector<char> bytes_ = std::vector<char>(256);
    size_t size_ = 0;
};

// Eight ASCII bytes as eight characters.
inline void Widen8(char16_t* to, const unsigned char* from) {
#ifdef __SSE2__
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(b, _mm_setzero_si128()));
#else
    for (int k = 0; k < 8; ++k) {
        to[k] = from[k];
    }
#endif
}

// `out` becomes the characters of `text`, the UTF-8 libxml2 gives; a text
// that is not well-formed is left to AssignUtf8.
void AssignText(QString& out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // UTF-16 never needs more units than UTF-8 bytes.
    formats::SetSize(out, qsizetype(n));
    auto* const start = reinterpret_cast<char16_t*>(out.data());
    char16_t* to = start;
    const auto more = [p](size_t at) { return (p[at] & 0xC0) == 0x80; };
    size_t i = 0;
    // ASCII eight bytes at a time; an ASCII text ends with its last eight,
    // which overlap those before.
    for (std::uint64_t eight = 0; i + 8 <= n; i += 8, to += 8) {
        std::memcpy(&eight, p + i, 8);
        if ((eight & 0x8080808080808080u) != 0) {
            break;
        }
        Widen8(to, p + i);
    }
    if (i == n) {
        return;
    }
    if (i + 8 > n && n >= 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, p + n - 8, 8);
        if ((eight & 0x8080808080808080u) == 0) {
            Widen8(start + n - 8, p + n - 8);
            return;
        }
    }
    while (i < n) {
        if (i + 8 <= n) {
            // The ASCII bytes up to the next other one, eight characters
            // written and as many kept: the text's units never run ahead
            // of its bytes.
            std::uint64_t eight = 0;
            std::memcpy(&eight, p + i, 8);
            const std::uint64_t high = eight & 0x8080808080808080u;
            const auto ascii = size_t(high == 0 ? 8 : std::countr_zero(high) / 8);
            if (ascii > 0) {
                Widen8(to, p + i);
                to += ascii;
                i += ascii;
                continue;
            }
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            *to++ = char16_t(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c < 0xE0 && i + 1 < n && more(i + 1)) {
            *to++ = char16_t(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
            continue;
        }
        if (c >= 0xE0 && c < 0xF0 && i + 2 < n && more(i + 1) && more(i + 2)) {
            const unsigned u = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
            if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
                *to++ = char16_t(u);
                i += 3;
                continue;
            }
        } else if (c >= 0xF0 && c < 0xF5 && i + 3 < n && more(i + 1) && more(i + 2) &&
                   more(i + 3)) {
            const unsigned u = ((c & 0x07) << 18) | ((p[i + 1] & 0x3Fu) << 12) |
                               ((p[i + 2] & 0x3Fu) << 6) | (p[i + 3] & 0x3Fu);
            if (u >= 0x10000 && u <= 0x10FFFF) {
                *to++ = char16_t(0xD7C0 + (u >> 10));
                *to++ = char16_t(0xDC00 | (u & 0x3FF));
                i += 4;
                continue;
            }
        }
        formats::AssignUtf8(out, QByteArrayView(text.data(), qsizetype(n)));
        return;
    }
    formats::SetSize(out, to - start);
}

// Makes the reader's rows of the records it receives, once the tag list is
// complete and the ancestors' texts are known: Begin, the text of each child
// of the record as the child ends, then the record's end.
class TRowSink final {
  public:
    TRowSink(TDataReader& reader, const TXmlSource& source, const QStringList& names,
             const QHash<std::int64_t, QString>& ancestors)
        : reader_(reader), source_(source), names_(names), ancestors_(ancestors),
          setByChild_(reader.Row().size()), set_(reader.Row().size()),
          holder_(reader.Row().size(), -1) {}

    // The values are cleared as the record ends, those it did not give.
    void Begin() {
        std::fill(setByChild_.begin(), setByChild_.end(), false);
        std::fill(set_.begin(), set_.end(), false);
    }

    void Child(int name, TTextRun& text) { Child(name, text.View(), false); }
    // `same`: the text is that of the last child of this name.
    void Child(int name, std::string_view text, bool same) {
        const int k = Tag(name);
        if (k < 0) {
            return;
        }
        const auto at = size_t(k);
        // The row still holds it: nothing else has written the field since.
        if (!same || holder_[at] != name) {
            Assign(k, text);
            holder_[at] = name;
        }
        set_[at] = true;
        setByChild_[at] = true;
    }

    // The children came first; the record's own value and its ancestors'
    // come under them, in the order record, parent, ..., table.
    // `hasChild`: the record element has child nodes; `own`: its text;
    // `above`: its ancestors, parent first.
    void End(bool hasChild, int name, std::string_view own, const std::vector<TAbove>& above) {
        if (hasChild) {
            const int k = Tag(name);
            if (k >= 0 && !setByChild_[size_t(k)]) {
                Assign(k, own);
                set_[size_t(k)] = true;
                holder_[size_t(k)] = -1;
            }
            for (const TAbove& a : above) {
                const int j = Tag(a.name);
                if (j >= 0 && !setByChild_[size_t(j)]) {
                    TTrValue& v = reader_.Row()[size_t(j)];
                    v.StrValue = ancestors_.value(a.number);
                    v.ValueIsNull = v.StrValue.isEmpty();
                    set_[size_t(j)] = true;
                    holder_[size_t(j)] = -1;
                }
            }
        }
        TTrValues& row = reader_.Row();
        for (size_t i = 0; i < row.size(); ++i) {
            if (!set_[i]) {
                formats::SetSize(row[i].StrValue, 0);
                row[i].ValueIsNull = true;
                holder_[i] = -1;
            }
        }
        reader_.ProcessRecord();
        reader_.SetPosition(reader_.CurRecNo());
        const TReaderConnection& c = reader_.Connection();
        if (!c.ReadAllData && reader_.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader_.LogRecordLimit(c.NoOfRecordsToRead);
            reader_.AbortExecution = true;
        }
    }

  private:
    void Assign(int k, std::string_view text) {
        TTrValue& v = reader_.Row()[size_t(k)];
        AssignText(v.StrValue, text);
        v.ValueIsNull = text.empty();
    }

    // The field of a name, looked up once.
    int Tag(int name) {
        if (size_t(name) >= tags_.size()) {
            tags_.resize(size_t(name) + 1, -2);
        }
        int& k = tags_[size_t(name)];
        if (k == -2) {
            k = source_.TagIndex(names_[name]);
        }
        return k;
    }

    TDataReader& reader_;
    const TXmlSource& source_;
    const QStringList& names_;
    const QHash<std::int64_t, QString>& ancestors_;
    std::vector<int> tags_;
    std::vector<char> setByChild_;
    // The fields the record gave a value.
    std::vector<char> set_;
    // By field: the name whose last child's text the field holds, -1 when
    // it holds another value.
    std::vector<int> holder_;
};

// The length of the longest common prefix of `a` and `b`.
size_t CommonPrefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) {
                return i + size_t(std::countr_zero(x ^ y)) / 8;
            }
        }
    }
    // The rest as the last eight bytes, without those compared.
    if (i < n && n >= 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + n - 8, 8);
        std::memcpy(&y, b.data() + n - 8, 8);
        const std::uint64_t differ = (x ^ y) >> ((i - (n - 8)) * 8);
        return differ ? i + size_t(std::countr_zero(differ)) / 8 : n;
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Keeps the records it receives in a spill file, to be given to a row sink
// once the walk has ended (Replay). A child's text is kept as the length it
// shares with the text of the last child of its name and the rest: records
// repeat much of each other (dates, codes, constant texts), and a fresh page
// of the file costs more than the comparison.
class TSpilledRecords final {
  public:
    void Begin() {}
    // A record goes to the file as one run of bytes: each child as its
    // name's id + 1, the length it shares with its name's last text and the
    // rest; then 0 and the record's end.
    // `text` is left holding anything: its buffer is kept as the name's last
    // text, and the one that held that comes back.
    void Child(int name, TTextRun& text) {
        TTextRun& last = Last(name);
        const size_t shared = CommonPrefix(last.View(), text.View());
        const std::string_view rest = text.View().substr(shared);
        char* out = Room(3 * kMaxCount + rest.size());
        out = PutCount(out, std::uint64_t(name) + 1);
        out = PutCount(out, shared);
        out = PutCount(out, rest.size());
        CopyBytes(out, rest.data(), rest.size());
        used_ = size_t(out - record_.data()) + rest.size();
        last.Swap(text);
    }
    void End(bool hasChild, int name, std::string_view own, const std::vector<TAbove>& above) {
        char* out = Room(5 * kMaxCount + 2 * kMaxCount * above.size() + own.size());
        out = PutCount(out, 0);
        out = PutCount(out, hasChild ? 1 : 0);
        if (hasChild) {
            out = PutCount(out, std::uint64_t(name));
            out = PutCount(out, above.size());
            for (const TAbove& a : above) {
                out = PutCount(out, std::uint64_t(a.name));
                out = PutCount(out, std::uint64_t(a.number));
            }
            out = PutCount(out, own.size());
            CopyBytes(out, own.data(), own.size());
            out += own.size();
        }
        spill_.PutBytes(std::string_view(record_.data(), size_t(out - record_.data())));
        used_ = 0;
    }

    // Every record kept, until the reader's stop flag is set.
    void Replay(TDataReader& reader, TRowSink& rows) {
        spill_.Rewind();
        std::string scratch;
        std::vector<TAbove> above;
        last_.clear();
        while (!reader.AbortExecution && !spill_.AtEnd()) {
            const std::string_view record = spill_.GetBytes(scratch);
            TRecordBytes in{record.data(), record.data() + record.size()};
            rows.Begin();
            while (const std::uint64_t child = in.Count()) {
                const int name = int(child - 1);
                TTextRun& last = Last(name);
                const size_t before = last.Size();
                last.Truncate(size_t(in.Count()));
                const std::string_view rest = in.Bytes();
                last.Append(rest.data(), rest.size());
                rows.Child(name, last.View(), rest.empty() && last.Size() == before);
            }
            if (in.Count() == 0) {
                rows.End(false, 0, {}, above);
                continue;
            }
            const int name = int(in.Count());
            above.resize(size_t(in.Count()));
            for (TAbove& a : above) {
                a.name = int(in.Count());
                a.number = std::int64_t(in.Count());
            }
            rows.End(true, name, in.Bytes(), above);
        }
    }

  private:
    // Seven bits a byte, the high bit for more.
    static constexpr size_t kMaxCount = 10;

    // The values of one record, read back; past its end they are 0 and
    // empty.
    struct TRecordBytes {
        const char* at;
        const char* end;
        std::uint64_t Count() {
            if (at < end && static_cast<unsigned char>(*at) < 0x80) [[likely]] {
                return static_cast<unsigned char>(*at++);
            }
            std::uint64_t n = 0;
            for (int shift = 0; at < end && shift < 64; shift += 7) {
                const auto b = static_cast<unsigned char>(*at++);
                n |= std::uint64_t(b & 0x7F) << shift;
                if (b < 0x80) {
                    break;
                }
            }
            return n;
        }
        std::string_view Bytes() {
            const size_t n = std::min(size_t(Count()), size_t(end - at));
            const std::string_view bytes(at, n);
            at += n;
            return bytes;
        }
    };

    TTextRun& Last(int name) {
        if (size_t(name) >= last_.size()) [[unlikely]] {
            last_.resize(size_t(name) + 1);
        }
        return last_[size_t(name)];
    }

    // `n` more bytes of room in the record's buffer, at its end.
    char* Room(size_t n) {
        if (n > record_.size() - used_) [[unlikely]] {
            record_.resize(std::max(record_.size() * 2, used_ + n));
        }
        return record_.data() + used_;
    }
    static char* PutCount(char* out, std::uint64_t n) {
        while (n >= 0x80) {
            *out++ = char(n | 0x80);
            n >>= 7;
        }
        *out++ = char(n);
        return out;
    }

    TSpillFile spill_;
    std::vector<char> record_ = std::vector<char>(4096);
    size_t used_ = 0;
    // By name id: the text of the last child of that name, written or read.
    std::vector<TTextRun> last_;
};

// One open element, with its first run of text and CDATA children: the run
// starts at the first such child and ends at the next child of another kind.
struct TFrame {
    TName* name = nullptr;
    std::int64_t number = 0;
    // Tag discovery: the children of a table look for records; the children
    // of a collected element are collected.
    bool findRecords = false;
    bool collect = false;
    // Record reading: the same for tables, and the subtree of a record.
    bool readRecords = false;
    bool inRecord = false;
    bool hasChild = false;
    bool keepsText = false;
    bool needed = false;
    int run = 0;  // 0 before the run, 1 in it, 2 after it
    QString text;  // the run of an element above records, once it has ended
};

// The stack of open elements shared by the passes, and the record-reading
// rules: a table element (first) turns its subtree to looking for records,
// a record element ends the search below it. With a record sink (a TRowSink
// or TSpilledRecords), each record's children and its end go to it.
template <typename Records>
class TElementWalk : public TXmlEventSink {
  public:
    // The sink of the records, for a walk made without one.
    void SetRecords(Records& records) { records_ = &records; }
    // The names met, a name's id being its position.
    const QStringList& Names() const { return names_.Names(); }

    [[gnu::always_inline]] void Text(const char* utf8, int length) override {
        TFrame& f = stack_.back();
        f.hasChild = true;
        if (f.run == 2) {
            return;
        }
        f.run = 1;
        if (f.keepsText) {
            if (maxText_ > 0 && std::int64_t(run_.Size()) + length > maxText_) [[unlikely]] {
                TooLong(f);
            }
            run_.Append(utf8, size_t(length));
        }
    }
    void OtherChild() override { EndRun(stack_.back()); }
    // Text matters only in what keeps it.
    bool WantsChildren() const override { return stack_.empty() || stack_.back().keepsText; }

  protected:
    [[noreturn]] [[gnu::noinline]] void TooLong(const TFrame& f) const {
        throw ReaderError(XmlMessages::LongText(f.name->text, maxText_));
    }

    // `maxText` bytes at most (0: any) of an element's text are held.
    TElementWalk(const TReaderConnection& c, std::int64_t maxText, Records* records)
        : names_(c.XMLTableTag, c.XMLRecordTag), maxText_(maxText), records_(records) {
        stack_.reserve(64);
    }

    // Pushes the element and decides whether it keeps its text: the record
    // and its children do when there is a record sink, the elements above
    // records when `keepAbove`. True when it is a record element.
    bool Push(const xmlChar* prefix, const xmlChar* local, bool keepAbove) {
        if (!stack_.empty()) {
            EndRun(stack_.back());
        }
        const auto depth = qsizetype(stack_.size());
        TFrame& f = stack_.emplace_back();
        f.name = names_.Of(prefix, local);
        f.number = count_++;
        const TFrame* parent = depth > 0 ? &f - 1 : nullptr;
        bool record = false;
        if (parent && parent->inRecord) {
            f.inRecord = true;
        } else if (f.name->isTable && !(parent && parent->readRecords)) {
            f.readRecords = true;
        } else if (f.name->isRecord && parent && parent->readRecords) {
            f.inRecord = true;
            record = true;
        } else {
            f.readRecords = parent && parent->readRecords;
        }
        if (parent) {
            f.findRecords = parent->findRecords;
        }
        f.keepsText = f.inRecord ? records_ && (record || depth == record_ + 1) : keepAbove;
        if (record && records_) {
            record_ = depth;
            above_.clear();
            for (auto k = stack_.size() - 1; k-- > 0;) {
                const TFrame& a = stack_[k];
                above_.push_back({a.name->id, a.number});
                if (a.name->isTable) {
                    break;
                }
            }
            records_->Begin();
        }
        return record;
    }

    // Pops the innermost element, handing on its text when it is a child of
    // a record and the record when it is one.
    void Pop() {
        TFrame& f = stack_.back();
        const auto depth = qsizetype(stack_.size()) - 1;
        if (record_ >= 0 && depth == record_ + 1) {
            records_->Child(f.name->id, run_);
            run_.Clear();
        } else if (record_ >= 0 && depth == record_) {
            TakeRun(f);
            record_ = -1;
            records_->End(f.hasChild, f.name->id, own_, above_);
            own_.clear();
        } else {
            TakeRun(f);
        }
        stack_.pop_back();
    }


    // Another child of the innermost element ends its run.
    void EndRun(TFrame& f) {
        f.hasChild = true;
        if (f.run == 1) {
            f.run = 2;
            TakeRun(f);
        }
    }
    // Gives the innermost element its run; called as it ends, too. The run
    // of a record's child stays where it is until the child ends, as nothing
    // below the child keeps text.
    void TakeRun(TFrame& f) {
        if (run_.Empty()) {
            return;
        }
        if (!f.inRecord) {
            f.text = QString::fromUtf8(run_.View().data(), qsizetype(run_.Size()));
            run_.Clear();
        } else if (qsizetype(stack_.size()) - 1 == record_) {
            own_.assign(run_.View());
            run_.Clear();
        }
    }


    TNames names_;
    std::vector<TFrame> stack_;
    std::int64_t count_ = 0;
    // The run of the innermost element that keeps text while it lasts: only
    // that one can be in its run, as a child ends its parent's.
    TTextRun run_;
    std::int64_t maxText_ = 0;
    Records* records_;
    // The open record's depth, -1 outside records; its own text and the
    // elements above it.
    qsizetype record_ = -1;
    std::string own_;
    std::vector<TAbove> above_;
};

// The tag pass: the tag list, the count of tables or records and the texts
// of the elements above records; with a record sink, the records too.
class TTagPass final : public TElementWalk<TSpilledRecords> {
  public:
    TTagPass(const TReaderConnection& c, std::int64_t maxText, QStringList& tags,
             QHash<QString, int>& index, QHash<std::int64_t, QString>& ancestors,
             TSpilledRecords* records = nullptr, const std::atomic<bool>* stop = nullptr)
        : TElementWalk(c, maxText, records), ignoreTags_(c.XMLIgnoreTags), tags_(tags),
          index_(index), ancestors_(ancestors), stop_(stop) {}

    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        const bool parentCollects = !stack_.empty() && stack_.back().collect;
        const bool parentFinds = !stack_.empty() && stack_.back().findRecords;
        const bool record = Push(prefix, local, true);
        TFrame& f = stack_.back();
        if (stack_.size() >= 2 && stack_[stack_.size() - 2].name->isTable) {
            tableHasChildren_ = true;
        }
        f.findRecords = parentFinds;
        if (parentCollects) {
            AddTag(f.name);
            f.collect = true;
        } else if (f.name->isTable && !parentFinds) {
            if (ignoreTags_) {
                f.findRecords = true;
            } else {
                AddTag(f.name);
                ++max_;
                f.collect = true;
            }
        } else if (ignoreTags_ && f.name->isRecord && parentFinds) {
            ++max_;
            f.collect = true;
        }
        if (record) {
            // Its ancestors up to the nearest table element give values.
            for (size_t k = stack_.size() - 1; k-- > 0;) {
                TFrame& a = stack_[k];
                const bool marked = a.needed;
                a.needed = true;
                if (a.name->isTable || marked) {
                    break;
                }
            }
        }
    }

    void EndElement() override {
        TFrame& f = stack_.back();
        if (f.needed) {
            TakeRun(f);
            ancestors_.insert(f.number, f.text);
        }
        Pop();
    }

    bool Stopped() const override { return stop_ && *stop_; }

    std::int64_t Max() const { return max_; }

    // The tag of the job that the document lacks: the table's, or the
    // record's when a table holds elements and none of them is one. Empty
    // when the document has both, or a table without elements.
    QString MissingTag(const TReaderConnection& c) const {
        if (!names_.SawTable()) {
            return c.XMLTableTag;
        }
        return !names_.SawRecord() && tableHasChildren_ ? c.XMLRecordTag : QString();
    }
  private:
    void AddTag(TName* name) {
        if (name->inTagList) {
            return;
        }
        name->inTagList = true;
        const QString key = name->text.toCaseFolded();
        if (!index_.contains(key)) {
            index_.insert(key, int(tags_.size()));
            tags_ << name->text;
        }
    }

    const bool ignoreTags_;
    QStringList& tags_;
    QHash<QString, int>& index_;
    QHash<std::int64_t, QString>& ancestors_;
    const std::atomic<bool>* stop_;
    std::int64_t max_ = 0;
    bool tableHasChildren_ = false;
};

// The row pass after a tag pass: one row per record element.
class TRowPass final : public TElementWalk<TRowSink> {
  public:
    explicit TRowPass(TDataReader& reader)
        : TElementWalk(reader.Connection(), reader.ValueSizeLimit(), nullptr), reader_(reader) {}

    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        Push(prefix, local, false);
    }
    void EndElement() override { Pop(); }

    bool Stopped() const override { return reader_.AbortExecution; }

  private:
    TDataReader& reader_;
};

}  // namespace

int TXmlSource::TagIndex(const QString& name) const {
    return FTagIndex.value(name.toCaseFolded(), -1);
}

template <typename Sink>
void TXmlSource::WalkDocument(Sink& sink) {
    if (FTransformed) {
        FEncoding = xml_source::WalkBytes(*FTransformed, XmlMessages::kTransformationOutput, sink,
                                          FEncoding);
    } else {
        FEncoding = xml_source::Walk(FFile, sink, FEncoding);
    }
}

void TXmlSource::LoadXMLDocument(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    FFile = UnquoteFileName(c.SourceFile);
    FEncoding = xml_source::TXmlEncoding::Detect;
    FTransformed.reset();
    if (c.XMLTransformationType != TXMLTransformationType::xttXSLT) {
        return;
    }
    QFile file(FFile);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReaderError(XmlMessages::CannotRead(FFile, file.errorString()));
    }
    FTransformed = xml_source::TransformXml(file.readAll(), FFile, c.XMLTransformation);
}

bool TXmlSource::ScanDocument(TXmlEventSink& sink) {
    if (FTransformed) {
        return xml_source::ScanBytes(*FTransformed, sink, FEncoding);
    }
    return xml_source::Scan(FFile, sink, FEncoding);
}

bool TXmlSource::FindTags(TDataReader& reader, bool scan) {
    FXmlTagList.clear();
    FTagIndex.clear();
    FAncestorTexts.clear();
    TTagPass pass(reader.Connection(), reader.ValueSizeLimit(), FXmlTagList, FTagIndex,
                  FAncestorTexts);
    if (scan) {
        if (!ScanDocument(pass)) {
            return false;
        }
    } else {
        WalkDocument(pass);
    }
    TakeTags(reader, pass);
    return true;
}

template <typename Pass>
void TXmlSource::TakeTags(TDataReader& reader, const Pass& pass) {
    reader.SetProgressMax(pass.Max());
    FMissingTag = pass.MissingTag(reader.Connection());
    if (!FMissingTag.isEmpty()) {
        FNames = pass.Names();
    }
}

void TXmlSource::ThrowIfTagMissing() const {
    if (!FMissingTag.isEmpty()) {
        throw ReaderError(ReaderMessages::NotInSource(
            ReaderMessages::kTag, FMissingTag,
            FTransformed ? XmlMessages::kTransformationOutput : FFile, FNames));
    }
}

void TXmlSource::FindXMLTags(TDataReader& reader) {
    // The light scan reads most texts; the parser has the last word on the rest.
    if (!FindTags(reader, true)) {
        FindTags(reader, false);
    }
}

void TXmlSource::SetUpFields(TDataReader& reader) {
    const auto n = std::int32_t(FXmlTagList.size());
    reader.SetFieldCount(n);
    TFieldMaps& fields = reader.SourceFields();
    for (std::int32_t i = 0; i < n; ++i) {
        const QString& tag = FXmlTagList[i];
        const QString name =
            reader.KeepFieldNames ? tag : GetUniqueFieldName(fields, i, AddBrackets(tag));
        TTrValue& v = reader.Row()[size_t(i)];
        v.FieldID = i;
        v.FieldName = name;
        fields[size_t(i)].FieldName = name;
        TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
        d.FieldNo = i + 1;
        d.FieldName = name;
        d.DataType = QStringLiteral("STRING");
        d.Length = 40;
    }
}

void TXmlSource::ReadXMLNode(TDataReader& reader) {
    TRowPass pass(reader);
    TRowSink rows(reader, *this, pass.Names(), FAncestorTexts);
    pass.SetRecords(rows);
    WalkDocument(pass);
}

void TXmlSource::ReadInOnePass(TDataReader& reader) {
    FXmlTagList.clear();
    FTagIndex.clear();
    FAncestorTexts.clear();
    TSpilledRecords records;
    TTagPass pass(reader.Connection(), reader.ValueSizeLimit(), FXmlTagList, FTagIndex,
                  FAncestorTexts, &records, &reader.AbortExecution);
    WalkDocument(pass);
    TakeTags(reader, pass);
    // A stop ends the pass early, before every tag is known; no row goes on.
    if (!reader.AbortExecution) {
        ThrowIfTagMissing();
    }
    SetUpFields(reader);
    TRowSink rows(reader, *this, pass.Names(), FAncestorTexts);
    records.Replay(reader, rows);
}

auto TXmlSource::Load(TDataReader& reader) {
    auto release = qScopeGuard([this] {
        FTransformed.reset();
        FAncestorTexts.clear();
    });
    LoadXMLDocument(reader);
    return release;
}

void TXmlSource::ReadXMLFile(TDataReader& reader) {
    reader.SetProgressMax(0);
    reader.ResetCounters();
    const auto release = Load(reader);
    if (reader.Connection().ReadAllData) {
        ReadInOnePass(reader);
    } else {
        FindXMLTags(reader);
        ThrowIfTagMissing();
        SetUpFields(reader);
        ReadXMLNode(reader);
    }
    reader.ProgressReport();
}

int TXmlSource::EstimateFields(TDataReader& reader) {
    const auto release = Load(reader);
    FindXMLTags(reader);
    return int(FXmlTagList.size());
}

namespace {

class TXMLRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { FSource.ReadXMLFile(reader); }
    int EstimateFields(TDataReader& reader) override { return FSource.EstimateFields(reader); }

  private:
    TXmlSource FSource;
};

}  // namespace

void RegisterXMLRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::XML, [] { return std::make_unique<TXMLRowReader>(); });
}

}  // namespace kestrava
