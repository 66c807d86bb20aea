// The TollamX control as a host uses it, through platform/com only: the
// library registered with the registration tool, created by its ProgID,
// driven by DISPID and by vtable, embedded, and released.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "platform/com/control_data.h"
#include "platform/com/creation.h"
#include "platform/com/embedding.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/com/testing/control_host.h"
#include "platform/registry/registry.h"
#include "shell/typelib/itollamx.h"
#include "uitesting/modal_dialog.h"

namespace kestrava::tollamx {
namespace {

using namespace com;

using comtest::Get;
using comtest::Put;

// Every property gets a value unlike a new control's, so one
// that is lost or lands in another property shows.
VARIANT SampleFor(const MemberDesc& m) {
    switch (m.type) {
        case VT_BOOL:
            return MakeVariantBool(true);
        case VT_UI4:
            // Starts above 2147483647, the largest signed 32-bit value, so a property that passes
            // through a signed type on its way would show.
            return MakeVariantUInt32(3000000000u + m.dispid);
        case VT_BSTR:
            // Dispid 236 gives "value 236 ä": the number tells the properties apart and the last
            // letter shows text that was narrowed to ASCII.
            return MakeVariantBstr(QStringLiteral("value %1 \u00e4").arg(m.dispid));
        default:
            break;
    }
    // Enumerations keep only the low 8 bits, so the sample must fit in them to read back
    // unchanged. Dispid 213 is 0xD5, which the mask turns into 0x55, or 85.
    if (m.typeName)  // an enumeration: its number in one byte
        return MakeVariantInt32(m.dispid & 0x7F);
    // Dispid 240 would give -100240, which is negative and too large for 16 bits, so both a lost
    // sign and a truncation show.
    return MakeVariantInt32(-100000 - m.dispid);
}

bool SameValue(const VARIANT& a, const VARIANT& b) {
    // The type is part of the value: a number that comes back as a boolean is a difference even
    // when the bits agree. Strings are compared by content, because two reads may return separate
    // allocations. The default branch suits the 32-bit integers that SampleFor makes for the
    // remaining types.
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
        case VT_BOOL:
            return a.boolVal == b.boolVal;
        case VT_UI4:
            return a.ulVal == b.ulVal;
        case VT_BSTR:
            return QStringFromBstr(a.bstrVal) == QStringFromBstr(b.bstrVal);
        default:
            return a.lVal == b.lVal;
    }
}

// Tells the fixture template which library to register and which tool to do it with. Both paths
// are macros that the build must define.
struct TollamAXLibrary {
    static constexpr const char* kPath = TOLLAMAX_LIBRARY;
    static constexpr const char* kName = "libtollamax.so";
    static constexpr const char* kTool = COM_REGCONTROL;
};

class TollamXTest : public comtest::RegisteredControlTest<TollamAXLibrary> {
  protected:
    // By ProgID, as hosts name it.
    static ComPtr<ITollamX> Create() {
        // The checks here are EXPECT, since ASSERT cannot be used in a function that returns a
        // value. After a failure the pointer may therefore be null, and the caller is the one to
        // stop the test.
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TollamX);
        ComPtr<ITollamX> control;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, IID_ITollamX, control.OutVoid()), S_OK);
        return control;
    }

    static QString GetScript(ITollamX& control) {
        BSTR script = nullptr;
        EXPECT_EQ(control.GetScript(&script), S_OK);
        // Copies the text before the BSTR, which the caller owns, is freed on the next line.
        const QString text = QStringFromBstr(script);
        SysFreeString(script);
        return text;
    }
};

TEST_F(TollamXTest, ANewControlIsHiddenWithEveryPropertyEmptyFalseOrZero) {
    ComPtr<ITollamX> control = Create();
    ASSERT_TRUE(control);
    // Walks the type information instead of a written list, so a property added to the interface
    // is tested without a change here.
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        Variant v;
        ASSERT_EQ(Get(control.Get(), m.dispid, v.Get()), S_OK) << m.dispid;
        // A new configuration reads every table and every record.
        const QString name = QString::fromUtf16(m.name);
        if (name == u"SourceReadAllTables" || name == u"SourceReadAllData")
            EXPECT_EQ(v->vt == VT_BOOL ? v->boolVal : VARIANT_FALSE, VARIANT_TRUE) << m.dispid;
        else if (v->vt == VT_BSTR)
            EXPECT_EQ(SysStringLen(v->bstrVal), 0u) << m.dispid;
        else
            EXPECT_EQ(v->lVal, 0) << m.dispid;
    }
}

TEST_F(TollamXTest, EveryPropertySetByDispidReadsBack) {
    ComPtr<ITollamX> control = Create();
    QWidget container;
    ComPtr<IControlEmbedding> embedding;
    ASSERT_EQ(control->QueryInterface(IID_IControlEmbedding, embedding.OutVoid()), S_OK);
    // The container is never shown, so the panel opens no window when the loop below sets Visible
    // to true.
    ASSERT_EQ(embedding->Embed(&container), S_OK);
    int properties = 0;
    // All properties are written before the first one is read. Reading each back at once would
    // miss a later put that overwrites an earlier property.
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind == MemberKind::Property) {
            ++properties;
            ASSERT_EQ(Put(control.Get(), m.dispid, SampleFor(m)), S_OK) << m.dispid;
        }
    }
    // Pins the size of the interface. The loops skip whatever the type information lacks, so
    // without this count a dropped property would pass unnoticed.
    EXPECT_EQ(properties, 102);
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        Variant expected(SampleFor(m));
        if (m.type == VT_BOOL)
            expected.Get()->boolVal = VARIANT_TRUE;  // -1, whatever non-zero was put
        Variant read;
        ASSERT_EQ(Get(control.Get(), m.dispid, read.Get()), S_OK) << m.dispid;
        EXPECT_TRUE(SameValue(*read.Get(), *expected.Get()))
            << QString::fromUtf16(m.name).toStdString();
    }
    // Must come before the end of the test: the container is destroyed before the control, and a
    // Qt parent deletes its children, which would include the panel.
    ASSERT_EQ(embedding->Embed(nullptr), S_OK);
}

TEST_F(TollamXTest, ControlDataKeepsEveryPropertyAndDataItCannotTrustChangesNone) {
    ComPtr<ITollamX> saved = Create();
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind == MemberKind::Property) {
            ASSERT_EQ(Put(saved.Get(), m.dispid, SampleFor(m)), S_OK) << m.dispid;
        }
    }
    // A text with every character the form escapes.
    const MemberDesc* text = nullptr;
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind == MemberKind::Property && m.type == VT_BSTR && !text)
            text = &m;
    }
    ASSERT_TRUE(text);
    // Holds a backslash, both kinds of line end, the separators ":" and "=", a letter outside
    // ASCII and an emoji that takes two UTF-16 units.
    const QString tricky = QStringLiteral("a\\n\nb\r\nc:d=e \u00fc\U0001F600");
    ASSERT_EQ(Put(saved.Get(), text->dispid, MakeVariantBstr(tricky)), S_OK);
    QByteArray data;
    ASSERT_EQ(SaveControlData(saved.Get(), &data), S_OK);
    EXPECT_TRUE(data.startsWith("KestravaControlData 1\nInterface ITollamX\n"));
    EXPECT_TRUE(data.endsWith("\nEnd\n"));
    // Two heading lines, one line for each of the 102 properties and the End line make 105. The
    // line breaks inside the tricky text must be escaped, or the count would be higher.
    EXPECT_EQ(data.count('\n'), 102 + 3);

    ComPtr<ITollamX> loaded = Create();
    ASSERT_EQ(LoadControlData(loaded.Get(), data), S_OK);
    for (const MemberDesc& m : ITollamXTypeInfo().members) {
        if (m.kind != MemberKind::Property)
            continue;
        Variant want, got;
        ASSERT_EQ(Get(saved.Get(), m.dispid, want.Get()), S_OK);
        ASSERT_EQ(Get(loaded.Get(), m.dispid, got.Get()), S_OK);
        EXPECT_TRUE(SameValue(*want, *got)) << QString::fromUtf16(m.name).toStdString();
    }

    const QByteArray name = QString::fromUtf16(text->name).toUtf8();
    const QByteArray line = name + "=BSTR:";
    // Searching with the line break in front matches only a whole name at the start of a line, not
    // the tail of a longer one. Adding 1 steps over that break to the first letter of the name.
    const qsizetype at = data.indexOf("\n" + line) + 1;
    struct Case {
        QByteArray data;
        QString why;
    };
    const Case cases[] = {
        {QByteArray(data).replace("Data 1\n", "Data 2\n"),
         "The control data is of version 2, newer than this program reads"},
        {QByteArray(data).replace("Interface ITollamX", "Interface IOther"),
         "The control data is of the interface IOther, not of ITollamX"},
        {data.left(data.size() - 4), "The control data is cut short"},
        {data.left(data.indexOf("\n", at) + 1), "The control data is cut short"},
        {"<?xml version=\"1.0\"?>", "The control data is not of this form"},
        {QByteArray(data).insert(at, "NoSuchProperty=BSTR:x\n"),
         QStringLiteral("The control data is damaged at line %1").arg(data.left(at).count('\n') + 1)},
        {QByteArray(data).replace(line, name + "=I4:"),
         QStringLiteral("The control data is damaged at line %1").arg(data.left(at).count('\n') + 1)},
        {QByteArray(data).replace(line + "a\\\\", line + "a\\q"),
         QStringLiteral("The control data is damaged at line %1").arg(data.left(at).count('\n') + 1)},
        {data + "more\n", QStringLiteral("The control data is damaged at line %1").arg(106)},
    };
    for (const Case& c : cases) {
        ComPtr<ITollamX> fresh = Create();
        // The state is saved before and after the refused load. Equal bytes prove that the good
        // lines ahead of the damaged one were not applied either.
        QByteArray before;
        ASSERT_EQ(SaveControlData(fresh.Get(), &before), S_OK);
        EXPECT_EQ(LoadControlData(fresh.Get(), c.data), E_INVALIDARG) << c.why.toStdString();
        ErrorInfo info;
        ASSERT_TRUE(TakeErrorInfo(&info));
        EXPECT_EQ(info.description, c.why);
        QByteArray after;
        ASSERT_EQ(SaveControlData(fresh.Get(), &after), S_OK);
        EXPECT_EQ(after, before) << c.why.toStdString();
    }
}

TEST_F(TollamXTest, PropertyMappingsAsTheInterfaceDocumentsThem) {
    ComPtr<ITollamX> control = Create();
    IDispatch* d = control.Get();
    struct Case {
        DISPID dispid;
        std::int32_t put;
        std::int32_t read;
    };
    // 0x128 is 296 and keeps 0x28, or 40. 0x1FF is 511 and must read as 255, not -1, so the kept
    // byte is not sign-extended. A boolean put as 5 reads as VARIANT_TRUE, which is -1.
    for (const Case c : {Case{256, 5, VARIANT_TRUE},  // SourceUseSSL: any non-zero is on
                         Case{256, 0, VARIANT_FALSE}, Case{207, 1, VARIANT_TRUE},
                         Case{213, 40, 40},       // a source kind the interface lacks
                         Case{213, 0x128, 0x28},  // only the low 8 bits
                         Case{237, 0x1FF, 0xFF}}) {
        ASSERT_EQ(Put(d, c.dispid, MakeVariantInt32(c.put)), S_OK) << c.dispid;
        Variant v;
        ASSERT_EQ(Get(d, c.dispid, v.Get()), S_OK);
        EXPECT_EQ(v->vt == VT_BOOL ? v->boolVal : v->lVal, c.read) << c.dispid << " " << c.put;
    }
    // One connect mode or record tag leaves the other's alone.
    ASSERT_EQ(control->put_SourceOracleConnectAs(ocaSYSDBA), S_OK);
    ASSERT_EQ(control->put_SourceXMLRecordTag(Bstr(QStringLiteral("row")).Get()), S_OK);
    // Starts with a value other than the expected one, so a getter that succeeds without writing
    // its result fails the check.
    TxOraConnectAs target = ocaSYSOPER;
    ASSERT_EQ(control->get_TargetOracleConnectAs(&target), S_OK);
    EXPECT_EQ(target, ocaNormal);
    BSTR tableTag = nullptr;
    ASSERT_EQ(control->get_SourceXMLTableTag(&tableTag), S_OK);
    EXPECT_EQ(SysStringLen(tableTag), 0u);
    SysFreeString(tableTag);
}

TEST_F(TollamXTest, GetScriptOfANeverShownControlFollowsItsProperties) {
    ComPtr<ITollamX> control = Create();
    ASSERT_EQ(control->put_OperationType(otExport), S_OK);
    ASSERT_EQ(control->put_ExportFile(Bstr(QStringLiteral("orders.txt")).Get()), S_OK);
    const QString script = GetScript(*control.Get());
    EXPECT_TRUE(script.startsWith(QStringLiteral("EXPORT\r\n"))) << script.toStdString();
    EXPECT_TRUE(script.contains(QStringLiteral("orders.txt")));
    // Late bound, the result variant owns the string.
    Variant result;
    DISPPARAMS none;
    // Dispid 205 is GetScript. The late-bound call must give the same text as the vtable call
    // above.
    ASSERT_EQ(control->Invoke(205, DISPATCH_METHOD, &none, result.Get(), nullptr), S_OK);
    ASSERT_EQ(result->vt, VT_BSTR);
    EXPECT_EQ(QStringFromBstr(result->bstrVal), script);
    // The first call made the wizard: SourceType became text.
    TxDataSourceType kind = dsNone;
    ASSERT_EQ(control->get_SourceType(&kind), S_OK);
    EXPECT_EQ(kind, dsText);
    // A script set on the control comes back.
    ASSERT_EQ(control->put_ExportFile(Bstr(QStringLiteral("other.txt")).Get()), S_OK);
    ASSERT_EQ(control->SetScript(Bstr(script).Get()), S_OK);
    BSTR file = nullptr;
    ASSERT_EQ(control->get_ExportFile(&file), S_OK);
    EXPECT_EQ(QStringFromBstr(file), QStringLiteral("orders.txt"));
    SysFreeString(file);
}

TEST_F(TollamXTest, AFailureInsideReachesTheHostAsErrorInformation) {
    ComPtr<ITollamX> control = Create();
    // Only the path is built; no file is created there, so the load has to fail.
    const QString missing = files_.FilePath(QStringLiteral("no-such-job.txt"));
    EXPECT_EQ(control->LoadFromFile(Bstr(missing).Get()), E_FAIL);
    ErrorInfo info = TakeError();
    EXPECT_EQ(info.iid, IID_ITollamX);
    EXPECT_EQ(info.source, QStringLiteral("TollamAX.TollamX"));
    EXPECT_TRUE(info.description.contains(missing)) << info.description.toStdString();

    // Late bound the same; a missing banner picture fails the call that
    // would show the wizard, and names the file.
    const QString picture = files_.FilePath(QStringLiteral("banner.bmp"));
    // Setting the path succeeds although the picture does not exist, because the file is first
    // needed when the wizard is to be shown.
    ASSERT_EQ(Put(control.Get(), 236, MakeVariantBstr(picture)), S_OK);
    DISPPARAMS none;
    // Dispid 201 is ShowWizard. No exception structure is passed, so the details have to arrive
    // through the error information.
    EXPECT_EQ(control->Invoke(201, DISPATCH_METHOD, &none, nullptr, nullptr), E_FAIL);
    info = TakeError();
    EXPECT_EQ(info.source, QStringLiteral("TollamAX.TollamX"));
    EXPECT_TRUE(info.description.contains(picture)) << info.description.toStdString();
    // A later success carries no stale description.
    EXPECT_FALSE(GetScript(*control.Get()).isEmpty());
    EXPECT_FALSE(TakeErrorInfo(&info));
}

TEST_F(TollamXTest, ShowWizardReturnsWhenTheUserCancelsWithThePropertiesKept) {
    ComPtr<ITollamX> control = Create();
    ASSERT_EQ(control->put_SqlBefore(Bstr(QStringLiteral("A")).Get()), S_OK);
    ASSERT_EQ(control->put_TargetUseSSL(VARIANT_TRUE), S_OK);
    // Must be set up before ShowWizard, which blocks until the wizard closes; without an answer
    // waiting, the test would hang there.
    auto answered = testing::AnswerNextModal([](QWidget* wizard) {
        auto* cancel = wizard->findChild<QPushButton*>(QStringLiteral("CancelButton"));
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    EXPECT_EQ(control->ShowWizard(), S_OK);
    ASSERT_TRUE(*answered);
    BSTR sql = nullptr;
    ASSERT_EQ(control->get_SqlBefore(&sql), S_OK);
    EXPECT_EQ(QStringFromBstr(sql), QStringLiteral("A"));
    SysFreeString(sql);
    // The opposite of the expected value, so the getter has to write it.
    Boolean ssl = VARIANT_FALSE;
    ASSERT_EQ(control->get_TargetUseSSL(&ssl), S_OK);
    EXPECT_EQ(ssl, VARIANT_TRUE);
}

TEST_F(TollamXTest, AboutBoxShowsTheControlsProductUntilClosed) {
    ComPtr<ITollamX> control = Create();
    QString product, version;
    // The labels are read while the dialog is open, since it is destroyed before the call returns.
    auto answered = testing::AnswerNextModal([&](QWidget* about) {
        if (auto* label = about->findChild<QLabel*>(QStringLiteral("PrLbl")))
            product = label->text();
        // "Version: " has 9 characters, so the size check further down demands some text after the
        // prefix.
        if (auto* label = about->findChild<QLabel*>(QStringLiteral("VerLbl")))
            version = label->text();
        QTest::keyClick(about, Qt::Key_Escape);
    });
    DISPPARAMS none;
    // Dispid -552 is the standard number for a control's about box. The call returns once the
    // Escape key above has closed the dialog.
    EXPECT_EQ(control->Invoke(-552, DISPATCH_METHOD, &none, nullptr, nullptr), S_OK);
    ASSERT_TRUE(*answered);
    EXPECT_EQ(product, QStringLiteral("TollamX"));
    // The version block of the control library itself, not of the host.
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version: ")) && version.size() > 9)
        << version.toStdString();
}

TEST_F(TollamXTest, TheEmbeddedPanelFollowsVisibleInItsContainer) {
    ComPtr<ITollamX> control = Create();
    ComPtr<IControlEmbedding> embedding;
    ASSERT_EQ(control->QueryInterface(IID_IControlEmbedding, embedding.OutVoid()), S_OK);
    QWidget container;
    container.resize(200, 100);
    // Qt reports a child as visible only while its parents are shown, so the container has to be
    // on screen before the panel's visibility means anything.
    container.show();
    ASSERT_EQ(embedding->Embed(&container), S_OK);
    QWidget* panel = nullptr;
    ASSERT_EQ(embedding->GetWidget(&panel), S_OK);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), &container);
    // Embedding alone does not show the panel; that is left to the Visible property.
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(control->put_Visible(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(panel->isVisible());
    // The panel must fill the container, from 0,0 with the size 200 by 100 set above if the window
    // system grants it.
    EXPECT_EQ(panel->geometry(), container.rect());
    ASSERT_EQ(embedding->Embed(nullptr), S_OK);
    EXPECT_EQ(panel->parentWidget(), nullptr);
}

// Every window the control makes (the wizard, the two dialogs) goes with
// the last control; one control's release leaves the other working.
TEST_F(TollamXTest, ASecondControlIsSafeAndReleaseFreesTheWizardAndDialogs) {
    // The later check compares with this count and not with zero, as the application may already
    // have windows of its own.
    const int before = QApplication::topLevelWidgets().size();
    ComPtr<ITollamX> first = Create();
    ComPtr<ITollamX> second = Create();
    // GetScript makes a control build its wizard. Without these two calls there would be few or no
    // windows to free, and the final comparison would prove little.
    EXPECT_FALSE(GetScript(*first.Get()).isEmpty());
    EXPECT_FALSE(GetScript(*second.Get()).isEmpty());
    EXPECT_GT(QApplication::topLevelWidgets().size(), before);
    first.Reset();
    // Uses the second control after the first is gone, which would fail if the two shared a panel
    // or a wizard.
    ASSERT_EQ(second->put_TargetTable(Bstr(QStringLiteral("Orders")).Get()), S_OK);
    EXPECT_TRUE(GetScript(*second.Get()).contains(QStringLiteral("Orders")));
    second.Reset();
    // No event loop is run between the release and this count, so the windows have to be gone as
    // soon as Reset returns.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

}  // namespace
}  // namespace kestrava::tollamx
