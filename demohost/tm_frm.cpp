/*
 * Builds a fixed-size window around one COM control and turns clicks into calls on it. The
 * constructor lays out the widgets first, then creates the control, loads its stored data and
 * embeds its widget in the site, so a failure there throws before a caller has a window. From then
 * on a click runs its handler inside ShowErrors: the handler pushes the check boxes into the
 * control through Put, then calls a method on the dual interface. Check turns a failure code from
 * either path into a TDemoError, which ShowErrors displays. The check boxes and the hidden Memo2
 * hold the state that the handlers read at click time.
 */
#include "demohost/tm_frm.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "demohost/demo_messages.h"
#include "examples/orders/demo_script.h"
#include "platform/com/control_data.h"
#include "platform/com/creation.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"

namespace kestrava::demohost {
namespace {

using namespace com;
namespace msg = messages;

// The dispatch identifiers, from the interface's member table.
#define DEMO_DISPID_METHOD(dispid, Name, Dir, Type, Param, Slot) \
    [[maybe_unused]] constexpr DISPID kDisp##Name = dispid;
// Methods and properties yield the same kind of constant, since Invoke takes a plain DISPID for
// both. Only a few are used below, hence maybe_unused.
#define DEMO_DISPID_PROPERTY(dispid, Name, Type, Access, Field, Slot) \
    [[maybe_unused]] constexpr DISPID kDisp##Name = dispid;
// The table applies the two macros to its rows, so a row named ShowBanner becomes kDispShowBanner
// with the identifier from that row.
KESTRAVA_ITOLLAMX_MEMBERS(DEMO_DISPID_METHOD, DEMO_DISPID_PROPERTY)
#undef DEMO_DISPID_METHOD
#undef DEMO_DISPID_PROPERTY

constexpr char kUsageExample[] =
    "// Create the control by its class identifier (or by the ProgID\n"
    "// \"TollamAX.TollamX\") and put its widget into a container:\n"
    "CoCreateInstance(CLSID_TollamX, nullptr, IID_ITollamX, tollamX.OutVoid());\n"
    "tollamX.As<IControlEmbedding>(IID_IControlEmbedding)->Embed(site);\n"
    "\n"
    "// Choose the wizard's pages, then run a job script:\n"
    "tollamX->put_ShowWelcomePage(VARIANT_FALSE);\n"
    "tollamX->put_ShowBanner(VARIANT_TRUE);\n"
    "tollamX->put_ParseConnection(VARIANT_TRUE);  // connections from the script\n"
    "tollamX->SetScript(script);                  // a COM string\n"
    "tollamX->Execute();                          // shows the wizard and runs the job\n"
    "\n"
    "// Read the job back as the user left it; free the string:\n"
    "BSTR text = nullptr;\n"
    "tollamX->GetScript(&text);\n"
    "SysFreeString(text);\n"
    "\n"
    "// A failed call returns its failure code, and TakeErrorInfo gives\n"
    "// its description.\n";

// The cast to unsigned matters because failure codes are negative as HRESULT: E_FAIL gives
// 80004005 rather than a number with a minus sign. Short values are padded to eight digits, so 1
// gives 00000001.
QString Hex(HRESULT hr) {
    return QStringLiteral("%1").arg(static_cast<std::uint32_t>(hr), 8, 16, QChar('0'));
}

// Throws TDemoError for a failure code, with the thread's error information.
void Check(HRESULT hr) {
    if (Succeeded(hr))
        return;
    // The error information is taken only after a failure. When there is none, or its description
    // is empty, the message falls back to the code in hexadecimal, so the user does not get an
    // empty box.
    ErrorInfo info;
    const bool described = TakeErrorInfo(&info) && !info.description.isEmpty();
    throw TDemoError(hr, described ? info.description
                                   : QString::fromLatin1(msg::kCallFailed).arg(Hex(hr)));
}

}  // namespace

// The description is stored as UTF-8, and ShowErrors decodes what() as UTF-8 again, so file names
// with non-ASCII letters survive the trip.
TDemoError::TDemoError(HRESULT hr, const QString& description)
    : std::runtime_error(description.toStdString()), hr_(hr) {}

TMFrm::TMFrm(QWidget* parent, QByteArrayView storedData) : QWidget(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("MFrm"));
    setWindowTitle(QString::fromLatin1(msg::kTitle));

    auto* options = new QGroupBox(QString::fromLatin1(msg::kInterfaceOptions), this);
    auto* optionRows = new QVBoxLayout(options);
    // Takes the member pointer by reference and fills it in. The boxes start checked, so an
    // untouched window asks for all six pages.
    auto box = [&](QCheckBox*& b, const char* name, const char* caption) {
        b = new QCheckBox(QString::fromLatin1(caption), options);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(true);
        optionRows->addWidget(b);
    };
    box(cbxShowWelcomePage, "cbxShowWelcomePage", msg::kShowWelcomePage);
    box(cbxShowLoad, "cbxShowLoad", msg::kShowLoad);
    box(cbxShowSave, "cbxShowSave", msg::kShowSave);
    box(cbxShowSqlBefore, "cbxShowSqlBefore", msg::kShowSqlBefore);
    box(cbxShowSqlAfter, "cbxShowSqlAfter", msg::kShowSqlAfter);
    box(cbxShowBanner, "cbxShowBanner", msg::kShowBanner);
    optionRows->addStretch();

    auto* methods = new QGroupBox(QString::fromLatin1(msg::kMethods), this);
    auto* methodRows = new QVBoxLayout(methods);
    // The handler is captured by value because the click comes long after this lambda has
    // returned. Running it through ShowErrors keeps a TDemoError from escaping into Qt's signal
    // delivery.
    auto button = [&](QPushButton*& b, const char* name, const char* caption,
                      void (TMFrm::*handler)()) {
        b = new QPushButton(QString::fromLatin1(caption), methods);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        methodRows->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, handler] { ShowErrors([=, this] { (this->*handler)(); }); });
    };
    button(Button1, "Button1", msg::kExecute, &TMFrm::Button1Click);
    button(Button2, "Button2", msg::kShowWizard, &TMFrm::Button2Click);
    button(Button3, "Button3", msg::kOpenScript, &TMFrm::Button3Click);
    button(Button5, "Button5", msg::kAbout, &TMFrm::Button5Click);
    methodRows->addStretch();
    TollamX1Site = new QWidget(methods);
    TollamX1Site->setObjectName(QStringLiteral("TollamX1"));
    TollamX1Site->setFixedSize(32, 32);
    methodRows->addWidget(TollamX1Site, 0, Qt::AlignRight);

    auto* imageLabel = new QLabel(QString::fromLatin1(msg::kWizardImage), this);
    JvFilenameEdit1 = new QLineEdit(this);
    JvFilenameEdit1->setObjectName(QStringLiteral("JvFilenameEdit1"));
    imageLabel->setBuddy(JvFilenameEdit1);
    JvFilenameEdit1Button = new QToolButton(this);
    JvFilenameEdit1Button->setObjectName(QStringLiteral("JvFilenameEdit1Button"));
    JvFilenameEdit1Button->setText(QString::fromLatin1(msg::kBrowse));
    connect(JvFilenameEdit1Button, &QToolButton::clicked, this, &TMFrm::BrowseWizardImage);
    auto* imageRow = new QHBoxLayout;
    imageRow->addWidget(imageLabel);
    imageRow->addWidget(JvFilenameEdit1, 1);
    imageRow->addWidget(JvFilenameEdit1Button);

    auto* usage = new QGroupBox(QString::fromLatin1(msg::kUsageExample), this);
    auto* usageRows = new QVBoxLayout(usage);
    Memo1 = new QPlainTextEdit(usage);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(QString::fromLatin1(kUsageExample));
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setMinimumSize(600, 320);
    usageRows->addWidget(Memo1);
    // Memo2 stays hidden but is the source of the script: Button1Click reads its text at each
    // click, so replacing the text changes the job that runs.
    Memo2 = new QPlainTextEdit(usage);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setPlainText(examples::DemoScript().join(QLatin1Char('\n')));
    Memo2->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(options, 0, 0);
    grid->addWidget(methods, 0, 1);
    grid->addLayout(imageRow, 1, 0, 1, 2);
    grid->addWidget(usage, 2, 0, 1, 2);
    // Ties the window to the layout's size hint, so minimum and maximum size are equal and the
    // user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Each call places its second widget right after its first, so the pairs have to run from
    // front to back as one chain. A new control needs a link here as well as a place in the grid.
    setTabOrder(cbxShowWelcomePage, cbxShowLoad);
    setTabOrder(cbxShowLoad, cbxShowSave);
    setTabOrder(cbxShowSave, cbxShowSqlBefore);
    setTabOrder(cbxShowSqlBefore, cbxShowSqlAfter);
    setTabOrder(cbxShowSqlAfter, cbxShowBanner);
    setTabOrder(cbxShowBanner, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, Button5);
    setTabOrder(Button5, JvFilenameEdit1);
    setTabOrder(JvFilenameEdit1, JvFilenameEdit1Button);
    setTabOrder(JvFilenameEdit1Button, Memo1);

    // The control comes last because Embed needs the finished site.
    const HRESULT hr =
        CoCreateInstance(tollamx::CLSID_TollamX, nullptr, tollamx::IID_ITollamX, TollamX1.OutVoid());
    // Handled here rather than by Check so that the message carries both the code and the
    // description, which may be empty.
    if (Failed(hr)) {
        ErrorInfo info;
        TakeErrorInfo(&info);
        throw TDemoError(hr, QString::fromLatin1(msg::kCannotCreate).arg(Hex(hr), info.description));
    }
    Check(LoadControlData(TollamX1.Get(), storedData));
    // A control without the embedding interface is accepted: the site then stays empty and the
    // calls still work.
    embedding_ = TollamX1.As<IControlEmbedding>(IID_IControlEmbedding);
    if (embedding_)
        Check(embedding_->Embed(TollamX1Site));
}

// The body runs before QWidget deletes its children, so the control's widget leaves the site while
// the site still exists. Both references are then dropped, as either one alone would keep the
// control alive.
TMFrm::~TMFrm() {
    if (embedding_)
        embedding_->Embed(nullptr);
    embedding_.Reset();
    TollamX1.Reset();
}

void TMFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Skipping them leaves the window where the user has moved it.
    if (event->spontaneous())
        return;
    // For an 800x600 window on a 1920x1080 area at the origin, (959,539) minus (399,299) gives the
    // top left corner (560,240).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    ShowErrors([this] { FormShow(); });
}

void TMFrm::FormShow() {
    PutBoolean(kDispVisible, false);
}

// A property put passes its value as the single argument, named DISPID_PROPERTYPUT. The value is
// cleared before Check because Check may throw, and a string inside it would then leak.
void TMFrm::Put(DISPID dispid, VARIANT value) {
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    const HRESULT hr = TollamX1->Invoke(dispid, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr);
    VariantClear(&value);
    Check(hr);
}

void TMFrm::PutBoolean(DISPID dispid, bool value) {
    Put(dispid, MakeVariantBool(value));
}

// The first put that fails throws, so the switches after it keep their former values and the
// calling handler does not reach its method.
void TMFrm::preparewizard() {
    PutBoolean(kDispShowWelcomePage, cbxShowWelcomePage->isChecked());
    PutBoolean(kDispShowBanner, cbxShowBanner->isChecked());
    PutBoolean(kDispShowSqlAfterPage, cbxShowSqlAfter->isChecked());
    PutBoolean(kDispShowSqlBeforePage, cbxShowSqlBefore->isChecked());
    PutBoolean(kDispShowSavePage, cbxShowSave->isChecked());
    PutBoolean(kDispShowLoadPage, cbxShowLoad->isChecked());
    PutBoolean(kDispSourceConnectionEnabled, true);
    PutBoolean(kDispTargetConnectionEnabled, true);
}

void TMFrm::Button1Click() {
    preparewizard();
    // preparewizard leaves this switch alone and nothing in the class turns it off, so it stays on
    // for a later ShowWizard too.
    PutBoolean(kDispParseConnection, true);
    // The Bstr owns the string until the handler ends, also when one of the checks below throws.
    const Bstr script(Memo2->toPlainText());
    Check(TollamX1->SetScript(script.Get()));
    Check(TollamX1->Execute());
}

void TMFrm::Button2Click() {
    preparewizard();
    Check(TollamX1->ShowWizard());
}

void TMFrm::Button3Click() {
    preparewizard();
    PutBoolean(kDispParseConnection, true);
    Check(TollamX1->OpenScript());
}

void TMFrm::Button5Click() {
    Check(TollamX1->AboutBox());
}

// Does not go through ShowErrors, so a caller has to expect a TDemoError. If the file name is
// refused, logging is already on.
void TMFrm::SetJobLog(const QString& fileName) {
    PutBoolean(kDispLoggingEnabled, true);
    Put(kDispLogFile, MakeVariantBstr(fileName));
}

void TMFrm::JvFilenameEdit1AfterDialog(const QString& fileName) {
    Put(kDispWizardImage, MakeVariantBstr(fileName));
}

void TMFrm::BrowseWizardImage() {
    QFileDialog dialog(this, QString::fromLatin1(msg::kTitle), JvFilenameEdit1->text(),
                       QString::fromLatin1(msg::kWizardImageFilter));
    dialog.setObjectName(QStringLiteral("WizardImageDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Keeps the dialog a QFileDialog made of Qt widgets, which a test can find and operate.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Setting the text hands nothing to the control, as no signal of the edit is connected; the
    // call below does that. The name stays in the edit even if the control refuses it.
    JvFilenameEdit1->setText(dialog.selectedFiles().front());
    ShowErrors([this] { JvFilenameEdit1AfterDialog(JvFilenameEdit1->text()); });
}

// Only TDemoError is caught; another exception passes through. The message box is modal, so false
// is returned after the user has dismissed it.
bool TMFrm::ShowErrors(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const TDemoError& e) {
        QMessageBox::critical(this, QString::fromLatin1(msg::kTitle), QString::fromStdString(e.what()));
        return false;
    }
}

}  // namespace kestrava::demohost
