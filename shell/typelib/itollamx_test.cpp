/*
 * Checks the ITollamX description table, the compiled interface and the property accessors against
 * one another. The first test compares member order and slots with the real vtable, and the second
 * pins the contents of the type library. The last two drive StoreControl, a control whose panel is
 * a plain Store, through IDispatch and then directly through the vtable. Fields, the member checks
 * and the control's accessors expand from the same member macro, so a new table row reaches them
 * all, while the expected orders and counts are written by hand and must be updated with it.
 */
#include "shell/typelib/itollamx.h"

#include <gtest/gtest.h>

#include <QSet>
#include <cstring>
#include <vector>

#include "platform/com/testing/control_host.h"
#include "shell/typelib/tollamx_properties.h"

namespace kestrava::tollamx {
namespace {

using namespace com;

// The vtable slot of a virtual member (Itanium ABI: the pointer holds one
// plus the slot's offset).
template <typename F>
int SlotOf(F member) {
    // Mirrors the two-word layout of a member function pointer, so the static_assert stops the
    // build where the layout has another size. With 8-byte pointers, slot 7 lies at offset 56 and
    // ptr holds 57, hence (57 - 1) / 8 = 7.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    static_assert(sizeof(member) == sizeof(rep));
    std::memcpy(&rep, &member, sizeof(rep));
    return static_cast<int>((rep.ptr - 1) / sizeof(void*));
}

TEST(ITollamXTest, VtableSlotsFollowTheDocumentedOrder) {
    // Methods 201-206; properties 208, 209, 211-235, 237-247, 258-272, 281;
    // AboutBox; properties 236, 210, 248-257, 273-280, 282-308, 207.
    std::vector<DISPID> order;
    // Both ends are included, so range(208, 209) adds two ids and range(281, 281) adds one.
    auto range = [&](DISPID from, DISPID to) {
        for (DISPID d = from; d <= to; ++d)
            order.push_back(d);
    };
    range(201, 206);
    range(208, 209);
    range(211, 235);
    range(237, 247);
    range(258, 272);
    range(281, 281);
    order.push_back(DISPID_ABOUTBOX);
    range(236, 236);
    range(210, 210);
    range(248, 257);
    range(273, 280);
    range(282, 308);
    range(207, 207);

    const TypeInfo& info = ITollamXTypeInfo();
    // Must stop the test on a mismatch, because the loop below indexes info.members by positions
    // in order.
    ASSERT_EQ(info.members.size(), order.size());
    // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so the interface's own members start at 7.
    int expected = 7;
    int vtableMembers = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const MemberDesc& m = info.members[i];
        EXPECT_EQ(m.dispid, order[i]) << i;
        EXPECT_EQ(m.slot, expected) << QString::fromUtf16(m.name).toStdString();
        // A property takes two neighbouring slots, get then put, and its table entry records only
        // the get slot. The six methods 201 to 206 fill slots 7 to 12, so property 208 has 13 and
        // 209 has 15.
        const int width = m.kind == MemberKind::Property ? 2 : 1;
        expected += width;
        vtableMembers += width;
    }
    // 7 methods and 102 properties give 7 + 2 * 102 = 211 slots; starting at 7, the last one is
    // 217.
    EXPECT_EQ(vtableMembers, 211);
    EXPECT_EQ(expected - 1, 217);

    // The compiled interface has the same slots as the table.
    int checked = 0;
// These macros expand to several statements, so they work only at statement level, as in the
// expansion below. They compare the Slot written in each row with the slot the compiler really
// assigned, which catches a declaration moved without its row.
#define CHECK_METHOD(dispid, Name, Dir, Type, Param, Slot) \
    EXPECT_EQ(SlotOf(&ITollamX::Name), Slot) << #Name;     \
    ++checked;
#define CHECK_PROPERTY(dispid, Name, Type, Access, Field, Slot)  \
    EXPECT_EQ(SlotOf(&ITollamX::get_##Name), Slot) << #Name;     \
    EXPECT_EQ(SlotOf(&ITollamX::put_##Name), Slot + 1) << #Name; \
    checked += 2;
    KESTRAVA_ITOLLAMX_MEMBERS(CHECK_METHOD, CHECK_PROPERTY)
#undef CHECK_METHOD
#undef CHECK_PROPERTY
    EXPECT_EQ(checked, 211);
    // Confirms the base of the numbering: Invoke is the last inherited slot, directly before the
    // first member at 7.
    EXPECT_EQ(SlotOf(&IDispatch::Invoke), 6);
}

TEST(ITollamXTest, TypeLibraryHoldsTwelveTypesWithDistinctFixedGuids) {
    const TypeLibrary& lib = TollamAXTypeLibrary();
    EXPECT_EQ(QString::fromUtf16(lib.name), QStringLiteral("TollamAX"));
    EXPECT_EQ(QString::fromUtf16(lib.helpString), QStringLiteral("TollamAX Library"));
    EXPECT_EQ(lib.lcid, 0x0409u);
    EXPECT_EQ(lib.flags, kLibControl);
    struct Expected {
        TypeKind kind;
        const char16_t* name;
        std::uint16_t major;
        std::size_t count;  // members, values or implemented interfaces
    };
    const Expected expected[] = {
        {TypeKind::Interface, u"ITollamX", 1, 109},
        {TypeKind::DispInterface, u"ITollamXEvents", 1, 0},
        {TypeKind::CoClass, u"TollamX", 1, 2},
        {TypeKind::Enum, u"TxOperationType", 1, 2},
        {TypeKind::Enum, u"TxDataSourceType", 1, 23},
        {TypeKind::Enum, u"TxDataTargetType", 1, 11},
        {TypeKind::Enum, u"TxTransformationType", 1, 5},
        {TypeKind::Enum, u"TxOraConnectAs", 0, 3},
        {TypeKind::Enum, u"TxXMLTranformationType", 0, 2},
        {TypeKind::Enum, u"TxFileEncoding", 0, 5},
        {TypeKind::Enum, u"TxExcelVersion", 0, 2},
        {TypeKind::Enum, u"TxAccessVersion", 0, 2},
    };
    ASSERT_EQ(lib.types.size(), std::size(expected));
    // Starts with the library's own id, so 12 types with distinct ids bring the set to 13. A GUID
    // copied from one type to another would leave it smaller.
    QSet<QString> guids{GuidToString(lib.libid)};
    for (std::size_t i = 0; i < lib.types.size(); ++i) {
        const TypeInfo& t = *lib.types[i];
        const Expected& e = expected[i];
        EXPECT_EQ(t.kind, e.kind) << i;
        EXPECT_EQ(QString::fromUtf16(t.name), QString::fromUtf16(e.name));
        EXPECT_EQ(t.majorVersion, e.major) << i;
        // Each kind of type here fills just one of the three lists, so the sum can be held against
        // a single count. The class counts its two implemented interfaces.
        EXPECT_EQ(t.members.size() + t.values.size() + t.implemented.size(), e.count) << i;
        guids.insert(GuidToString(t.guid));
    }
    EXPECT_EQ(guids.size(), 13);
    EXPECT_EQ(lib.types[0]->flags, kTypeDual | kTypeOleAutomation | kTypeDispatchable);
    EXPECT_EQ(lib.types[2]->flags, kTypeCanCreate | kTypeControl);
    // Compares addresses: the class must refer to the very event interface object listed in the
    // library, not to an equal copy.
    EXPECT_EQ(lib.types[2]->implemented[1].type, lib.types[1]);
    EXPECT_EQ(lib.types[2]->implemented[1].flags, kImplDefault | kImplSource);
    EXPECT_EQ(lib.types[4]->values.back().value, dsQVD);
    EXPECT_EQ(lib.types[0], &ITollamXTypeInfo());

    const MemberDesc* sourceType = FindMember(ITollamXTypeInfo(), 213);
    ASSERT_NE(sourceType, nullptr);
    EXPECT_EQ(QString::fromUtf16(sourceType->typeName), QStringLiteral("TxDataSourceType"));
    const MemberDesc* getScript = FindMember(ITollamXTypeInfo(), 205);
    ASSERT_NE(getScript, nullptr);
    EXPECT_EQ(getScript->param, ParamDirection::Retval);
    EXPECT_EQ(QString::fromUtf16(getScript->paramName), QStringLiteral("Value"));
}

// A plain property store with the table's panel fields.
template <typename T>
struct StoreField {
    using type = std::conditional_t<std::is_enum_v<T>, std::uint8_t, T>;
};
// The accessor helpers bind the field by reference to an exact type, bool& for a Boolean and
// QString& for a String. These specializations supply those types, while enumerations shrink to
// the one byte the enum helpers require.
template <>
struct StoreField<Boolean> {
    using type = bool;
};
template <>
struct StoreField<String> {
    using type = QString;
};
// The row's Access word is pasted onto STORE_FIELD_ to choose how a field is declared. The empty
// initializers matter, since ExpectValues expects 0 from every untouched number.
#define STORE_FIELD_Field(Type, Field) typename StoreField<Type>::type Field{};
#define STORE_FIELD_Tls(Type, Field) int Field = 0;
#define STORE_FIELD_Setter(Type, Field) QString Field;
// Declares nothing, because visibility goes through isHidden and setVisible on the panel and not
// through a field.
#define STORE_FIELD_Visibility(Type, Field)
#define STORE_SKIP_METHOD(dispid, Name, Dir, Type, Param, Slot)
#define STORE_PROPERTY(dispid, Name, Type, Access, Field, Slot) STORE_FIELD_##Access(Type, Field)

struct Fields {
    KESTRAVA_ITOLLAMX_MEMBERS(STORE_SKIP_METHOD, STORE_PROPERTY)
};

struct Store {
    Fields fields;
    // Starts false so that an untouched Visible property reads 0 like the other numeric ones.
    bool visible = false;
    // Lets a test tell a put that went through SetWizardImage from one that wrote the field
    // directly.
    int imageSets = 0;

    Fields& Properties() { return fields; }
    void SetWizardImage(const QString& name) {
        fields.WizardImage = name;
        ++imageSets;
    }
    bool isHidden() const { return !visible; }
    void setVisible(bool v) { visible = v; }
};

class StoreControl final : public TollamXProperties<StoreControl> {
  public:
    // Has to be accessible to the base class, which calls it on the derived object for each get
    // and put.
    Store& PropertyPanel() { return store; }

    HRESULT ShowWizard() noexcept override { return S_OK; }
    HRESULT OpenScript() noexcept override { return S_OK; }
    HRESULT Execute() noexcept override { return S_OK; }
    HRESULT SetScript(String) noexcept override { return S_OK; }
    HRESULT GetScript(String* Value) noexcept override {
        *Value = nullptr;
        return S_OK;
    }
    HRESULT LoadFromFile(String) noexcept override { return S_OK; }
    HRESULT AboutBox() noexcept override { return S_OK; }

    Store store;
};

using com::comtest::Get;
using com::comtest::Put;

// The value put into a property in the round trip, and what reads back.
struct Sample {
    VARIANT put;
    VARTYPE vt;
    std::int64_t number;  // for every type but strings
    QString text;
};

// Derives the value from the dispid, so numbers and texts mostly differ between properties and a
// value landing in the wrong field shows up.
Sample SampleFor(const MemberDesc& m) {
    const std::int32_t d = m.dispid;
    switch (m.type) {
        case VT_BOOL:
            // Puts 7 rather than 1, so the round trip also proves that any non-zero number is
            // normalized to VARIANT_TRUE, which is -1.
            return {MakeVariantInt32(7), VT_BOOL, VARIANT_TRUE, {}};
        case VT_UI4:
            // Lies above 2147483647, so a path that squeezed the value through a signed 32-bit
            // integer would fail.
            return {MakeVariantUInt32(4000000000u + d), VT_UI4, 4000000000ll + d, {}};
        case VT_BSTR: {
            const QString text = QStringLiteral("value %1 \u00e4").arg(d);
            return {MakeVariantBstr(text), VT_BSTR, 0, text};
        }
        default:
            break;
    }
    // A type name is set only for enumerations. Dispid 213 is 0xD5, so 0x3D5 is put and 0xD5, or
    // 213, must read back.
    if (m.typeName)  // only the low 8 bits reach the panel
        return {MakeVariantInt32(0x300 | (d & 0xFF)), VT_I4, d & 0xFF, {}};
    return {MakeVariantInt32(-100000 - d), VT_I4, -100000 - d, {}};
}

// Reads every property and compares it with the initial value, except
// `changed`, which must read back as `sample`.
void ExpectValues(IDispatch* d, const MemberDesc* changed, const Sample* sample) {
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        const std::string name =
            QString::fromUtf16(m.name).toStdString() +
            (changed ? " after " + QString::fromUtf16(changed->name).toStdString() : "");
        Variant v;
        ASSERT_EQ(Get(d, m.dispid, v.Get()), S_OK) << name;
        // Enumerations travel as VT_I4, so everything other than Boolean, unsigned and string must
        // arrive with that type.
        ASSERT_EQ(v->vt,
                  m.type == VT_BOOL || m.type == VT_UI4 || m.type == VT_BSTR ? m.type : VT_I4)
            << name;
        // Compares addresses, so changed must point into this same member table and not to a copy
        // of an entry.
        const bool isChanged = &m == changed;
        if (m.type == VT_BSTR) {
            // An untouched string may come back as null or as empty text; Qt treats both as equal
            // to QString().
            EXPECT_EQ(QStringFromBstr(v->bstrVal), isChanged ? sample->text : QString()) << name;
            continue;
        }
        std::int64_t n = 0;
        switch (v->vt) {
            case VT_BOOL:
                n = v->boolVal;
                break;
            case VT_UI4:
                n = v->ulVal;
                break;
            default:
                n = v->lVal;
                break;
        }
        EXPECT_EQ(n, isChanged ? sample->number : 0) << name;
    }
}

TEST(ITollamXTest, EveryPropertySetByDispidReadsBackAloneFromThePanelStore) {
    int properties = 0;
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        ++properties;
        // Uses a new control for each property. If two rows shared a panel field, putting one
        // would make the other read non-zero or non-empty and ExpectValues would report it.
        ComPtr<StoreControl> control = ComPtr<StoreControl>::Attach(new StoreControl);
        Sample sample = SampleFor(m);
        ASSERT_EQ(Put(control.Get(), m.dispid, sample.put), S_OK)
            << QString::fromUtf16(m.name).toStdString();
        ExpectValues(control.Get(), &m, &sample);
        // An ASSERT inside ExpectValues leaves only that function. Without this check the loop
        // would go on and repeat the same failure for every later property.
        if (::testing::Test::HasFailure())
            return;
    }
    // Guards against a loop that passes because it skipped members.
    EXPECT_EQ(properties, 102);
    ComPtr<StoreControl> fresh = ComPtr<StoreControl>::Attach(new StoreControl);
    ExpectValues(fresh.Get(), nullptr, nullptr);
}

TEST(ITollamXTest, PanelFieldsReceiveTheMappedValues) {
    ComPtr<StoreControl> control = ComPtr<StoreControl>::Attach(new StoreControl);
    IDispatch* d = control.Get();
    // Refers to the live store, so every later put is visible through f without reading it again.
    const Fields& f = control->store.fields;

    ASSERT_EQ(Put(d, 256, MakeVariantInt32(5)), S_OK);  // SourceUseSSL
    EXPECT_EQ(f.SourceTLS, 1);
    EXPECT_EQ(f.TargetTLS, 0);
    // Writes past the accessors, because a put can store only 0 or 1 and the get must also be
    // tried with another state.
    control->store.fields.SourceTLS = 2;
    Variant tls;
    ASSERT_EQ(Get(d, 256, tls.Get()), S_OK);
    EXPECT_EQ(tls->boolVal, VARIANT_FALSE) << "only 1 means on";
    ASSERT_EQ(Put(d, 207, MakeVariantBool(true)), S_OK);  // TargetUseSSL
    EXPECT_EQ(f.TargetTLS, 1);

    ASSERT_EQ(Put(d, 213, MakeVariantInt32(40)), S_OK);  // SourceType outside the enumeration
    EXPECT_EQ(f.SourceType, 40);
    Variant sourceType;
    ASSERT_EQ(Get(d, 213, sourceType.Get()), S_OK);
    EXPECT_EQ(sourceType->lVal, 40);
    // 0x128 loses its upper bits on the way to the one-byte field, leaving 0x28, which is 40.
    ASSERT_EQ(Put(d, 213, MakeVariantInt32(0x128)), S_OK);
    EXPECT_EQ(f.SourceType, 0x28);

    // The property and its panel field have different names here, as with the next two puts, so
    // this checks the mapping in the table's Field column.
    ASSERT_EQ(Put(d, 214, MakeVariantBstr(QStringLiteral("db1"))), S_OK);  // SourceServer
    EXPECT_EQ(f.SourceServerName, QStringLiteral("db1"));
    ASSERT_EQ(Put(d, 223, MakeVariantBstr(QStringLiteral("A*"))), S_OK);  // SourceTableMask
    EXPECT_EQ(f.SourceTablesMask, QStringLiteral("A*"));
    ASSERT_EQ(Put(d, 307, MakeVariantInt32(ocaSYSDBA)), S_OK);  // TargetOracleConnectAs
    EXPECT_EQ(f.TargetOraConnectAs, 1);
    EXPECT_EQ(f.SourceOracleConnectAs, 0);

    ASSERT_EQ(Put(d, 236, MakeVariantBstr(QStringLiteral("banner.png"))), S_OK);  // WizardImage
    // One put must call the setter exactly once.
    EXPECT_EQ(control->store.imageSets, 1);
    EXPECT_EQ(f.WizardImage, QStringLiteral("banner.png"));
    ASSERT_EQ(Put(d, 281, MakeVariantBool(true)), S_OK);  // Visible
    EXPECT_TRUE(control->store.visible);

    // The vtable path converts alike.
    Boolean b = 0;
    // Reads the 1 that the put to 207 left in TargetTLS.
    ASSERT_EQ(control->get_TargetUseSSL(&b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    EXPECT_EQ(control->get_TargetUseSSL(nullptr), E_POINTER);
    ASSERT_EQ(control->put_SourceFileEncoding(static_cast<TxFileEncoding>(0x102)), S_OK);
    EXPECT_EQ(f.SourceFileEncoding, 2);

    // Wrong calls fail alike on every member kind.
    EXPECT_EQ(Put(d, 209, MakeVariantBstr(QStringLiteral("yes"))), DISP_E_TYPEMISMATCH);
    // 0x80000000 is one more than the largest signed 32-bit value, so it is refused instead of
    // wrapping to a negative number; the next line does the reverse with -1 for an unsigned
    // property.
    EXPECT_EQ(Put(d, 210, MakeVariantUInt32(0x80000000u)), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Put(d, 228, MakeVariantInt32(-1)), DISP_E_TYPEMISMATCH);
    // 309 is one past the highest numbered property, and 201 is a method, whose table entry has no
    // put thunk.
    EXPECT_EQ(Put(d, 309, MakeVariantInt32(1)), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Put(d, 201, MakeVariantInt32(1)), DISP_E_MEMBERNOTFOUND);
    // Names are matched without regard to case, as Automation clients expect.
    const OLECHAR* names[] = {u"sourceusessl"};
    DISPID id = 0;
    ASSERT_EQ(control->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, 256);
}

}  // namespace
}  // namespace kestrava::tollamx
