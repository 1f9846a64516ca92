#ifndef PKGFINISHPAGE_H
#define PKGFINISHPAGE_H

#include <QStringList>
#include <QVector>
#include <QWizardPage>

class CPackageInstaller;
class QProgressBar;
class QScrollArea;
class QStyle;
class QTextEdit;

// Package mode's last page: one row per package of the package list file, and the
// installation run that fills the rows one after another while the window stays alive.
class PkgFinishPage : public QWizardPage
{
    Q_OBJECT

public:
    enum class RunState { NotStarted, Running, Ended };

    explicit PkgFinishPage(QWidget *parent = nullptr);

    // Builds the rows from the package list file.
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

private:
    void runRow(int row, int &exitStatus);
    void scrollToRow(int row);

    QVector<QWidget *> rowWidgets;
    QVector<QProgressBar *> progressBars;
    QVector<QTextEdit *> errorViews;
    QScrollArea *scrollArea;
    QStringList packageFiles;
    CPackageInstaller *packageInstaller;
    QStyle *outcomeStyle;
    RunState state = RunState::NotStarted;
};

#endif // PKGFINISHPAGE_H
