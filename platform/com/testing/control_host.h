// What the tests of a control library do as its host: a private copy of the
// library (creation refuses one that others can change), private registry
// files, registration with the registration tool, and property calls by
// DISPID.
//
// Threading: the test's main thread.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"

namespace kestrava::com::comtest {

// A copy of a library in a folder of its own, writable by its owner only;
// Path() is empty when the copy failed.
class PrivateLibrary {
  public:
    PrivateLibrary(const QString& library, const QString& name) {
        const QString copy = dir_.filePath(name);
        if (!dir_.isValid() || !QFile::copy(library, copy))
            return;
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
        path_ = copy;
    }
    const QString& Path() const { return path_; }

  private:
    QTemporaryDir dir_;
    QString path_;
};

// The registry's two files in a folder of their own while it lives.
class PrivateRegistry {
  public:
    PrivateRegistry() {
        registry::SetRootFile(registry::RootKey::CurrentUser, FilePath(QStringLiteral("user.ini")));
        registry::SetRootFile(registry::RootKey::LocalMachine,
                              FilePath(QStringLiteral("machine.ini")));
    }
    ~PrivateRegistry() {
        registry::SetRootFile(registry::RootKey::CurrentUser, QString());
        registry::SetRootFile(registry::RootKey::LocalMachine, QString());
    }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

    bool IsValid() const { return dir_.isValid(); }
    // A file of the folder, for other files of the test.
    QString FilePath(const QString& name) const { return dir_.filePath(name); }

  private:
    QTemporaryDir dir_;
};

// Runs the registration tool `tool` on the registry file that creation
// reads, with `args`; its exit code, -1 when it crashed. Its error output
// goes to `output` when given.
inline int RunRegistrationTool(const QString& tool, QStringList args,
                               QByteArray* output = nullptr) {
    args.prepend(registry::RootFile(RegistrationRoot()));
    args.prepend(QStringLiteral("--registry-file"));
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(30000))
        return -1;
    if (output)
        *output = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The fixture of a control library's tests: the library copied once per
// suite, and in each test private registry files with it registered and no
// error information. `Library` names it: kPath (the built library), kName
// (the copy's file name) and kTool (the registration tool).
template <typename Library>
class RegisteredControlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        copy_ = new PrivateLibrary(QString::fromUtf8(Library::kPath),
                                   QString::fromUtf8(Library::kName));
        library_ = copy_->Path();
        ASSERT_FALSE(library_.isEmpty());
    }
    static void TearDownTestSuite() {
        delete copy_;
        copy_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(files_.IsValid());
        ASSERT_EQ(RunTool({library_}), 0) << toolOutput_.constData();
        ClearErrorInfo();
    }

    // Runs the registration tool; its error output goes to toolOutput_.
    int RunTool(QStringList args) {
        return RunRegistrationTool(QString::fromUtf8(Library::kTool), std::move(args),
                                   &toolOutput_);
    }

    static ErrorInfo TakeError() {
        ErrorInfo info;
        EXPECT_TRUE(TakeErrorInfo(&info));
        return info;
    }

    static inline PrivateLibrary* copy_ = nullptr;
    static inline QString library_;
    PrivateRegistry files_;
    QByteArray toolOutput_;
};

// A property put by DISPID; `value` is cleared.
inline HRESULT Put(IDispatch* d, DISPID id, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    const HRESULT hr = d->Invoke(id, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr);
    VariantClear(&value);
    return hr;
}

// A property get by DISPID into `out`.
inline HRESULT Get(IDispatch* d, DISPID id, VARIANT* out) {
    DISPPARAMS none;
    return d->Invoke(id, DISPATCH_PROPERTYGET, &none, out, nullptr);
}

}  // namespace kestrava::com::comtest
