// Entry point of the UI test programs: a widget application on the offscreen
// platform with the DejaVu fonts, a fixed C locale, and the registry and the
// settings of the run in a temporary folder, so that no test reads or leaves
// anything in the user's files.
#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <clocale>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "uitesting/modal_dialog.h"

namespace {
// The offscreen platform reports each window it cannot size by its hints;
// those lines would bury the test output.
QtMessageHandler previousHandler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(text));
}

// What a test can leave to the next one in the application.
class ResetBetweenTests : public ::testing::EmptyTestEventListener {
    // A dialog answer whose dialog never came.
    void OnTestEnd(const ::testing::TestInfo&) override { kestrava::testing::DisarmModalAnswers(); }

    // A key click of QTest with a modifier ends with the modifier's release
    // still carrying it, and the application then takes the modifier as
    // held: the next test's selections would be extended as by Shift or
    // Ctrl. Each test starts with no key held.
    void OnTestStart(const ::testing::TestInfo&) override {
        if (QGuiApplication::keyboardModifiers() == Qt::NoModifier)
            return;
        struct Receiver : QWidget {
            void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
        } receiver;
        QTest::keyRelease(&receiver, Qt::Key_Shift);
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    // Qt wants a private runtime folder; the temporary folder is one (0700).
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    previousHandler = qInstallMessageHandler(FilterMessages);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    using kestrava::registry::RootKey;
    kestrava::registry::SetRootFile(RootKey::CurrentUser,
                                    home.filePath(QStringLiteral("user-registry.ini")));
    kestrava::registry::SetRootFile(RootKey::LocalMachine,
                                    home.filePath(QStringLiteral("machine-registry.ini")));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBetweenTests);
    return RUN_ALL_TESTS();
}
