#ifndef PKGSTARTPAGE_H
#define PKGSTARTPAGE_H

#include <QList>
#include <QString>
#include <QVector>
#include <QWizardPage>

class QCheckBox;
class QLabel;

// Package mode's first page: one ticked box per package of the offer file. The package list
// file in the hand-over folder always holds exactly the ticked packages, for the run page.
class PkgStartPage : public QWizardPage
{
    Q_OBJECT

public:
    // An empty `offerFile` means the command line named none.
    explicit PkgStartPage(const QString &offerFile, QWidget *parent = nullptr);

    // Next is offered while at least one box is ticked (or when nothing was offered at all).
    bool isComplete() const override;

public slots:
    // Rewrites the package list file from the current ticks.
    void writeToFile();
    // Whether any box is ticked; tells the wizard to update its Next button.
    bool checkValid();

private:
    void reportOfferError(const QString &text);

    QVector<QCheckBox *> checkBoxes;
    QList<QString> packageFiles;
    QLabel *listLabel;
};

#endif // PKGSTARTPAGE_H
