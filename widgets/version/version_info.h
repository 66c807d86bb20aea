// VersionInfo: reads one named string ("FileVersion", "FileDescription",
// "CompanyName", ...) of a file's version block. A program or library of
// this build carries the block in its ELF section kVersionSection
// (version_block.h); the reader finds that section, walks the block as a
// version resource is walked (ParseVersionInfo gives the language and code
// page of the first string table) and looks the value up in that table.
//
// Which file: a path as given; the bare name "tollamax.ocx" stands for the
// control library this code is loaded from (dladdr), never a copy found on a
// search path; another bare name is the loaded library of that name, else
// the file in the host program's folder.
//
// Missing files, sections, blocks and values all give the empty text;
// nothing raises. Every length and offset is checked against the file.
//
// Thread-safe (no shared state).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kestrava::shell {

// One block header of a version block.
struct TVerInfoHeader {
    std::uint16_t Length = 0;
    std::uint16_t ValueLength = 0;
    std::uint16_t Type = 0;
    QString Key;
};

// The fixed file information (13 words as they stand), then the language
// and code page of the first string table.
struct TVersionSummary {
    std::array<std::uint32_t, 13> FixedInfo{};
    std::uint16_t Language = 0;
    std::uint16_t CodePage = 0;
};

// `pos` up to the next multiple of 4.
std::size_t AlignToDWord(std::size_t pos);

// Reads the header at `pos` of `block` and moves `pos` past it (and past its
// key, aligned to 4); a header of length 0 stops after the three words.
// Nothing when the block ends inside the header.
std::optional<TVerInfoHeader> ReadVersionBlockHeader(const QByteArray& block, std::size_t& pos);

// Language and code page of the first string table (both 0 when the first
// child is not the string information), with the fixed information.
TVersionSummary ParseVersionInfo(const QByteArray& block);

// The value `name` of the string table of `language`/`codePage` in `block`;
// empty when there is none.
QString VersionValue(const QByteArray& block, std::uint16_t language, std::uint16_t codePage,
                     const QString& name);

// The bytes of the version section of the ELF file `path`; empty when the
// file cannot be read, is no ELF file or has no such section.
QByteArray ReadVersionSection(const QString& path);

// The file of the control library that holds this code, as loaded.
QString ControlLibraryPath();
// The running program's file.
QString HostProgramPath();

// The value `valueName` of the version block of `fileName` (see above).
QString GetFileVersionString(const QString& fileName, const QString& valueName);

}  // namespace kestrava::shell
