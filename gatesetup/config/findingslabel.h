#ifndef FINDINGSLABEL_H
#define FINDINGSLABEL_H

#include "config/cnetworkcheck.h"

#include <QLabel>
#include <QVector>

class QAction;
class QLineEdit;

// Below a settings page's fields: one line for each finding of the network check that concerns
// the page, and a warning mark in each field concerned, the field's findings as its tool tip.
// Hidden while there is none, so a page without findings looks as it always did. It only shows:
// no box, nothing the operator must answer while typing.
class FindingsLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FindingsLabel(QWidget *parent = nullptr);

    // `edit` shows the check's field `place`.
    void addField(const CNetworkCheck::Place &place, QLineEdit *edit);

    // Shows those of `findings` that concern one of the fields added.
    void setFindings(const QVector<CNetworkCheck::Finding> &findings);

    // `text` with a break opportunity (U+200B) inside every run of more than 32 characters
    // without a blank, so that a long value wraps in the fixed-size window instead of widening
    // it past the screen.
    static QString breakable(const QString &text);

private:
    struct Field {
        CNetworkCheck::Place place;
        QLineEdit *edit;
        QAction *mark; // made on the first finding of the field
    };

    QVector<Field> fields;
};

#endif // FINDINGSLABEL_H
