#include "package/pkgstartpage.h"

#include "chandoverdir.h"
#include "crunlog.h"
#include "cwizardimages.h"
#include "package/elidedcheckbox.h"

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
    setPixmap(QWizard::WatermarkPixmap, CWizardImages::pixmap(CWizardImages::Watermark));

    // A list left by an earlier run must not pass for ours, should ours not be written. One
    // that cannot go is replaced by ours below, or the failed write is told with its reason.
    CHandoverDir::removeFile(CPackageList::listFileName);

    auto *layout = new QVBoxLayout;
    listLabel = new QLabel(tr("Перечень устанавливаемого ПО:\n"));
    listLabel->setWordWrap(false);
    layout->addWidget(listLabel);

    CPackageList::Offer offer;
    QString error;
    if (offerFile.isEmpty()) {
        offerUnread = true;
        showLater(tr("Не указан файл со списком пакетов."));
    } else if (!CPackageList::readOffer(offerFile, &offer, &error)) {
        offerUnread = true;
        showLater(tr("Не удалось открыть файл со списком пакетов %1: %2")
                      .arg(shortened(offerFile), error));
    }
    if (!offerUnread) {
        CRunLog::record(CRunLog::entry(QStringLiteral("offer read from %1: %2 packages")
                                           .arg(CRunLog::oneLine(offerFile))
                                           .arg(offer.entries.size()),
                                       CPackageList::toText(offer.entries)));
    }
    refusedLines = offer.refusedLines.size();
    if (!offer.refusedLines.isEmpty()) {
        // A few numbers are enough to find the lines; a binary file would give thousands.
        const int shown = 20;
        QStringList numbers;
        for (const int number : offer.refusedLines.mid(0, shown))
            numbers << QString::number(number);
        if (offer.refusedLines.size() > shown) numbers << QStringLiteral("…");
        const QString text = offer.refusedLines.size() == 1
                                 ? tr("Строка %1 файла со списком пакетов %2 содержит нулевой "
                                      "байт и не предлагается к установке.")
                                 : tr("Строки %1 файла со списком пакетов %2 содержат нулевой "
                                      "байт и не предлагаются к установке.");
        showLater(text.arg(numbers.join(QStringLiteral(", ")), shortened(offerFile)));
    }

    // A long offer scrolls inside the page instead of growing the window past the screen,
    // where the Next button could not be reached.
    auto *boxes = new QWidget;
    auto *boxLayout = new QVBoxLayout(boxes);
    auto *boxArea = new QScrollArea;
    boxArea->setWidgetResizable(true);
    boxArea->setFrameShape(QFrame::NoFrame);
    boxArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Captions fit the width instead of setting it, so the page asks for a width of its own:
    // this page sizes the window, and the installation page's rows get the same room (the
    // window with its watermark stays within a 800 pixels wide screen).
    boxArea->setMinimumWidth(ListWidth);
    for (const CPackageList::Entry &entry : qAsConst(offer.entries)) {
        // The caption as written, shortened when the page is narrower.
        auto *box = new ElidedCheckBox(entry.shownCaption());
        box->setChecked(true);
        offered.append({box, entry});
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

QString PkgStartPage::shortened(const QString &path) const
{
    // A box grows with its text: a very long path would push its button off the screen.
    return fontMetrics().elidedText(path, Qt::ElideMiddle, 480);
}

void PkgStartPage::showLater(const QString &text)
{
    qDebug() << text;
    // Shown once the window is up, over it, rather than before the wizard exists.
    QTimer::singleShot(0, this, [this, text] {
        QMessageBox box(QMessageBox::Critical, tr("Инсталляция"), text, QMessageBox::Ok, window());
        // The text holds the offer's path: shown as it is, even if it looks like markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

bool PkgStartPage::isComplete() const
{
    return offered.isEmpty() ||
           std::any_of(offered.cbegin(), offered.cend(),
                       [](const Offered &one) { return one.box->isChecked(); });
}

QVector<CPackageList::Entry> PkgStartPage::tickedPackages() const
{
    QVector<CPackageList::Entry> ticked;
    for (const Offered &one : offered) {
        if (one.box->isChecked()) ticked.append(one.entry);
    }
    return ticked;
}

void PkgStartPage::writeToFile()
{
    QString error;
    if (CPackageList::writeList(tickedPackages(), &error)) {
        listWriteFailed = false;
        return;
    }
    qDebug() << "package list not written:" << error;
    if (listWriteFailed) return; // the operator knows already
    listWriteFailed = true;
    showLater(CHandoverDir::writeErrorText(CPackageList::listFileName) + QStringLiteral(": ") +
              error);
}

bool PkgStartPage::checkValid()
{
    emit completeChanged();
    return !offered.isEmpty() && isComplete();
}
