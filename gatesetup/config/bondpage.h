#ifndef BONDPAGE_H
#define BONDPAGE_H

#include "config/cnetworkcheck.h"

#include <QList>
#include <QMultiMap>
#include <QString>
#include <QStringList>
#include <QWizardPage>

class CXmlHandler;
class FindingsLabel;
class QLabel;
class QLineEdit;
class QTextEdit;

// Shows and edits one bonded interface of the interface settings store: address, netmask,
// gateway and additional lines. Every change goes straight into the store's interface map and
// the store rewrites its file; the page keeps no copy. When the file holds no such interface the
// page says so and its fields are read-only, so nothing typed goes nowhere. Below the fields it
// shows the network check's findings on the interface. Bond0Page and Bond1Page differ only by
// the Interface row they pass in.
class BondPage : public QWizardPage
{
    Q_OBJECT

public:
    int nextId() const override;

    // Puts the interface's fields, as they stand, into the check's settings.
    void networkValues(CNetworkCheck::Settings &settings) const;
    // Shows the findings that concern the interface's fields.
    void showFindings(const QVector<CNetworkCheck::Finding> &findings);

signals:
    // The address, netmask or gateway field changed.
    void addressesEdited();

protected:
    struct Interface {
        int nextId;
        const char *subtitle; // translated in the BondPage context
        int mapIndex;         // position in the store's interface list
    };

    // What tells the twins apart; BondPage's own table.
    static const Interface bond0;
    static const Interface bond1;

    BondPage(const Interface &interface, CXmlHandler *handler, QWidget *parent);

private slots:
    void slotSetIP(const QString &text);
    void slotSetMask(const QString &text);
    void slotSetGateWay(const QString &text);
    void slotSetAdditionalParameters();

private:
    void load();
    // The page's interface map, or null when the store read too few interfaces.
    QMultiMap<QString, QString> *interfaceMap() const;
    // One of the three address fields: its map key, the keyword of its line, and the line the
    // next value goes into (the file's, with its blanks, or the last one written).
    struct Line {
        QString key;
        QString keyword;
        QLabel *label = nullptr;
        QLineEdit *edit = nullptr;
        QString line;
    };
    // Shows the value word of `field`'s line; a line the field cannot show as one value is shown
    // whole, read-only, and its reason is added to `notes`.
    void showLine(Line &field, const QMultiMap<QString, QString> &map, QStringList &notes);
    // Puts `text` as the value word into `field`'s line; an empty one removes the line.
    void storeValue(Line &field, const QString &text);

    const Interface iface;
    CXmlHandler *handler;
    QLabel *ipAddressLabel;
    QLineEdit *ipAddressEdit;
    QLabel *netmaskLabel;
    QLineEdit *netmaskEdit;
    QLabel *additionalParametersLabel;
    QTextEdit *additionalParametersEdit;
    QLabel *gatewayLabel;
    QLineEdit *gatewayEdit;
    QLabel *noSettingsLabel;
    FindingsLabel *findingsLabel;
    QList<QMultiMap<QString, QString> *> *list = nullptr;
    Line address, netmask, gateway;
};

#endif // BONDPAGE_H
