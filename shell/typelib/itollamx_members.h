// The one table of the members of ITollamX, in vtable order. The interface
// header, the dispatch table and the type information are all expanded from
// it, so they cannot disagree.
//
//   METHOD(dispid, name, parameter direction, parameter type, parameter name,
//          vtable slot)
//   PROPERTY(dispid, name, type, panel access, panel field, slot of the get;
//            the put follows it)
//
// Types: Boolean (-1 or 0), Signed and Unsigned (32 bits), String, or an
// enumeration of the type library (its number). Panel access: Field reads and
// writes the panel's field; Tls maps a Boolean onto an integer field that is
// 1 when on; Setter reads the field and writes through the panel's setter;
// Visibility is the panel's own visibility. Slots count from the seven of
// IDispatch.
#pragma once

// The caller passes two macros, and each row expands to one of them. Rows stand in slot order, not
// by dispid, because the interface declares its virtual functions in this order. A method takes
// one slot and a property two: SourceConnectionEnabled has 13 and 14, so the next row starts at
// 15. Seven IDispatch slots, 7 methods and 102 pairs make 218, so a new member goes last, at slot
// 218; one inserted earlier would shift the slots that built hosts call. Property and field names
// can differ, as with SourceServer and SourceServerName. Void and _ are placeholders that the None
// direction drops.
#define KESTRAVA_ITOLLAMX_MEMBERS(METHOD, PROPERTY) \
    METHOD( 201, ShowWizard, None, Void, _, 7) \
    METHOD( 202, OpenScript, None, Void, _, 8) \
    METHOD( 203, Execute, None, Void, _, 9) \
    METHOD( 204, SetScript, In, String, script, 10) \
    METHOD( 205, GetScript, Retval, String, Value, 11) \
    METHOD( 206, LoadFromFile, In, String, filename, 12) \
    PROPERTY(208, SourceConnectionEnabled, Boolean, Field, SourceConnectionEnabled, 13) \
    PROPERTY(209, TargetConnectionEnabled, Boolean, Field, TargetConnectionEnabled, 15) \
    PROPERTY(211, ParseConnection, Boolean, Field, ParseConnection, 17) \
    PROPERTY(212, OperationType, TxOperationType, Field, OperationType, 19) \
    PROPERTY(213, SourceType, TxDataSourceType, Field, SourceType, 21) \
    PROPERTY(214, SourceServer, String, Field, SourceServerName, 23) \
    PROPERTY(215, SourceUserName, String, Field, SourceUserName, 25) \
    PROPERTY(216, SourcePassword, String, Field, SourcePassword, 27) \
    PROPERTY(217, SourceTable, String, Field, SourceTable, 29) \
    PROPERTY(218, SourceTables, String, Field, SourceTables, 31) \
    PROPERTY(219, SourceIsTable, Boolean, Field, SourceIsTable, 33) \
    PROPERTY(220, SourceSelectStatement, String, Field, SourceSelectStatement, 35) \
    PROPERTY(221, SourceUseMask, Boolean, Field, SourceUseMask, 37) \
    PROPERTY(222, SourceShowSystemTables, Boolean, Field, SourceShowSystemTables, 39) \
    PROPERTY(223, SourceTableMask, String, Field, SourceTablesMask, 41) \
    PROPERTY(224, SourceFile, String, Field, SourceFile, 43) \
    PROPERTY(225, SourceFileIsDelimited, Boolean, Field, SourceFileIsDelimited, 45) \
    PROPERTY(226, SourceFileDelimiter, String, Field, SourceFileDelimiter, 47) \
    PROPERTY(227, SourceFileQuote, String, Field, SourceFileQuote, 49) \
    PROPERTY(228, SourceFileHeaderLines, Unsigned, Field, SourceFileHeaderLines, 51) \
    PROPERTY(229, SourceFileFooterLines, Unsigned, Field, SourceFileFooterLines, 53) \
    PROPERTY(230, SourceFileIsCrossTable, Boolean, Field, SourceFileIsCrossTable, 55) \
    PROPERTY(231, SourceFileFirstField, Unsigned, Field, SourceFileFirstField, 57) \
    PROPERTY(232, SourceFileBlocks, Unsigned, Field, SourceFileBlocks, 59) \
    PROPERTY(233, SourceFileBlockLength, Unsigned, Field, SourceFileBlockLength, 61) \
    PROPERTY(234, SourceFileUseMask, Boolean, Field, SourceFileUseMask, 63) \
    PROPERTY(235, SourceFileMask, String, Field, SourceFileMask, 65) \
    PROPERTY(237, TargetType, TxDataTargetType, Field, TargetType, 67) \
    PROPERTY(238, TargetServerName, String, Field, TargetServerName, 69) \
    PROPERTY(239, TargetDatabase, String, Field, TargetDatabase, 71) \
    PROPERTY(240, TargetUserName, String, Field, TargetUserName, 73) \
    PROPERTY(241, TargetPassword, String, Field, TargetPassword, 75) \
    PROPERTY(242, TargetTable, String, Field, TargetTable, 77) \
    PROPERTY(243, TransformationType, TxTransformationType, Field, TransformationType, 79) \
    PROPERTY(244, RejectedRecordsFile, String, Field, RejectedRecordsFile, 81) \
    PROPERTY(245, RejectedRecordsDelimeter, String, Field, RejectedRecordsDelimeter, 83) \
    PROPERTY(246, RejectedRecordsQualifier, String, Field, RejectedRecordsQualifier, 85) \
    PROPERTY(247, RejectedEnabled, Boolean, Field, RejectedEnabled, 87) \
    PROPERTY(258, ExportFile, String, Field, ExportFile, 89) \
    PROPERTY(259, ExportDirectory, String, Field, ExportDirectory, 91) \
    PROPERTY(260, ExportFileDelimeter, String, Field, ExportFileDelimeter, 93) \
    PROPERTY(261, ExportFileQualifier, String, Field, ExportFileQualifier, 95) \
    PROPERTY(262, LogFile, String, Field, LogFile, 97) \
    PROPERTY(263, LoggingEnabled, Boolean, Field, LoggingEnabled, 99) \
    PROPERTY(264, SqlBefore, String, Field, SqlBefore, 101) \
    PROPERTY(265, SqlAfter, String, Field, SqlAfter, 103) \
    PROPERTY(266, SqlDelimiter, String, Field, SqlDelimiter, 105) \
    PROPERTY(267, ShowWelcomePage, Boolean, Field, ShowWelcomePage, 107) \
    PROPERTY(268, ShowLoadPage, Boolean, Field, ShowLoadPage, 109) \
    PROPERTY(269, ShowSavePage, Boolean, Field, ShowSavePage, 111) \
    PROPERTY(270, ShowSqlBeforePage, Boolean, Field, ShowSqlBeforePage, 113) \
    PROPERTY(271, ShowSqlAfterPage, Boolean, Field, ShowSqlAfterPage, 115) \
    PROPERTY(272, ShowBanner, Boolean, Field, ShowBanner, 117) \
    PROPERTY(281, Visible, Boolean, Visibility, Visible, 119) \
    METHOD(-552, AboutBox, None, Void, _, 121) \
    PROPERTY(236, WizardImage, String, Setter, WizardImage, 122) \
    PROPERTY(210, SourcePort, Signed, Field, SourcePort, 124) \
    PROPERTY(248, TargetPort, Signed, Field, TargetPort, 126) \
    PROPERTY(249, SourceDatabase, String, Field, SourceDatabase, 128) \
    PROPERTY(250, SourceXMLTableTag, String, Field, SourceXMLTableTag, 130) \
    PROPERTY(251, SourceXMLRecordTag, String, Field, SourceXMLRecordTag, 132) \
    PROPERTY(252, SourceDisableBulkFetch, Boolean, Field, SourceDisableBulkFetch, 134) \
    PROPERTY(253, SourceSSLCACert, String, Field, SourceSSLCACert, 136) \
    PROPERTY(254, SourceSSLCert, String, Field, SourceSSLCert, 138) \
    PROPERTY(255, SourceSSLKey, String, Field, SourceSSLKey, 140) \
    PROPERTY(256, SourceUseSSL, Boolean, Tls, SourceTLS, 142) \
    PROPERTY(257, SourceTimeOut, Signed, Field, SourceTimeOut, 144) \
    PROPERTY(273, SourceUseUnicode, Boolean, Field, SourceUseUnicode, 146) \
    PROPERTY(274, SourceCompress, Boolean, Field, SourceCompress, 148) \
    PROPERTY(275, SourceOracleConnectAs, TxOraConnectAs, Field, SourceOracleConnectAs, 150) \
    PROPERTY(276, SourceGoogleSpreadSheetNo, Signed, Field, SourceGoogleSpreadSheetNo, 152) \
    PROPERTY(277, SourceReadAllTables, Boolean, Field, SourceReadAllTables, 154) \
    PROPERTY(278, SourceReadAllData, Boolean, Field, SourceReadAllData, 156) \
    PROPERTY(279, SourceNoOfTablesToRead, Unsigned, Field, SourceNoOfTablesToRead, 158) \
    PROPERTY(280, SourceNoOfRecordsToRead, Unsigned, Field, SourceNoOfRecordsToRead, 160) \
    PROPERTY(282, SourceExcelVersion, TxExcelVersion, Field, SourceExcelVersion, 162) \
    PROPERTY(283, SourceAccessVersion, TxAccessVersion, Field, SourceAccessVersion, 164) \
    PROPERTY(284, SourceSalesForceClientId, String, Field, SourceSalesForceClientId, 166) \
    PROPERTY(285, SourceSalesForceClientSecret, String, Field, SourceSalesForceClientSecret, 168) \
    PROPERTY(286, SourceSalesForceSecurityToken, String, Field, SourceSalesForceSecurityToken, 170) \
    PROPERTY(287, SourceBrightPearlEmail, String, Field, SourceBrightPearlEmail, 172) \
    PROPERTY(288, SourceBrightPearlSearchString, String, Field, SourceBrightPearlSearchString, 174) \
    PROPERTY(289, SourceFileEncoding, TxFileEncoding, Field, SourceFileEncoding, 176) \
    PROPERTY(290, SourceXMLTransformationType, TxXMLTranformationType, Field, SourceXMLTransformationType, 178) \
    PROPERTY(291, SourceXMLTransformation, String, Field, SourceXMLTransformation, 180) \
    PROPERTY(292, SourceDirectory, String, Field, SourceDirectory, 182) \
    PROPERTY(293, SourceSearchInSubdirectories, Boolean, Field, SourceSearchInSubdirectories, 184) \
    PROPERTY(294, TargetUseDirectPathLoading, Boolean, Field, TargetUseDirectPathLoading, 186) \
    PROPERTY(295, TargetCommitData, Boolean, Field, TargetCommitData, 188) \
    PROPERTY(296, TargetFireTriggers, Boolean, Field, TargetFireTriggers, 190) \
    PROPERTY(297, TargetKeepIdentity, Boolean, Field, TargetKeepIdentity, 192) \
    PROPERTY(298, TargetKeepNulls, Boolean, Field, TargetKeepNulls, 194) \
    PROPERTY(299, TargetCheckConstraints, Boolean, Field, TargetCheckConstraints, 196) \
    PROPERTY(300, TargetBatchSize, Signed, Field, TargetBatchSize, 198) \
    PROPERTY(301, TargetSSLCACert, String, Field, TargetSSLCACert, 200) \
    PROPERTY(302, TargetSSLCert, String, Field, TargetSSLCert, 202) \
    PROPERTY(303, TargetSSLKey, String, Field, TargetSSLKey, 204) \
    PROPERTY(304, TargetUseUnicode, Boolean, Field, TargetUseUnicode, 206) \
    PROPERTY(305, TargetTimeOut, Signed, Field, TargetTimeOut, 208) \
    PROPERTY(306, TargetCompress, Boolean, Field, TargetCompress, 210) \
    PROPERTY(307, TargetOracleConnectAs, TxOraConnectAs, Field, TargetOraConnectAs, 212) \
    PROPERTY(308, AbortOnError, Boolean, Field, AbortOnError, 214) \
    PROPERTY(207, TargetUseSSL, Boolean, Tls, TargetTLS, 216)
