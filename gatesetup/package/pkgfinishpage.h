#ifndef PKGFINISHPAGE_H
#define PKGFINISHPAGE_H

#include "package/cpackagecheck.h"
#include "package/cpackageinstaller.h"
#include "package/cpackagelist.h"
#include "package/cterminaltext.h"

#include <QString>
#include <QVector>
#include <QWizardPage>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStyle;
class QTextEdit;

// Package mode's last page: one row per package to install. As the page is entered, the
// packages are copied and checked, and each row says what will happen to its package. The run
// first asks every question (the replace question of each installed package, then once about
// what the set removes), judges the final set again, and then hands it to the package system as
// one transaction per kind that needs nobody; the rows follow its status and end as the
// database shows them.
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

    // The status of a run that found the package database held by another program past the
    // wait.
    static constexpr int LockedStatus = 8;
    // The status of a run in which a package was refused or failed, as dpkg and rpm give it.
    static constexpr int FailedStatus = 1;

    // One press of the finish button. The first press asks, installs every row and leaves the
    // button reading "Выход"; `exitStatus` ends as 0 when every package ended installed or kept,
    // FailedStatus when any was refused or failed, LockedStatus when a database stayed busy.
    // Returns true when the press is the one after the run, the one that leaves the program.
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
    // Moves the row of item `item` of the running transaction.
    void showProgress(int item, int percent);
    // Copies and checks the packages, and shows the verdicts in the run's order.
    void checkPackages();

private:
    enum class Outcome { Pending, Installed, Kept, Failed };

    struct Row {
        int package = -1; // offer index
        QWidget *widget = nullptr;
        QLabel *verdictLabel = nullptr;
        QProgressBar *progressBar = nullptr;
        ElidedLabel *outputLabel = nullptr;
        QTextEdit *errorView = nullptr;
        Outcome outcome = Outcome::Pending;
    };

    const CPackageCheck::Package &checkOf(const Row &row) const;
    void showVerdicts();
    void askReplaceQuestions();
    bool askRemovals();
    void runTransaction(CPackageInstaller::Kind kind, int &status);
    void endRow(Row &row, const QString &verdict);
    void keepRow(Row &row);
    void installedRow(Row &row, const QStringList &keptFiles);
    void failRow(Row &row, const QString &errorText);
    bool askReplace(const Row &row, const QString &name, const QString &version);
    // The row's package file, as the operator named it.
    const QString &fileOf(const Row &row) const;
    void scrollToRow(const Row &row);
    void showSummary();

    QVector<CPackageList::Entry> packages;
    QVector<Row> rows; // in offer order
    CPackageCheck::Result checkResult;
    QVector<int> transactionRows; // the row of each item of the running transaction
    int runningRow = -1;
    // What the running transaction writes, as plain text, its last lines only; shown in the row
    // of the package it works on.
    CTerminalText terminal;
    QString output;
    QScrollArea *scrollArea;
    QLabel *summaryLabel;
    CPackageInstaller *packageInstaller;
    CPackageCheck *packageCheck;
    QStyle *outcomeStyle;
    RunState state = RunState::NotStarted;
    bool checkStarted = false;
    bool checkDone = false;
};

#endif // PKGFINISHPAGE_H
