#include "pkgstartpage.h"

#include "cpackagelist.h"

#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

PkgStartPage::PkgStartPage(const QString &offerFile, QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("Установка ПО ПТК СКУ \"ОРВИДА\""));
    setPixmap(QWizard::WatermarkPixmap, QPixmap(QStringLiteral(":/images/watermark.png")));

    auto *layout = new QVBoxLayout;
    listLabel = new QLabel(tr("Перечень устанавливаемого ПО:\n"));
    listLabel->setWordWrap(false);
    layout->addWidget(listLabel);

    QVector<CPackageList::Entry> offer;
    QString error;
    if (offerFile.isEmpty())
        reportOfferError(tr("Не указан файл со списком пакетов."));
    else if (!CPackageList::readOffer(offerFile, &offer, &error))
        reportOfferError(
            tr("Не удалось открыть файл со списком пакетов %1: %2").arg(offerFile, error));

    // A long offer scrolls inside the page instead of growing the window past the screen,
    // where the Next button could not be reached.
    auto *boxes = new QWidget;
    auto *boxLayout = new QVBoxLayout(boxes);
    auto *boxArea = new QScrollArea;
    boxArea->setWidgetResizable(true);
    boxArea->setFrameShape(QFrame::NoFrame);
    boxArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const CPackageList::Entry &entry : qAsConst(offer)) {
        auto *box = new QCheckBox(entry.caption);
        box->setChecked(true);
        checkBoxes.append(box);
        packageFiles.append(entry.file);
        // Ticked before connecting: building the list calls no slot. The file is rewritten
        // before the Next button is updated.
        connect(box, &QCheckBox::stateChanged, this, &PkgStartPage::writeToFile);
        connect(box, &QCheckBox::stateChanged, this, &PkgStartPage::checkValid);
        boxLayout->addWidget(box);
    }
    boxLayout->addStretch();
    boxArea->setWidget(boxes);
    layout->addWidget(boxArea);
    setLayout(layout);

    writeToFile();
}

void PkgStartPage::reportOfferError(const QString &text)
{
    qDebug() << text;
    // Shown once the window is up, over it, rather than before the wizard exists.
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox::critical(window(), tr("Инсталляция"), text, QMessageBox::Ok);
    });
}

bool PkgStartPage::isComplete() const
{
    return checkBoxes.isEmpty() ||
           std::any_of(checkBoxes.cbegin(), checkBoxes.cend(),
                       [](const QCheckBox *box) { return box->isChecked(); });
}

void PkgStartPage::writeToFile()
{
    QVector<CPackageList::Entry> ticked;
    for (int i = 0; i < checkBoxes.size(); ++i) {
        if (checkBoxes.at(i)->isChecked())
            ticked.append({packageFiles.at(i), checkBoxes.at(i)->text()});
    }
    QString error;
    if (!CPackageList::writeList(ticked, &error)) qDebug() << "package list not written:" << error;
}

bool PkgStartPage::checkValid()
{
    emit completeChanged();
    return !checkBoxes.isEmpty() && isComplete();
}
