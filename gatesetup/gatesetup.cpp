#include "gatesetup.h"

#include "chandoverdir.h"
#include "config/csettingsrecord.h"
#include "config/cxmlhandler.h"
#include "config/cxmlntphandler.h"
#include "config/findingslabel.h"
#include "crunlog.h"
#include "cwizardimages.h"
#include "pageids.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QStringList>

#include <cstring>

namespace
{

struct SettingsPaths {
    QString ether = QStringLiteral("/etc/orvida/gate/ether.xml");
    QString ntp = QStringLiteral("/etc/orvida/gate/ntp.xml");
};

SettingsPaths &settingsPaths()
{
    static SettingsPaths paths;
    return paths;
}

QString servicesFileName()
{
    return QStringLiteral("services");
}

// The bond pages in the order of the interfaces they edit.
const int bondPages[] = {PageId::Bond0, PageId::Bond1};

} // namespace

GateSetup::GateSetup(int argc, char **argv, QWidget *parent) : QWizard(parent)
{
    // The look first: each change of it lays out every page already added once more.
    setWizardStyle(QWizard::AeroStyle);
    setOption(QWizard::HaveHelpButton, false);
    setPixmap(QWizard::LogoPixmap, CWizardImages::pixmap(CWizardImages::Logo));
    setWindowTitle(tr("Инсталляция"));

    if (isPackageMode(argc, argv))
        buildPackageMode(argc, argv);
    else
        buildConfigurationMode();
}

GateSetup::~GateSetup() = default;

void GateSetup::setSettingsPaths(const QString &etherPath, const QString &ntpPath)
{
    settingsPaths() = {etherPath, ntpPath};
}

bool GateSetup::isPackageMode(int argc, char **argv)
{
    return argc > 1 && std::strcmp(argv[1], "-pkg") == 0;
}

void GateSetup::buildConfigurationMode()
{
    // Only the finish hands services on to be restarted. A file left by an earlier run would
    // have them restarted for settings nobody finished: if it cannot go, the operator is told.
    QString error;
    if (!CHandoverDir::removeFile(servicesFileName(), &error))
        QMessageBox::critical(nullptr, tr("Инсталляция"),
                              CHandoverDir::removeErrorText(servicesFileName()) +
                                  QLatin1Char('\n') + error,
                              QMessageBox::Ok);

    // The stores read their files now, so the pages find them filled; the intro page already
    // writes the gate file, so the order of the pages matters too.
    etherStore = new CXmlHandler(settingsPaths().ether, this);
    ntpStore = new CXmlNtpHandler(settingsPaths().ntp, this);
    settingsRecord = std::make_unique<CSettingsRecord>(etherStore, ntpStore);
    CRunLog::record(settingsRecord->readText());

    setPage(PageId::Intro, new IntroPage);
    auto *bond0Page = new Bond0Page(etherStore);
    setPage(PageId::Bond0, bond0Page);
    auto *bond1Page = new Bond1Page(etherStore);
    setPage(PageId::Bond1, bond1Page);
    auto *ntpPage = new NtpPage(ntpStore);
    setPage(PageId::Ntp, ntpPage);
    auto *finishPage = new FinishPage;
    finishPage->setSettingsRefused(!ntpStore->refusal().isEmpty(),
                                   !etherStore->refusal().isEmpty());
    setPage(PageId::Finish, finishPage);
    setStartId(PageId::Intro);

    connect(bond0Page, &BondPage::addressesEdited, this, &GateSetup::slotCheckNetwork);
    connect(bond1Page, &BondPage::addressesEdited, this, &GateSetup::slotCheckNetwork);
    connect(ntpPage, &NtpPage::addressesEdited, this, &GateSetup::slotCheckNetwork);
    // The settings as the files hold them may already give findings.
    slotCheckNetwork();
}

void GateSetup::buildPackageMode(int argc, char **argv)
{
    // The offer file is the third argument; a shorter command line names none.
    const QString offerFile = argc > 3 ? QFile::decodeName(argv[3]) : QString();
    pkgStartPage = new PkgStartPage(offerFile);
    pkgFinishPage = new PkgFinishPage;
    setPage(PageId::PkgStart, pkgStartPage);
    setPage(PageId::PkgFinish, pkgFinishPage);
    setOption(QWizard::NoBackButtonOnLastPage);
    setOption(QWizard::NoBackButtonOnStartPage);
    setStartId(PageId::PkgStart);
    setButtonText(QWizard::FinishButton, tr("Установить"));
    // The box has told the operator; the caller learns it from the status, however the
    // operator leaves.
    if (pkgStartPage->offerFailed()) exitStatus = OfferErrorStatus;
}

void GateSetup::initializePage(int id)
{
    if (id == PageId::PkgFinish && pkgStartPage) {
        const QVector<CPackageList::Entry> ticked = pkgStartPage->tickedPackages();
        CRunLog::record(CRunLog::entry(QStringLiteral("ticked: %1 packages").arg(ticked.size()),
                                       CPackageList::toText(ticked)));
        pkgFinishPage->setPackages(ticked);
    }
    QWizard::initializePage(id);
}

void GateSetup::accept()
{
    if (qobject_cast<FinishPage *>(page(PageId::Finish))) finishConfiguration();
    if (page(PageId::PkgFinish)) finishPackages();
}

void GateSetup::reject()
{
    if (etherStore) {
        recordConfigurationEnd(
            QStringLiteral("configuration left without finishing"),
            CNetworkCheck::check(networkSettings(), CNetworkCheck::Stage::Finish));
        leave(UnfinishedStatus, false);
        return;
    }
    if (pkgFinishPage) {
        switch (pkgFinishPage->runState()) {
        case PkgFinishPage::RunState::Running:
            // A tool stopped half-way leaves a half-installed package: the run ends first.
            return;
        case PkgFinishPage::RunState::Ended:
            // A run with failures never ends with 0, however the window is closed.
            leavePackageMode();
            return;
        case PkgFinishPage::RunState::NotStarted:
            // Nothing was installed: the caller must not take that for success, any more than
            // in configuration mode. An offer file that could not be read keeps its own status.
            if (exitStatus != OfferErrorStatus) exitStatus = UnfinishedStatus;
            leavePackageMode();
            return;
        }
    }
    QWizard::reject();
}

void GateSetup::finishPackages()
{
    if (pkgFinishPage->finish(exitStatus)) leavePackageMode();
}

void GateSetup::leavePackageMode()
{
    // Everything installed, but offer lines were refused or the package list file for the steps
    // after us is not what was ticked: the caller learns it. A failed row's status wins.
    if (exitStatus == 0 && pkgFinishPage->runState() == PkgFinishPage::RunState::Ended &&
        !pkgStartPage->handedOnWhole())
        exitStatus = NotHandedOnStatus;
    leave(exitStatus, true);
}

void GateSetup::leave(int status, bool finished)
{
    // The closing window would otherwise end the event loop with 0 before our status is seen.
    QApplication::setQuitOnLastWindowClosed(false);
    if (finished)
        QDialog::accept();
    else
        QDialog::reject();
    QApplication::exit(status);
}

void GateSetup::slotCheckNetwork()
{
    showFindings(CNetworkCheck::check(networkSettings(), CNetworkCheck::Stage::Typing));
}

CNetworkCheck::Settings GateSetup::networkSettings() const
{
    CNetworkCheck::Settings settings;
    for (const int id : bondPages)
        qobject_cast<const BondPage *>(page(id))->networkValues(settings);
    qobject_cast<const NtpPage *>(page(PageId::Ntp))->networkValues(settings);
    return settings;
}

void GateSetup::showFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    for (const int id : bondPages)
        qobject_cast<BondPage *>(page(id))->showFindings(findings);
    qobject_cast<NtpPage *>(page(PageId::Ntp))->showFindings(findings);
}

bool GateSetup::confirmFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    QStringList lines;
    for (const CNetworkCheck::Finding &finding : findings)
        lines.append(finding.text);
    QMessageBox box(QMessageBox::Question, tr("Инсталляция"),
                    FindingsLabel::breakable(lines.join(QLatin1Char('\n'))) +
                        QStringLiteral("\n\n") + tr("Завершить с этими настройками?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void GateSetup::goBackTo(const CNetworkCheck::Place &place)
{
    const int target =
        place.field == CNetworkCheck::Field::TimeServer ? PageId::Ntp : bondPages[place.interface];
    for (int steps = visitedIds().size(); currentId() != target && steps > 0; --steps)
        back();
}

void GateSetup::finishConfiguration()
{
    // The check only asks: "Да" finishes with the settings as they stand. "Нет" leads to the
    // first finding, and the pages show all of them, the fields left half typed or empty too,
    // until the next edit.
    const QVector<CNetworkCheck::Finding> findings =
        CNetworkCheck::check(networkSettings(), CNetworkCheck::Stage::Finish);
    if (!findings.isEmpty() && !confirmFindings(findings)) {
        showFindings(findings);
        goBackTo(findings.first().places.first());
        return;
    }

    // Nothing is handed on unless the files hold what the pages show: a write that failed while
    // the operator typed is tried once more here. Every file that still fails has shown its box,
    // and the wizard stays open so the operator can try again.
    bool current = etherStore->ensureSaved();
    current = ntpStore->ensureSaved() && current;
    current = qobject_cast<IntroPage *>(page(PageId::Intro))->ensureGateFile() && current;
    if (!current) return;

    // A file that was not taken holds nothing the pages show: the operator is told, its
    // service is not handed on to be restarted, and the caller learns it from the status.
    QStringList notSaved;
    if (!etherStore->refusal().isEmpty())
        notSaved << tr("Настройки интерфейсов не сохранены: файл %1 не принят (%2).")
                        .arg(etherStore->filePath(), etherStore->refusal());
    if (!ntpStore->refusal().isEmpty())
        notSaved << tr("Настройки службы времени не сохранены: файл %1 не принят (%2).")
                        .arg(ntpStore->filePath(), ntpStore->refusal());
    if (!notSaved.isEmpty())
        QMessageBox::warning(nullptr, tr("Инсталляция"), notSaved.join(QLatin1Char('\n')),
                             QMessageBox::Ok);

    // A refused file's service cannot be chosen there.
    const auto *finishPage = qobject_cast<FinishPage *>(page(PageId::Finish));
    QByteArray services;
    if (finishPage->ntpChecked()) services += "ntp\n";
    if (finishPage->etherChecked()) services += "network\n";

    const QString servicesFile = servicesFileName();
    if (!CHandoverDir::writeFile(servicesFile, services)) {
        // The wizard stays open so the operator can try again; the log has the reason.
        QMessageBox::critical(nullptr, tr("Инсталляция"),
                              CHandoverDir::writeErrorText(servicesFile), QMessageBox::Ok);
        return;
    }
    if (!notSaved.isEmpty()) {
        recordConfigurationEnd(QStringLiteral("configuration finished, settings not saved"),
                               findings);
        leave(NotSavedStatus, true);
        return;
    }
    recordConfigurationEnd(QStringLiteral("configuration finished"), findings);
    QDialog::accept();
}

void GateSetup::recordConfigurationEnd(const QString &how,
                                       const QVector<CNetworkCheck::Finding> &findings) const
{
    QStringList lines;
    const QStringList changes = settingsRecord->changes();
    if (changes.isEmpty()) lines << QStringLiteral("no setting changed");
    for (const QString &change : changes)
        lines << QStringLiteral("changed: ") + change;
    // The changes are those of the fields: a file whose last write failed lacks some of them.
    for (const QString &unsaved :
         {etherStore->lastWriteFailed() ? etherStore->filePath() : QString(),
          ntpStore->lastWriteFailed() ? ntpStore->filePath() : QString()}) {
        if (!unsaved.isEmpty())
            lines << QStringLiteral("not saved: the last write of %1 failed").arg(unsaved);
    }
    // A finding may quote a value as the file held it.
    for (const CNetworkCheck::Finding &finding : findings)
        lines << QStringLiteral("network check: ") + CRunLog::oneLine(finding.text);
    CRunLog::record(CRunLog::entry(how + QLatin1Char(':'), lines.join(QLatin1Char('\n'))));
}
