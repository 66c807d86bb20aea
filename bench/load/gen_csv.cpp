// Writes the load benchmarks' CSV file: a header line and ROWS rows of ten
// columns of mixed types, the same bytes for the same row count on every
// machine (fixed seed, no locale, no clock).
//
//   gen_csv ROWS FILE [--empty-notes]
//
// Columns: id (1..ROWS), qty (signed integer), price (decimal 2 places), rate
// (decimal 4 places), order_date (YYYY-MM-DD), shipped_at (YYYY-MM-DD
// HH:MM:SS), customer (quoted, holds the delimiter), city (non-ASCII),
// note (quoted, holds doubled quotes, delimiters and non-ASCII text),
// code (short ASCII text). Lines end in LF. No field is empty, so every
// loader reads the same values; with --empty-notes one note in six is a
// quoted empty text (""), the same rows otherwise.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Requires n > 0.
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

  private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 8> kSurnames = {
    "Smith, John", "Müller, Jörg",   "O'Brien, Seán", "García, José",
    "Nakamura",    "Dvořák, Ondřej", "Lefèvre",       "Øster, Åse"};
constexpr std::array<std::string_view, 8> kCities = {"Zürich", "Kraków", "São Paulo", "Reykjavík",
                                                     "Москва", "Αθήνα",  "東京",      "Oslo"};
constexpr std::array<std::string_view, 6> kNotes = {"plain note",
                                                    "said \"\"hello\"\", then left",
                                                    "a, b; c | d\ttab",
                                                    "naïve café – crème brûlée",
                                                    "emoji 🚚 on the way, ok",
                                                    "see attached"};
// Where --empty-notes writes "".
constexpr std::size_t kEmptyNote = kNotes.size() - 1;

class Out {
  public:
    explicit Out(std::FILE* f) : f_(f) { buf_.reserve(kSize + 512); }
    ~Out() { Flush(); }
    void Put(std::string_view s) { buf_.append(s); }
    void Put(char c) { buf_.push_back(c); }
    void Int(long long v) {
        char tmp[24];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, res.ptr);
    }
    // Zero-padded to `width` digits.
    void Padded(unsigned v, int width) {
        char tmp[16];
        for (int i = width - 1; i >= 0; --i, v /= 10) {
            tmp[i] = static_cast<char>('0' + v % 10);
        }
        buf_.append(tmp, static_cast<std::size_t>(width));
    }
    void EndLine() {
        buf_.push_back('\n');
        if (buf_.size() >= kSize) {
            Flush();
        }
    }
    bool Flush() {
        const bool ok = std::fwrite(buf_.data(), 1, buf_.size(), f_) == buf_.size();
        buf_.clear();
        return ok;
    }

  private:
    static constexpr std::size_t kSize = 1 << 20;
    std::FILE* f_;
    std::string buf_;
};

void Decimal(Out& out, long long scaled, int places) {
    long long unit = 1;
    for (int i = 0; i < places; ++i) {
        unit *= 10;
    }
    if (scaled < 0) {
        out.Put('-');
        scaled = -scaled;
    }
    out.Int(scaled / unit);
    out.Put('.');
    out.Padded(static_cast<unsigned>(scaled % unit), places);
}

void Date(Out& out, Random& r) {
    out.Padded(2000 + r.Below(26), 4);
    out.Put('-');
    out.Padded(1 + r.Below(12), 2);
    out.Put('-');
    out.Padded(1 + r.Below(28), 2);
}

void WriteRow(Out& out, Random& r, long long id, bool emptyNotes) {
    out.Int(id);
    out.Put(',');
    out.Int(static_cast<long long>(r.Below(2000001)) - 1000000);
    out.Put(',');
    Decimal(out, static_cast<long long>(r.Below(100000000)), 2);
    out.Put(',');
    Decimal(out, static_cast<long long>(r.Below(2000000)) - 1000000, 4);
    out.Put(',');
    Date(out, r);
    out.Put(',');
    Date(out, r);
    out.Put(' ');
    out.Padded(r.Below(24), 2);
    out.Put(':');
    out.Padded(r.Below(60), 2);
    out.Put(':');
    out.Padded(r.Below(60), 2);
    out.Put(",\"");
    out.Put(kSurnames[r.Below(kSurnames.size())]);
    out.Put(' ');
    out.Int(r.Below(1000));
    out.Put("\",");
    out.Put(kCities[r.Below(kCities.size())]);
    out.Put(",\"");
    const std::size_t note = r.Below(kNotes.size());
    if (!emptyNotes || note != kEmptyNote) {
        out.Put(kNotes[note]);
    }
    out.Put("\",");
    static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    for (int i = 0; i < 6; ++i) {
        out.Put(kLetters[r.Below(sizeof kLetters - 1)]);
    }
    out.EndLine();
}

}  // namespace

int main(int argc, char** argv) {
    const bool emptyNotes = argc == 4 && std::string_view(argv[3]) == "--empty-notes";
    if (argc != 3 && !emptyNotes) {
        std::fprintf(stderr, "usage: %s ROWS FILE [--empty-notes]\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const long long rows = std::strtoll(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || rows < 0) {
        std::fprintf(stderr, "%s: ROWS must be a whole number >= 0\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    bool ok = true;
    {
        Out out(f);
        out.Put("id,qty,price,rate,order_date,shipped_at,customer,city,note,code");
        out.EndLine();
        Random r(0x4B657374726176ull);
        for (long long id = 1; id <= rows; ++id) {
            WriteRow(out, r, id, emptyNotes);
        }
        ok = out.Flush();
    }
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
