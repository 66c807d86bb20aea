// TOleDBImporterDM: the target module of dtOleDb. The target's ServerName
// is the whole OLE DB connection string (GetADOConnectionStringW), opened
// through the OLE DB stand-in (dbclients/dbaccess/ado_connection.h, which
// lists what each provider reaches here). An empty text is bound as null;
// every field is validated, also one without a parameter.
//
// Threading: as TImporterDM.
#pragma once

#include "dbclients/dbaccess/ado_connection.h"
#include "engine/targets/dbaccess/data_set_importer_dm.h"

namespace kestrava {

class TOleDBImporterDM : public TDataSetImporterDM {
  public:
    ~TOleDBImporterDM() override;

  protected:
    dbaccess::Session& Session() override;
    bool Connected() const override { return adc.isConnected(); }
    void Disconnect() override { adc.disconnect(); }
    bool EmptyTextIsNull() const override { return true; }

  private:
    dbaccess::AdoConnection adc;
};

}  // namespace kestrava
