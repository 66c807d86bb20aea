// The automation interface of the TollamX control as hosts see it: the
// identities of the type library, its enumerations and the dual interface
// ITollamX, expanded from the member table (itollamx_members.h).
//
// Every member returns an HRESULT; a failure leaves error information
// (platform/com/error_info.h) whose interface is ITollamX and whose source
// is "TollamAX.TollamX". Out strings are the caller's to free.
//
// Threading: calls only on the thread that created the control.
#pragma once

#include <cstdint>

#include "platform/com/dispatch.h"
#include "shell/typelib/itollamx_members.h"

namespace kestrava::tollamx {

using com::HRESULT;
using Boolean = com::VARIANT_BOOL;
using Signed = std::int32_t;
using Unsigned = std::uint32_t;
using String = com::BSTR;

inline constexpr com::GUID LIBID_TollamAX = com::MakeGuid("{E201AA90-08EA-425D-AC56-8878888081F7}");
inline constexpr com::IID IID_ITollamX = com::MakeGuid("{FF402D32-F6D2-465A-880E-289F2816C61B}");
inline constexpr com::IID DIID_ITollamXEvents =
    com::MakeGuid("{8F03E403-CA4E-4ED4-B95D-464A500C4483}");
inline constexpr com::CLSID CLSID_TollamX = com::MakeGuid("{C61A8B97-0E07-4B79-AD7A-570A92825CF9}");
inline constexpr char16_t kProgId[] = u"TollamAX.TollamX";

enum TxOperationType : std::int32_t { otImport = 0, otExport = 1 };

enum TxDataSourceType : std::int32_t {
    dsNone = 0,
    dsText = 1,
    dsODBC = 2,
    dsDbf = 3,
    dsAccess = 4,
    dsExcel = 5,
    dsSqlServer = 6,
    dsOracle = 7,
    dsMySql = 9,
    dsPostgreSQL = 10,
    dsInterbase = 11,
    dsOleDb = 12,
    dsSqLite = 16,
    dsXML = 17,
    dsSqlServerCE = 18,
    dsRSS = 22,
    dsGoogleSpreadsheet = 23,
    dsQVX = 27,
    dsEventLog = 28,
    dsSalesForce = 29,
    dsJDBC = 30,
    dsBrightPearl = 32,
    dsQVD = 34,
};

enum TxDataTargetType : std::int32_t {
    dtNone = 0,
    dtODBC = 2,
    dtSqlServer = 6,
    dtOracle = 7,
    dtMySql = 9,
    dtPostgreSQL = 10,
    dtInterbase = 11,
    dtOleDB = 12,
    dtSqLite = 16,
    dtXML = 17,
    dtSqlServerCE = 18,
};

enum TxTransformationType : std::int32_t {
    ttADD = 0,
    ttADDONLY = 1,
    ttADDUPDATE = 2,
    ttUPDATE = 3,
    ttDELETE = 4
};
enum TxOraConnectAs : std::int32_t { ocaNormal = 0, ocaSYSDBA = 1, ocaSYSOPER = 2 };
enum TxXMLTranformationType : std::int32_t { xttNone = 0, xttXSLT = 1 };
enum TxFileEncoding : std::int32_t {
    ftAuto = 0,
    ftAsci = 1,
    ftUTF8 = 2,
    ftUTF16LSB = 3,
    ftUTF16MSB = 4
};
enum TxExcelVersion : std::int32_t { Excel = 0, Excel2007 = 1 };
enum TxAccessVersion : std::int32_t { Access = 0, Access2007 = 1 };

#define KESTRAVA_TX_PARAMS_None(Type, Param)
#define KESTRAVA_TX_PARAMS_In(Type, Param) Type Param
#define KESTRAVA_TX_PARAMS_Retval(Type, Param) Type* Param
#define KESTRAVA_TX_DECLARE_METHOD(dispid, Name, Dir, Type, Param, Slot) \
    virtual HRESULT Name(KESTRAVA_TX_PARAMS_##Dir(Type, Param)) noexcept = 0;
#define KESTRAVA_TX_DECLARE_PROPERTY(dispid, Name, Type, Access, Field, Slot) \
    virtual HRESULT get_##Name(Type* Value) noexcept = 0;                     \
    virtual HRESULT put_##Name(Type Value) noexcept = 0;

class ITollamX : public com::IDispatch {
  public:
    KESTRAVA_ITOLLAMX_MEMBERS(KESTRAVA_TX_DECLARE_METHOD, KESTRAVA_TX_DECLARE_PROPERTY)

  protected:
    ~ITollamX() = default;
};

#undef KESTRAVA_TX_DECLARE_METHOD
#undef KESTRAVA_TX_DECLARE_PROPERTY

// The type library: ITollamX, the empty events interface, the coclass and
// the nine enumerations, in the library's order.
const com::TypeLibrary& TollamAXTypeLibrary();
// ITollamX's entry of it, which dispatch calls run on.
const com::TypeInfo& ITollamXTypeInfo();

}  // namespace kestrava::tollamx
