#ifndef CCHECKREPORT_H
#define CCHECKREPORT_H

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// What a package checker (gatesetup-debcheck, gatesetup-rpmcheck) says about the files it was
// given, read from its output: one fact a line, tab-separated fields, the files named by their
// index in the checker's arguments. Lines that are not understood, and indexes outside the
// files, are ignored: the output is data, never trusted further than that.
class CCheckReport
{
public:
    enum class Comparison { Newer, Same, Older };

    struct File {
        bool described = false; // the checker read the package
        QString name;
        QString version;
        QString architecture;
        bool installed = false;
        QString installedVersion;
        Comparison comparison = Comparison::Same; // of version against installedVersion
        // Why it cannot be installed; empty when it can.
        QStringList missing;                     // dependencies nothing meets
        QStringList conflicts;                   // packages it conflicts with
        QVector<QPair<QString, QString>> breaks; // installed package, its dependency
        QString badArchitecture;                 // the package's, when the node has no use for it
        QString nodeArchitectures;
        QVector<QPair<int, QString>> refusedNeeds; // a refused ticked file it needs, the dependency
        // Installed packages that the transaction removes for it, and those whose files it takes
        // over; one the node cannot do without refuses the file.
        struct Victim {
            QString package;
            bool essential = false;
        };
        QVector<Victim> removes;
        QVector<Victim> takesOver;
        QVector<QPair<QString, QString>> fileConflicts; // owning package, path
        int sameAs = -1;          // an earlier ticked file of the same package
        QStringList unconfigured; // needed packages that are only unpacked on the node
        QString corrupt;          // why the file fails its digest or signature check
        // Why it could not be checked: in the package library's words, or as a code of the
        // checker's own (checkreport.h).
        QString undecided;
        QString undecidedCode;
        QVector<int> after;          // ticked files that meet one of its dependencies
        QVector<QVector<int>> needs; // groups of ticked files of which one must be installed first

        bool refused() const;
    };

    QVector<File> files;
    // The transaction of the accepted files as the package system plans it: the files in the
    // order it unpacks them, the installed packages it removes that no file was named for, or
    // why it refuses them all.
    QVector<int> order;
    QStringList otherRemoves;
    QString transactionError;
    // Why nothing could be checked, in the library's words or as a checker's code.
    QString error;
    QString errorCode;

    static CCheckReport parse(const QByteArray &report, int fileCount);
};

#endif // CCHECKREPORT_H
