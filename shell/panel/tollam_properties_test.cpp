// The panel's property set under the interface's accessors: every field has
// the type the member table expects, and a new set reads back as the
// interface's initial values: empty, false and zero, but for the two switches
// that make a new configuration read everything.
#include "shell/panel/tollam_properties.h"

#include <gtest/gtest.h>

#include "shell/typelib/tollamx_properties.h"

namespace kestrava::shell {
namespace {

using namespace com;
using namespace tollamx;

// Gives the property accessors the calls they need from a panel (the field set, the image setter
// and the visibility pair) as plain members, so the tests need no window.
struct FakePanel {
    TollamProperties properties;
    // Starts false because Visible (dispid 281) is one of the properties the first test expects to
    // read back as zero.
    bool visible = false;
    TollamProperties& Properties() { return properties; }
    void SetWizardImage(const QString& name) { properties.WizardImage = name; }
    bool isHidden() const { return !visible; }
    void setVisible(bool v) { visible = v; }
};

// The accessors under test come from the base, which is given this class as its template argument
// and is handed the panel by PropertyPanel(). The table's seven methods are stubbed with E_NOTIMPL
// because the class must be concrete to be created; neither test calls them.
class PanelControl final : public TollamXProperties<PanelControl> {
  public:
    FakePanel& PropertyPanel() { return panel; }

    HRESULT ShowWizard() noexcept override { return E_NOTIMPL; }
    HRESULT OpenScript() noexcept override { return E_NOTIMPL; }
    HRESULT Execute() noexcept override { return E_NOTIMPL; }
    HRESULT SetScript(String) noexcept override { return E_NOTIMPL; }
    HRESULT GetScript(String*) noexcept override { return E_NOTIMPL; }
    HRESULT LoadFromFile(String) noexcept override { return E_NOTIMPL; }
    HRESULT AboutBox() noexcept override { return E_NOTIMPL; }

    FakePanel panel;
};

TEST(TollamPropertiesTest, ANewPanelReadsBackEmptyFalseAndZeroButReadsEverything) {
    ComPtr<PanelControl> control = ComPtr<PanelControl>::Attach(new PanelControl);
    int properties = 0;
    // The loop walks the type information instead of a list of its own, so a property added to the
    // member table is read here without a change to the loop. Methods are skipped.
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        ++properties;
        // A fresh Variant for each property keeps an earlier result from passing as this one's.
        Variant v;
        DISPPARAMS none;
        ASSERT_EQ(control->Invoke(m.dispid, DISPATCH_PROPERTYGET, &none, v.Get(), nullptr), S_OK);
        // SysStringLen gives 0 for a null BSTR as well as for an empty one, so either counts as an
        // empty string.
        if (v->vt == VT_BSTR)
            EXPECT_EQ(SysStringLen(v->bstrVal), 0u) << m.dispid;
        else if (m.dispid == 277 || m.dispid == 278)  // SourceReadAllTables, SourceReadAllData
            EXPECT_EQ(v->boolVal, VARIANT_TRUE) << m.dispid;
        else
            EXPECT_EQ(v->lVal, 0) << m.dispid;
    }
    // The dispids 207 to 308 are all properties, and 308 - 207 + 1 = 102. The count keeps the loop
    // from passing on a table that is empty or has lost rows. Adding a property means raising it.
    EXPECT_EQ(properties, 102);
}

TEST(TollamPropertiesTest, EngineKindsOutsideTheInterfaceSurviveInTheOneByteFields) {
    ComPtr<PanelControl> control = ComPtr<PanelControl>::Attach(new PanelControl);
    const TollamProperties& p = control->panel.properties;
    // 40 has no enumerator in TxDataSourceType. The setter has to store the number as it is, and
    // the getter has to hand the same number back.
    ASSERT_EQ(control->put_SourceType(static_cast<TxDataSourceType>(40)), S_OK);
    EXPECT_EQ(static_cast<int>(p.SourceType), 40);
    TxDataSourceType read = dsNone;
    ASSERT_EQ(control->get_SourceType(&read), S_OK);
    EXPECT_EQ(read, 40);
    // TxXMLTranformationType ends at 1, but the panel's own enumeration goes on: 2 must arrive
    // there as xttXQUERY.
    ASSERT_EQ(control->put_SourceXMLTransformationType(static_cast<TxXMLTranformationType>(2)),
              S_OK);
    EXPECT_EQ(p.SourceXMLTransformationType, TXMLTransformationType::xttXQUERY);
    ASSERT_EQ(control->put_TargetType(dtSqLite), S_OK);
    EXPECT_EQ(p.TargetType, TDataTargetType::dtSqLite);
    // VARIANT_TRUE is -1, while the integer field has to hold 1, so a plain copy would fail here.
    // The check on TargetTLS shows that the source accessor leaves the target's field alone.
    ASSERT_EQ(control->put_SourceUseSSL(VARIANT_TRUE), S_OK);
    EXPECT_EQ(p.SourceTLS, 1);
    EXPECT_EQ(p.TargetTLS, 0);
}

}  // namespace
}  // namespace kestrava::shell
