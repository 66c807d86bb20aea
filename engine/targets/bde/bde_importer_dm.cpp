/*
 * Supplies the data set importer with its database session, passing on the connection's driver and
 * parameters just before the database is opened.
 */
#include "engine/targets/bde/bde_importer_dm.h"

namespace kestrava {

TBDEImporterDM::TBDEImporterDM() {
    bdeDBWriter.setDatabaseName(QStringLiteral("bdedbWriter"));
}

TBDEImporterDM::~TBDEImporterDM() {
    // Must happen here: from the base destructor, the virtual Disconnect would no longer reach
    // this class.
    Release();
}

void TBDEImporterDM::SetConnection(const TWriterConnection& Value) {
    TDataSetImporterDM::SetConnection(Value);
    // After the base call, so the empty value stands.
    FP.clear();
}

QString TBDEImporterDM::TargetName(const QString& Name) const {
    return QString(Name).remove(u'"');
}

void TBDEImporterDM::bdeDBWriterBeforeConnect() {
    bdeDBWriter.setDriverName(FConnection.BDEDriver);
    bdeDBWriter.setParameterText(FConnection.BDEParameters);
}

dbaccess::Session& TBDEImporterDM::Session() {
    if (!bdeDBWriter.isConnected()) {
        bdeDBWriterBeforeConnect();
    }
    return bdeDBWriter.session();
}

}  // namespace kestrava
