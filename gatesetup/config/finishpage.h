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

private:
    QLabel *noteLabel;
    QCheckBox *ntpCheckBox;
    QCheckBox *networkingCheckBox;
    QLabel *logLabel;
};

#endif // FINISHPAGE_H
