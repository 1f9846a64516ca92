#ifndef FINISHPAGE_H
#define FINISHPAGE_H

#include <QWizardPage>

class QCheckBox;
class QLabel;

// Last page of configuration mode: which services are to be restarted. The wizard reads the
// two choices when the finish button is pressed.
class FinishPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit FinishPage(QWidget *parent = nullptr);

    bool ntpChecked() const;
    bool etherChecked() const;
    // A service whose settings file was not taken has nothing new to restart with: its choice is
    // cleared and cannot be made.
    void setSettingsRefused(bool ntp, bool ether);

private:
    QLabel *noteLabel;
    QCheckBox *ntpCheckBox;
    QCheckBox *networkingCheckBox;
    QLabel *logLabel;
};

#endif // FINISHPAGE_H
