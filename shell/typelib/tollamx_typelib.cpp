/*
 * Builds the TollamAX type library as constant data. The member macro is expanded into kMembers,
 * which describes each member and carries the thunks that call it; the interface, event interface,
 * class and enumeration descriptions are then linked by pointers and spans into kLibrary.
 * Everything is constexpr with static storage, so no set-up call is needed and the two accessors
 * at the end only hand out references. The order of the arrays is part of the result, because
 * types are listed and found by position.
 */
#include <type_traits>

#include "shell/typelib/itollamx.h"

namespace kestrava::tollamx {
namespace {

using namespace com;

// Gives a member a type name only when its C++ type is an enumeration. TxDataSourceType yields its
// own name, while a Boolean or String yields null and is described by its VARTYPE alone.
template <typename T>
constexpr const char16_t* EnumName(const char16_t* name) {
    return std::is_enum_v<T> ? name : nullptr;
}

// The suffixes None, In and Retval match the Dir column of a method row, and token pasting picks
// the variant. None ignores its Type argument, so DispValue is not instantiated for a method
// without a parameter.
#define KESTRAVA_TX_VT_None(Type) VT_EMPTY
#define KESTRAVA_TX_VT_In(Type) DispValue<Type>::vt
#define KESTRAVA_TX_VT_Retval(Type) DispValue<Type>::vt
#define KESTRAVA_TX_TYPENAME_None(Type) nullptr
// The empty u"" literal joins the stringized name and turns it into char16_t text.
#define KESTRAVA_TX_TYPENAME_In(Type) EnumName<Type>(u"" #Type)
#define KESTRAVA_TX_TYPENAME_Retval(Type) EnumName<Type>(u"" #Type)
#define KESTRAVA_TX_PARAMNAME_None(Param) nullptr
#define KESTRAVA_TX_PARAMNAME_In(Param) u"" #Param
#define KESTRAVA_TX_PARAMNAME_Retval(Param) u"" #Param
// The member pointer is a template argument, so each member gets its own plain function whose
// address can sit in a constant table.
#define KESTRAVA_TX_THUNK_None(Name, Type) &CallThunk<ITollamX, &ITollamX::Name>
#define KESTRAVA_TX_THUNK_In(Name, Type) &InThunk<ITollamX, Type, &ITollamX::Name>
#define KESTRAVA_TX_THUNK_Retval(Name, Type) &OutThunk<ITollamX, Type, &ITollamX::Name>

// Dir is also used as an enumerator of ParamDirection, so a row can hold only words known to both.
// The initializers are positional and must follow the field order of MemberDesc. The final nullptr
// is the put thunk, which a method lacks, and a property put on it therefore ends in
// DISP_E_MEMBERNOTFOUND.
#define KESTRAVA_TX_METHOD_ENTRY(dispid, Name, Dir, Type, Param, Slot) \
    {dispid,                                                           \
     u"" #Name,                                                        \
     MemberKind::Method,                                               \
     KESTRAVA_TX_VT_##Dir(Type),                                       \
     KESTRAVA_TX_TYPENAME_##Dir(Type),                                 \
     ParamDirection::Dir,                                              \
     KESTRAVA_TX_PARAMNAME_##Dir(Param),                               \
     Slot,                                                             \
     KESTRAVA_TX_THUNK_##Dir(Name, Type),                              \
     nullptr},
// Access and Field are ignored here, since they matter only to the code that implements the
// accessors. Slot belongs to the getter; the setter is the next one, so a property with slot 13
// has its put at 14. Both thunks share one VARTYPE, so a value is read and written as the same
// type.
#define KESTRAVA_TX_PROPERTY_ENTRY(dispid, Name, Type, Access, Field, Slot) \
    {dispid,                                                                \
     u"" #Name,                                                             \
     MemberKind::Property,                                                  \
     DispValue<Type>::vt,                                                   \
     EnumName<Type>(u"" #Type),                                             \
     ParamDirection::None,                                                  \
     nullptr,                                                               \
     Slot,                                                                  \
     &OutThunk<ITollamX, Type, &ITollamX::get_##Name>,                      \
     &InThunk<ITollamX, Type, &ITollamX::put_##Name>},

// Entries keep the order of the macro's rows, which has to be the vtable order of ITollamX.
constexpr MemberDesc kMembers[] = {
    KESTRAVA_ITOLLAMX_MEMBERS(KESTRAVA_TX_METHOD_ENTRY, KESTRAVA_TX_PROPERTY_ENTRY)};

constexpr std::uint32_t kDualFlags = kTypeDual | kTypeOleAutomation | kTypeDispatchable;

constexpr TypeInfo kITollamX{TypeKind::Interface,
                             u"ITollamX",
                             IID_ITollamX,
                             1,
                             0,
                             kDualFlags,
                             u"Dispatch interface for TollamX Control",
                             kMembers};
// Declares no members, so the remaining lists stay empty. It is dispatch-only and thus carries
// neither the dual nor the automation flag.
constexpr TypeInfo kITollamXEvents{TypeKind::DispInterface,
                                   u"ITollamXEvents",
                                   DIID_ITollamXEvents,
                                   1,
                                   0,
                                   kTypeDispatchable,
                                   u"Events interface for TollamX Control"};
// Both entries are defaults, but in different directions: ITollamX is the interface a client
// calls, while kImplSource marks the events as one the control calls and its container implements.
constexpr ImplementedType kTollamXImplements[] = {{&kITollamX, kImplDefault},
                                                  {&kITollamXEvents, kImplDefault | kImplSource}};
// The two empty braces fill the member and value lists, so that the implemented interfaces land in
// the last field.
constexpr TypeInfo kTollamX{TypeKind::CoClass,
                            u"TollamX",
                            CLSID_TollamX,
                            1,
                            0,
                            kTypeCanCreate | kTypeControl,
                            u"TollamX Control",
                            {},
                            {},
                            kTollamXImplements};

// Each entry pairs the published text with the enumerator itself, so the number comes from the
// header and cannot drift from what the C++ code uses. The text is typed separately and has to be
// kept equal by hand.
constexpr EnumValue kOperationTypes[] = {{u"otImport", otImport}, {u"otExport", otExport}};
// New sources need an entry here as well as an enumerator in the header. The order is kept as
// listed, with dsQVD last.
constexpr EnumValue kDataSourceTypes[] = {
    {u"dsNone", dsNone},
    {u"dsText", dsText},
    {u"dsODBC", dsODBC},
    {u"dsDbf", dsDbf},
    {u"dsAccess", dsAccess},
    {u"dsExcel", dsExcel},
    {u"dsSqlServer", dsSqlServer},
    {u"dsOracle", dsOracle},
    {u"dsMySql", dsMySql},
    {u"dsPostgreSQL", dsPostgreSQL},
    {u"dsInterbase", dsInterbase},
    {u"dsOleDb", dsOleDb},
    {u"dsSqLite", dsSqLite},
    {u"dsXML", dsXML},
    {u"dsSqlServerCE", dsSqlServerCE},
    {u"dsRSS", dsRSS},
    {u"dsGoogleSpreadsheet", dsGoogleSpreadsheet},
    {u"dsQVX", dsQVX},
    {u"dsEventLog", dsEventLog},
    {u"dsSalesForce", dsSalesForce},
    {u"dsJDBC", dsJDBC},
    {u"dsBrightPearl", dsBrightPearl},
    {u"dsQVD", dsQVD},
};
constexpr EnumValue kDataTargetTypes[] = {
    {u"dtNone", dtNone},
    {u"dtODBC", dtODBC},
    {u"dtSqlServer", dtSqlServer},
    {u"dtOracle", dtOracle},
    {u"dtMySql", dtMySql},
    {u"dtPostgreSQL", dtPostgreSQL},
    {u"dtInterbase", dtInterbase},
    {u"dtOleDB", dtOleDB},
    {u"dtSqLite", dtSqLite},
    {u"dtXML", dtXML},
    {u"dtSqlServerCE", dtSqlServerCE},
};
constexpr EnumValue kTransformationTypes[] = {{u"ttADD", ttADD},
                                              {u"ttADDONLY", ttADDONLY},
                                              {u"ttADDUPDATE", ttADDUPDATE},
                                              {u"ttUPDATE", ttUPDATE},
                                              {u"ttDELETE", ttDELETE}};
constexpr EnumValue kOraConnectAs[] = {
    {u"ocaNormal", ocaNormal}, {u"ocaSYSDBA", ocaSYSDBA}, {u"ocaSYSOPER", ocaSYSOPER}};
constexpr EnumValue kXmlTransformationTypes[] = {{u"xttNone", xttNone}, {u"xttXSLT", xttXSLT}};
constexpr EnumValue kFileEncodings[] = {{u"ftAuto", ftAuto},
                                        {u"ftAsci", ftAsci},
                                        {u"ftUTF8", ftUTF8},
                                        {u"ftUTF16LSB", ftUTF16LSB},
                                        {u"ftUTF16MSB", ftUTF16MSB}};
constexpr EnumValue kExcelVersions[] = {{u"Excel", Excel}, {u"Excel2007", Excel2007}};
constexpr EnumValue kAccessVersions[] = {{u"Access", Access}, {u"Access2007", Access2007}};

// Fills in what the enumerations share: minor version 0, no flags, no help text and no members.
// The result only views the values, so the array passed in must have static storage, as the ones
// above do.
constexpr TypeInfo Enum(const char16_t* name, GUID guid, std::uint16_t major,
                        std::span<const EnumValue> values) {
    return TypeInfo{TypeKind::Enum, name, guid, major, 0, 0, nullptr, {}, values};
}

// kTypes refers to these entries by index, so inserting or reordering one changes which
// enumeration appears at each place in the library. The ids are parsed at compile time and have to
// stay fixed, because clients identify a type by its GUID. The first four have major version 1 and
// the other five 0.
constexpr TypeInfo kEnums[] = {
    Enum(u"TxOperationType", MakeGuid("{F02A3CD0-8496-49B4-B6D8-37BCD7B394BA}"), 1,
         kOperationTypes),
    Enum(u"TxDataSourceType", MakeGuid("{A4FA28F3-D02F-45B6-9E6F-84B45B2A1556}"), 1,
         kDataSourceTypes),
    Enum(u"TxDataTargetType", MakeGuid("{782C5302-115B-4FFD-9CEF-D7368F7CEC14}"), 1,
         kDataTargetTypes),
    Enum(u"TxTransformationType", MakeGuid("{F5FDCE98-4D2D-44F5-9995-CBAE71101C6B}"), 1,
         kTransformationTypes),
    Enum(u"TxOraConnectAs", MakeGuid("{91600081-F0C1-46CE-B79A-0FB8BB438773}"), 0, kOraConnectAs),
    Enum(u"TxXMLTranformationType", MakeGuid("{EB8B52D6-65D6-48CC-A7A9-967178C8DDD8}"), 0,
         kXmlTransformationTypes),
    Enum(u"TxFileEncoding", MakeGuid("{025263C9-FE27-403E-882D-E1E6077F89A3}"), 0, kFileEncodings),
    Enum(u"TxExcelVersion", MakeGuid("{F3E76B1E-5679-4616-B83E-593881D4FE17}"), 0, kExcelVersions),
    Enum(u"TxAccessVersion", MakeGuid("{9E56BAD8-1AB1-4CB9-98B1-8FE68630ABFE}"), 0,
         kAccessVersions),
};

// Positions are fixed: interface, events, class, then the nine enumerations, so kEnums[1] is type
// 4. A type missing from this list is not part of the library even if it is defined above.
constexpr const TypeInfo* kTypes[] = {&kITollamX, &kITollamXEvents, &kTollamX,  &kEnums[0],
                                      &kEnums[1], &kEnums[2],       &kEnums[3], &kEnums[4],
                                      &kEnums[5], &kEnums[6],       &kEnums[7], &kEnums[8]};

constexpr TypeLibrary kLibrary{u"TollamAX", u"TollamAX Library", LIBID_TollamAX, 1, 0,
                               0x0409,      kLibControl,         kTypes};

}  // namespace

// The reference stays valid for the whole run and the caller must not free it.
const TypeLibrary& TollamAXTypeLibrary() {
    return kLibrary;
}

// Returns the same object that stands first in the library's type list, so addresses of its
// members can be compared across both routes. TollamXProperties passes it to DispatchObject as the
// description of the control's interface.
const TypeInfo& ITollamXTypeInfo() {
    return kITollamX;
}

}  // namespace kestrava::tollamx
