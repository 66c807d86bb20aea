/*
 * Lets the reader list tables through TimpDM: the registered factory makes a new lister on each
 * call, and that lister owns its TimpDM.
 */
#include "engine/metadata/metadata_table_lister.h"

#include <memory>

#include "engine/metadata/timp_dm.h"
#include "reader/table_lists/table_lister.h"

namespace kestrava {

namespace {

class TMetadataTableLister : public TTableLister {
  public:
    void GetTablesListR(const TReaderConnection& c, QStringList& tablesList, bool showViews,
                        bool showSystemTables) override {
        // TimpDM takes the two flags in the opposite order; both are bool, so a mix-up would still
        // compile.
        FimpDM.GetTablesListR(c, tablesList, showSystemTables, showViews);
    }

  private:
    TimpDM FimpDM;
};

}  // namespace

void RegisterMetadataTableLister() {
    SetTableListerFactory([] { return std::make_unique<TMetadataTableLister>(); });
}

}  // namespace kestrava
