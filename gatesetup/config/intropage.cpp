#include "config/intropage.h"

#include "chandoverdir.h"
#include "cwizardimages.h"
#include "pageids.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWizard>

IntroPage::IntroPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Установка ПО ПТК СКУ \"ОРВИДА\""));
    const QPixmap watermark = CWizardImages::pixmap(CWizardImages::Watermark);
    setPixmap(QWizard::WatermarkPixmap, watermark);

    promptLabel = new QLabel(tr("Выберите метод установки:\n"));
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    gateway1Button = new QRadioButton(tr("Установить ПО &Шлюз 1"));
    gateway1Button->setObjectName(QStringLiteral("gateway1Button"));
    gateway2Button = new QRadioButton(tr("Установить ПО Ш&люз 2"));
    gateway2Button->setObjectName(QStringLiteral("gateway2Button"));
    // The node's choice stays until the operator changes it: a run that only corrects an
    // address must not turn gateway 2 into gateway 1. Whatever else the file holds gives the
    // default, gateway 1.
    // A line end typed by hand is forgiven.
    const QByteArray handedOver = handedOverFile();
    (handedOver.trimmed() == "2" ? gateway2Button : gateway1Button)->setChecked(true);

    connect(gateway1Button, &QRadioButton::clicked, this, &IntroPage::slotWriteToFile);
    connect(gateway2Button, &QRadioButton::clicked, this, &IntroPage::slotWriteToFile);
    // The gate file holds the choice before the operator has clicked anything; one that
    // already does is left alone.
    if (handedOver != choice()) writeGateFile();

    auto *layout = new QVBoxLayout;
    layout->addWidget(promptLabel);
    layout->addWidget(gateway1Button);
    layout->addWidget(gateway2Button);
    setLayout(layout);

    // The page has no parent yet, so Qt made it 640 pixels wide; leave room for the watermark.
    setFixedWidth(width() - watermark.width());
}

int IntroPage::nextId() const
{
    return PageId::Bond0;
}

namespace
{

QString gateFileName()
{
    return QStringLiteral("gate");
}

} // namespace

bool IntroPage::ensureGateFile()
{
    return CHandoverDir::holds(gateFileName(), choice()) || writeGateFile();
}

void IntroPage::slotWriteToFile(bool)
{
    writeGateFile();
}

QByteArray IntroPage::handedOverFile()
{
    QFile file;
    if (!CHandoverDir::openForRead(gateFileName(), file)) return QByteArray();
    // A few bytes more than a choice, so that nothing longer passes for one.
    return file.read(4);
}

QByteArray IntroPage::choice() const
{
    // A click checks the button it hits, so the checked button is the one that sent the signal.
    return gateway2Button->isChecked() ? "2" : "1";
}

bool IntroPage::writeGateFile()
{
    // The log has the reason.
    if (CHandoverDir::writeFile(gateFileName(), choice())) return true;
    QMessageBox::critical(nullptr, tr("Инсталляция"), CHandoverDir::writeErrorText(gateFileName()),
                          QMessageBox::Ok);
    return false;
}
