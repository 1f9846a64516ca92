#ifndef CBOXRECORDER_H
#define CBOXRECORDER_H

#include <QObject>

// Records in the run log every message box the program shows, with its title and texts, and the
// button that closed it. It watches the whole application, so that no box of any class, Qt's own
// included, can be left out by a call site that forgot to record it.
class CBoxRecorder : public QObject
{
    Q_OBJECT

public:
    explicit CBoxRecorder(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif // CBOXRECORDER_H
