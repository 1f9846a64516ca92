#ifndef NTPPAGE_H
#define NTPPAGE_H

#include "config/cnetworkcheck.h"

#include <QMap>
#include <QString>
#include <QWizardPage>

class CXmlNtpHandler;
class FindingsLabel;
class QLabel;
class QLineEdit;
class QTextEdit;

// Shows and edits the time server and the additional lines of the time-sync settings store.
// For one server the page keeps two lines up to date, the server line and its access
// restriction; the operator types only the address. Every change goes straight into the
// store's settings map and the store rewrites its file; the page keeps no copy. When the file
// holds no settings at all the page says so and its fields are read-only, so nothing typed goes
// nowhere. Below the server field it shows the network check's findings on the time server.
class NtpPage : public QWizardPage
{
    Q_OBJECT

public:
    explicit NtpPage(CXmlNtpHandler *handler, QWidget *parent = nullptr);

    int nextId() const override;

    // Puts the server field, as it stands, into the check's settings.
    void networkValues(CNetworkCheck::Settings &settings) const;
    // Shows the findings that concern the server field.
    void showFindings(const QVector<CNetworkCheck::Finding> &findings);

signals:
    // The server field changed.
    void addressesEdited();

private slots:
    void slotSetIP(const QString &text);
    void slotSetAdditionalParameters();

private:
    void load();
    // The settings map, or null when it held no entry at all when the page was built (the
    // store read nothing, so it would not write either).
    QMultiMap<QString, QString> *usableMap() const;

    QLabel *noSettingsLabel;
    QLabel *serverLabel;
    QLineEdit *serverEdit;
    FindingsLabel *findingsLabel;
    QLabel *additionalParametersLabel;
    QTextEdit *additionalParametersEdit;
    CXmlNtpHandler *handler;
    QMultiMap<QString, QString> *map;
    bool usable = false;
    // The server and restrict lines the next address goes into: the file's, with their options,
    // or the last ones written.
    QString serverLine;
    QString restrictLine;
};

#endif // NTPPAGE_H
