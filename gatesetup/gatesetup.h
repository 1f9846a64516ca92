#ifndef GATESETUP_H
#define GATESETUP_H

#include "config/bond0page.h"
#include "config/bond1page.h"
#include "config/cnetworkcheck.h"
#include "config/finishpage.h"
#include "config/intropage.h"
#include "config/ntppage.h"
#include "package/pkgfinishpage.h"
#include "package/pkgstartpage.h"

#include <QWizard>

#include <memory>

class CSettingsRecord;
class CXmlHandler;
class CXmlNtpHandler;

// The installer's wizard. The first command-line argument chooses the mode: exactly "-pkg"
// selects package mode, anything else configuration mode; each mode registers only its own
// pages under the ids of pageids.h.
class GateSetup : public QWizard
{
    Q_OBJECT

public:
    GateSetup(int argc, char **argv, QWidget *parent = nullptr);
    ~GateSetup() override;

    // The finish button: writes what the current mode hands on.
    void accept() override;
    // "Отмена", Escape and the window's close button. Configuration mode: the program ends
    // with UnfinishedStatus. Package mode: refused during the run; after it, or when the offer
    // file could not be read, they leave the program as the finish button does.
    void reject() override;

    // The exit status when the operator leaves configuration mode without finishing: the
    // settings files keep what was typed, but nothing was handed on to be applied.
    static constexpr int UnfinishedStatus = 6;
    // The exit status when configuration mode finished with a settings file it could not take:
    // what the pages of that file show was not saved, and its service was not handed on.
    static constexpr int NotSavedStatus = 9;

    // Whether the command line asks for package mode.
    static bool isPackageMode(int argc, char **argv);

    // Test seam: the settings files that later wizards of this process read and edit.
    static void setSettingsPaths(const QString &etherPath, const QString &ntpPath);

protected:
    // Hands the packages ticked on the selection page to the installation page as it is entered.
    void initializePage(int id) override;

private slots:
    // Shows on the settings pages what the network check finds in their fields as they stand.
    void slotCheckNetwork();

private:
    void buildConfigurationMode();
    void finishConfiguration();
    CNetworkCheck::Settings networkSettings() const;
    void showFindings(const QVector<CNetworkCheck::Finding> &findings);
    // Lists the findings and asks whether to finish all the same; "Нет" is the default.
    bool confirmFindings(const QVector<CNetworkCheck::Finding> &findings);
    // Goes back to the page where the field `place` is.
    void goBackTo(const CNetworkCheck::Place &place);
    // Records in the run log how configuration mode ended (`how`), every setting it changed and
    // what the network check found at the end (`findings`).
    void recordConfigurationEnd(const QString &how,
                                const QVector<CNetworkCheck::Finding> &findings) const;
    // Closes the window and ends the event loop with `status`.
    void leave(int status, bool finished);
    void buildPackageMode(int argc, char **argv);
    void finishPackages();
    void leavePackageMode();

    // The settings stores of configuration mode; the finish makes sure their files are current.
    CXmlHandler *etherStore = nullptr;
    CXmlNtpHandler *ntpStore = nullptr;
    // The settings as read at start, for the run log's record of what changed.
    std::unique_ptr<CSettingsRecord> settingsRecord;
    PkgStartPage *pkgStartPage = nullptr;
    PkgFinishPage *pkgFinishPage = nullptr;
    // The program's exit status in package mode: that of the last failed installation, or
    // OfferErrorStatus when the offer file could not be read, UnfinishedStatus when the operator
    // left before the run, NotHandedOnStatus when everything was installed but not everything
    // offered was handed on.
    int exitStatus = 0;
    static constexpr int OfferErrorStatus = 2;
    static constexpr int NotHandedOnStatus = 7;
};

#endif // GATESETUP_H
