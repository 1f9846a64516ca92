#include "package/pkgfinishpage.h"

#include "package/cpackageinstaller.h"
#include "elidedlabel.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWizard>

PkgFinishPage::PkgFinishPage(QWidget *parent)
    : QWizardPage(parent), scrollArea(new QScrollArea),
      packageInstaller(new CPackageInstaller(this)),
      outcomeStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    connect(packageInstaller, &CPackageInstaller::outputArrived, this, &PkgFinishPage::showOutput);
    // One style object for every finished bar, owned here.
    if (outcomeStyle) outcomeStyle->setParent(this);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    scrollArea->setFixedWidth(465);
    auto *pageLayout = new QVBoxLayout;
    pageLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    pageLayout->addWidget(scrollArea);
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

    rows.clear();
    auto *rowsWidget = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rowsWidget);
    rowsLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    for (const CPackageList::Entry &entry : qAsConst(packages)) {
        Row row;
        row.file = entry.file;
        // Each row is a widget of its own, so a change inside it lays out that row only.
        row.widget = new QWidget;
        auto *rowLayout = new QVBoxLayout(row.widget);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *captionLabel = new ElidedLabel(entry.caption);
        captionLabel->setAlignment(Qt::AlignCenter);
        auto *fileLabel = new ElidedLabel(entry.file);
        fileLabel->setAlignment(Qt::AlignCenter);
        QFont bold = fileLabel->font();
        bold.setWeight(QFont::Bold);
        fileLabel->setFont(bold);
        row.progressBar = new QProgressBar;
        row.progressBar->setRange(0, 0);
        row.progressBar->setValue(0);
        row.progressBar->setTextVisible(true);
        // The bar and the output keep their place while hidden, so showing them moves no later
        // row.
        QSizePolicy keepPlace = row.progressBar->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        row.progressBar->setSizePolicy(keepPlace);
        row.progressBar->hide();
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
        row.errorView->hide();

        rowLayout->addWidget(captionLabel);
        rowLayout->addWidget(fileLabel);
        rowLayout->addWidget(row.progressBar);
        rowLayout->addWidget(row.outputLabel);
        rowLayout->addWidget(row.errorView);
        rowsLayout->addWidget(row.widget);
        rows.append(row);
    }
    // The scroll area owns the rows; replacing them deletes the previous set.
    scrollArea->setWidget(rowsWidget);
}

bool PkgFinishPage::isComplete() const
{
    return state != RunState::Running;
}

bool PkgFinishPage::finish(int &exitStatus)
{
    if (state == RunState::Ended) return true;
    if (state == RunState::Running) return false;

    state = RunState::Running;
    emit completeChanged(); // the wizard disables the finish button
    QWizard *owner = wizard();
    if (owner) {
        // The option, not hide(): the wizard shows its buttons anew whenever it updates them.
        owner->setOption(QWizard::NoCancelButton, true);
        owner->setButtonText(QWizard::FinishButton, tr("Выход"));
    }
    // Rows of fixed size: a bar shown inside one lays out that row alone, not every row.
    for (const Row &row : qAsConst(rows)) {
        if (row.widget->isVisible()) row.widget->setFixedSize(row.widget->size());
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
    // Plain text: a carriage return (a tool redrawing its line) starts a new line, a tab is a
    // blank, other control characters are dropped.
    row.output.reserve(row.output.size() + text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            row.output += QLatin1Char('\n');
        else if (c == QLatin1Char('\t'))
            row.output += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control)
            row.output += c;
    }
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

void PkgFinishPage::runRow(Row &row, int &exitStatus)
{
    QProgressBar *progressBar = row.progressBar;
    // Set while hidden, so the bar is painted once when shown: during the run every paint costs
    // more than it seems, as each fork of a tool makes the next write to each page a fault.
    progressBar->setValue(1); // still a busy indicator: the range is 0 to 0
    progressBar->show();
    row.output.clear();
    row.outputLabel->setFullText(QString());
    row.outputLabel->show();
    scrollToRow(row);

    const CPackageInstaller::Outcome outcome = packageInstaller->install(
        row.file, [this, progressBar](const QString &name, const QString &version) {
            progressBar->setRange(0, 1);
            progressBar->setValue(0);
            const QString question = tr("Уже установлен пакет <b>%1 %2</b>, заменить?")
                                         .arg(name.toHtmlEscaped(), version.toHtmlEscaped());
            const bool replace =
                QMessageBox::question(wizard(), name, question,
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
            progressBar->setRange(0, 0);
            return replace;
        });

    row.outputLabel->hide();
    row.output.clear();
    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    switch (outcome.result) {
    case CPackageInstaller::Result::Installed:
        break;
    case CPackageInstaller::Result::Kept:
        progressBar->setStyle(outcomeStyle);
        progressBar->setFormat(tr("Уже установлен"));
        break;
    case CPackageInstaller::Result::Failed:
        exitStatus = outcome.status;
        progressBar->setStyleSheet(QStringLiteral("background:white"));
        progressBar->setValue(0);
        progressBar->setStyle(outcomeStyle);
        progressBar->setFormat(tr("Не выполнено"));
        row.errorView->setPlainText(outcome.errorText);
        // The row grows by its error view.
        row.widget->setMinimumSize(0, 0);
        row.widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        row.errorView->show();
        scrollToRow(row);
        break;
    }
}
