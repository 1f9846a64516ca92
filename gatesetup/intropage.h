#ifndef INTROPAGE_H
#define INTROPAGE_H

#include <QWizardPage>

class QLabel;
class QRadioButton;

// First page of configuration mode: is this machine gateway 1 or gateway 2? The choice is
// handed on in the gate file of the hand-over folder from the moment the page exists.
class IntroPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit IntroPage(QWidget *parent = nullptr);

    int nextId() const override;

private slots:
    void slotWriteToFile(bool);

private:
    QLabel *promptLabel;
    QRadioButton *gateway1Button;
    QRadioButton *gateway2Button;
};

#endif // INTROPAGE_H
