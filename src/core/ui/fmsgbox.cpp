#include "core/ui/fmsgbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace tillora {

namespace {

QPixmap KindPicture(int picture)
{
    static const QStyle::StandardPixmap icons[] = {
        QStyle::SP_MessageBoxWarning,  QStyle::SP_MessageBoxCritical,    QStyle::SP_MessageBoxInformation,
        QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxInformation,
    };
    const auto icon = icons[picture >= 0 && picture < int(std::size(icons)) ? picture : 0];
    return QApplication::style()->standardIcon(icon).pixmap(48, 48);
}

} // namespace

TfmMsgBox::TfmMsgBox(const QString &text, int kind, int mode, int seconds, QWidget *parent)
    : QDialog(parent), FState(kind, mode, seconds)
{
    resize(415, 202);
    setWindowTitle(QApplication::applicationDisplayName());
    const TMsgKindInfo info = MsgKindInfo(kind);
    if (info.Known)
        setWindowTitle(info.Caption);

    auto *header = new QLabel(this);
    header->setText(QStringLiteral("<b>Tillora</b>"));
    header->setContentsMargins(8, 4, 8, 4);

    lblMsg = new QTextBrowser(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFrameShape(QFrame::NoFrame);
    lblMsg->setFocusPolicy(Qt::NoFocus);
    lblMsg->setStyleSheet(QStringLiteral("background: white;"));
    for (int i = 0; i < 5; ++i)
        lblMsg->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("idx:%1").arg(i)),
                                        KindPicture(i));
    lblMsg->setHtml(FState.MessageHtml(text));

    btnYes = new QPushButton(FState.YesCaption(), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnok = new QPushButton(FState.OkCaption(), this);
    btnok->setObjectName(QStringLiteral("btnok"));
    // Keys go to the window's own handler, never to a focused button.
    btnYes->setFocusPolicy(Qt::NoFocus);
    btnok->setFocusPolicy(Qt::NoFocus);
    btnYes->setAutoDefault(false);
    btnok->setAutoDefault(false);
    btnYes->setVisible(FState.IsQuestion());

    connect(btnYes, &QPushButton::clicked, this, [this] {
        FState.PressYes();
        accept();
    });
    connect(btnok, &QPushButton::clicked, this, [this] {
        FState.PressOk();
        accept();
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfmMsgBox::Timer1Timer);
    if (FState.CountdownActive())
        Timer1->start();

    auto *footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(btnYes);
    footer->addWidget(btnok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header);
    layout->addWidget(lblMsg, 1);
    layout->addLayout(footer);
    setFocusPolicy(Qt::StrongFocus);
}

void TfmMsgBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The buttons and the text refuse focus, so the dialog takes it itself and keyPressEvent
    // receives the keys.
    setFocus();
}

void TfmMsgBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    // Keys such as the arrows carry no text and are passed as a null character. Both Enter keys
    // are reported through the flag.
    if (FState.PressKey(text.isEmpty() ? QChar() : text.at(0), enter)) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_Escape)
        QDialog::keyPressEvent(event); // closes like the window button: the result stays the mode
}

void TfmMsgBox::Timer1Timer()
{
    // Tick returns the new button caption and moves the countdown on, so whether it is still
    // active is asked afterwards. The end of the countdown stops the timer but does not close the
    // box.
    btnok->setText(FState.Tick());
    if (!FState.CountdownActive())
        Timer1->stop();
}

int ExecMsgBox(const QString &text, int kind, int mode, int seconds)
{
    // The active window becomes the parent, which keeps the box above it; with no active window
    // the parent is null.
    TfmMsgBox box(text, kind, mode, seconds, QApplication::activeWindow());
    box.exec();
    return box.Result();
}

} // namespace tillora
