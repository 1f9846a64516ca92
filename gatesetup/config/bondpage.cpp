/*
 * Builds the form for one bonded interface and ties its fields to that interface's map in the
 * store. The constructor creates the widgets, describes the three address fields as Line records,
 * then calls load(), which fills the form and connects the signals. From then on an address edit
 * runs through its slot to storeValue(), which changes the map, has the file written and emits
 * addressesEdited(). The additional lines take a shorter way of their own. networkValues() hands
 * the fields to the network check, and showFindings() brings its results back.
 */
#include "config/bondpage.h"

#include "config/addresspatterns.h"
#include "config/cxmlhandler.h"
#include "config/findingslabel.h"
#include "config/pagenotes.h"
#include "config/settingslines.h"
#include "pageids.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>

namespace
{

// One row of the grid: the label in column 0 and its buddy, an IPv4 address field, in column 1.
QLineEdit *addAddressRow(QGridLayout *grid, int row, const QString &labelText, const QString &name,
                         QLabel **label, QWidget *page)
{
    *label = new QLabel(labelText);
    (*label)->setObjectName(name + QStringLiteral("Label"));
    // Created without a parent: the page adopts it when the constructor sets the layout.
    auto *edit = new QLineEdit;
    edit->setObjectName(name + QStringLiteral("Edit"));
    // One shared expression: it is compiled once for the six fields, not once per field.
    static const QRegularExpression ipv4Address{QLatin1String(ipv4AddressRegExp)};
    // The validator limits typing, not setText(), so a stored value that is no IPv4 address can
    // still be shown.
    edit->setValidator(new QRegularExpressionValidator(ipv4Address, page));
    (*label)->setBuddy(edit);
    grid->addWidget(*label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

} // namespace

// The rows also set the page order: bond0 leads to bond1, and bond1 to the Ntp page. The subtitles
// are merely marked for translation here, because static data is set up before a translator can be
// installed; the constructor calls tr() on them.
const BondPage::Interface BondPage::bond0 = {
    PageId::Bond1,
    QT_TRANSLATE_NOOP("BondPage",
                      "<b><font size =\"+2\">Настройка сетевого интерфейса bond0</font></b>"),
    0};
const BondPage::Interface BondPage::bond1 = {
    PageId::Ntp,
    QT_TRANSLATE_NOOP("BondPage",
                      "<b><font size =\"+2\">Настройка сетевого интерфейса bond1</font></b>"),
    1};

BondPage::BondPage(const Interface &interface, CXmlHandler *store, QWidget *parent)
    : QWizardPage(parent), iface(interface), handler(store)
{
    setSubTitle(tr(iface.subtitle));

    // Shown only when the file holds no settings for the page.
    noSettingsLabel = new QLabel;
    noSettingsLabel->setObjectName(QStringLiteral("noSettingsLabel"));
    noSettingsLabel->setWordWrap(true);
    // It may quote a whole line of the file: it wraps, and never widens the window.
    noSettingsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    noSettingsLabel->hide();

    auto *grid = new QGridLayout;
    // Spans both columns. While the label is hidden its row takes no room.
    grid->addWidget(noSettingsLabel, 0, 0, 1, 2);
    ipAddressEdit = addAddressRow(grid, 1, tr("&IP-адрес:"), QStringLiteral("ipAddress"),
                                  &ipAddressLabel, this);
    netmaskEdit =
        addAddressRow(grid, 2, tr("&Маска сети:"), QStringLiteral("netmask"), &netmaskLabel, this);
    gatewayEdit =
        addAddressRow(grid, 3, tr("&Шлюз:"), QStringLiteral("gateway"), &gatewayLabel, this);

    // Fields are registered under the map index and the kind of field. The index has to be the one
    // networkValues() fills, or findings would not reach their field.
    findingsLabel = new FindingsLabel;
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Address}, ipAddressEdit);
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Netmask}, netmaskEdit);
    findingsLabel->addField({iface.mapIndex, CNetworkCheck::Field::Gateway}, gatewayEdit);
    grid->addWidget(findingsLabel, 4, 0, 1, 2);

    additionalParametersLabel = new QLabel(tr("Дополнительные параметры:"));
    additionalParametersLabel->setObjectName(QStringLiteral("additionalParametersLabel"));
    additionalParametersEdit = new QTextEdit;
    additionalParametersEdit->setObjectName(QStringLiteral("additionalParametersEdit"));
    additionalParametersEdit->setAcceptRichText(false);
    grid->addWidget(additionalParametersLabel, 5, 0);
    grid->addWidget(additionalParametersEdit, 6, 0, 2, 2);
    setLayout(grid);

    // These records hold the widget pointers and are what load() works through, so they must be
    // filled after the widgets exist and before load() is called.
    address = {QStringLiteral("ADDRESS"), QStringLiteral("address"), ipAddressLabel, ipAddressEdit,
               QString()};
    netmask = {QStringLiteral("NETMASK"), QStringLiteral("netmask"), netmaskLabel, netmaskEdit,
               QString()};
    gateway = {QStringLiteral("GATEWAY"), QStringLiteral("gateway"), gatewayLabel, gatewayEdit,
               QString()};
    load();
}

int BondPage::nextId() const
{
    return iface.nextId;
}

// Called once, from the constructor. A second call would connect the signals again, and each edit
// would then be stored twice.
void BondPage::load()
{
    // Must come first: interfaceMap() looks into this list without testing the pointer.
    list = handler->getList();
    if (const QMultiMap<QString, QString> *map = interfaceMap()) {
        QStringList notes;
        for (Line *field : {&address, &netmask, &gateway})
            showLine(*field, *map, notes);
        if (!notes.isEmpty()) {
            noSettingsLabel->setText(notes.join(QLatin1Char('\n')));
            noSettingsLabel->show();
        }
        // Plain text: a line holding "<" or "&" must come back as it was, not as markup.
        additionalParametersEdit->setPlainText(SettingsLines::appendText(*map));
    } else {
        noSettingsLabel->setText(PageNotes::unavailable(
            handler->filePath(), handler->refusal(),
            tr("В файле %1 нет настроек интерфейса %2. Поля доступны только для чтения.")
                .arg(handler->filePath(), CXmlHandler::interfaceName(iface.mapIndex))));
        noSettingsLabel->show();
        // Editing stays off for good on this page object, since nothing here turns it on again.
        for (QLineEdit *edit : {ipAddressEdit, netmaskEdit, gatewayEdit})
            edit->setReadOnly(true);
        additionalParametersEdit->setReadOnly(true);
    }

    // Connected after filling, so showing the stored values stores and writes nothing.
    connect(ipAddressEdit, &QLineEdit::textChanged, this, &BondPage::slotSetIP);
    connect(netmaskEdit, &QLineEdit::textChanged, this, &BondPage::slotSetMask);
    connect(gatewayEdit, &QLineEdit::textChanged, this, &BondPage::slotSetGateWay);
    connect(additionalParametersEdit, &QTextEdit::textChanged, this,
            &BondPage::slotSetAdditionalParameters);
}

void BondPage::showLine(Line &field, const QMultiMap<QString, QString> &map, QStringList &notes)
{
    // A key that is absent leaves both the field and its `line` empty, and no note is made. If a
    // key occurs more than once, constFind() gives the value inserted last.
    const auto it = map.constFind(field.key);
    if (it == map.cend()) return;
    // Kept before the value is judged, because storeValue() puts later input into this line.
    field.line = it.value();
    const SettingsLines::ValueWord word =
        SettingsLines::valueWord(field.line, field.keyword, false);
    if (word.valid) {
        field.edit->setText(word.value);
        return;
    }
    // The read-only state of such a field is also what makes storeValue() leave its line alone.
    notes << PageNotes::showWhole(field.edit, field.label, field.line, word.why);
}

void BondPage::storeValue(Line &field, const QString &text)
{
    QMultiMap<QString, QString> *map = interfaceMap();
    // A read-only field may show a whole line instead of a value; storing that text as the value
    // word would spoil the line.
    if (!map || field.edit->isReadOnly()) return;
    if (text.isEmpty()) {
        // No bare keyword: the node's tools refuse a whole file for one option without value.
        SettingsLines::removeFirst(*map, field.key);
    } else {
        // The new line is remembered as the base for the next value. Clearing the field does not
        // reset it, so a value typed after that still goes into the former line.
        field.line = SettingsLines::withValueWord(field.line, field.keyword, text);
        SettingsLines::setFirst(*map, field.key, field.line);
    }
    handler->writeToXmlFile();
    // Emitted after the map is changed and the write is requested, so a receiver that calls
    // networkValues() gets the new text.
    emit addressesEdited();
}

QMultiMap<QString, QString> *BondPage::interfaceMap() const
{
    // With a single map in the list, index 0 finds it and index 1 gives null, so bond0 can be
    // edited while bond1 is read-only.
    return iface.mapIndex < list->size() ? list->at(iface.mapIndex) : nullptr;
}

void BondPage::networkValues(CNetworkCheck::Settings &settings) const
{
    // The vector grows but never shrinks here: for index 1 an empty one becomes two entries, the
    // first left at its defaults. The two pages can therefore be asked in either order.
    if (settings.interfaces.size() <= iface.mapIndex)
        settings.interfaces.resize(iface.mapIndex + 1);
    // The last value tells the check whether the interface exists in the store at all, as empty
    // fields alone would not show that.
    settings.interfaces[iface.mapIndex] = {CXmlHandler::interfaceName(iface.mapIndex),
                                           ipAddressEdit->text(), netmaskEdit->text(),
                                           gatewayEdit->text(), interfaceMap() != nullptr};
}

void BondPage::showFindings(const QVector<CNetworkCheck::Finding> &findings)
{
    findingsLabel->setFindings(findings);
}

void BondPage::slotSetIP(const QString &text)
{
    storeValue(address, text);
}

void BondPage::slotSetMask(const QString &text)
{
    storeValue(netmask, text);
}

void BondPage::slotSetGateWay(const QString &text)
{
    storeValue(gateway, text);
}

void BondPage::slotSetAdditionalParameters()
{
    QMultiMap<QString, QString> *map = interfaceMap();
    if (!map) return;
    // The whole text is handed over at each change. No addressesEdited() follows, because
    // networkValues() does not include these lines.
    SettingsLines::setAppendLines(*map, additionalParametersEdit->toPlainText());
    handler->writeToXmlFile();
}
