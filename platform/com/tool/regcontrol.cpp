// regcontrol: registers or unregisters a control library, calling its
// DllRegisterServer or DllUnregisterServer.
//
//   regcontrol [-u] [--registry-file FILE] LIBRARY
//
// The entries go to the current user's registry file, or to the machine's
// when run as root; --registry-file writes another file instead (packaging
// and tests).
#include <dlfcn.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

#include "platform/com/class_factory.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"

using namespace kestrava::com;

// Loads the named library with dlopen, looks up the entry point that -u selects and calls it once,
// turning the outcome into the exit status. Any --registry-file override has to be set before the
// entry point runs, because registration writes during that call. A load failure, a missing entry
// point and a failed HRESULT each print a reason to standard error and return 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Registers or unregisters a control library."));
    parser.addHelpOption();
    const QCommandLineOption unregister(QStringLiteral("u"),
                                        QStringLiteral("Unregister the library."));
    const QCommandLineOption file(
        QStringLiteral("registry-file"),
        QStringLiteral("Write this registry file instead of the default one."),
        QStringLiteral("file"));
    parser.addOption(unregister);
    parser.addOption(file);
    parser.addPositionalArgument(QStringLiteral("library"),
                                 QStringLiteral("The control library (.so)."));
    parser.process(app);
    // showHelp() ends the process, so the code below can rely on exactly one argument. Status 2
    // keeps a usage error apart from the 1 of a failed registration.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    if (parser.isSet(file))
        kestrava::registry::SetRootFile(RegistrationRoot(),
                                        QFileInfo(parser.value(file)).absoluteFilePath());
    // An absolute path contains a slash, which makes dlopen open that very file instead of
    // searching the library path for a bare name.
    const QString library = QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "regcontrol: %s\n", ::dlerror());
        return 1;
    }
    const char* entryName = parser.isSet(unregister) ? "DllUnregisterServer" : "DllRegisterServer";
    auto* entry = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entryName));
    if (!entry) {
        std::fprintf(stderr, "regcontrol: %s has no %s\n", qPrintable(library), entryName);
        return 1;
    }
    const HRESULT hr = entry();
    if (Failed(hr)) {
        ErrorInfo info;
        // Without error information the description stays empty, and the message still carries the
        // HRESULT.
        const QString why = TakeErrorInfo(&info) ? info.description : QString();
        std::fprintf(stderr, "regcontrol: %s failed (0x%08X) %s\n", entryName,
                     static_cast<unsigned>(hr), qPrintable(why));
        return 1;
    }
    std::printf("%s: %s succeeded\n", qPrintable(library), entryName);
    return 0;
}
