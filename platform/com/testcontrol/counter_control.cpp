// The test control: a counter object behind a class factory, exporting the
// four entry points of a control library.
#include <QLabel>
#include <QPointer>
#include <atomic>
#include <limits>
#include <stdexcept>

#include "platform/com/class_factory.h"
#include "platform/com/dispatch_object.h"
#include "platform/com/embedding.h"
#include "platform/com/registration.h"
#include "platform/com/testcontrol/counter.h"
#include "platform/com/widget_embedding.h"

namespace kestrava::com::testcontrol {
namespace {

// Counters alive now, raised by the constructor and dropped by the destructor; DllCanUnloadNow
// reads it. Atomic because neither Release nor DllCanUnloadNow checks the calling thread.
std::atomic<int> liveObjects{0};

using C = ICounter;

// Ties each DISPID to the thunks that call the member: getter and setter for a property, a single
// thunk for a method. The number ahead of the thunks follows the order of ICounter's virtual
// functions, so a property advances it by two (7, 9, 11, 13) and a method by one (13, 14, 15); a
// change of that order has to be made here too.
constexpr MemberDesc kMembers[] = {
    {kDispName, u"Name", MemberKind::Property, VT_BSTR, nullptr, ParamDirection::None, nullptr, 7,
     &OutThunk<C, BSTR, &C::get_Name>, &InThunk<C, BSTR, &C::put_Name>},
    {kDispCount, u"Count", MemberKind::Property, VT_I4, nullptr, ParamDirection::None, nullptr, 9,
     &OutThunk<C, std::int32_t, &C::get_Count>, &InThunk<C, std::int32_t, &C::put_Count>},
    {kDispEnabled, u"Enabled", MemberKind::Property, VT_BOOL, nullptr, ParamDirection::None,
     nullptr, 11, &OutThunk<C, VARIANT_BOOL, &C::get_Enabled>,
     &InThunk<C, VARIANT_BOOL, &C::put_Enabled>},
    {kDispAdd, u"Add", MemberKind::Method, VT_I4, nullptr, ParamDirection::In, u"amount", 13,
     &InThunk<C, std::int32_t, &C::Add>, nullptr},
    {kDispDescribe, u"Describe", MemberKind::Method, VT_BSTR, nullptr, ParamDirection::Retval,
     u"Value", 14, &OutThunk<C, BSTR, &C::Describe>, nullptr},
    {kDispFail, u"Fail", MemberKind::Method, VT_EMPTY, nullptr, ParamDirection::None, nullptr, 15,
     &CallThunk<C, &C::Fail>, nullptr},
};

constexpr TypeInfo kCounterInterface{TypeKind::Interface,
                                     u"ICounter",
                                     IID_ICounter,
                                     1,
                                     0,
                                     kTypeDual | kTypeOleAutomation | kTypeDispatchable,
                                     u"Counter interface",
                                     kMembers};
constexpr ImplementedType kCounterImplements[] = {{&kCounterInterface, kImplDefault}};
constexpr TypeInfo kCounterClass{TypeKind::CoClass,
                                 u"Counter",
                                 CLSID_Counter,
                                 1,
                                 0,
                                 kTypeCanCreate | kTypeControl,
                                 u"Counter Control",
                                 {},
                                 {},
                                 kCounterImplements};
// RegisterServer and UnregisterServer walk this list, so a type absent from it gets no registry
// entries.
constexpr const TypeInfo* kTypes[] = {&kCounterInterface, &kCounterClass};
constexpr TypeLibrary kLibrary{u"ComTest", u"ComTest Library", LIBID_ComTest, 1, 0,
                               0x0409,     kLibControl,        kTypes};

// A named count with a label, made on demand, as its widget. Calls through the vtable or Invoke
// reach the same members, whose bodies run inside Guarded. Both bases derive from IUnknown, hence
// the three overrides that send each base's QueryInterface, AddRef and Release to the one
// reference count in DispatchObject.
class Counter final : public DispatchObject<ICounter>, public IControlEmbedding {
  public:
    Counter() : DispatchObject(kCounterInterface, QString::fromUtf16(kProgId)) { ++liveObjects; }

    HRESULT QueryInterface(const IID& iid, void** out) noexcept override {
        return DispatchObject::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() noexcept override { return DispatchObject::AddRef(); }
    std::uint32_t Release() noexcept override { return DispatchObject::Release(); }

    HRESULT get_Name(BSTR* Value) noexcept override {
        return Guarded([&] { return Out(Value, BstrFromQString(name_)); });
    }
    HRESULT put_Name(BSTR Value) noexcept override {
        return Guarded([&] {
            name_ = QStringFromBstr(Value);
            // Without a label there is nothing to update: Widget() starts a later one with name_.
            if (label_)
                label_->setText(name_);
            return S_OK;
        });
    }
    HRESULT get_Count(std::int32_t* Value) noexcept override {
        return Guarded([&] { return Out(Value, count_); });
    }
    HRESULT put_Count(std::int32_t Value) noexcept override {
        return Guarded([&] {
            count_ = Value;
            return S_OK;
        });
    }
    HRESULT get_Enabled(VARIANT_BOOL* Value) noexcept override {
        return Guarded([&] { return Out(Value, enabled_ ? VARIANT_TRUE : VARIANT_FALSE); });
    }
    HRESULT put_Enabled(VARIANT_BOOL Value) noexcept override {
        return Guarded([&] {
            // Any nonzero value counts as true and reads back as VARIANT_TRUE.
            enabled_ = Value != 0;
            return S_OK;
        });
    }
    HRESULT Add(std::int32_t amount) noexcept override {
        return Guarded([&] {
            // Added in 64 bits so the sum cannot wrap: 2147483647 + 1 gives 2147483648, which
            // throws, leaves count_ as it was and reaches the caller as E_FAIL.
            const std::int64_t sum = std::int64_t{count_} + amount;
            if (sum > std::numeric_limits<std::int32_t>::max() ||
                sum < std::numeric_limits<std::int32_t>::min())
                throw std::overflow_error("count out of range");
            count_ = static_cast<std::int32_t>(sum);
            return S_OK;
        });
    }
    HRESULT Describe(BSTR* Value) noexcept override {
        return Guarded([&] {
            return Out(Value,
                       BstrFromQString(name_ + QStringLiteral(": ") + QString::number(count_)));
        });
    }
    HRESULT Fail() noexcept override {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // which Guarded cannot return.
        return Guarded([]() -> HRESULT { throw std::runtime_error("counter failed"); });
    }

    HRESULT Embed(QWidget* container) noexcept override {
        return Guarded([&] {
            EmbedControlWidget(*Widget(), container);
            return S_OK;
        });
    }
    HRESULT GetWidget(QWidget** widget) noexcept override {
        return Guarded([&] { return Out(widget, Widget()); });
    }

  private:
    ~Counter() override {
        // A label already destroyed with its container has set the QPointer to null, and deleting
        // null does nothing.
        delete label_;
        --liveObjects;
    }

    void* QueryOther(const IID& iid) noexcept override {
        // The cast matters: this base lies at another address than ICounter, and a void* carries
        // no type to correct it later.
        return iid == IID_IControlEmbedding ? static_cast<IControlEmbedding*>(this) : nullptr;
    }

    template <typename T>
    static HRESULT Out(T* slot, T value) {
        if (!slot)
            return E_POINTER;
        *slot = value;
        return S_OK;
    }

    // Returns QWidget*, not QLabel*, so that Out in GetWidget deduces one type from both
    // arguments. The label is made on first use, or again after its destruction.
    QWidget* Widget() {
        if (!label_)
            label_ = new QLabel(name_);
        return label_;
    }

    QString name_;
    std::int32_t count_ = 0;
    bool enabled_ = false;
    QPointer<QLabel> label_;
};

ClassFactory<Counter> factory;

}  // namespace
}  // namespace kestrava::com::testcontrol

using namespace kestrava::com;

KESTRAVA_COM_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                              void** out) noexcept {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != testcontrol::CLSID_Counter)
        return CLASS_E_CLASSNOTAVAILABLE;
    return testcontrol::factory.QueryInterface(iid, out);
}

KESTRAVA_COM_EXPORT HRESULT DllCanUnloadNow() noexcept {
    // A live counter or a locked factory is enough to keep the library loaded.
    return testcontrol::liveObjects == 0 && !testcontrol::factory.Locked() ? S_OK : S_FALSE;
}

KESTRAVA_COM_EXPORT HRESULT DllRegisterServer() noexcept {
    // The address of a function in this library leads to the file it was loaded from, so a copy
    // registers its own path.
    return RegisterServer(testcontrol::kLibrary,
                          LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
}

KESTRAVA_COM_EXPORT HRESULT DllUnregisterServer() noexcept {
    return UnregisterServer(testcontrol::kLibrary);
}
