/*
 * Builds the about box: product name and picture, version, notice, two links and a Close button.
 * The constructor fills in everything, reading notice, home page and mail address through Setting,
 * which falls back to built-in texts. ShowControlVersion may afterwards exchange the version for
 * that of the control's file. showEvent centres the box when it is shown.
 */
#include "widgets/version/about_frm.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "widgets/support/form_storage.h"
#include "widgets/support/shell_opener.h"
#include "widgets/version/version_info.h"

namespace kestrava::shell {

namespace {

constexpr char kSettingsPath[] = "AboutFrm\\";
constexpr char kDefaultHomePage[] = "https://www.varnhold.com";
constexpr char kDefaultInfoMail[] = "info@varnhold.com";
constexpr char kDefaultNotice[] =
    "This program is protected by copyright law and international treaties.";
constexpr char kProduct[] = "TollamX";
constexpr char kVersionPrefix[] = "Version: ";

// A stored but empty value counts as missing, so an emptied setting brings the default back and
// not a blank label.
QString Setting(const char* name, const char* fallback) {
    const std::optional<QString> v =
        FormStorage(QString::fromLatin1(kSettingsPath), StoredPlacement::None)
            .ReadString(QString::fromLatin1(name));
    return v && !v->isEmpty() ? *v : QString::fromLatin1(fallback);
}

}  // namespace

QPixmap ProductPicture() {
    QPixmap pm(64, 64);
    // A new pixmap has undefined contents; without this fill the area outside the rounded corners
    // could show garbage.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2b, 0x57, 0x9a));
    // The square is drawn without an outline. The pen has to be set again below, or the letter
    // would not be drawn.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(36);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return pm;
}

namespace {

// The markup carries only the placeholder "#"; the real target is captured by the lambda, so the
// shown text and the opened address can differ. Escaping keeps characters such as < or & in a
// setting from being read as markup.
QLabel* Link(QWidget* parent, const QString& name, const QString& text, const QString& target) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()));
    l->setCursor(Qt::PointingHandCursor);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    l->setAlignment(Qt::AlignCenter);
    // The opener refuses anything that is not a file or a web or mail address.
    QObject::connect(l, &QLabel::linkActivated, l, [target] { ShellOpen(target); });
    return l;
}

}  // namespace

QString TAboutFrm::HomePage() {
    return Setting("HomePage", kDefaultHomePage);
}
QString TAboutFrm::InfoMail() {
    return Setting("InfoMail", kDefaultInfoMail);
}

// Without a window frame there is no title bar to close the box with, so it is left through the
// Close button or the Escape key.
TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(tr("About Box"));
    setModal(true);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* outer = new QVBoxLayout(this);
    // No margin, so that the frame's line runs along the very edge of the window and stands in for
    // the missing border.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 12, 16, 8);

    PrLbl = new QLabel(QString::fromLatin1(kProduct), frame);
    PrLbl->setObjectName(QStringLiteral("PrLbl"));
    PrLbl->setAlignment(Qt::AlignCenter);
    QFont big = PrLbl->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    PrLbl->setFont(big);
    layout->addWidget(PrLbl);

    auto* middle = new QHBoxLayout();
    Image1 = new QLabel(frame);
    Image1->setPixmap(ProductPicture());
    middle->addWidget(Image1, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    VerLbl = new QLabel(frame);
    VerLbl->setObjectName(QStringLiteral("VerLbl"));
    // Starts out with the version of the running host program; ShowControlVersion replaces it.
    VerLbl->setText(QString::fromLatin1(kVersionPrefix) +
                    GetFileVersionString(HostProgramPath(), QStringLiteral("FileVersion")));
    texts->addWidget(VerLbl);
    NoticeLbl = new QLabel(Setting("Notice", kDefaultNotice), frame);
    NoticeLbl->setWordWrap(true);
    NoticeLbl->setMinimumWidth(260);
    texts->addWidget(NoticeLbl);
    middle->addLayout(texts, 1);
    layout->addLayout(middle);

    const QString home = HomePage();
    const QString mail = InfoMail();
    ll = Link(frame, QStringLiteral("ll"), home, home);
    layout->addWidget(ll);
    // The label shows the setting as it stands, but the target needs the mailto: scheme. It is
    // added only when absent, so a setting that already has it does not get it twice.
    const QString mailTarget =
        mail.startsWith(QLatin1String("mailto:")) ? mail : QStringLiteral("mailto:") + mail;
    Label1 = Link(frame, QStringLiteral("Label1"), mail, mailTarget);
    layout->addWidget(Label1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    CloseBtn = new QPushButton(tr("Close"), frame);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // The default button also answers to the Enter key.
    CloseBtn->setDefault(true);
    bottom->addWidget(CloseBtn);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Changes only the two labels; picture, notice and links stay as the constructor set them. The
// file is given by its bare name, without a folder.
void TAboutFrm::ShowControlVersion() {
    PrLbl->setText(QString::fromLatin1(kProduct));
    VerLbl->setText(
        QString::fromLatin1(kVersionPrefix) +
        GetFileVersionString(QStringLiteral("tollamax.ocx"), QStringLiteral("FileVersion")));
}

// The position is set at showing, when the box has its size. For a free area of 1920 x 1040 at the
// origin and a box of 400 x 300, the centres (959, 519) and (199, 149) give the corner (760, 370).
// With no screen the box stays where it is.
void TAboutFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

}  // namespace kestrava::shell
