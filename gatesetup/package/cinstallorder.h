#ifndef CINSTALLORDER_H
#define CINSTALLORDER_H

#include <QVector>

// The order in which the ticked packages are installed, one after another: each after the
// ticked packages it needs, and otherwise in offer order. Packages that need each other in a
// circle cannot all come after each other; they keep their offer order among themselves.
class CInstallOrder
{
public:
    struct Result {
        QVector<int> order;           // every package once, in the order of installation
        QVector<QVector<int>> cycles; // packages that need each other in a circle, in offer order
    };

    // Packages are numbered from 0 in offer order; `before[i]` names the packages that package i
    // needs installed first. Numbers out of range are ignored.
    static Result order(const QVector<QVector<int>> &before);
};

#endif // CINSTALLORDER_H
