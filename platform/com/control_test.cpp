// Registers the test control library with the registration tool, creates it
// by programmatic identifier and CLSID and calls it both ways.
#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>
#include <thread>

#include "platform/com/creation.h"
#include "platform/com/embedding.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/com/testcontrol/counter.h"
#include "platform/com/testing/control_host.h"
#include "platform/registry/registry.h"

namespace kestrava::com {
namespace {

using namespace testcontrol;

struct CounterLibrary {
    static constexpr const char* kPath = COM_TEST_CONTROL;
    static constexpr const char* kName = "libcounter.so";
    static constexpr const char* kTool = COM_REGCONTROL;
};

class ControlTest : public comtest::RegisteredControlTest<CounterLibrary> {
  protected:
    // Uses EXPECT, since ASSERT needs a function that returns void. A failed creation therefore
    // hands back an empty pointer, which callers must check before they use it.
    ComPtr<ICounter> Create() {
        ComPtr<ICounter> counter;
        EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, IID_ICounter, counter.OutVoid()), S_OK);
        return counter;
    }
};

// Invoke with one argument (or none), named as a property put wants it.
HRESULT Call(IDispatch* d, DISPID id, std::uint16_t flags, VARIANT* arg = nullptr,
             VARIANT* result = nullptr, std::uint32_t* argErr = nullptr) {
    DISPID putName = DISPID_PROPERTYPUT;
    DISPPARAMS params;
    if (arg) {
        params.rgvarg = arg;
        params.cArgs = 1;
        // Only a pure put names its argument; a method's argument goes unnamed. putName is a
        // local, so params may point to it only until Invoke returns.
        if (flags == DISPATCH_PROPERTYPUT) {
            params.rgdispidNamedArgs = &putName;
            params.cNamedArgs = 1;
        }
    }
    return d->Invoke(id, flags, &params, result, argErr);
}

TEST_F(ControlTest, RegistrationWritesTheClassAndCreationFindsItByProgIdAndClsid) {
    registry::Registry reg(RegistrationRoot());
    const QString clsidKey =
        QStringLiteral("Software\\Classes\\CLSID\\") + GuidToString(CLSID_Counter);
    ASSERT_TRUE(reg.OpenKeyReadOnly(clsidKey + QStringLiteral("\\InprocServer32")));
    EXPECT_EQ(reg.ReadString(QString()), library_);
    EXPECT_EQ(reg.ReadString(QStringLiteral("ThreadingModel")), QStringLiteral("Apartment"));
    EXPECT_TRUE(reg.KeyExists(clsidKey + QStringLiteral("\\Control")));
    EXPECT_EQ(registry::ReadRegistryString(
                  RegistrationRoot(), QStringLiteral("Software\\Classes\\ComTest.Counter\\CLSID"),
                  QString()),
              GuidToString(CLSID_Counter));
    // Creation refuses a registry file that group or others can write, so the tool has to leave it
    // without those bits or the calls below would get E_ACCESSDENIED.
    EXPECT_FALSE(QFile::permissions(registry::RootFile(RegistrationRoot())) &
                 (QFile::WriteGroup | QFile::WriteOther));

    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Counter);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, IID_IUnknown, unknown.OutVoid()), S_OK);
    ComPtr<ICounter> counter = unknown.As<ICounter>(IID_ICounter);
    ASSERT_TRUE(counter);
    EXPECT_TRUE(counter.As<IDispatch>(IID_IDispatch));
    EXPECT_FALSE(counter.As<IUnknown>(LIBID_ComTest));

    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(clsid, IID_IClassFactory, factory.OutVoid()), S_OK);
    // A non-null outer object asks for aggregation, which this factory refuses while leaving the
    // out pointer null.
    void* aggregated = nullptr;
    EXPECT_EQ(factory->CreateInstance(unknown.Get(), IID_IUnknown, &aggregated),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);

    // Unregistering changes the registry only: the library stays loaded, as creation.cpp keeps its
    // entry point for the life of the process. The calls below fail because the look-up comes
    // before the table of loaded libraries.
    ASSERT_EQ(RunTool({QStringLiteral("-u"), library_}), 0) << toolOutput_.constData();
    // The same missing registration gives two codes: CLSIDFromProgID turns REGDB_E_CLASSNOTREG
    // into CO_E_CLASSSTRING, while creation passes it on.
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, IID_IUnknown, unknown.OutVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(TakeError().description.contains(GuidToString(CLSID_Counter)));
}

TEST_F(ControlTest, VtableAndDispatchCallsReachTheSameObject) {
    ComPtr<ICounter> counter = Create();
    ASSERT_TRUE(counter);
    Bstr name(QStringLiteral("Orders"));
    ASSERT_EQ(counter->put_Name(name.Get()), S_OK);
    ASSERT_EQ(counter->put_Count(41), S_OK);

    // Names match without case, so ADD finds Add. The second name is the method's parameter, whose
    // identifier is its index, 0.
    const OLECHAR* names[] = {u"ADD", u"Amount"};
    DISPID ids[2];
    ASSERT_EQ(counter->GetIDsOfNames(names, 2, ids), S_OK);
    EXPECT_EQ(ids[0], kDispAdd);
    EXPECT_EQ(ids[1], 0);
    VARIANT one = MakeVariantBool(true);  // a Boolean true is -1
    // 41 plus -1 is 40, and the unsigned 2 below brings it to 42, the number Describe shows.
    // Coerce converts both arguments to the parameter's type before Add sees them.
    ASSERT_EQ(Call(counter.Get(), ids[0], DISPATCH_METHOD, &one), S_OK);
    VARIANT two = MakeVariantUInt32(2);
    ASSERT_EQ(Call(counter.Get(), ids[0], DISPATCH_METHOD, &two), S_OK);

    Variant described;
    ASSERT_EQ(Call(counter.Get(), kDispDescribe, DISPATCH_METHOD, nullptr, described.Get()), S_OK);
    ASSERT_EQ(described->vt, VT_BSTR);
    EXPECT_EQ(QStringFromBstr(described->bstrVal), QStringLiteral("Orders: 42"));
    Bstr direct;
    ASSERT_EQ(counter->Describe(direct.Out()), S_OK);
    EXPECT_EQ(direct.ToQString(), QStringLiteral("Orders: 42"));
    // A caller that wants no result still gets the string freed.
    EXPECT_EQ(Call(counter.Get(), kDispDescribe, DISPATCH_METHOD), S_OK);

    // A number put to a Boolean property is converted first: 7 is nonzero, so it is stored as true
    // and reads back as VARIANT_TRUE, not as 7.
    VARIANT seven = MakeVariantInt32(7);
    ASSERT_EQ(Call(counter.Get(), kDispEnabled, DISPATCH_PROPERTYPUT, &seven), S_OK);
    Variant enabled;
    // Some callers cannot tell a property get from a method call and set both flags. DispInvoke
    // asks only that the wanted bit be among them.
    ASSERT_EQ(Call(counter.Get(), kDispEnabled, DISPATCH_PROPERTYGET | DISPATCH_METHOD, nullptr,
                   enabled.Get()),
              S_OK);
    EXPECT_EQ(enabled->vt, VT_BOOL);
    EXPECT_EQ(enabled->boolVal, VARIANT_TRUE);
    Variant newName(MakeVariantBstr(QStringLiteral("Lines")));
    ASSERT_EQ(Call(counter.Get(), kDispName, DISPATCH_PROPERTYPUT, newName.Get()), S_OK);
    Bstr read;
    ASSERT_EQ(counter->get_Name(read.Out()), S_OK);
    EXPECT_EQ(read.ToQString(), QStringLiteral("Lines"));

    std::uint32_t count = 0;
    const TypeInfo* info = nullptr;
    ASSERT_EQ(counter->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(counter->GetTypeInfo(0, &info), S_OK);
    EXPECT_EQ(info->guid, IID_ICounter);
    EXPECT_EQ(counter->GetTypeInfo(1, &info), DISP_E_BADINDEX);
}

// Each refused Invoke here must fail before the member's thunk runs; the count read at the end
// shows that no number got through.
TEST_F(ControlTest, BadDispatchCallsGetTheirFailureCodes) {
    ComPtr<ICounter> counter = Create();
    ASSERT_TRUE(counter);
    const OLECHAR* unknownName[] = {u"Reset"};
    DISPID id = 0;
    EXPECT_EQ(counter->GetIDsOfNames(unknownName, 1, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // The member is found but its parameter has another name. The call fails as a whole, yet the
    // identifiers show which name was at fault.
    const OLECHAR* badParam[] = {u"Add", u"value"};
    DISPID ids[2];
    EXPECT_EQ(counter->GetIDsOfNames(badParam, 2, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], kDispAdd);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);

    VARIANT five = MakeVariantInt32(5);
    Variant text(MakeVariantBstr(QStringLiteral("five")));
    // 99 is a marker: reading 0 afterwards proves that the failed call wrote the argument's index.
    std::uint32_t argErr = 99;
    EXPECT_EQ(Call(counter.Get(), 77, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(counter.Get(), kDispAdd, DISPATCH_METHOD), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(counter.Get(), kDispFail, DISPATCH_METHOD, &five), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(counter.Get(), kDispCount, DISPATCH_PROPERTYGET, &five), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(counter.Get(), kDispAdd, DISPATCH_METHOD, text.Get(), nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    EXPECT_EQ(Call(counter.Get(), kDispName, DISPATCH_PROPERTYPUT, &five), DISP_E_TYPEMISMATCH);
    // The put flag counts for properties only. Add is judged as a method and lacks
    // DISPATCH_METHOD; Count, below, is a property and lacks DISPATCH_PROPERTYGET.
    EXPECT_EQ(Call(counter.Get(), kDispAdd, DISPATCH_PROPERTYPUT, &five), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(counter.Get(), kDispCount, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);

    // A put may name its argument only DISPID_PROPERTYPUT, which is -3, so 3 is refused although
    // the number and type of the arguments are right.
    DISPID wrongName = 3;
    DISPPARAMS named{&five, &wrongName, 1, 1};
    EXPECT_EQ(counter->Invoke(kDispCount, DISPATCH_PROPERTYPUT, &named, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    std::int32_t count = -1;
    ASSERT_EQ(counter->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(ControlTest, AnExceptionInsideBecomesErrorInformation) {
    ComPtr<ICounter> counter = Create();
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->Fail(), E_FAIL);
    ErrorInfo info = TakeError();
    EXPECT_EQ(info.description, QStringLiteral("counter failed"));
    EXPECT_EQ(info.iid, IID_ICounter);
    EXPECT_EQ(info.source, QString::fromUtf16(kProgId));
    EXPECT_FALSE(TakeErrorInfo(&info)) << "taking clears it";

    // At the maximum, 2147483647, adding 1 has no 32-bit result. The control reports that instead
    // of wrapping, and Invoke returns the member's own E_FAIL unchanged.
    ASSERT_EQ(counter->put_Count(std::numeric_limits<std::int32_t>::max()), S_OK);
    VARIANT one = MakeVariantInt32(1);
    EXPECT_EQ(Call(counter.Get(), kDispAdd, DISPATCH_METHOD, &one), E_FAIL);
    EXPECT_EQ(TakeError().description, QStringLiteral("count out of range"));

    // A later call that succeeds leaves no stale information behind.
    EXPECT_EQ(counter->Fail(), E_FAIL);
    std::int32_t count = 0;
    EXPECT_EQ(counter->get_Count(&count), S_OK);
    EXPECT_FALSE(TakeErrorInfo(&info));
}

TEST_F(ControlTest, ACallFromAnotherThreadIsRefused) {
    ComPtr<ICounter> counter = Create();
    ASSERT_TRUE(counter);
    HRESULT direct = S_OK;
    HRESULT dispatched = S_OK;
    ErrorInfo info;
    bool hadInfo = false;
    std::thread other([&] {
        direct = counter->put_Count(5);
        VARIANT five = MakeVariantInt32(5);
        dispatched = Call(counter.Get(), kDispCount, DISPATCH_PROPERTYPUT, &five);
        // Taken on the calling thread, since that is where the refusal left it; after the join it
        // would be out of reach.
        hadInfo = TakeErrorInfo(&info);
    });
    // The lambda writes the locals above by reference, so they may be read only once the join has
    // returned.
    other.join();
    EXPECT_EQ(direct, RPC_E_WRONG_THREAD);
    EXPECT_EQ(dispatched, RPC_E_WRONG_THREAD);
    EXPECT_TRUE(hadInfo);
    EXPECT_EQ(info.iid, IID_ICounter);
    ErrorInfo mine;
    EXPECT_FALSE(TakeErrorInfo(&mine)) << "error information stays on its thread";
    std::int32_t count = -1;
    ASSERT_EQ(counter->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(ControlTest, CreationRefusesFilesOthersCanWriteAndMissingLibraries) {
    const QString registryFile = registry::RootFile(RegistrationRoot());
    const auto own = QFile::ReadOwner | QFile::WriteOwner;
    // The class is still registered; only the file's mode changes. The look-up checks the mode
    // before it opens the registry, so both calls fail on that alone.
    ASSERT_TRUE(QFile::setPermissions(registryFile, own | QFile::WriteOther));
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, IID_IUnknown, &out), E_ACCESSDENIED);
    EXPECT_TRUE(TakeError().description.contains(registryFile));
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), E_ACCESSDENIED);
    // Put back, or the steps below would stop at the registry file and never reach the check of
    // the library.
    ASSERT_TRUE(QFile::setPermissions(registryFile, own));

    // Another copy of the library, made writable by the group.
    const QString copy = files_.FilePath(QStringLiteral("libshared.so"));
    ASSERT_TRUE(QFile::copy(library_, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(library_) | QFile::WriteGroup));
    // Registering the copy points the same CLSID at it. The tool accepts the group-writable file;
    // the refusal comes at creation.
    ASSERT_EQ(RunTool({copy}), 0) << toolOutput_.constData();
    EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, IID_IUnknown, &out), E_ACCESSDENIED);
    EXPECT_TRUE(TakeError().description.contains(copy));

    // The registry still names the removed copy. CoGetClassObject looks for the file before it
    // checks its mode, so the code changes from E_ACCESSDENIED to CO_E_DLLNOTFOUND.
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(CoCreateInstance(CLSID_Counter, nullptr, IID_IUnknown, &out), CO_E_DLLNOTFOUND);
    EXPECT_TRUE(TakeError().description.contains(copy));
    EXPECT_EQ(out, nullptr);

    EXPECT_NE(RunTool({copy}), 0);
}

TEST_F(ControlTest, TheControlsWidgetMovesIntoTheHostsContainer) {
    ComPtr<ICounter> counter = Create();
    ASSERT_TRUE(counter);
    ComPtr<IControlEmbedding> embedding = counter.As<IControlEmbedding>(IID_IControlEmbedding);
    ASSERT_TRUE(embedding);
    QWidget container;
    container.resize(200, 100);
    container.show();
    ASSERT_EQ(embedding->Embed(&container), S_OK);
    QWidget* widget = nullptr;
    ASSERT_EQ(embedding->GetWidget(&widget), S_OK);
    EXPECT_EQ(widget->parentWidget(), &container);
    EXPECT_TRUE(widget->isVisible());

    // Null takes the widget out without destroying it. It is embedded again so that the release
    // below happens while the container is its parent.
    ASSERT_EQ(embedding->Embed(nullptr), S_OK);
    EXPECT_EQ(widget->parentWidget(), nullptr);
    ASSERT_EQ(embedding->Embed(&container), S_OK);

    // Releasing the control takes its widget out of the container.
    embedding.Reset();
    // embedding and counter each held a reference, so the control goes away only with this second
    // release. The container is still alive then, and its children can be looked up.
    counter.Reset();
    EXPECT_TRUE(container.findChildren<QWidget*>().isEmpty());
}

}  // namespace
}  // namespace kestrava::com
