#ifndef PKGSTARTPAGE_H
#define PKGSTARTPAGE_H

#include "package/cpackagelist.h"

#include <QString>
#include <QVector>
#include <QWizardPage>

class QCheckBox;
class QLabel;

// Package mode's first page: one ticked box per package of the offer file. The ticked packages
// are what the run installs; the package list file in the hand-over folder is kept equal to them
// for whatever runs after this program.
class PkgStartPage : public QWizardPage
{
    Q_OBJECT

public:
    // The width of the list of boxes, in pixels.
    static constexpr int ListWidth = 465;

    // An empty `offerFile` means the command line named none.
    explicit PkgStartPage(const QString &offerFile, QWidget *parent = nullptr);

    // Next is offered while at least one box is ticked (or when nothing was offered at all).
    bool isComplete() const override;

    // The ticked packages, in offer order.
    QVector<CPackageList::Entry> tickedPackages() const;
    // Whether the offer file could not be read (none named, missing, unreadable, a folder).
    bool offerFailed() const { return offerUnread; }
    // Whether every offer line was offered and the package list file holds the ticked packages.
    bool handedOnWhole() const { return refusedLines == 0 && !listWriteFailed; }

public slots:
    // Rewrites the package list file from the current ticks.
    void writeToFile();
    // Whether any box is ticked; tells the wizard to update its Next button.
    bool checkValid();

    // `path` as the page's message boxes name it: shortened in the middle where it is long, so that
    // a box never grows past the screen.
    QString shortened(const QString &path) const;

private:
    void showLater(const QString &text);

    // One box for each offered package; its caption as written in the offer, which the box
    // shows as plain text.
    struct Offered {
        QCheckBox *box;
        CPackageList::Entry entry;
    };

    QVector<Offered> offered;
    QLabel *listLabel;
    bool offerUnread = false;
    int refusedLines = 0;
    // Set while the package list file cannot be written, so that the operator is told once.
    bool listWriteFailed = false;
};

#endif // PKGSTARTPAGE_H
