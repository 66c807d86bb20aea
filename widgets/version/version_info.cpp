/*
 * Fetches one named string from the version block stored in an ELF file. GetFileVersionString
 * turns a name into a path, ReadVersionSection loads that file and cuts the section out,
 * ParseVersionInfo takes the language and code page from the first string table, and VersionValue
 * walks the block a second time to find the value under that pair. Nothing is kept between calls,
 * so each query reads the file again. A step that fails hands on an empty result, which ends as an
 * empty text.
 */
#include "widgets/version/version_info.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "widgets/version/version_block.h"

namespace kestrava::shell {

namespace {

constexpr char kControlLibraryName[] = "tollamax.ocx";

// Subtracts instead of adding, because offset + size from a damaged header could wrap around 64
// bits. The first test keeps total - offset from going below zero. With 100 bytes and offset 96,
// size 4 passes and 5 does not.
bool Fits(const QByteArray& data, std::uint64_t offset, std::uint64_t size) {
    const auto total = static_cast<std::uint64_t>(data.size());
    return offset <= total && size <= total - offset;
}

// Copies through memcpy, as `offset` need not be aligned for T. The range must have been tested
// with Fits before.
template <typename T>
T Read(const QByteArray& data, std::uint64_t offset) {
    T value{};
    std::memcpy(&value, data.constData() + offset, sizeof(T));
    return value;
}

// Low byte first: the bytes BD 04 give 0x04BD. The casts to unsigned char keep a byte of 0x80 or
// more from being sign-extended into the high half. Both bytes must lie inside `data`.
std::uint16_t Word(const QByteArray& data, std::size_t pos) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[pos]) |
                                      (static_cast<unsigned char>(data[pos + 1]) << 8));
}

// The section named kVersionSection of an ELF image of class `Ehdr`/`Shdr`.
template <typename Ehdr, typename Shdr>
QByteArray FindSection(const QByteArray& file) {
    if (!Fits(file, 0, sizeof(Ehdr)))
        return {};
    const auto eh = Read<Ehdr>(file, 0);
    // The entry size has to match because header() steps by sizeof(Shdr). The name table's index
    // must be below the section count, or header() would read outside the range tested here.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
        !Fits(file, eh.e_shoff, std::uint64_t{eh.e_shnum} * sizeof(Shdr)))
        return {};
    auto header = [&](unsigned i) {
        return Read<Shdr>(file, eh.e_shoff + std::uint64_t{i} * sizeof(Shdr));
    };
    const Shdr names = header(eh.e_shstrndx);
    if (names.sh_type != SHT_STRTAB || !Fits(file, names.sh_offset, names.sh_size))
        return {};
    const std::size_t wanted = std::strlen(version::kVersionSection);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const Shdr sh = header(i);
        // Leaves room for the name and its terminator inside the name table before comparing. As
        // the terminator is compared too, a longer name that merely starts with the wanted one
        // does not match.
        if (sh.sh_name >= names.sh_size || names.sh_size - sh.sh_name < wanted + 1)
            continue;
        const char* name = file.constData() + names.sh_offset + sh.sh_name;
        if (std::memcmp(name, version::kVersionSection, wanted + 1) != 0)
            continue;
        // A SHT_NOBITS section occupies no bytes in the file, so its offset and size describe
        // nothing that could be returned.
        if (sh.sh_type == SHT_NOBITS || !Fits(file, sh.sh_offset, sh.sh_size))
            return {};
        return file.mid(static_cast<qsizetype>(sh.sh_offset), static_cast<qsizetype>(sh.sh_size));
    }
    return {};
}

// The path of the loaded object whose file name is `name`; empty when none.
QString LoadedObjectNamed(const QString& name) {
    struct Search {
        QString name;
        QString found;
    } search{name, {}};
    // The walk ends at the first callback that returns non-zero, so the first loaded object with
    // this file name wins. Objects with an empty name, as the main program usually has, are passed
    // over.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && *info->dlpi_name &&
                QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).fileName() == s->name) {
                s->found = QString::fromLocal8Bit(info->dlpi_name);
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

// The control library's name is compared without regard to case, a loaded library's name exactly.
// The last path is only put together, not tested; if no such file exists, ReadVersionSection fails
// to open it.
QString ResolveFile(const QString& fileName) {
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    if (fileName.compare(QLatin1String(kControlLibraryName), Qt::CaseInsensitive) == 0)
        return ControlLibraryPath();
    const QString loaded = LoadedObjectNamed(fileName);
    if (!loaded.isEmpty())
        return loaded;
    return QFileInfo(HostProgramPath()).dir().filePath(fileName);
}

}  // namespace

// Adding 3 and clearing the two low bits rounds up: 38 becomes 41 and then 40, while 40 becomes 43
// and stays 40.
std::size_t AlignToDWord(std::size_t pos) {
    return (pos + 3) & ~std::size_t{3};
}

// After a failure inside the key `pos` has already moved, so callers must not go on with it.
// Rounding up can also leave `pos` up to 3 bytes past the end of the block; the test at the top of
// the next call catches that.
std::optional<TVerInfoHeader> ReadVersionBlockHeader(const QByteArray& block, std::size_t& pos) {
    const auto size = static_cast<std::size_t>(block.size());
    if (pos > size || size - pos < 6)
        return std::nullopt;
    TVerInfoHeader h;
    h.Length = Word(block, pos);
    h.ValueLength = Word(block, pos + 2);
    h.Type = Word(block, pos + 4);
    pos += 6;
    if (h.Length == 0)
        return h;
    QString key;
    for (;;) {
        if (size - pos < 2)
            return std::nullopt;
        const std::uint16_t c = Word(block, pos);
        pos += 2;
        if (c == 0)
            break;
        key.append(QChar(c));
    }
    h.Key = key;
    pos = AlignToDWord(pos);
    return h;
}

TVersionSummary ParseVersionInfo(const QByteArray& block) {
    TVersionSummary summary;
    std::size_t pos = 0;
    const std::optional<TVerInfoHeader> root = ReadVersionBlockHeader(block, pos);
    if (!root || root->Key != QLatin1String("VS_VERSION_INFO"))
        return summary;
    // 52 bytes are the 13 words of 4 bytes. When they are not all there, FixedInfo stays zero and
    // the walk still goes on.
    if (root->ValueLength >= 52 && Fits(block, pos, 52)) {
        for (int i = 0; i < 13; ++i)
            summary.FixedInfo[i] = Read<std::uint32_t>(block, pos + 4 * i);
    }
    // The value begins at 40, after 6 bytes of header and 32 of key rounded up from 38; with its
    // 52 bytes the first child is at 92.
    pos = AlignToDWord(pos + root->ValueLength);
    const std::optional<TVerInfoHeader> child = ReadVersionBlockHeader(block, pos);
    if (!child || child->Key != QLatin1String("StringFileInfo"))
        return summary;
    pos += child->ValueLength;
    pos = AlignToDWord(pos);
    const std::optional<TVerInfoHeader> table = ReadVersionBlockHeader(block, pos);
    if (!table || table->Key.size() != 8)
        return summary;
    bool ok1 = false;
    bool ok2 = false;
    // The key "040904E4" splits into "0409" and "04E4", read as hexadecimal 0x0409 and 0x04E4.
    // Unless both halves parse, both fields stay 0.
    const std::uint16_t language = table->Key.left(4).toUShort(&ok1, 16);
    const std::uint16_t codePage = table->Key.mid(4).toUShort(&ok2, 16);
    if (ok1 && ok2) {
        summary.Language = language;
        summary.CodePage = codePage;
    }
    return summary;
}

// Descends through three nested walks: the string information, the table whose key is built from
// the two numbers, then the string. A visitor returns true to end its walk, so only the first
// matching table is searched.
QString VersionValue(const QByteArray& block, std::uint16_t language, std::uint16_t codePage,
                     const QString& name) {
    const QString tableKey = QStringLiteral("%1%2")
                                 .arg(language, 4, 16, QLatin1Char('0'))
                                 .arg(codePage, 4, 16, QLatin1Char('0'))
                                 .toUpper();
    // Walks the children of [start, end) and calls `visit` with each header
    // and the positions of its value and its end.
    auto children = [&](std::size_t start, std::size_t end, auto&& visit) {
        std::size_t pos = AlignToDWord(start);
        while (pos < end) {
            const std::size_t at = pos;
            const std::optional<TVerInfoHeader> h = ReadVersionBlockHeader(block, pos);
            // A length of 0 would keep the loop on the same spot for ever, and a child longer than
            // the rest of its parent cannot be stepped over; both end the walk.
            if (!h || h->Length == 0 || h->Length > end - at)
                return;
            if (visit(*h, pos, at + h->Length))
                return;
            // Length leaves out the padding behind a child, so the next start is rounded up: a
            // child at 152 with Length 38 ends at 190, and its neighbour is sought at 192.
            pos = AlignToDWord(at + h->Length);
        }
    };
    std::size_t pos = 0;
    const std::optional<TVerInfoHeader> root = ReadVersionBlockHeader(block, pos);
    if (!root || root->Key != QLatin1String("VS_VERSION_INFO") ||
        root->Length > static_cast<std::size_t>(block.size()))
        return {};
    QString result;
    children(pos + root->ValueLength, root->Length,
             [&](const TVerInfoHeader& info, std::size_t v, std::size_t infoEnd) {
                 if (info.Key != QLatin1String("StringFileInfo"))
                     return false;
                 children(v, infoEnd,
                          [&](const TVerInfoHeader& table, std::size_t t, std::size_t tableEnd) {
                              if (table.Key.compare(tableKey, Qt::CaseInsensitive) != 0)
                                  return false;
                              children(
                                  t, tableEnd,
                                  [&](const TVerInfoHeader& s, std::size_t value, std::size_t end) {
                                      if (s.Key != name)
                                          return false;
                                      // The value length counts UTF-16 units, the terminator
                                      // included.
                                      QString text;
                                      for (std::size_t p = value, n = 0;
                                           n < s.ValueLength && end - p >= 2; p += 2, ++n) {
                                          const std::uint16_t c = Word(block, p);
                                          if (c == 0)
                                              break;
                                          text.append(QChar(c));
                                      }
                                      // A string that is present but empty gives the same result
                                      // as a missing one.
                                      result = text;
                                      return true;
                                  });
                              return true;
                          });
                 return true;
             });
    return result;
}

// Holds the whole file in memory while searching. The size test comes first because the
// identification bytes are indexed directly, and big-endian files are refused since the header
// fields are copied without swapping.
QByteArray ReadVersionSection(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray file = f.readAll();
    if (file.size() < EI_NIDENT || std::memcmp(file.constData(), ELFMAG, SELFMAG) != 0 ||
        file[EI_DATA] != ELFDATA2LSB)
        return {};
    if (file[EI_CLASS] == ELFCLASS64)
        return FindSection<Elf64_Ehdr, Elf64_Shdr>(file);
    if (file[EI_CLASS] == ELFCLASS32)
        return FindSection<Elf32_Ehdr, Elf32_Shdr>(file);
    return {};
}

// Asks dladdr about this function's own address, so the answer is the image it was linked into: a
// shared library, or the program itself when linked statically.
QString ControlLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ControlLibraryPath), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return HostProgramPath();
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    // The main program is named as it was started; its own file is surer.
    if (!file.isAbsolute() || !file.exists())
        return HostProgramPath();
    return file.canonicalFilePath();
}

// Linux keeps /proc/self/exe pointing at the running executable, so neither the working directory
// nor the name used at the start matters.
QString HostProgramPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString GetFileVersionString(const QString& fileName, const QString& valueName) {
    const QByteArray block = ReadVersionSection(ResolveFile(fileName));
    if (block.isEmpty())
        return {};
    const TVersionSummary summary = ParseVersionInfo(block);
    return VersionValue(block, summary.Language, summary.CodePage, valueName);
}

}  // namespace kestrava::shell
