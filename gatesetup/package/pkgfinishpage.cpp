#include "package/pkgfinishpage.h"

#include "crunlog.h"
#include "cwizardimages.h"
#include "elidedlabel.h"
#include "package/cpackageinstaller.h"

#include <QAbstractButton>
#include <QLabel>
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
    : QWizardPage(parent), scrollArea(new QScrollArea), summaryLabel(new QLabel),
      packageInstaller(new CPackageInstaller(this)), packageCheck(new CPackageCheck(this)),
      outcomeStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    connect(packageInstaller, &CPackageInstaller::outputArrived, this, &PkgFinishPage::showOutput);
    connect(packageInstaller, &CPackageInstaller::progress, this, &PkgFinishPage::showProgress);
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    summaryLabel->hide();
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
    pageLayout->addWidget(summaryLabel);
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
    setPixmap(QWizard::WatermarkPixmap, CWizardImages::pixmap(CWizardImages::Watermark));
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
        // A verdict wraps: its key words must never be elided away.
        row.verdictLabel = new QLabel(tr("проверка…"));
        row.verdictLabel->setObjectName(QStringLiteral("verdictLabel"));
        row.verdictLabel->setTextFormat(Qt::PlainText);
        row.verdictLabel->setWordWrap(true);
        row.verdictLabel->setAlignment(Qt::AlignCenter);
        QSizePolicy wrapped = row.verdictLabel->sizePolicy();
        wrapped.setHorizontalPolicy(QSizePolicy::Ignored);
        row.verdictLabel->setSizePolicy(wrapped);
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
    checkResult = packageCheck->check(packages);
    for (Row &row : rows)
        row.progressBar->hide();
    showVerdicts();
    checkDone = true;
    emit completeChanged();
}

const CPackageCheck::Package &PkgFinishPage::checkOf(const Row &row) const
{
    return checkResult.packages.at(row.package);
}

void PkgFinishPage::showVerdicts()
{
    QStringList verdicts;
    for (Row &row : rows) {
        const CPackageCheck::Package &check = checkOf(row);
        if (row.outcome != Outcome::Pending) continue;
        row.verdictLabel->setText(check.text);
        row.verdictLabel->setStyleSheet(check.verdict == CPackageCheck::Verdict::Refused
                                            ? QStringLiteral("color: darkred")
                                            : QString());
        verdicts << QStringLiteral("%1: %2").arg(fileOf(row), check.text);
    }
    CRunLog::record(CRunLog::entry(QStringLiteral("check:"), verdicts.join(QLatin1Char('\n'))));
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

    // Every question before anything runs; then what runs is what was checked last.
    askReplaceQuestions();
    if (askRemovals()) {
        packageCheck->recheck(checkResult);
        showVerdicts();
    }
    int status = 0;
    for (Row &row : rows) {
        const CPackageCheck::Package &check = checkOf(row);
        if (row.outcome == Outcome::Pending && check.verdict == CPackageCheck::Verdict::Refused)
            failRow(row, check.reason);
    }
    // Rows of fixed height: a bar shown inside one lays out that row alone, not every row. The
    // width stays free, so the rows follow the list when its scroll bar comes.
    for (const Row &row : qAsConst(rows)) {
        if (row.widget->isVisible() && row.outcome == Outcome::Pending)
            row.widget->setFixedHeight(row.widget->height());
    }
    runTransaction(CPackageInstaller::Kind::Deb, status);
    runTransaction(CPackageInstaller::Kind::Rpm, status);
    for (const Row &row : qAsConst(rows)) {
        if (row.outcome == Outcome::Failed && status == 0) status = FailedStatus;
    }
    if (status != 0) exitStatus = status;
    showSummary();
    state = RunState::Ended;
    emit completeChanged();
    return false;
}

void PkgFinishPage::askReplaceQuestions()
{
    // In the order of installation: the .deb files as the package system plans them, then the
    // .rpm files (rpm tells no plan); the offer's order otherwise.
    QVector<int> order;
    QVector<bool> placed(rows.size(), false);
    for (const QString &planned : qAsConst(checkResult.debOrder)) {
        const QString name = planned.section(QLatin1Char(':'), 0, 0);
        for (int r = 0; r < rows.size(); ++r) {
            const CPackageCheck::Package &check = checkOf(rows.at(r));
            if (!placed.at(r) && check.kind == CPackageInstaller::Kind::Deb &&
                check.name.section(QLatin1Char(':'), 0, 0) == name) {
                order << r;
                placed[r] = true;
            }
        }
    }
    for (int r = 0; r < rows.size(); ++r) {
        if (!placed.at(r)) order << r;
    }
    bool changed = false;
    for (const int r : qAsConst(order)) {
        Row &row = rows[r];
        CPackageCheck::Package &check = checkResult.packages[row.package];
        if (row.outcome != Outcome::Pending || check.verdict == CPackageCheck::Verdict::Refused ||
            check.copy.isEmpty())
            continue;
        // Only what the check found installed is asked about, or what it could not tell; a file
        // the check could not read is named by its tool, so that it is asked about too.
        const bool told = check.verdict == CPackageCheck::Verdict::Installable;
        if (told && !check.installed) continue;
        if (check.name.isEmpty())
            check.name = packageInstaller->packageName(check.kind, check.copy);
        // The tool's own word on what is installed, as the question shows it.
        const QString versionLine = packageInstaller->installedVersionLine(check.kind, check.name);
        if (versionLine.isEmpty()) continue;
        scrollToRow(row);
        if (askReplace(row, check.name, versionLine)) {
            // What the operator agreed to: the same or an older version goes in too.
            check.installed = true;
            continue;
        }
        check.inSet = false;
        keepRow(row);
        changed = true;
    }
    // A package that needs the new version of one kept is refused now, naming it.
    if (changed) {
        packageCheck->recheck(checkResult);
        showVerdicts();
    }
}

bool PkgFinishPage::askRemovals()
{
    QStringList removed = checkResult.otherRemoves;
    QStringList takenOver;
    for (const Row &row : qAsConst(rows)) {
        const CPackageCheck::Package &check = checkOf(row);
        if (row.outcome != Outcome::Pending || !check.inSet ||
            check.verdict == CPackageCheck::Verdict::Refused)
            continue;
        for (const QString &name : check.removes) {
            if (!removed.contains(name)) removed << name;
        }
        for (const QString &name : check.takesOver) {
            if (!takenOver.contains(name)) takenOver << name;
        }
    }
    if (removed.isEmpty() && takenOver.isEmpty()) return false;
    QStringList lines;
    if (!removed.isEmpty())
        lines << tr("Будут удалены установленные пакеты: %1.")
                     .arg(removed.join(QStringLiteral(", ")));
    if (!takenOver.isEmpty())
        lines << tr("Будут заменены файлы пакетов: %1.").arg(takenOver.join(QStringLiteral(", ")));
    QMessageBox box(QMessageBox::Question, tr("Удаление пакетов"),
                    lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + tr("Продолжить?"),
                    QMessageBox::Yes | QMessageBox::No, wizard());
    box.setTextFormat(Qt::PlainText);
    // Removing what the node has is not what Return should do.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes) {
        checkResult.removalsAgreed = true;
        return false;
    }
    // The packages that would remove or take over leave the set; the rest is judged again.
    for (Row &row : rows) {
        CPackageCheck::Package &check = checkResult.packages[row.package];
        if (row.outcome != Outcome::Pending || !check.inSet ||
            (check.removes.isEmpty() && check.takesOver.isEmpty()))
            continue;
        check.inSet = false;
        QStringList why;
        for (const QString &name : qAsConst(check.removes))
            why << tr("удалил бы пакет %1").arg(name);
        for (const QString &name : qAsConst(check.takesOver))
            why << tr("заменил бы файлы пакета %1").arg(name);
        failRow(row, tr("Не установлен: %1 (отказ оператора)").arg(why.join(QStringLiteral("; "))));
    }
    return true;
}

void PkgFinishPage::runTransaction(CPackageInstaller::Kind kind, int &status)
{
    const CPackageInstaller::Transaction transaction =
        CPackageCheck::transaction(checkResult, kind);
    if (transaction.items.isEmpty()) return;
    transactionRows.clear();
    for (const CPackageInstaller::Item &item : transaction.items) {
        for (int r = 0; r < rows.size(); ++r) {
            const CPackageCheck::Package &check = checkOf(rows.at(r));
            if (check.copy == item.copy && rows.at(r).outcome == Outcome::Pending)
                transactionRows << r;
        }
    }
    for (const int r : qAsConst(transactionRows)) {
        Row &row = rows[r];
        QProgressBar *progressBar = row.progressBar;
        // Set while hidden, so the bar is painted once when shown.
        progressBar->setRange(0, 100);
        progressBar->setValue(0);
        progressBar->show();
    }
    if (!transactionRows.isEmpty()) scrollToRow(rows.at(transactionRows.first()));

    terminal = CTerminalText();
    output.clear();
    const CPackageInstaller::Run run = packageInstaller->run(transaction);
    if (runningRow >= 0) rows[runningRow].outputLabel->hide();
    runningRow = -1;
    output.clear();
    if (run.locked) status = LockedStatus;
    for (int i = 0; i < transactionRows.size() && i < run.outcomes.size(); ++i) {
        Row &row = rows[transactionRows.at(i)];
        const CPackageInstaller::Outcome &outcome = run.outcomes.at(i);
        switch (outcome.result) {
        case CPackageInstaller::Result::Installed:
            installedRow(row, outcome.keptFiles);
            break;
        case CPackageInstaller::Result::Unconfigured:
            failRow(row, tr("Пакет оставлен ненастроенным.\n") + outcome.reason);
            break;
        case CPackageInstaller::Result::NotInstalled:
            failRow(row, outcome.reason);
            break;
        }
    }
    transactionRows.clear();
}

void PkgFinishPage::showProgress(int item, int percent)
{
    if (item < 0 || item >= transactionRows.size()) return;
    const int r = transactionRows.at(item);
    if (r != runningRow) {
        if (runningRow >= 0) rows[runningRow].outputLabel->hide();
        runningRow = r;
        Row &row = rows[r];
        row.outputLabel->setFullText(output.trimmed());
        row.outputLabel->show();
        scrollToRow(row);
    }
    QProgressBar *bar = rows[r].progressBar;
    if (percent > bar->value()) bar->setValue(percent);
}

void PkgFinishPage::showSummary()
{
    int installed = 0;
    int kept = 0;
    int failed = 0;
    const Row *firstFailed = nullptr;
    for (const Row &row : qAsConst(rows)) {
        if (row.outcome == Outcome::Installed) ++installed;
        if (row.outcome == Outcome::Kept) ++kept;
        if (row.outcome == Outcome::Failed) {
            ++failed;
            if (!firstFailed) firstFailed = &row;
        }
    }
    summaryLabel->setText(
        tr("Установлено %1, оставлено %2, не выполнено %3").arg(installed).arg(kept).arg(failed));
    summaryLabel->show();
    CRunLog::record(summaryLabel->text());
    if (firstFailed) scrollToRow(*firstFailed);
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
    output += terminal.filter(text);
    // Only the last lines are kept, and of an endless line only its end; an unfinished line (a
    // prompt, say) counts as the last one.
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines = lines.mid(qMax(0, lines.size() - OutputLines));
    const int longest = 4096;
    for (QString &line : lines) {
        if (line.size() > longest) line = line.right(longest);
    }
    const bool lineEnded = output.endsWith(QLatin1Char('\n'));
    const QString shown = lines.join(QLatin1Char('\n'));
    output = lineEnded ? shown + QLatin1Char('\n') : shown;
    if (runningRow >= 0) rows[runningRow].outputLabel->setFullText(shown);
}

const QString &PkgFinishPage::fileOf(const Row &row) const
{
    return packages.at(row.package).file;
}

bool PkgFinishPage::askReplace(const Row &row, const QString &name, const QString &version)
{
    QMessageBox box(QMessageBox::Question, name,
                    tr("Уже установлен пакет <b>%1 %2</b>, заменить?")
                        .arg(name.toHtmlEscaped(), version.toHtmlEscaped()),
                    QMessageBox::Yes | QMessageBox::No, wizard());
    const CPackageCheck::Package &check = checkOf(row);
    const QString note = CPackageCheck::versionNote(check);
    // Markup in a paragraph of its own, so that a version is shown as the text it is.
    if (!note.isEmpty())
        box.setInformativeText(QStringLiteral("<p>%1</p>").arg(note.toHtmlEscaped()));
    // Going back to an older version is not what Return should do.
    const bool older = check.installed && check.comparison == CCheckReport::Comparison::Older;
    box.setDefaultButton(older ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void PkgFinishPage::endRow(Row &row, const QString &verdict)
{
    // The row now says what became of its package, no longer what was planned; the place of the
    // tool's output goes.
    row.verdictLabel->setText(verdict);
    row.verdictLabel->setStyleSheet(
        row.outcome == Outcome::Failed ? QStringLiteral("color: darkred") : QString());
    QSizePolicy gone = row.outputLabel->sizePolicy();
    gone.setRetainSizeWhenHidden(false);
    row.outputLabel->setSizePolicy(gone);
    row.outputLabel->hide();
    row.widget->setMinimumHeight(0);
    row.widget->setMaximumHeight(QWIDGETSIZE_MAX);
}

void PkgFinishPage::keepRow(Row &row)
{
    CRunLog::record(QStringLiteral("kept as installed: ") + fileOf(row));
    row.outcome = Outcome::Kept;
    endRow(row, tr("оставлен установленный пакет"));
    QProgressBar *progressBar = row.progressBar;
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    progressBar->setStyle(outcomeStyle);
    progressBar->setFormat(tr("Уже установлен"));
    progressBar->show();
}

void PkgFinishPage::installedRow(Row &row, const QStringList &keptFiles)
{
    CRunLog::record(QStringLiteral("installed: ") + fileOf(row));
    row.outcome = Outcome::Installed;
    row.progressBar->setRange(0, 1);
    row.progressBar->setValue(1);
    // Pairs of the node's file that stayed and the package's new one beside it.
    QStringList notes{tr("установлен %1").arg(checkOf(row).version).trimmed()};
    for (int i = 0; i + 1 < keptFiles.size(); i += 2)
        notes << tr("оставлен изменённый файл %1; новый рядом: %2")
                     .arg(keptFiles.at(i), keptFiles.at(i + 1));
    endRow(row, notes.join(QLatin1Char('\n')));
    if (notes.size() > 1) {
        CRunLog::record(CRunLog::entry(QStringLiteral("kept changed configuration files:"),
                                       notes.mid(1).join(QLatin1Char('\n'))));
    }
}

void PkgFinishPage::failRow(Row &row, const QString &errorText)
{
    CRunLog::record(
        CRunLog::entry(QStringLiteral("not installed: %1").arg(fileOf(row)), errorText));
    row.outcome = Outcome::Failed;
    endRow(row, tr("не установлен"));
    QProgressBar *progressBar = row.progressBar;
    progressBar->setRange(0, 1);
    progressBar->setStyleSheet(QStringLiteral("background:white"));
    progressBar->setValue(0);
    progressBar->setStyle(outcomeStyle);
    progressBar->setFormat(tr("Не выполнено"));
    progressBar->show();
    row.errorView->setPlainText(errorText);
    row.errorView->show();
}
