// TBDEImporterDM: the target module of dtBDE. The database ("bdedbWriter")
// takes the connection's BDEDriver and the entries of its BDEParameters at
// each connect, through the BDE stand-in (dbclients/dbaccess/bde_database.h,
// which lists what each driver reaches here).
//
// A field without a parameter in any statement is skipped before its
// validation. An empty text stays an empty string (a null stays null).
//
// Column names in the statements are not qualified by the table: the
// databases reached here refuse qualified names in an insert's column list
// and an update's SET.
//
// Threading: as TImporterDM.
#pragma once

#include "dbclients/dbaccess/bde_database.h"
#include "engine/targets/dbaccess/data_set_importer_dm.h"

namespace kestrava {

class TBDEImporterDM : public TDataSetImporterDM {
  public:
    TBDEImporterDM();
    ~TBDEImporterDM() override;

    void SetConnection(const TWriterConnection& Value) override;

  protected:
    dbaccess::Session& Session() override;
    bool Connected() const override { return bdeDBWriter.isConnected(); }
    void Disconnect() override { bdeDBWriter.disconnect(); }
    // The name without double quotes.
    QString TargetName(const QString& Name) const override;
    bool EmptyTextIsNull() const override { return false; }
    bool SkipsFieldsWithoutParameters() const override { return true; }

  private:
    // Gives the database the connection's driver and parameters.
    void bdeDBWriterBeforeConnect();

    dbaccess::BdeDatabase bdeDBWriter;
};

}  // namespace kestrava
