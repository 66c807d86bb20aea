// The version block that the build puts into the ELF section
// kVersionSection of the control library and of every program: the layout of
// a Windows version resource (VS_VERSION_INFO with its fixed file
// information, a StringFileInfo with one string table "040904E4" holding
// FileVersion, FileDescription, CompanyName, ProductName, ProductVersion and
// OriginalFilename, and a VarFileInfo with the translation), built at
// compile time from the project's version and names.
//
// Header only and free of dependencies, as every program's generated
// version source includes it. Pure constexpr code; thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrava::version {

inline constexpr char kVersionSection[] = ".kestrava_version";
inline constexpr std::size_t kMaxVersionBlock = 2048;
inline constexpr std::uint16_t kLanguage = 0x0409;  // U.S. English
inline constexpr std::uint16_t kCodePage = 0x04E4;  // 1252

enum class FileKind : std::uint32_t { Application = 1, Library = 2 };

struct VersionFields {
    std::u16string_view FileVersion;
    std::u16string_view FileDescription;
    std::u16string_view CompanyName;
    std::u16string_view ProductName;
    std::u16string_view OriginalFilename;
    std::uint16_t Major = 0, Minor = 0, Patch = 0, Tweak = 0;
    FileKind Kind = FileKind::Application;
};

using VersionBlock = std::array<unsigned char, kMaxVersionBlock>;

namespace detail {

struct Writer {
    VersionBlock bytes{};
    std::size_t pos = 0;

    constexpr void Word(std::uint16_t v) {
        bytes[pos++] = static_cast<unsigned char>(v & 0xff);
        bytes[pos++] = static_cast<unsigned char>(v >> 8);
    }
    constexpr void DWord(std::uint32_t v) {
        Word(static_cast<std::uint16_t>(v & 0xffff));
        Word(static_cast<std::uint16_t>(v >> 16));
    }
    constexpr void Text(std::u16string_view s) {
        for (char16_t c : s)
            Word(static_cast<std::uint16_t>(c));
        Word(0);
    }
    constexpr void Align() {
        while (pos % 4 != 0)
            bytes[pos++] = 0;
    }
    constexpr void PutWord(std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<unsigned char>(v & 0xff);
        bytes[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    // Starts a block; returns where its length goes.
    constexpr std::size_t Begin(std::u16string_view key, std::uint16_t valueLength,
                                std::uint16_t type) {
        Align();
        const std::size_t start = pos;
        Word(0);
        Word(valueLength);
        Word(type);
        Text(key);
        Align();
        return start;
    }
    constexpr void End(std::size_t start) {
        PutWord(start, static_cast<std::uint16_t>(pos - start));
    }

    constexpr void String(std::u16string_view key, std::u16string_view value) {
        // A string's value length counts its UTF-16 units with the terminator.
        const std::size_t s = Begin(key, static_cast<std::uint16_t>(value.size() + 1), 1);
        Text(value);
        End(s);
    }
};

}  // namespace detail

constexpr VersionBlock BuildVersionBlock(const VersionFields& f) {
    detail::Writer w;
    const std::size_t root = w.Begin(u"VS_VERSION_INFO", 52, 0);
    const std::uint32_t ms = (std::uint32_t{f.Major} << 16) | f.Minor;
    const std::uint32_t ls = (std::uint32_t{f.Patch} << 16) | f.Tweak;
    w.DWord(0xFEEF04BD);  // signature
    w.DWord(0x00010000);  // structure version
    w.DWord(ms);
    w.DWord(ls);
    w.DWord(ms);  // product version
    w.DWord(ls);
    w.DWord(0x3F);  // flags mask
    w.DWord(0);     // flags
    w.DWord(0);     // operating system: unknown
    w.DWord(static_cast<std::uint32_t>(f.Kind));
    w.DWord(0);  // subtype
    w.DWord(0);  // date
    w.DWord(0);

    const std::size_t info = w.Begin(u"StringFileInfo", 0, 1);
    const std::size_t table = w.Begin(u"040904E4", 0, 1);
    w.String(u"CompanyName", f.CompanyName);
    w.String(u"FileDescription", f.FileDescription);
    w.String(u"FileVersion", f.FileVersion);
    w.String(u"OriginalFilename", f.OriginalFilename);
    w.String(u"ProductName", f.ProductName);
    w.String(u"ProductVersion", f.FileVersion);
    w.End(table);
    w.End(info);

    const std::size_t var = w.Begin(u"VarFileInfo", 0, 1);
    const std::size_t translation = w.Begin(u"Translation", 4, 0);
    w.Word(kLanguage);
    w.Word(kCodePage);
    w.End(translation);
    w.End(var);
    w.End(root);
    return w.bytes;
}

}  // namespace kestrava::version
