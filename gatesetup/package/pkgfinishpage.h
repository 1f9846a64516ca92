#ifndef PKGFINISHPAGE_H
#define PKGFINISHPAGE_H

#include "package/cpackagelist.h"

#include <QString>
#include <QVector>
#include <QWizardPage>

class CPackageInstaller;
class ElidedLabel;
class QProgressBar;
class QScrollArea;
class QStyle;
class QTextEdit;

// Package mode's last page: one row per package to install, and the installation run that fills
// the rows one after another while the window stays alive.
class PkgFinishPage : public QWizardPage
{
    Q_OBJECT

public:
    enum class RunState { NotStarted, Running, Ended };

    // How many of the running tool's latest output lines its row shows.
    static constexpr int OutputLines = 2;

    explicit PkgFinishPage(QWidget *parent = nullptr);

    // The packages to install, in order: the ones ticked on the selection page, handed over by
    // the wizard before the page is entered.
    void setPackages(const QVector<CPackageList::Entry> &entries);

    // Builds the rows from the packages.
    void initializePage() override;
    // The finish button is refused while the run goes on.
    bool isComplete() const override;

    // One press of the finish button. The first press installs every row and leaves the button
    // reading "Выход"; `exitStatus` ends as the status of the last failed row. Returns true
    // when the press is the one after the run, the one that leaves the program.
    bool finish(int &exitStatus);

    RunState runState() const { return state; }

    // Test seam: the limit for the two queries of each package.
    CPackageInstaller *installer() const { return packageInstaller; }

private slots:
    // Shows the running command's newest output in its row.
    void showOutput(const QString &text);

private:
    struct Row {
        QString file;
        QWidget *widget = nullptr;
        QProgressBar *progressBar = nullptr;
        ElidedLabel *outputLabel = nullptr;
        QTextEdit *errorView = nullptr;
        QString output; // the tail of what the row's tool wrote, its last lines only
    };

    void runRow(Row &row, int &exitStatus);
    void scrollToRow(const Row &row);

    QVector<CPackageList::Entry> packages;
    QVector<Row> rows;
    int runningRow = -1;
    QScrollArea *scrollArea;
    CPackageInstaller *packageInstaller;
    QStyle *outcomeStyle;
    RunState state = RunState::NotStarted;
};

#endif // PKGFINISHPAGE_H
