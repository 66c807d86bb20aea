// The published properties of the control panel TTollam: every setting of
// a job, in declaration order. Each is a plain stored field; a new panel has
// every string empty, every flag false, every number 0 and every
// enumeration at its first value, except that a new configuration reads
// every table and every record.
//
// Threading: a plain value, owned by the panel on the GUI thread.
#pragma once

#include <QString>
#include <cstdint>

#include "core/kinds.h"

namespace kestrava::shell {

struct TollamProperties {
    // Connection switches.
    bool SourceConnectionEnabled = false;
    bool TargetConnectionEnabled = false;
    bool ImportConnectionEnabled = false;
    bool ParseConnection = false;

    TOperationType OperationType = TOperationType::otImport;

    // Source.
    TDataSourceType SourceType = TDataSourceType::dsNone;
    QString SourceServerName;
    QString SourceDatabase;
    QString SourceUserName;
    QString SourcePassword;
    QString SourceTable;
    QString SourceTables;
    bool SourceIsTable = false;
    QString SourceSelectStatement;
    bool SourceUseMask = false;
    QString SourceTablesMask;
    bool SourceShowSystemTables = false;
    std::int32_t SourcePort = 0;
    bool SourceDisableBulkFetch = false;
    QString SourceSSLCACert;
    QString SourceSSLCert;
    QString SourceSSLKey;
    int SourceTLS = 0;  // 1 means on
    std::int32_t SourceTimeOut = 0;
    bool SourceUseUnicode = false;
    bool SourceCompress = false;
    ToraConnectAs SourceOracleConnectAs = ToraConnectAs::ocaNormal;
    std::int32_t SourceGoogleSpreadSheetNo = 0;
    bool SourceReadAllTables = true;
    bool SourceReadAllData = true;
    std::uint32_t SourceNoOfTablesToRead = 0;
    std::uint32_t SourceNoOfRecordsToRead = 0;
    TExcelVersion SourceExcelVersion = TExcelVersion::Excel;
    TAccessVersion SourceAccessVersion = TAccessVersion::Access;
    QString SourceSalesForceClientId;
    QString SourceSalesForceClientSecret;
    QString SourceSalesForceSecurityToken;
    QString SourceBrightPearlEmail;
    QString SourceBrightPearlSearchString;
    QString SourceFile;
    TZubFileEncoding SourceFileEncoding = TZubFileEncoding::ftAuto;
    bool SourceFileIsDelimited = false;
    QString SourceFileDelimiter;
    QString SourceFileQuote;
    std::uint32_t SourceFileHeaderLines = 0;
    std::uint32_t SourceFileFooterLines = 0;
    bool SourceFileIsCrossTable = false;
    std::uint32_t SourceFileFirstField = 0;
    std::uint32_t SourceFileBlocks = 0;
    std::uint32_t SourceFileBlockLength = 0;
    bool SourceFileUseMask = false;
    QString SourceFileMask;
    QString SourceXMLTableTag;
    QString SourceXMLRecordTag;
    TXMLTransformationType SourceXMLTransformationType = TXMLTransformationType::xttNone;
    QString SourceXMLTransformation;
    QString SourceDirectory;
    bool SourceSearchInSubdirectories = false;

    // Target.
    TDataTargetType TargetType = TDataTargetType::dtNone;
    QString TargetServerName;
    QString TargetDatabase;
    QString TargetUserName;
    QString TargetPassword;
    QString TargetTable;
    std::int32_t TargetPort = 0;
    TTransformationType TransformationType = TTransformationType::ttADD;
    bool TargetUseDirectPathLoading = false;
    bool TargetCommitData = false;
    bool TargetFireTriggers = false;
    bool TargetKeepIdentity = false;
    bool TargetKeepNulls = false;
    bool TargetCheckConstraints = false;
    std::int32_t TargetBatchSize = 0;
    QString TargetSSLCACert;
    QString TargetSSLCert;
    QString TargetSSLKey;
    bool TargetUseUnicode = false;
    std::int32_t TargetTimeOut = 0;
    bool TargetCompress = false;
    ToraConnectAs TargetOraConnectAs = ToraConnectAs::ocaNormal;
    int TargetTLS = 0;  // 1 means on

    // Rejected records.
    QString RejectedRecordsFile;
    QString RejectedRecordsDelimeter;
    QString RejectedRecordsQualifier;
    bool RejectedEnabled = false;

    // Export.
    QString ExportFile;
    QString ExportDirectory;
    QString ExportFileDelimeter;
    QString ExportFileQualifier;

    // Log.
    QString LogFile;
    bool LoggingEnabled = false;

    // SQL.
    QString SqlBefore;
    QString SqlAfter;
    QString SqlDelimiter;

    // Pages.
    bool ShowWelcomePage = false;
    bool ShowLoadPage = false;
    bool ShowSavePage = false;
    bool ShowSqlBeforePage = false;
    bool ShowSqlAfterPage = false;
    bool ShowBanner = false;

    QString WizardImage;  // a picture file name; set through TTollam::SetWizardImage
    bool AbortOnError = false;
};

}  // namespace kestrava::shell
