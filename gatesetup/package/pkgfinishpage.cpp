#include "package/pkgfinishpage.h"

#include "crunlog.h"
#include "elidedlabel.h"
#include "package/cpackageinstaller.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizard>

PkgFinishPage::PkgFinishPage(QWidget *parent)
    : QWizardPage(parent), scrollArea(new QScrollArea),
      packageInstaller(new CPackageInstaller(this)), packageCheck(new CPackageCheck(this)),
      outcomeStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    connect(packageInstaller, &CPackageInstaller::outputArrived, this, &PkgFinishPage::showOutput);
    // One style object for every finished bar, owned here.
    if (outcomeStyle) outcomeStyle->setParent(this);
    // The rows take the width the window gives the page, whatever the selection page made it:
    // what does not fit is elided, never cut at the window's edge.
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    QSizePolicy anyWidth = scrollArea->sizePolicy();
    anyWidth.setHorizontalPolicy(QSizePolicy::Ignored);
    scrollArea->setSizePolicy(anyWidth);
    // The tools' whole output stays readable after the window closes.
    auto *logLabel = new ElidedLabel(CRunLog::locationText());
    logLabel->setObjectName(QStringLiteral("logLabel"));
    auto *pageLayout = new QVBoxLayout;
    pageLayout->addWidget(scrollArea);
    pageLayout->addWidget(logLabel);
    setLayout(pageLayout);
}

void PkgFinishPage::setPackages(const QVector<CPackageList::Entry> &entries)
{
    packages = entries;
}

void PkgFinishPage::initializePage()
{
    setTitle(tr("<b>Установка пакетов</b>"));
    setPixmap(QWizard::WatermarkPixmap, QPixmap(QStringLiteral(":/images/watermark.png")));
    // The page is entered once: there is no way back to the selection.
    if (checkStarted) return;

    rows.clear();
    auto *rowsWidget = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    for (int i = 0; i < packages.size(); ++i) {
        const CPackageList::Entry &entry = packages.at(i);
        Row row;
        row.package = i;
        // Each row is a widget of its own, so a change inside it lays out that row only.
        row.widget = new QWidget;
        auto *rowLayout = new QVBoxLayout(row.widget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *captionLabel = new ElidedLabel(entry.shownCaption());
        captionLabel->setAlignment(Qt::AlignCenter);
        auto *fileLabel = new ElidedLabel(entry.file);
        fileLabel->setAlignment(Qt::AlignCenter);
        QFont bold = fileLabel->font();
        bold.setWeight(QFont::Bold);
        fileLabel->setFont(bold);
        row.verdictLabel = new ElidedLabel(tr("проверка…"));
        row.verdictLabel->setObjectName(QStringLiteral("verdictLabel"));
        row.verdictLabel->setAlignment(Qt::AlignCenter);
        row.progressBar = new QProgressBar;
        row.progressBar->setRange(0, 0); // busy while the check runs
        row.progressBar->setValue(0);
        row.progressBar->setTextVisible(true);
        // The bar and the output keep their place while hidden, so showing them moves no later
        // row.
        QSizePolicy keepPlace = row.progressBar->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        keepPlace.setHorizontalPolicy(QSizePolicy::Ignored);
        row.progressBar->setSizePolicy(keepPlace);
        row.outputLabel = new ElidedLabel;
        row.outputLabel->setObjectName(QStringLiteral("outputLabel"));
        row.outputLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row.outputLabel->setFixedHeight(row.outputLabel->fontMetrics().lineSpacing() * OutputLines);
        keepPlace = row.outputLabel->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        row.outputLabel->setSizePolicy(keepPlace);
        row.outputLabel->hide();
        row.errorView = new QTextEdit;
        row.errorView->setReadOnly(true);
        QSizePolicy anyWidth = row.errorView->sizePolicy();
        anyWidth.setHorizontalPolicy(QSizePolicy::Ignored);
        row.errorView->setSizePolicy(anyWidth);
        row.errorView->hide();

        rowLayout->addWidget(captionLabel);
        rowLayout->addWidget(fileLabel);
        rowLayout->addWidget(row.verdictLabel);
        rowLayout->addWidget(row.progressBar);
        rowLayout->addWidget(row.outputLabel);
        rowLayout->addWidget(row.errorView);
        rowsLayout->addWidget(row.widget);
        rows.append(row);
    }
    // Rows keep their own height; the room they leave stays below them.
    rowsLayout->addStretch(1);
    // The scroll area owns the rows; replacing them deletes the previous set.
    scrollArea->setWidget(rowsWidget);

    checkStarted = true;
    // Once the page is on the screen: the rows show their busy state meanwhile.
    QTimer::singleShot(0, this, &PkgFinishPage::checkPackages);
}

void PkgFinishPage::checkPackages()
{
    const CPackageCheck::Result result = packageCheck->check(packages);

    QVector<Row> ordered;
    for (const int i : result.order) {
        Row row = rows.at(i);
        row.check = result.packages.at(i);
        row.progressBar->hide();
        row.verdictLabel->setFullText(row.check.text);
        if (row.check.verdict == CPackageCheck::Verdict::Refused)
            row.verdictLabel->setStyleSheet(QStringLiteral("color: darkred"));
        ordered.append(row);
    }
    rows = ordered;
    QStringList verdicts;
    for (const Row &row : qAsConst(rows))
        verdicts << QStringLiteral("%1: %2").arg(fileOf(row), row.check.text);
    CRunLog::record(CRunLog::entry(QStringLiteral("check, in the order of installation:"),
                                   verdicts.join(QLatin1Char('\n'))));
    // Rows are shown in the order they will run.
    auto *rowsLayout = qobject_cast<QVBoxLayout *>(scrollArea->widget()->layout());
    for (const Row &row : qAsConst(rows))
        rowsLayout->removeWidget(row.widget);
    for (int i = 0; i < rows.size(); ++i)
        rowsLayout->insertWidget(i, rows.at(i).widget);

    checkDone = true;
    emit completeChanged();
}

bool PkgFinishPage::isComplete() const
{
    return state == RunState::Ended || (state == RunState::NotStarted && checkDone);
}

bool PkgFinishPage::finish(int &exitStatus)
{
    if (state == RunState::Ended) return true;
    if (state == RunState::Running || !checkDone) return false;

    state = RunState::Running;
    emit completeChanged(); // the wizard disables the finish button
    QWizard *owner = wizard();
    if (owner) {
        // The option, not hide(): the wizard shows its buttons anew whenever it updates them.
        owner->setOption(QWizard::NoCancelButton, true);
        owner->setButtonText(QWizard::FinishButton, tr("Выход"));
    }
    // Rows of fixed height: a bar shown inside one lays out that row alone, not every row. The
    // width stays free, so the rows follow the list when its scroll bar comes.
    for (const Row &row : qAsConst(rows)) {
        if (row.widget->isVisible()) row.widget->setFixedHeight(row.widget->height());
    }
    for (runningRow = 0; runningRow < rows.size(); ++runningRow)
        runRow(rows[runningRow], exitStatus);
    runningRow = -1;
    state = RunState::Ended;
    emit completeChanged();
    return false;
}

void PkgFinishPage::scrollToRow(const Row &row)
{
    // A row out of view comes to the top of the list, so the list moves a screenful at a time
    // rather than row by row: each move repaints all of it.
    // An error view just shown has changed the row's height: settle the layouts first.
    row.widget->layout()->activate();
    scrollArea->widget()->layout()->activate();
    QScrollBar *scrollBar = scrollArea->verticalScrollBar();
    const QRect place = row.widget->geometry();
    if (place.top() < scrollBar->value() ||
        place.bottom() >= scrollBar->value() + scrollArea->viewport()->height())
        scrollBar->setValue(place.top());
}

void PkgFinishPage::showOutput(const QString &text)
{
    if (runningRow < 0) return;
    Row &row = rows[runningRow];
    row.output += row.terminal.filter(text);
    // Only the last lines are kept, and of an endless line only its end; an unfinished line (a
    // prompt, say) counts as the last one.
    QStringList lines = row.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines = lines.mid(qMax(0, lines.size() - OutputLines));
    const int longest = 4096;
    for (QString &line : lines) {
        if (line.size() > longest) line = line.right(longest);
    }
    const bool lineEnded = row.output.endsWith(QLatin1Char('\n'));
    const QString shown = lines.join(QLatin1Char('\n'));
    row.outputLabel->setFullText(shown);
    row.output = lineEnded ? shown + QLatin1Char('\n') : shown;
}

const QString &PkgFinishPage::fileOf(const Row &row) const
{
    return packages.at(row.package).file;
}

QString PkgFinishPage::unmetNeed(const Row &row) const
{
    // A package that only ticked ones could give it, all of which failed, would be left
    // half-installed by the tool: it is refused instead.
    for (const QVector<int> &group : row.check.needs) {
        QStringList failedNames;
        for (const Row &other : rows) {
            if (group.contains(other.package) && other.failed)
                failedNames << other.check.displayName;
        }
        if (failedNames.size() == group.size())
            return tr("не установлен нужный пакет %1").arg(failedNames.join(tr(" или ")));
    }
    return QString();
}

bool PkgFinishPage::askReplace(const Row &row, const QString &name, const QString &version)
{
    QMessageBox box(QMessageBox::Question, name,
                    tr("Уже установлен пакет <b>%1 %2</b>, заменить?")
                        .arg(name.toHtmlEscaped(), version.toHtmlEscaped()),
                    QMessageBox::Yes | QMessageBox::No, wizard());
    const QString note = CPackageCheck::versionNote(row.check);
    // Markup in a paragraph of its own, so that a version is shown as the text it is.
    if (!note.isEmpty())
        box.setInformativeText(QStringLiteral("<p>%1</p>").arg(note.toHtmlEscaped()));
    // Going back to an older version is not what Return should do.
    const bool older =
        row.check.installed && row.check.comparison == CCheckReport::Comparison::Older;
    box.setDefaultButton(older ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void PkgFinishPage::failRow(Row &row, int status, const QString &errorText, int &exitStatus)
{
    CRunLog::record(CRunLog::entry(
        QStringLiteral("failed with status %1: %2").arg(status).arg(fileOf(row)), errorText));
    row.failed = true;
    exitStatus = status;
    QProgressBar *progressBar = row.progressBar;
    progressBar->setRange(0, 1);
    progressBar->setStyleSheet(QStringLiteral("background:white"));
    progressBar->setValue(0);
    progressBar->setStyle(outcomeStyle);
    progressBar->setFormat(tr("Не выполнено"));
    progressBar->show();
    row.errorView->setPlainText(errorText);
    // The row grows by its error view.
    row.widget->setMinimumHeight(0);
    row.widget->setMaximumHeight(QWIDGETSIZE_MAX);
    row.errorView->show();
    scrollToRow(row);
}

void PkgFinishPage::runRow(Row &row, int &exitStatus)
{
    // Never handed to the tool: what it would leave is a half-installed package.
    if (row.check.verdict == CPackageCheck::Verdict::Refused) {
        failRow(row, CPackageInstaller::RefusedStatus, row.check.reason, exitStatus);
        return;
    }
    const QString unmet = unmetNeed(row);
    if (!unmet.isEmpty()) {
        failRow(row, CPackageInstaller::RefusedStatus, unmet, exitStatus);
        return;
    }

    QProgressBar *progressBar = row.progressBar;
    // Set while hidden, so the bar is painted once when shown: during the run every paint costs
    // more than it seems, as each fork of a tool makes the next write to each page a fault.
    progressBar->setRange(0, 0);
    progressBar->setValue(1); // a busy indicator
    progressBar->show();
    row.output.clear();
    row.terminal = CTerminalText();
    row.outputLabel->setFullText(QString());
    row.outputLabel->show();
    scrollToRow(row);

    const CPackageInstaller::Outcome outcome = packageInstaller->install(
        row.check.copy, row.check.version,
        [this, &row, progressBar](const QString &name, const QString &version) {
            progressBar->setRange(0, 1);
            progressBar->setValue(0);
            const bool replace = askReplace(row, name, version);
            progressBar->setRange(0, 0);
            return replace;
        });

    row.outputLabel->hide();
    row.output.clear();
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    switch (outcome.result) {
    case CPackageInstaller::Result::Installed:
        CRunLog::record(QStringLiteral("installed: ") + fileOf(row));
        break;
    case CPackageInstaller::Result::Kept:
        CRunLog::record(QStringLiteral("kept as installed: ") + fileOf(row));
        progressBar->setStyle(outcomeStyle);
        progressBar->setFormat(tr("Уже установлен"));
        break;
    case CPackageInstaller::Result::Failed:
        failRow(row, outcome.status, outcome.errorText, exitStatus);
        break;
    case CPackageInstaller::Result::Skipped:
        failRow(row, CPackageInstaller::RefusedStatus, outcome.errorText, exitStatus);
        break;
    }
}
