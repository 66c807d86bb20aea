// TollamXDemo: shows how a host embeds the TollamX control and drives it.
//
//   TollamXDemo [--execute] [--watchdog SECONDS] [--log FILE] [--screenshots FOLDER]
//
// --execute presses "Execute" at start; the control's wizard then closes
// itself once the run has ended and the demo ends with the call's result:
// 0 when it succeeded; 1 when it failed, as it does for a failed run (the
// reason goes to stderr), or the control showed an error box (which goes to
// stderr; the demo then closes the wizard at once and ends); 2 when the
// wizard was still open after the watchdog's time (default 120 s; a stopped
// run waits for its user) and its windows were closed. --log has
// the job's log written to FILE (the control
// starts with logging off), with or without --execute. --screenshots saves
// every window as it shows and closes. With --execute, or on Qt's offscreen
// platform, every message box is answered, printed on stderr and logged.
// --help needs no display.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "demohost/app_arguments.h"
#include "demohost/demo_messages.h"
#include "demohost/message_boxes.h"
#include "demohost/tm_frm.h"
#include "demohost/window_shots.h"

using namespace kestrava::demohost;

namespace {

struct TDemoOptions {
    QCommandLineOption execute{QStringLiteral("execute"),
                               QStringLiteral("Run the sample job at start, then end.")};
    QCommandLineOption watchdog{
        QStringLiteral("watchdog"),
        QStringLiteral("With --execute: close the windows after this many seconds."),
        QStringLiteral("seconds"), QStringLiteral("120")};
    QCommandLineOption screenshots{
        QStringLiteral("screenshots"),
        QStringLiteral("Save each window into this folder as it shows and closes."),
        QStringLiteral("folder")};
    QCommandLineOption log{QStringLiteral("log"),
                           QStringLiteral("Write the job's log into this file."),
                           QStringLiteral("file")};

    void AddTo(QCommandLineParser& parser) const {
        parser.setApplicationDescription(QString::fromLatin1(messages::kTitle));
        parser.addHelpOption();
        parser.addOptions({execute, watchdog, log, screenshots});
    }
};

}  // namespace

int main(int argc, char** argv) {
    const TDemoOptions options;
    for (int i = 1; i < argc; ++i) {
        if (IsHelpArgument(argv[i])) {
            // The help needs no window system.
            QCoreApplication core(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("TollamXDemo"));
            QCommandLineParser parser;
            options.AddTo(parser);
            parser.process(core);  // prints the help and ends the program
            return 0;
        }
    }

    TAppArguments appArgs(argc, argv);
    QApplication app(appArgs.Argc(), appArgs.Argv());
    const QString title = QString::fromLatin1(messages::kTitle);
    QApplication::setApplicationName(QStringLiteral("TollamXDemo"));
    QApplication::setApplicationDisplayName(title);

    QCommandLineParser parser;
    options.AddTo(parser);
    parser.process(appArgs.ForParser(QApplication::arguments()));
    bool secondsOk = false;
    const int seconds = parser.value(options.watchdog).toInt(&secondsOk);
    if (!secondsOk || seconds <= 0) {
        std::fprintf(stderr, "TollamXDemo: --watchdog wants a number of seconds\n");
        return 2;
    }
    const bool executing = parser.isSet(options.execute);
    const QString logFile = parser.value(options.log);

    std::unique_ptr<TWindowShots> shots;
    if (parser.isSet(options.screenshots))
        shots = std::make_unique<TWindowShots>(parser.value(options.screenshots));
    // No one would see a box: it must not hold the run.
    std::unique_ptr<TMessageBoxAnswerer> answerer;
    if (executing || QGuiApplication::platformName() == QLatin1String("offscreen"))
        answerer = std::make_unique<TMessageBoxAnswerer>(logFile);

    std::unique_ptr<TMFrm> frm;
    try {
        frm = std::make_unique<TMFrm>();
        if (!logFile.isEmpty())
            frm->SetJobLog(logFile);
    } catch (const TDemoError& e) {
        std::fprintf(stderr, "TollamXDemo: %s\n", e.what());
        if (!answerer)
            QMessageBox::critical(nullptr, title, QString::fromStdString(e.what()));
        return 1;
    }
    frm->show();
    if (!executing)
        return app.exec();

    // The run ends by the call's return, never by closing the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    bool timedOut = false;
    bool failed = false;
    // No one can act on an error box: the job has failed, and the wizard
    // that stays open on it is closed at once.
    answerer->OnError = [&] {
        if (failed || timedOut)
            return;
        failed = true;
        std::fprintf(stderr, "TollamXDemo: the job failed (see the message box above); "
                             "closing the wizard\n");
        if (shots)
            shots->TakeAll(QStringLiteral("failed"));
        QApplication::closeAllWindows();
    };
    QTimer::singleShot(seconds * 1000, &app, [&] {
        timedOut = true;
        std::fprintf(stderr,
                     answerer->Answered() > 0
                         ? "TollamXDemo: the wizard is still open after %d s (the job did not "
                           "succeed: see the message boxes above and the log); closing it\n"
                         : "TollamXDemo: the wizard is still open after %d s (the job did not "
                           "succeed: see its log); closing it\n",
                     seconds);
        if (shots)
            shots->TakeAll(QStringLiteral("watchdog"));
        QApplication::closeAllWindows();
        // A window that refuses to close must not keep the run alive.
        QTimer::singleShot(10000, [] { ::_exit(2); });
    });
    QTimer::singleShot(0, &app, [&] {
        int status = 0;
        try {
            frm->Button1Click();
        } catch (const TDemoError& e) {
            std::fprintf(stderr, "TollamXDemo: %s\n", e.what());
            status = 1;
        }
        QApplication::exit(timedOut ? 2 : failed ? 1 : status);
    });
    const int status = app.exec();
    answerer->OnError = nullptr;
    frm->hide();
    frm.reset();
    return status;
}
