/*
 * Runs a package selection page against real files: an offer file of "path|caption" lines goes in,
 * tick boxes and a rewritten packages.list come out. Each test writes its offer into a fresh
 * temporary folder, builds the page from it, then compares the boxes and the list's bytes with
 * what it expects. Tests that look at Next or at message boxes put the page into a shown wizard,
 * and a ModalCatcher created beforehand collects the boxes. The handover path is process-wide
 * state, so it is pointed into the new folder before a page is made.
 */
#include "chandoverdir.h"
#include "modalcatcher.h"
#include "package/pkgstartpage.h"
#include "pagetestutil.h"

#include <QCheckBox>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QWizard>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using pagetest::strings;

namespace
{

// A check box reacts to clicks on its indicator and its text only, not on the rest of its width.
void clickIndicator(QCheckBox *box)
{
    // Six pixels in from the left lands on the indicator. The default position, the widget's
    // centre, may lie beyond a short caption in a stretched box and toggle nothing.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

} // namespace

class TestPkgStartPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void offerLines_data();
    void offerLines();
    void tickingRewritesTheListAndNext();
    void offerFileProblems_data();
    void offerFileProblems();
    void longPathsAreShortenedInTheBox();
    void linesWithNulAreRefused();
    void utf16MarkIsNotObeyed();
    void listWriteFailureIsToldOnce();

private:
    QString writeOffer(const QByteArray &content);
    QByteArray listFile() const;
    static QStringList captions(const PkgStartPage &page);
    static PkgStartPage *showPage(QWizard &wizard, const QString &offer);

    // Replaced for each test function and each data row, as QtTest calls init() and cleanup()
    // around every one of them; no offer or list carries over.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestPkgStartPage::initTestCase()
{
    // The offer is decoded in the locale's encoding, so the Cyrillic rows would depend on the
    // environment without a fixed codec.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

void TestPkgStartPage::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // Only the path is set here, the folder is not created. listFile() reads below the same path.
    CHandoverDir::setPath(dir->filePath(QStringLiteral("handover")));
}

void TestPkgStartPage::cleanup()
{
    // Has to come before the reset: destroying the QTemporaryDir deletes the folder unless
    // auto-removal is off by then.
    if (QTest::currentTestFailed()) {
        dir->setAutoRemove(false);
        qWarning() << "kept" << dir->path();
    }
    dir.reset();
}

// Always writes the same offer.txt, so a second call in one test replaces the first offer. The
// file is closed on return, which flushes the content before a page opens it.
QString TestPkgStartPage::writeOffer(const QByteArray &content)
{
    QFile offer(dir->filePath(QStringLiteral("offer.txt")));
    if (!offer.open(QIODevice::WriteOnly) || offer.write(content) != content.size())
        qFatal("cannot write the offer file");
    return offer.fileName();
}

QByteArray TestPkgStartPage::listFile() const
{
    QFile list(dir->filePath(QStringLiteral("handover/packages.list")));
    // The marker tells a list that was never written from one written empty; the tests expect
    // either, depending on the case.
    return list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray("<missing>");
}

// The boxes' texts as the operator reads them; "<shortcut>" marks a box with a shortcut key.
QStringList TestPkgStartPage::captions(const PkgStartPage &page)
{
    QStringList texts;
    const QList<QCheckBox *> boxes = page.findChildren<QCheckBox *>();
    for (const QCheckBox *box : boxes) {
        // Markers go in front of the caption they belong to, so a row that expects just {"X", "Y"}
        // also checks that both boxes start ticked and have no shortcut.
        if (!box->isChecked()) texts << QStringLiteral("<unticked>");
        // mnemonic() skips a doubled "&&" but finds a single one: "R&D" left as it is would give
        // Alt+D.
        if (!QKeySequence::mnemonic(box->text()).isEmpty()) texts << QStringLiteral("<shortcut>");
        texts << QString(box->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    return texts;
}

// The selection page for `offer` as the start page of `wizard`, shown.
PkgStartPage *TestPkgStartPage::showPage(QWizard &wizard, const QString &offer)
{
    // setPage() hands the page to the wizard, so the returned pointer is good only as long as the
    // caller's wizard lives.
    auto *page = new PkgStartPage(offer);
    wizard.setPage(0, page);
    // Gives Next a later page to lead to. The start page is the one with the lowest id, here 0.
    wizard.setPage(6, new QWizardPage);
    wizard.show();
    return page;
}

void TestPkgStartPage::offerLines_data()
{
    // The offer is raw bytes, the captions are in the form captions() returns, and the list is the
    // exact content of packages.list.
    QTest::addColumn<QByteArray>("offer");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QByteArray>("list");

    QTest::newRow("two packages") << QByteArray("/a/x.deb|X\n/a/y.rpm|Y\n") << strings({"X", "Y"})
                                  << QByteArray("/a/x.deb|X\n/a/y.rpm|Y\n");
    // Shown by its file's name; handed on as it was written.
    QTest::newRow("no separator") << QByteArray("/a/z.deb\n") << strings({"z.deb"})
                                  << QByteArray("/a/z.deb|\n");
    QTest::newRow("empty caption")
        << QByteArray("/a/b/z.rpm|\n") << strings({"z.rpm"}) << QByteArray("/a/b/z.rpm|\n");
    // The caption ends at the second separator; what follows it is dropped from the list as well.
    QTest::newRow("extra fields") << QByteArray("/a/z.deb|Z|extra|more\n") << strings({"Z"})
                                  << QByteArray("/a/z.deb|Z\n");
    QTest::newRow("blank and white-space-only lines are no packages")
        << QByteArray("\n/a/x.deb|X\n\n \t \r\n/a/y.deb|Y\n   \n") << strings({"X", "Y"})
        << QByteArray("/a/x.deb|X\n/a/y.deb|Y\n");
    // The list ends each line with a bare "\n", whatever the offer used and even if its last line
    // had no end.
    QTest::newRow("crlf, last line unended")
        << QByteArray("/a/x.deb|X\r\n/a/y.rpm|Y") << strings({"X", "Y"})
        << QByteArray("/a/x.deb|X\n/a/y.rpm|Y\n");
    QTest::newRow("cyrillic") << QByteArray("/opt/пакеты/сервер.deb|Сервер ОРВИДА\n")
                              << strings({"Сервер ОРВИДА"})
                              << QByteArray("/opt/пакеты/сервер.deb|Сервер ОРВИДА\n");
    // "&" is text, no shortcut mark.
    QTest::newRow("blanks, quotes, ampersand")
        << QByteArray("/a/my pkg \"1\".deb| It's \"R&D\" $(x) \n")
        << strings({" It's \"R&D\" $(x) "})
        << QByteArray("/a/my pkg \"1\".deb| It's \"R&D\" $(x) \n");
    // captions() halves each "&&", so runs of ampersands match only if the box doubled every one:
    // "&&&" has to be six in the box. Undoubled, "&&" would come back as "&".
    QTest::newRow("ampersands") << QByteArray("/a/x.deb|R&D tools && &&&\n")
                                << strings({"R&D tools && &&&"})
                                << QByteArray("/a/x.deb|R&D tools && &&&\n");
    // An empty offer still produces a list file, an empty one rather than "<missing>".
    QTest::newRow("empty file") << QByteArray() << QStringList() << QByteArray();
    QTest::newRow("carriage returns ending a line, a caption, the file")
        << QByteArray("/a/x.deb|X\r\r\n/a/y.deb|Y\r|extra\n/a/z.deb|Z\r")
        << strings({"X", "Y", "Z"}) << QByteArray("/a/x.deb|X\n/a/y.deb|Y\n/a/z.deb|Z\n");
    QTest::newRow("a UTF-8 mark is no part of the first path")
        << QByteArray("\xEF\xBB\xBF/a/x.deb|X\n") << strings({"X"}) << QByteArray("/a/x.deb|X\n");
}

void TestPkgStartPage::offerLines()
{
    QFETCH(QByteArray, offer);

    // Neither shown nor put into a wizard: constructing the page must be enough to read the offer
    // and write the list.
    PkgStartPage page(writeOffer(offer));

    QTEST(captions(page), "captions");
    QTEST(listFile(), "list");
}

void TestPkgStartPage::tickingRewritesTheListAndNext()
{
    QWizard wizard;
    PkgStartPage *page = showPage(wizard, writeOffer("/a/x.deb|X\n/a/y.rpm|Y\n"));
    // The clicks need boxes that have been laid out, since clickIndicator() works from their real
    // height.
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    QAbstractButton *next = wizard.button(QWizard::NextButton);
    const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(next->isEnabled());

    // Boxes start ticked, so this click takes X out of the list.
    clickIndicator(boxes.at(0));
    QCOMPARE(listFile(), QByteArray("/a/y.rpm|Y\n"));
    QVERIFY(next->isEnabled());

    // With nothing ticked the list is emptied, not removed, and the page blocks Next.
    clickIndicator(boxes.at(1));
    QCOMPARE(listFile(), QByteArray());
    QVERIFY(!next->isEnabled());
    QVERIFY(!page->checkValid());

    // The keyboard has to work like the mouse. Only Y comes back, as X is still unticked.
    boxes.at(1)->setFocus();
    QTest::keyClick(boxes.at(1), Qt::Key_Space);
    QCOMPARE(listFile(), QByteArray("/a/y.rpm|Y\n"));
    QVERIFY(next->isEnabled());
    QVERIFY(page->checkValid());
}

void TestPkgStartPage::offerFileProblems_data()
{
    QTest::addColumn<QString>("offer"); // NAME: a file of that name in the scratch folder
    QTest::addColumn<QString>("text");  // %1: the offer's path

    // The %1 stays open in the table; offerFileProblems() fills it in once the path is known.
    const QString cannotOpen = QStringLiteral("Не удалось открыть файл со списком пакетов %1: ");
    QTest::newRow("none named") << QString()
                                << QStringLiteral("Не указан файл со списком пакетов.");
    QTest::newRow("missing") << QStringLiteral("NAME")
                             << cannotOpen + QStringLiteral("No such file or directory");
    // A file name is text, not markup, in the box too.
    QTest::newRow("missing <b>x</b>")
        << QStringLiteral("NAME") << cannotOpen + QStringLiteral("No such file or directory");
    QTest::newRow("a folder") << QStringLiteral("NAME")
                              << cannotOpen + QStringLiteral("это не обычный файл");
    // Either would hold the start: a FIFO until a writer comes, a device for ever.
    QTest::newRow("a FIFO") << QStringLiteral("NAME")
                            << cannotOpen + QStringLiteral("это не обычный файл");
    QTest::newRow("a device") << QStringLiteral("/dev/zero")
                              << cannotOpen + QStringLiteral("это не обычный файл");
    // Would take seconds and the memory to read, and the window to show.
    QTest::newRow("one byte over 16 MiB")
        << QStringLiteral("NAME") << cannotOpen + QStringLiteral("файл больше 16 МиБ");
    // One byte over 64 KiB in its second line.
    QTest::newRow("long line") << QStringLiteral("NAME")
                               << cannotOpen + QStringLiteral("строка 2 длиннее 64 КиБ");
}

void TestPkgStartPage::offerFileProblems()
{
    QFETCH(QString, offer);
    QFETCH(QString, text);
    // The row's tag serves as the file name and also selects the set-up below, so renaming a row
    // means changing it here too.
    if (offer == QLatin1String("NAME"))
        offer = dir->filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (qstrcmp(QTest::currentDataTag(), "a folder") == 0) QVERIFY(QDir().mkpath(offer));
    if (qstrcmp(QTest::currentDataTag(), "a FIFO") == 0)
        QVERIFY(::mkfifo(QFile::encodeName(offer).constData(), 0600) == 0);
    if (qstrcmp(QTest::currentDataTag(), "one byte over 16 MiB") == 0) {
        // Growing the file by resize() makes 16777217 bytes without writing them.
        QFile sparse(offer);
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(16 * 1024 * 1024 + 1));
    }
    if (qstrcmp(QTest::currentDataTag(), "long line") == 0) {
        QFile file(offer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "/a/y.deb|" takes 9 bytes and the filling 65528, together 65537 before the line end, one
        // more than 64 KiB.
        file.write("/a/x.deb|X\n/a/y.deb|" + QByteArray(64 * 1024 + 1 - 9, 'y') + "\r\n");
    }
    // Only the "none named" row has an empty offer. Its text has no %1, and arg() would warn about
    // that.
    const bool named = !offer.isEmpty();

    ModalCatcher catcher;
    QWizard wizard;
    PkgStartPage *page = showPage(wizard, offer);
    // Keeps the event loop running until the box turns up, as it need not be there when show()
    // returns.
    QTRY_COMPARE(catcher.count(), 1);

    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    // A long path (a temporary folder deep down) is shortened in the middle.
    QCOMPARE(catcher.boxes().first().text, named ? text.arg(page->shortened(offer)) : text);
    QCOMPARE(catcher.boxes().first().format, Qt::PlainText);
    // A failed offer gives an empty list but leaves Next enabled, unlike an offer whose boxes were
    // all unticked.
    QVERIFY(page->findChildren<QCheckBox *>().isEmpty());
    QVERIFY(page->offerFailed());
    QCOMPARE(listFile(), QByteArray());
    QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
}

void TestPkgStartPage::longPathsAreShortenedInTheBox()
{
    // Longer than a path may be: the box must still fit on the screen.
    const QString offer = QStringLiteral("/opt/") + QString(300, QLatin1Char('d')) +
                          QStringLiteral("/") + QString(300, QLatin1Char('e')) +
                          QStringLiteral("/offer.txt");
    ModalCatcher catcher;
    QWizard wizard;
    showPage(wizard, offer);
    QTRY_COMPARE(catcher.count(), 1);

    const QString text = catcher.boxes().first().text;
    // Both ends of the path must survive around the ellipsis (U+2026). The path alone has 616
    // characters, so a text below 200 proves the cut.
    QVERIFY2(
        text.startsWith(QStringLiteral("Не удалось открыть файл со списком пакетов /opt/ddd")) &&
            text.contains(QChar(0x2026)) &&
            text.endsWith(QStringLiteral("eee/offer.txt: File name too long")) && text.size() < 200,
        qPrintable(text));
}

// QByteArrayLiteral takes its size from the literal and keeps the NUL bytes; a QByteArray made
// from a plain char pointer would stop at the first.
void TestPkgStartPage::linesWithNulAreRefused()
{
    // Shown, the path would end at the NUL byte; handed to a tool, too, but elsewhere.
    const QString offer =
        writeOffer(QByteArrayLiteral("/a/x.deb|X\n/a/bad.deb\0/etc/shadow.deb|Bad\n"
                                     "\n/a/y.rpm|Y\n|\0\n"));

    ModalCatcher catcher;
    QWizard wizard;
    PkgStartPage *page = showPage(wizard, offer);
    QTRY_COMPARE(catcher.count(), 1);

    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    // Numbers count the offer's physical lines: the blank third line is included, which makes
    // "|\0" the fifth.
    QCOMPARE(catcher.boxes().first().text,
             QStringLiteral("Строки 2, 5 файла со списком пакетов %1 содержат нулевой байт и не "
                            "предлагаются к установке.")
                 .arg(offer));
    QCOMPARE(captions(*page), strings({"X", "Y"}));
    QCOMPARE(listFile(), QByteArray("/a/x.deb|X\n/a/y.rpm|Y\n"));
    QVERIFY(!page->offerFailed());
    // The offer could be read, so it has not failed, but two of its lines were left out.
    QVERIFY(!page->handedOnWhole());

    // One line is named as one.
    const QString single = writeOffer(QByteArrayLiteral("/a/x.deb|X\n/a/bad.deb\0|Bad\n"));
    // The first wizard and the catcher live on, so the count goes to 2 and the new box is the last
    // one.
    QWizard another;
    showPage(another, single);
    QTRY_COMPARE(catcher.count(), 2);
    QCOMPARE(catcher.boxes().last().text,
             QStringLiteral("Строка 2 файла со списком пакетов %1 содержит нулевой байт и не "
                            "предлагается к установке.")
                 .arg(single));
}

void TestPkgStartPage::utf16MarkIsNotObeyed()
{
    // Read in the locale's encoding all the same: as UTF-16 it could hold paths that the list
    // (and the tool's command line) cannot. Its NUL bytes refuse every line.
    const QString offer = writeOffer(QByteArray("\xFF\xFE", 2) +
                                     QByteArray("/\0a\0/\0x\0.\0d\0e\0b\0|\0X\0\n\0", 22));
    ModalCatcher catcher;
    QWizard wizard;
    PkgStartPage *page = showPage(wizard, offer);
    QTRY_COMPARE(catcher.count(), 1);
    // Split at the newline byte, the offer yields two lines, the second being just the NUL after
    // it. Both are refused, and the list is written empty.
    QVERIFY(captions(*page).isEmpty());
    QCOMPARE(listFile(), QByteArray());
}

void TestPkgStartPage::listWriteFailureIsToldOnce()
{
    // A folder others may write to is not used: the list cannot be written while it is so.
    const QByteArray folder = QFile::encodeName(CHandoverDir::path());
    QVERIFY(QDir().mkpath(CHandoverDir::path()));
    // An explicit chmod, because the umask would normally take the write bits for others from a
    // new folder.
    QVERIFY(::chmod(folder.constData(), 0777) == 0);
    const QString expected =
        QStringLiteral("Ошибка записи файла %1/packages.list: %1: доступен для записи другим "
                       "пользователям")
            .arg(CHandoverDir::path());

    ModalCatcher catcher;
    QWizard wizard;
    PkgStartPage *page = showPage(wizard, writeOffer("/a/x.deb|X\n/a/y.rpm|Y\n"));
    QTRY_COMPARE(catcher.count(), 1);
    const QList<QCheckBox *> boxes = page->findChildren<QCheckBox *>();
    // Unticks X and ticks it again. Each click tries to write the list and fails, yet neither may
    // bring up another box, and both packages end up ticked.
    clickIndicator(boxes.at(0));
    clickIndicator(boxes.at(0));
    // A second box could arrive late; comparing the count at once would miss it.
    QTest::qWait(50);
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    QCOMPARE(catcher.boxes().first().text, expected);
    QCOMPARE(listFile(), QByteArray("<missing>"));
    QVERIFY(!page->handedOnWhole());
    // What the run is handed does not depend on the file.
    QCOMPARE(page->tickedPackages(),
             (QVector<CPackageList::Entry>{{QStringLiteral("/a/x.deb"), QStringLiteral("X")},
                                           {QStringLiteral("/a/y.rpm"), QStringLiteral("Y")}}));

    // Once written again, a new failure is news again.
    QVERIFY(::chmod(folder.constData(), 0755) == 0);
    // Unticking Y writes the list successfully, which makes the page ready to report the next
    // failure.
    clickIndicator(boxes.at(1));
    QCOMPARE(listFile(), QByteArray("/a/x.deb|X\n"));
    QVERIFY(page->handedOnWhole());
    QVERIFY(::chmod(folder.constData(), 0777) == 0);
    clickIndicator(boxes.at(1));
    QTRY_COMPARE(catcher.count(), 2);
    QCOMPARE(catcher.boxes().last().text, expected);
}

QTEST_MAIN(TestPkgStartPage)
#include "tst_pkgstartpage.moc"
