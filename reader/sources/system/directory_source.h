// The directory source of the data reader: one row per directory object that
// a search of the configured directory server finds, through TNTADS2
// (services/directory). Connection().ADSource chooses what is read: 0 users,
// 1 groups, 2 computers (one row each, one field "[" + attribute + "]" per
// attribute), 3 the groups of each user and 4 the users of each group (the
// fields "[Group]" and "[User]", one row per pair), laid out by the job's
// listed source fields (TFixedFields). The search starts at the
// forest's root, filters "CN=" + ADMask (escaped, "*" kept; "*" without a
// mask) and logs on with UserName and Password when a user name is given.
// A directory that cannot be reached, a failed logon or search ends the read
// with DirectoryError; a value that does not convert is a Warning line.
//
// The TNTADS2 lives as long as the row reader, so later reads keep its
// directory information.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <memory>

#include "reader/sources/fixed_fields.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class TNTADS2;

// Registers the row reader under TRowReaderId::ActiveDirectory.
void RegisterActiveDirectoryRowReader(TRowReaderRegistry& registry);

// Lays out the row of the objects Connection().ADSource names; raises
// DirectoryError for a source it does not know.
void DefineDirectoryFields(TDataReader& reader);

class TActiveDirectoryRowReader : public TRowReader {
  public:
    // Reads the directory information.
    TActiveDirectoryRowReader();
    ~TActiveDirectoryRowReader() override;

    void Read(TDataReader& reader) override { ReadActiveDirectory(reader); }
    void Disconnect(TDataReader& reader) override;

    // The whole search.
    void ReadActiveDirectory(TDataReader& reader);

  private:
    // The rows of one object found; sets abort at the record limit or when
    // the read is aborted.
    void DirectoryHit(TDataReader& reader, bool& abort);

    std::unique_ptr<TNTADS2> FNTADS2;
    TFixedFields FFields;
};

}  // namespace kestrava
