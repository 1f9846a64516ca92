/*
 * Offers two restart choices, both ticked at first, and reports them through ntpChecked() and
 * etherChecked(); it restarts nothing itself. setSettingsRefused() can take a choice away, after
 * which the matching getter answers false.
 */
#include "config/finishpage.h"

#include "crunlog.h"
#include "cwizardimages.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWizard>

#include <utility>

FinishPage::FinishPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(tr("<b>Завершение настройки</b>"));
    setPixmap(QWizard::WatermarkPixmap, CWizardImages::pixmap(CWizardImages::Watermark));

    noteLabel = new QLabel(tr("Для окончания настройки нажмите кнопку \"Завершить\". \n "));
    noteLabel->setObjectName(QStringLiteral("noteLabel"));
    noteLabel->setWordWrap(true);

    ntpCheckBox = new QCheckBox(tr("Перезапустить сервис ntp"));
    ntpCheckBox->setObjectName(QStringLiteral("ntpCheckBox"));
    ntpCheckBox->setChecked(true);
    networkingCheckBox = new QCheckBox(tr("Перезапустить сервис networking"));
    networkingCheckBox->setObjectName(QStringLiteral("networkingCheckBox"));
    networkingCheckBox->setChecked(true);

    // What this run changed stays readable after the window closes.
    logLabel = new QLabel(CRunLog::locationText());
    logLabel->setObjectName(QStringLiteral("logLabel"));
    // Shown literally, so that a character such as "<" in the text is not taken for markup.
    logLabel->setTextFormat(Qt::PlainText);
    logLabel->setWordWrap(true);

    auto *layout = new QVBoxLayout;
    layout->addWidget(noteLabel);
    layout->addWidget(ntpCheckBox);
    layout->addWidget(networkingCheckBox);
    layout->addStretch();
    layout->addWidget(logLabel);
    // The widgets were made without a parent; setting the layout makes them children of the page,
    // which then deletes them.
    setLayout(layout);
}

bool FinishPage::ntpChecked() const
{
    return ntpCheckBox->isChecked();
}

bool FinishPage::etherChecked() const
{
    return networkingCheckBox->isChecked();
}

void FinishPage::setSettingsRefused(bool ntp, bool ether)
{
    for (const auto &[box, refused] : {std::pair{ntpCheckBox, ntp}, {networkingCheckBox, ether}}) {
        // False leaves the box as it is: it neither ticks it nor enables it again. With (true,
        // false) only the ntp choice is cleared.
        if (!refused) continue;
        // Disabling alone would not do: a disabled box keeps its tick, and the getters read only
        // the tick.
        box->setChecked(false);
        box->setEnabled(false);
    }
}
