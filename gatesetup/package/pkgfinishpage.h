#ifndef PKGFINISHPAGE_H
#define PKGFINISHPAGE_H

#include "package/cpackagecheck.h"
#include "package/cpackagelist.h"
#include "package/cterminaltext.h"

#include <QString>
#include <QVector>
#include <QWizardPage>

class CPackageInstaller;
class ElidedLabel;
class QProgressBar;
class QScrollArea;
class QStyle;
class QTextEdit;

// Package mode's last page: one row per package to install. As the page is entered, the
// packages are copied and checked, each row says what will happen to its package, and the rows
// take the order in which they will be installed; then the installation run fills them one
// after another while the window stays alive.
class PkgFinishPage : public QWizardPage
{
    Q_OBJECT

public:
    enum class RunState { NotStarted, Running, Ended };

    // How many of the running tool's latest output lines its row shows.
    static constexpr int OutputLines = 2;

    explicit PkgFinishPage(QWidget *parent = nullptr);

    // The packages to install, in offer order: the ones ticked on the selection page, handed
    // over by the wizard before the page is entered.
    void setPackages(const QVector<CPackageList::Entry> &entries);

    // Builds the rows from the packages and starts their check.
    void initializePage() override;
    // "Установить" waits for every row's verdict; the finish button is refused during the run.
    bool isComplete() const override;

    // One press of the finish button. The first press installs every row and leaves the button
    // reading "Выход"; `exitStatus` ends as the status of the last failed row. Returns true
    // when the press is the one after the run, the one that leaves the program.
    bool finish(int &exitStatus);

    RunState runState() const { return state; }
    // Whether every row has its verdict.
    bool checked() const { return checkDone; }

    // Test seams: the limit for the two queries of each package, and the check's own settings.
    CPackageInstaller *installer() const { return packageInstaller; }
    CPackageCheck *check() const { return packageCheck; }

private slots:
    // Shows the running command's newest output in its row.
    void showOutput(const QString &text);
    // Copies and checks the packages, and shows the verdicts in the run's order.
    void checkPackages();

private:
    struct Row {
        int package = -1; // offer index
        CPackageCheck::Package check;
        QWidget *widget = nullptr;
        ElidedLabel *verdictLabel = nullptr;
        QProgressBar *progressBar = nullptr;
        ElidedLabel *outputLabel = nullptr;
        QTextEdit *errorView = nullptr;
        CTerminalText terminal; // what the running tool writes, as plain text
        QString output;         // the tail of what the row's tool wrote, its last lines only
        bool failed = false;
    };

    void runRow(Row &row, int &exitStatus);
    void failRow(Row &row, int status, const QString &errorText, int &exitStatus);
    bool askReplace(const Row &row, const QString &name, const QString &version);
    // The row's package file, as the operator named it.
    const QString &fileOf(const Row &row) const;
    QString unmetNeed(const Row &row) const;
    void scrollToRow(const Row &row);

    QVector<CPackageList::Entry> packages;
    QVector<Row> rows; // in the order of installation once checked
    int runningRow = -1;
    QScrollArea *scrollArea;
    CPackageInstaller *packageInstaller;
    CPackageCheck *packageCheck;
    QStyle *outcomeStyle;
    RunState state = RunState::NotStarted;
    bool checkStarted = false;
    bool checkDone = false;
};

#endif // PKGFINISHPAGE_H
