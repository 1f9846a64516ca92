#include "pkgfinishpage.h"

#include "cpackageinstaller.h"
#include "cpackagelist.h"

#include <QAbstractButton>
#include <QDebug>
#include <QLabel>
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

void PkgFinishPage::initializePage()
{
    setTitle(tr("<b>Установка пакетов</b>"));
    setPixmap(QWizard::WatermarkPixmap, QPixmap(QStringLiteral(":/images/watermark.png")));

    rowWidgets.clear();
    progressBars.clear();
    errorViews.clear();
    packageFiles.clear();
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    QVector<CPackageList::Entry> entries;
    QString error;
    if (!CPackageList::readList(&entries, &error)) qDebug() << "package list not read:" << error;
    for (const CPackageList::Entry &entry : qAsConst(entries)) {
        // Each row is a widget of its own, so a change inside it lays out that row only.
        auto *row = new QWidget;
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *captionLabel = new QLabel(entry.caption);
        captionLabel->setAlignment(Qt::AlignCenter);
        captionLabel->setTextFormat(Qt::PlainText);
        auto *fileLabel = new QLabel(entry.file);
        fileLabel->setAlignment(Qt::AlignCenter);
        fileLabel->setTextFormat(Qt::PlainText);
        QFont bold = fileLabel->font();
        bold.setWeight(QFont::Bold);
        fileLabel->setFont(bold);
        auto *progressBar = new QProgressBar;
        progressBar->setRange(0, 0);
        progressBar->setValue(0);
        progressBar->setTextVisible(true);
        // The bar's place is kept while it is hidden, so showing it moves no later row.
        QSizePolicy keepPlace = progressBar->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        progressBar->setSizePolicy(keepPlace);
        progressBar->hide();
        auto *errorView = new QTextEdit;
        errorView->setReadOnly(true);
        errorView->hide();

        rowLayout->addWidget(captionLabel);
        rowLayout->addWidget(fileLabel);
        rowLayout->addWidget(progressBar);
        rowLayout->addWidget(errorView);
        rowsLayout->addWidget(row);
        rowWidgets.append(row);
        progressBars.append(progressBar);
        errorViews.append(errorView);
        packageFiles.append(entry.file);
    }
    // The scroll area owns the rows; replacing them deletes the previous set.
    scrollArea->setWidget(rows);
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
    for (QWidget *rowWidget : qAsConst(rowWidgets)) {
        if (rowWidget->isVisible()) rowWidget->setFixedSize(rowWidget->size());
    }
    for (int row = 0; row < progressBars.size(); ++row)
        runRow(row, exitStatus);
    state = RunState::Ended;
    emit completeChanged();
    return false;
}

void PkgFinishPage::scrollToRow(int row)
{
    // A row out of view comes to the top of the list, so the list moves a screenful at a time
    // rather than row by row: each move repaints all of it.
    QWidget *rowWidget = rowWidgets.at(row);
    // An error view just shown has changed the row's height: settle the layouts first.
    rowWidget->layout()->activate();
    scrollArea->widget()->layout()->activate();
    QScrollBar *scrollBar = scrollArea->verticalScrollBar();
    const QRect place = rowWidget->geometry();
    if (place.top() < scrollBar->value() ||
        place.bottom() >= scrollBar->value() + scrollArea->viewport()->height())
        scrollBar->setValue(place.top());
}

void PkgFinishPage::runRow(int row, int &exitStatus)
{
    QProgressBar *progressBar = progressBars.at(row);
    // Set while hidden, so the bar is painted once when shown: during the run every paint costs
    // more than it seems, as each fork of a tool makes the next write to each page a fault.
    progressBar->setValue(1); // still a busy indicator: the range is 0 to 0
    progressBar->show();
    scrollToRow(row);

    const CPackageInstaller::Outcome outcome = packageInstaller->install(
        packageFiles.at(row), [this, progressBar](const QString &name, const QString &version) {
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

    progressBar->setRange(0, 1);
    progressBar->setValue(1);
    switch (outcome.result) {
    case CPackageInstaller::Result::Installed:
        break;
    case CPackageInstaller::Result::Kept:
        progressBar->setStyle(outcomeStyle);
        progressBar->setFormat(tr("Уже установлен"));
        break;
    case CPackageInstaller::Result::Failed: {
        exitStatus = outcome.status;
        progressBar->setStyleSheet(QStringLiteral("background:white"));
        progressBar->setValue(0);
        progressBar->setStyle(outcomeStyle);
        progressBar->setFormat(tr("Не выполнено"));
        QTextEdit *errorView = errorViews.at(row);
        errorView->setPlainText(outcome.errorText);
        // The row grows by its error view.
        rowWidgets.at(row)->setMinimumSize(0, 0);
        rowWidgets.at(row)->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        errorView->show();
        scrollToRow(row);
        break;
    }
    }
}
