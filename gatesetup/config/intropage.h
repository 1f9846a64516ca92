#ifndef INTROPAGE_H
#define INTROPAGE_H

#include <QWizardPage>

class QLabel;
class QRadioButton;

// First page of configuration mode: is this machine gateway 1 or gateway 2? It starts from the
// choice the gate file of the hand-over folder holds, and the file holds the page's choice from
// the moment the page exists.
class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit IntroPage(QWidget *parent = nullptr);

    int nextId() const override;

    // Makes sure the gate file holds the current choice, writing it again where it does not; a
    // failure shows the error box. Returns whether the file holds the choice.
    bool ensureGateFile();

private slots:
    void slotWriteToFile(bool);

private:
    // The first bytes of the gate file, enough to tell a choice from anything longer; empty
    // when it cannot be read.
    static QByteArray handedOverFile();
    QByteArray choice() const;
    // Replaces the gate file with the current choice; a failure shows the error box.
    bool writeGateFile();

    QLabel *promptLabel;
    QRadioButton *gateway1Button;
    QRadioButton *gateway2Button;
};

#endif // INTROPAGE_H
