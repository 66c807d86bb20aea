// The data reader's table lister (reader/table_lists/table_lister.h) over the
// metadata module: each reader gets a TimpDM of its own.
//
// Threading: the registration is safe from any thread; a lister belongs to
// its reader's thread.
#pragma once

namespace kestrava {

// Registers the factory of metadata-module listers with the reader.
void RegisterMetadataTableLister();

}  // namespace kestrava
