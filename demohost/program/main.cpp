// TollamXDemo: shows how a host embeds the TollamX control and drives it.
//
//   TollamXDemo [--execute] [--watchdog SECONDS] [--log FILE] [--screenshots FOLDER]
//
// --execute must come first: it presses "Execute" at start, and, being the
// program's first argument, makes the control's wizard close itself after a
// successful run. The demo then ends: 0 when the call succeeded, 1 when it
// failed (the description goes to stderr), 2 when the wizard was still open
// after the watchdog's time (default 120 s) and its windows were closed.
// --log has the job's log written to FILE (the control starts with logging
// off). --screenshots saves every window as it shows and closes.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "demohost/demo_messages.h"
#include "demohost/tm_frm.h"
#include "demohost/window_shots.h"

using namespace kestrava::demohost;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString title = QString::fromLatin1(messages::kTitle);
    QApplication::setApplicationName(QStringLiteral("TollamXDemo"));
    QApplication::setApplicationDisplayName(title);

    QCommandLineParser parser;
    parser.setApplicationDescription(title);
    parser.addHelpOption();
    const QCommandLineOption execute(QStringLiteral("execute"),
                                     QStringLiteral("Run the sample job at start, then end."));
    const QCommandLineOption watchdog(
        QStringLiteral("watchdog"),
        QStringLiteral("With --execute: close the windows after this many seconds."),
        QStringLiteral("seconds"), QStringLiteral("120"));
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Save each window into this folder as it shows and closes."),
        QStringLiteral("folder"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Write the job's log into this file."),
                                 QStringLiteral("file"));
    parser.addOptions({execute, watchdog, log, screenshots});
    parser.process(app);
    bool secondsOk = false;
    const int seconds = parser.value(watchdog).toInt(&secondsOk);
    if (!secondsOk || seconds <= 0) {
        std::fprintf(stderr, "TollamXDemo: --watchdog wants a number of seconds\n");
        return 2;
    }
    const bool executing = parser.isSet(execute);

    std::unique_ptr<TWindowShots> shots;
    if (parser.isSet(screenshots))
        shots = std::make_unique<TWindowShots>(parser.value(screenshots));

    std::unique_ptr<TMFrm> frm;
    try {
        frm = std::make_unique<TMFrm>();
    } catch (const TDemoError& e) {
        std::fprintf(stderr, "TollamXDemo: %s\n", e.what());
        if (!executing)
            QMessageBox::critical(nullptr, title, QString::fromStdString(e.what()));
        return 1;
    }
    frm->show();
    if (!executing)
        return app.exec();

    // The run ends by the call's return, never by closing the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    bool timedOut = false;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        timedOut = true;
        std::fprintf(stderr, "TollamXDemo: the wizard is still open after %d s; closing it\n",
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
            if (parser.isSet(log))
                frm->SetJobLog(parser.value(log));
            frm->Button1Click();
        } catch (const TDemoError& e) {
            std::fprintf(stderr, "TollamXDemo: %s\n", e.what());
            status = 1;
        }
        QApplication::exit(timedOut ? 2 : status);
    });
    const int status = app.exec();
    frm->hide();
    frm.reset();
    return status;
}
