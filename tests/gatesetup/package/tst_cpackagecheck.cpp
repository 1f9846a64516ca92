// The package checkers themselves (gatesetup-debcheck, gatesetup-rpmcheck) over small packages
// that the test builds with dpkg-deb and rpmbuild. The test runs inside throwaway overlays of this
// node's package databases (in_package_overlays.sh): the installed .deb packages that the cases
// need are installed for real with dpkg, and each verdict is held against the real apt-get,
// which installs what the checker accepts, again in overlays of its own, and fails on the files
// that the checker refuses. rpm keeps a database of its own where a temporary HOME/.rpmmacros
// says, and is asked with "rpm -U --test".

#include "package/ccheckreport.h"
#include "package/trustedscratch.h"
#include "package/rpmhome.h"
#include "pagetestutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTextCodec>
#include <QtTest>

#include <memory>
#include <unistd.h>

using pagetest::strings;

namespace
{

// Runs a command of the test's own set-up; its output on failure.
bool run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    // Both channels are merged, so the text handed back and the warning hold what the tool said on
    // standard error too. The text is set on failure as well, which lets verdicts() show it.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started. The exit code means
    // something only after a normal exit, hence the order of the three conditions.
    const bool ok = process.waitForFinished(120000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString text = QString::fromUtf8(process.readAll());
    if (output) *output = text;
    if (!ok)
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << text;
    return ok;
}

// Whether a command succeeds, when it may well fail.
bool succeeds(const QString &program, const QStringList &arguments)
{
    // Unlike run() it prints no warning, since verdicts() calls it with sets of files that rpm is
    // expected to turn down.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Runs the commands side by side, as building many small packages one by one takes long.
bool runAll(const QList<QPair<QString, QStringList>> &commands)
{
    // QProcess can be neither copied nor moved, so the vector holds pointers. start() does not
    // wait, and all the commands are therefore running before the first is waited for.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const auto &command : commands) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessChannelMode(QProcess::MergedChannels);
        processes.back()->start(command.first, command.second);
    }
    bool ok = true;
    // Waiting in the order of starting costs nothing, as the others go on meanwhile. A failure
    // does not end the loop, so each failing command is reported and none is left running when the
    // vector goes.
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess &process = *processes[i];
        if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0)
            continue;
        qWarning().noquote() << commands.at(int(i)).second.join(QLatin1Char(' '))
                             << "failed:" << process.readAll();
        ok = false;
    }
    return ok;
}

// Overwrites bytes in the middle of a package's last member (its payload, its data archive),
// as a damaged download would.
bool damage(const QString &path)
{
    QFile file(path);
    // The lower bound keeps the position 2000 bytes from the end in the second half of the file,
    // within the payload and away from what stands before it. A smaller package counts as a
    // failure of the test's set-up.
    if (!file.open(QIODevice::ReadWrite) || file.size() < 4000) return false;
    return file.seek(file.size() - 2000) && file.write("XXXXXXXX") == 8;
}

// Overwrites bytes of an rpm package's header (the second header of the file; the first is its
// signature's, with room left for signing).
bool damageHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return false;
    // The length is given outright so that the comparison covers exactly these four bytes.
    const QByteArray magic("\x8e\xad\xe8\x01", 4);
    const QByteArray content = file.readAll();
    // The inner search finds the signature's header, and the outer one starts a byte further on to
    // find the next. When there is no second one the result is -1, which the check below turns
    // into a failure.
    const int header = content.indexOf(magic, content.indexOf(magic) + 1);
    // The bytes are overwritten a little way into the header, leaving its opening mark intact, so
    // the file still looks like an rpm package and has to be found damaged rather than unknown.
    return header > 0 && file.seek(header + 40) && file.write("XXXXXXXX") == 8;
}

// The installed .deb packages of the node that the cases meet.
const char *const installedDebs[] = {"base", "olduser", "ess",   "prot",
                                     "req",  "opt",     "whole", "hold"};

} // namespace

// The set-up builds a pool of small packages and installs some of them, and each row then names
// files of that pool. For a row, verdicts() runs the checker, turns its report into lines with
// summary(), compares them with the expected ones, and asks rpm or apt-get about the same files.
// Rows do not change the node: rpm is only asked to test, and apt-get works in overlays of its
// own, so the order of rows has no influence.
class TestCPackageCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void debVerdicts_data();
    void debVerdicts();
    void rpmVerdicts_data();
    void rpmVerdicts();
    void namesAsAptHasThem();

private:
    void makeDebs();
    void makeRpms();
    void installDebs();
    void installRpms();
    QString package(const QString &name) const;
    QString checker(bool deb) const;
    CCheckReport check(bool deb, const QStringList &files, QByteArray *output = nullptr) const;
    static QStringList summary(const CCheckReport &report, const QStringList &files);
    // What apt-get's simulation announces, taken from its log by aptInstall() and compared with
    // the checker's own plan in verdicts().
    struct AptPlan {
        QStringList order;   // "Inst" of apt-get's simulation, each package once
        QStringList removes; // its "Remv"
    };
    QString aptInstall(const QStringList &files, bool allowRemovals, AptPlan *plan = nullptr) const;
    void verdicts(bool deb);

    // Made in initTestCase() only after the checks that may skip the test, hence a pointer and not
    // a plain member.
    std::unique_ptr<pagetest::ScratchDir> scratch;
    // The checkers are run only from folders closed to other users.
    TrustedScratch trusted;
    QString checkers;
    // The architecture of the node's own packages, which apt names without a suffix; aptInstall()
    // uses it to write names the same way.
    QString nativeArch;
    QString foreignArch;  // added to dpkg for the test
    QString strangerArch; // one that the node does not take
    QString nodeArchs;    // as the checker lists them
    QString rpmNodeArch;
    // Put back when the test object goes.
    pagetest::ScopedEnv home{"HOME"}, tmp{"TMPDIR"};
};

void TestCPackageCheck::initTestCase()
{
    // A skip in initTestCase() skips the rest of the class, so without root none of the package
    // tools is run.
    if (::geteuid() != 0) QSKIP("the package tools need root");
    // This has to stand before the first dpkg command: the steps below add an architecture and
    // install packages for real, which outside the overlays would alter the machine's own
    // database.
    if (qEnvironmentVariableIsEmpty("IN_PACKAGE_OVERLAYS"))
        QSKIP("runs only inside in_package_overlays.sh, never over the machine's own databases");
    for (const char *tool : {"dpkg", "dpkg-deb", "apt-get", "rpm", "rpmbuild"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is missing").arg(QLatin1String(tool))));
    }
    QVERIFY(trusted.isValid());
    checkers = trusted.checkers(QStringLiteral(CHECKERS_DIR));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    // Child processes inherit the test's environment, so a value set by whoever started the test
    // would reach dpkg and apt-get.
    qunsetenv("DEBIAN_FRONTEND");
    scratch = std::make_unique<pagetest::ScratchDir>();
    QVERIFY(scratch->isValid());
    QString arch;
    QVERIFY(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, &arch));
    nativeArch = arch.trimmed();
    // The added architecture must differ from the node's own: i386 on an amd64 node, amd64 on an
    // i386 one.
    foreignArch =
        nativeArch == QLatin1String("i386") ? QStringLiteral("amd64") : QStringLiteral("i386");
    // This one is never added to dpkg, so a package built for it must be refused. It is s390x
    // unless the node itself is that.
    strangerArch =
        nativeArch == QLatin1String("s390x") ? QStringLiteral("ppc64el") : QStringLiteral("s390x");
    // Has to come before the list of foreign architectures is read just below, and before apt-get
    // is asked to take a package of that architecture.
    QVERIFY(run(QStringLiteral("dpkg"), {QStringLiteral("--add-architecture"), foreignArch}));
    QString foreign;
    QVERIFY(
        run(QStringLiteral("dpkg"), {QStringLiteral("--print-foreign-architectures")}, &foreign));
    // The node's own architecture comes first, then the foreign ones in dpkg's order, for example
    // "amd64, i386". The row about a wrong architecture expects this very text from the checker.
    nodeArchs = (QStringList{nativeArch} + foreign.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    .join(QStringLiteral(", "));
    tmp.set(QFile::encodeName(scratch->file(QStringLiteral("tmp"))));
    QVERIFY(QDir().mkpath(scratch->file(QStringLiteral("tmp"))));
    // rpm keeps its database, and rpmbuild its tree, in the scratch folder.
    QVERIFY(pkgtest::useRpmHome(*scratch, home));
    QVERIFY(run(QStringLiteral("rpm"), {QStringLiteral("--eval"), QStringLiteral("%_arch")},
                &rpmNodeArch));
    // The command's output ends in a line break, which would otherwise end up in the expected
    // verdict.
    rpmNodeArch = rpmNodeArch.trimmed();
    QVERIFY(QDir().mkpath(scratch->file(QStringLiteral("packages"))));
    // Building comes before installing, as the installed packages are taken from the same pool
    // that the rows use.
    makeDebs();
    makeRpms();
    installDebs();
    installRpms();
}

void TestCPackageCheck::cleanupTestCase()
{
    // The folder is let go here, after the last row, while the changed HOME and TMPDIR stay until
    // the test object itself goes.
    scratch.reset();
}

QString TestCPackageCheck::package(const QString &name) const
{
    return scratch->file(QStringLiteral("packages/") + name);
}

void TestCPackageCheck::makeDebs()
{
    // The file name is kept apart from the package name because several files may hold the same
    // package: "liba" and "liba3" are versions 2.0 and 3.0 of t-liba. The extra fields are pasted
    // at the end of the control file, so each must end in a line break.
    struct Deb {
        const char *file;
        const char *name;
        const char *version;
        QString arch;
        const char *fields;
        QStringList paths; // beside /opt/orvida-test/FILE/file
    };
    const QString all = QStringLiteral("all");
    // Many cases turn on t-base, installed as 1.0: t-olduser needs it below 2, so 2.0 pushes
    // t-olduser out while 0.5 and 1.0 leave it alone. t-mail exists only as something t-base
    // provides. Changing a version or a relation here therefore changes the expected verdicts of
    // several rows.
    const QList<Deb> debs = {
        // Installed on the node.
        {"base", "t-base", "1.0", nativeArch, "Multi-Arch: allowed\nProvides: t-mail\n", {}},
        {"olduser", "t-olduser", "1.0", all, "Depends: t-base (<< 2)\n", {}},
        {"ess", "t-ess", "1.0", all, "Essential: yes\n", strings({"ess/a", "ess/b"})},
        {"prot", "t-prot", "1.0", all, "Protected: yes\n", {}},
        {"req", "t-req", "1.0", all, "Priority: required\n", {}},
        {"opt", "t-opt", "1.0", all, "", strings({"opt/a", "opt/b"})},
        {"whole", "t-whole", "1.0", all, "", {}},
        {"hold", "t-hold", "1.0", all, "Conflicts: t-victim\n", {}},
        {"unp", "t-unp", "1.0", all, "", {}},
        // Ticked.
        {"app", "t-app", "1.0", all, "Depends: t-notthere (>= 2.0)\n", {}},
        {"vmet", "t-vmet", "1.0", all, "Depends: t-base (>= 1.0)\n", {}},
        {"vunmet", "t-vunmet", "1.0", all, "Pre-Depends: t-base (>= 2.0)\n", {}},
        {"alt", "t-alt", "1.0", all, "Depends: t-nothere | t-base\n", {}},
        {"altnone", "t-altnone", "1.0", all, "Depends: t-nothere | t-neither (>= 1)\n", {}},
        {"virt", "t-virt", "1.0", all, "Depends: t-mail\n", {}},
        {"virt2", "t-virt2", "1.0", all, "Depends: t-mail2\n", {}},
        {"mta2", "t-mta2", "1.0", all, "Provides: t-mail2\n", {}},
        {"usea", "t-usea", "1.0", all, "Depends: t-liba (>= 2.0)\n", {}},
        {"liba", "t-liba", "2.0", all, "", {}},
        {"liba3", "t-liba", "3.0", all, "", {}},
        {"needsapp", "t-needsapp", "1.0", all, "Depends: t-app\n", {}},
        {"conf", "t-conf", "1.0", all, "Conflicts: t-base\n", {}},
        {"brk", "t-brk", "1.0", all, "Breaks: t-base (<< 2)\n", {}},
        {"rename", "t-newuser", "1.0", all, "Conflicts: t-olduser\nReplaces: t-olduser\n", {}},
        {"killess", "t-killess", "1.0", all, "Conflicts: t-ess\nReplaces: t-ess\n", {}},
        {"killprot", "t-killprot", "1.0", all, "Conflicts: t-prot\nReplaces: t-prot\n", {}},
        {"killreq", "t-killreq", "1.0", all, "Conflicts: t-req\nReplaces: t-req\n", {}},
        {"base2", "t-base", "2.0", nativeArch, "Multi-Arch: allowed\n", {}},
        {"base05", "t-base", "0.5", nativeArch, "Multi-Arch: allowed\nProvides: t-mail\n", {}},
        {"base10", "t-base", "1.0", nativeArch, "Multi-Arch: allowed\nProvides: t-mail\n", {}},
        {"victim", "t-victim", "1.0", all, "", {}},
        {"take", "t-take", "1.0", all, "Replaces: t-opt\n", strings({"opt/a"})},
        {"takeall", "t-takeall", "1.0", all, "Replaces: t-whole\n", strings({"whole/file"})},
        {"takeess", "t-takeess", "1.0", all, "Replaces: t-ess\n", strings({"ess/a"})},
        {"clash", "t-clash", "1.0", all, "", strings({"opt/a"})},
        {"share1", "t-share1", "1.0", all, "", strings({"shared/x"})},
        {"share2", "t-share2", "1.0", all, "", strings({"shared/x"})},
        {"needunp", "t-needunp", "1.0", all, "Depends: t-unp\n", {}},
        {"pa", "t-pa", "1.0", all, "Pre-Depends: t-pb\n", {}},
        {"pb", "t-pb", "1.0", all, "Depends: t-pa\n", {}},
        {"cyc1", "t-cyc1", "1.0", all, "Depends: t-cyc2\n", {}},
        {"cyc2", "t-cyc2", "1.0", all, "Depends: t-cyc1\n", {}},
        {"c1", "t-c1", "1.0", all, "Conflicts: t-c2\n", {}},
        {"c2", "t-c2", "1.0", all, "", {}},
        {"ma", "t-ma", "1.0", nativeArch, "Multi-Arch: same\n", strings({"ma/shared"})},
        {"ma-foreign", "t-ma", "1.0", foreignArch, "Multi-Arch: same\n", strings({"ma/shared"})},
        {"plain", "t-plain", "1.0", nativeArch, "", {}},
        {"plain-foreign", "t-plain", "1.0", foreignArch, "", {}},
        {"stranger", "t-stranger", "1.0", strangerArch, "", {}},
        {"any", "t-any", "1.0", all, "Depends: t-base:any\n", {}},
        {"damaged", "t-damaged", "1.0", all, "", {}},
    };
    QList<QPair<QString, QStringList>> builds;
    for (const Deb &deb : debs) {
        const QString tree = scratch->file(QStringLiteral("deb-") + QLatin1String(deb.file));
        const QString root = tree + QStringLiteral("/opt/orvida-test/");
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/DEBIAN")));
        // The file of its own; the damaged one's is large, so that its middle is compressed data.
        QByteArray own = "file\n";
        // damage() refuses a package under 4000 bytes, so this content must stay large once
        // compressed. The numbers run 0, 7919, 5831 and so on without repeating within the 5000
        // lines, which leaves gzip little to shorten; counting upwards or repeating one line would
        // shrink far more.
        if (qstrcmp(deb.file, "damaged") == 0) {
            own.clear();
            for (int n = 0; n < 5000; ++n)
                own += QByteArray::number(n * 7919 % 10007) + '\n';
        }
        QVERIFY(QDir().mkpath(root + QLatin1String(deb.file)));
        // The folder is named after the file, so two packages share no path unless the table gives
        // them one. For t-whole this is the only file it has, which is why a package replacing
        // that one path leaves it with nothing.
        QVERIFY(pagetest::writeFile(root + QLatin1String(deb.file) + QStringLiteral("/file"), own));
        for (const QString &path : deb.paths) {
            QVERIFY(QDir().mkpath(QFileInfo(root + path).path()));
            // The content is the same everywhere. dpkg refuses a path owned by another package
            // even so, but lets the two architectures of a "Multi-Arch: same" package share a file
            // when its content is equal, as ma and ma-foreign do.
            QVERIFY(pagetest::writeFile(root + path, "shared\n"));
        }
        // The four values are put in by a single call, so a percent sign within a value would not
        // be taken for a placeholder. The relations follow the description on a line of their own;
        // with a leading blank they would be read as more description.
        QVERIFY(pagetest::writeFile(tree + QStringLiteral("/DEBIAN/control"),
                                    QStringLiteral("Package: %1\nVersion: %2\nArchitecture: %3\n"
                                                   "Maintainer: Test <test@example.invalid>\n"
                                                   "Description: test package\n%4")
                                        .arg(QLatin1String(deb.name), QLatin1String(deb.version),
                                             deb.arch, QLatin1String(deb.fields))
                                        .toUtf8()));
        // The compression is named so that the packages do not depend on what dpkg-deb uses by
        // default. Ownership is recorded as root whatever the tree on disk says.
        builds.append(
            {QStringLiteral("dpkg-deb"),
             {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"), QStringLiteral("-b"),
              tree, package(QLatin1String(deb.file) + QStringLiteral(".deb"))}});
    }
    // The packages must be finished before one of them is damaged and another copied.
    QVERIFY(runAll(builds));
    QVERIFY(damage(package(QStringLiteral("damaged.deb"))));
    QVERIFY(pagetest::writeFile(package(QStringLiteral("junk.deb")), "not a package\n"));
    // The same valid package under a name that does not end in ".deb", so that a refusal can only
    // be about the name.
    QVERIFY(QFile::copy(package(QStringLiteral("liba.deb")), package(QStringLiteral("liba.pkg"))));
}

void TestCPackageCheck::makeRpms()
{
    // One build recipe whose subpackages are the test's packages; its own package is not used.
    const QString top = scratch->file(QStringLiteral("rpmtop"));
    // The two builds below run at once; each would make the tree's folders and fail on the other's.
    for (const char *folder : {"recipes", "RPMS", "BUILD", "BUILDROOT", "SRPMS", "SPECS", "SOURCES"})
        QVERIFY(QDir().mkpath(top + QLatin1Char('/') + QLatin1String(folder)));
    // Each entry is a package name and at most one relation; an empty one leaves a blank line in
    // the recipe. All of them get version 1.0 from the main package, which the relations on
    // t-rbase and t-rliba2 count on.
    const QList<QPair<const char *, const char *>> rpms = {
        {"t-rapp", "Requires: t-rnotthere >= 2.0"},
        {"t-rvmet", "Requires: t-rbase >= 1.0"},
        {"t-rvunmet", "Requires: t-rbase >= 2.0"},
        {"t-rvirt", "Requires: t-rmail"},
        {"t-rvirt2", "Requires: t-rmail2"},
        {"t-rmta2", "Provides: t-rmail2"},
        {"t-rfile", "Requires: /opt/t-rliba/file"},
        {"t-rusea", "Requires: t-rliba2 >= 1.0"},
        {"t-rliba2", ""},
        {"t-rconf", "Conflicts: t-rbase"},
        {"t-robs", "Obsoletes: t-rbase < 5"},
        {"t-rvictim", ""},
        {"t-rhold", "Conflicts: t-rvictim"},
        {"t-rneedsapp", "Requires: t-rapp"},
        {"t-rbase", "Provides: t-rmail"},
    };
    QByteArray recipe = "Name: t-rmain\nVersion: 1.0\nRelease: 1\nSummary: t\nLicense: none\n"
                        "BuildArch: noarch\n%description\nt\n";
    // rpmbuild writes a binary package only for a name that has a file section, even an empty one,
    // so each subpackage gets its own.
    QByteArray files = "%files\n";
    for (const auto &rpm : rpms) {
        const QByteArray name(rpm.first);
        // With -n the name is taken as it stands; without it rpmbuild would put the main package's
        // name in front.
        recipe += "%package -n " + name + "\nSummary: t\n" + rpm.second + "\n%description -n " +
                  name + "\nt\n";
        files += "%files -n " + name + "\n";
    }
    QVERIFY(pagetest::writeFile(top + QStringLiteral("/recipes/set.recipe"), recipe + files));
    // Those that hold a file, each built on its own: one build root holds one content a path.
    const QList<QPair<const char *, QList<QByteArray>>> holding = {
        {"t-rliba", {"/opt/t-rliba/file"}},
        {"t-rowner", {"/opt/t-rowner/file"}},
        {"t-rclash", {"/opt/t-rowner/file", "/opt/t-rclash/extra"}},
        {"t-rextra", {"/opt/t-rclash/extra"}},
        {"t-rshare1", {"/opt/t-rshared/file"}},
        {"t-rshare2", {"/opt/t-rshared/file"}}};
    QStringList recipes = {top + QStringLiteral("/recipes/set.recipe")};
    for (const auto &rpm : holding) {
        const QByteArray name(rpm.first);
        QByteArray text = "Name: " + name +
                          "\nVersion: 1.0\nRelease: 1\nSummary: t\nLicense: none\n"
                          "BuildArch: noarch\n%description\nt\n%install\n";
        QByteArray list = "%files\n";
        for (const QByteArray &path : rpm.second) {
            // The file's content is the name of its package, so two packages with the same path
            // differ in it. rpm lets packages share a file that is identical in both, and equal
            // contents would therefore make the conflict cases pass without a conflict.
            text += "mkdir -p $(dirname %{buildroot}" + path + ")\necho " + name +
                    " > %{buildroot}" + path + "\n";
            list += path + "\n";
        }
        text += list;
        recipes << top + QStringLiteral("/recipes/%1.recipe").arg(QLatin1String(rpm.first));
        QVERIFY(pagetest::writeFile(recipes.last(), text));
    }
    // The same base, older and newer; one large enough to be damaged in its payload; and one for
    // another architecture.
    for (const char *version : {"0.5", "2.0"}) {
        // Both go on providing t-rmail, as the installed 1.0 does, so changing the version of
        // t-rbase does not also take that away.
        QVERIFY(pagetest::writeFile(
            top + QStringLiteral("/recipes/base%1.recipe").arg(QLatin1String(version)),
            "Name: t-rbase\nVersion: " + QByteArray(version) +
                "\nRelease: 1\nSummary: t\nLicense: none\n"
                "BuildArch: noarch\nProvides: t-rmail\n"
                "%description\nt\n%files\n"));
    }
    // The file holds the numbers 1 to 20000, some 109 kB, which keeps the built package above the
    // least size that damage() accepts.
    QVERIFY(pagetest::writeFile(top + QStringLiteral("/recipes/big.recipe"),
                                "Name: t-rbig\nVersion: 1.0\nRelease: 1\nSummary: t\n"
                                "License: none\nBuildArch: noarch\n%description\nt\n"
                                "%install\nmkdir -p %{buildroot}/opt/t-rbig\n"
                                "seq 1 20000 > %{buildroot}/opt/t-rbig/file\n"
                                "%files\n/opt/t-rbig/file\n"));
    // It names no architecture of its own, unlike the other recipes, so that the --target option
    // of the second rpmbuild call decides it.
    QVERIFY(pagetest::writeFile(top + QStringLiteral("/recipes/foreign.recipe"),
                                "Name: t-rforeign\nVersion: 1.0\nRelease: 1\nSummary: t\n"
                                "License: none\n%description\nt\n%files\n"));
    for (const char *name : {"base0.5", "base2.0", "big"})
        recipes << top + QStringLiteral("/recipes/%1.recipe").arg(QLatin1String(name));
    // Two calls are needed because --target holds for every recipe of a call. runAll() starts them
    // together.
    QVERIFY(
        runAll({{QStringLiteral("rpmbuild"),
                 QStringList{QStringLiteral("-bb"), QStringLiteral("--quiet")} + recipes},
                {QStringLiteral("rpmbuild"),
                 {QStringLiteral("-bb"), QStringLiteral("--quiet"), QStringLiteral("--target"),
                  QStringLiteral("aarch64"), top + QStringLiteral("/recipes/foreign.recipe")}}}));
    const QFileInfoList built = QDir(top + QStringLiteral("/RPMS/noarch"))
                                    .entryInfoList({QStringLiteral("*.rpm")}, QDir::Files) +
                                QDir(top + QStringLiteral("/RPMS/aarch64"))
                                    .entryInfoList({QStringLiteral("*.rpm")}, QDir::Files);
    for (const QFileInfo &rpm : built) {
        // t-rbase-0.5-1.noarch.rpm -> rbase05.rpm, t-rapp-1.0-1.noarch.rpm -> rapp.rpm
        QString name = rpm.fileName().section(QLatin1Char('-'), 1, 1);
        // The three versions of t-rbase would all come out as "rbase"; the suffixes give rbase05,
        // rbase and rbase2. Without them the second copy would fail, since QFile::copy does not
        // overwrite an existing file.
        if (rpm.fileName().startsWith(QLatin1String("t-rbase-0.5"))) name += QStringLiteral("05");
        if (rpm.fileName().startsWith(QLatin1String("t-rbase-2.0"))) name += QStringLiteral("2");
        QVERIFY(QFile::copy(rpm.filePath(), package(name + QStringLiteral(".rpm"))));
    }
    // A copy is damaged, so the package it was made from stays whole.
    QVERIFY(
        QFile::copy(package(QStringLiteral("rbig.rpm")), package(QStringLiteral("rdamaged.rpm"))));
    QVERIFY(damage(package(QStringLiteral("rdamaged.rpm"))));
    // Made from a copy as well: rliba2.rpm itself must stay good, because other rows expect "ok"
    // for it.
    QVERIFY(QFile::copy(package(QStringLiteral("rliba2.rpm")),
                        package(QStringLiteral("rbadheader.rpm"))));
    QVERIFY(damageHeader(package(QStringLiteral("rbadheader.rpm"))));
    QVERIFY(pagetest::writeFile(package(QStringLiteral("junk.rpm")), "not a package\n"));
    // rpm reads a file that is no package as a list of packages to install from where it says.
    QVERIFY(pagetest::writeFile(package(QStringLiteral("manifest.rpm")),
                                QFile::encodeName(package(QStringLiteral("rliba2.rpm"))) + '\n'));
}

void TestCPackageCheck::installDebs()
{
    // For real, over the overlays; one left unpacked, not configured.
    QStringList debs;
    for (const char *name : installedDebs)
        debs << package(QLatin1String(name) + QStringLiteral(".deb"));
    // One call takes all the packages, so t-olduser finds the t-base it depends on whichever is
    // named first.
    QVERIFY(run(QStringLiteral("dpkg"), QStringList{QStringLiteral("-i")} + debs));
    // Unpacked in a separate call, it stays unconfigured, which is what the needunp row needs. It
    // is not in installedDebs, so the check of what is gone after a transaction leaves it out.
    QVERIFY(run(QStringLiteral("dpkg"),
                {QStringLiteral("--unpack"), package(QStringLiteral("unp.deb"))}));
}

void TestCPackageCheck::installRpms()
{
    // Recorded without their files: rpm judges conflicts by its database.
    QVERIFY(run(QStringLiteral("rpm"), {QStringLiteral("--initdb")}));
    // --nodeps skips the dependency check while the three are recorded. The paths of t-rowner are
    // recorded too, so t-rclash can collide with it although no such file is on the disk.
    QVERIFY(run(QStringLiteral("rpm"),
                {QStringLiteral("-i"), QStringLiteral("--justdb"), QStringLiteral("--nodeps"),
                 package(QStringLiteral("rbase.rpm")), package(QStringLiteral("rhold.rpm")),
                 package(QStringLiteral("rowner.rpm"))}));
}

QString TestCPackageCheck::checker(bool deb) const
{
    return checkers +
           (deb ? QStringLiteral("/gatesetup-debcheck") : QStringLiteral("/gatesetup-rpmcheck"));
}

CCheckReport TestCPackageCheck::check(bool deb, const QStringList &files, QByteArray *output) const
{
    QStringList paths;
    for (const QString &file : files)
        paths << package(file);
    QProcess process;
    // The checker gets the paths in the order of the row, and the indices in its report refer to
    // that order.
    process.start(checker(deb), paths);
    // A failed checker only causes a warning here. What it did print is parsed all the same, and
    // verdicts() stops on a report that carries an error, showing the raw output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qWarning() << "the checker failed:" << process.readAllStandardError();
    const QByteArray report = process.readAllStandardOutput();
    if (output) *output = report;
    return CCheckReport::parse(report, files.size());
}

// What the report says of each file, one line each: "FILE: fact; fact", "FILE: ok" when it says
// nothing but what the file is. Files are named by their names in the case, not by index.
QStringList TestCPackageCheck::summary(const CCheckReport &report, const QStringList &files)
{
    // The tests below run in a fixed order, and that order is part of what the rows expect: a
    // package that is both installed and removes another must read "installed 1.0 newer; removes
    // t-olduser optional", never the other way round.
    QStringList lines;
    for (int i = 0; i < files.size(); ++i) {
        const CCheckReport::File &f = report.files.at(i);
        QStringList facts;
        if (!f.undecided.isEmpty()) facts << QStringLiteral("undecided ") + f.undecided;
        if (!f.undecidedCode.isEmpty())
            facts << QStringLiteral("undecided-code ") + f.undecidedCode;
        if (f.installed) {
            // Whatever is neither Newer nor Same is written as "older".
            const char *how = f.comparison == CCheckReport::Comparison::Newer  ? "newer"
                              : f.comparison == CCheckReport::Comparison::Same ? "same"
                                                                               : "older";
            facts << QStringLiteral("installed %1 %2").arg(f.installedVersion, QLatin1String(how));
        }
        for (const QString &dep : f.missing)
            facts << QStringLiteral("missing ") + dep;
        for (const QString &other : f.conflicts)
            facts << QStringLiteral("conflict ") + other;
        for (const auto &broken : f.breaks)
            facts << QStringLiteral("breaks %1 %2").arg(broken.first, broken.second);
        if (!f.badArchitecture.isEmpty())
            facts << QStringLiteral("arch %1 %2").arg(f.badArchitecture, f.nodeArchitectures);
        // The first value is the index of the refused file, turned back into its name; the second
        // is the need it would have met.
        for (const auto &need : f.refusedNeeds)
            facts << QStringLiteral("refused-need %1 %2").arg(files.at(need.first), need.second);
        for (const auto &victim : f.removes)
            facts << QStringLiteral("removes %1 %2")
                         .arg(victim.package,
                              QLatin1String(victim.essential ? "essential" : "optional"));
        for (const auto &victim : f.takesOver)
            facts << QStringLiteral("takes-over %1 %2")
                         .arg(victim.package,
                              QLatin1String(victim.essential ? "essential" : "optional"));
        for (const auto &conflict : f.fileConflicts)
            facts << QStringLiteral("file-conflict %1 %2").arg(conflict.first, conflict.second);
        // A negative index means that no other file of the row holds the same package, since 0 is
        // a valid index.
        if (f.sameAs >= 0) facts << QStringLiteral("same-package ") + files.at(f.sameAs);
        for (const QString &other : f.unconfigured)
            facts << QStringLiteral("unconfigured ") + other;
        // librpm's and libapt-pkg's words; only their gist is held.
        if (!f.corrupt.isEmpty()) facts << QStringLiteral("corrupt");
        for (const int j : f.after)
            facts << QStringLiteral("after ") + files.at(j);
        lines << files.at(i) + QStringLiteral(": ") +
                     (facts.isEmpty() ? QStringLiteral("ok") : facts.join(QStringLiteral("; ")));
    }
    // The package system's words; only their gist is held.
    if (!report.transactionError.isEmpty()) lines << QStringLiteral("transaction-error");
    return lines;
}

// Runs "apt-get install" of `files` for real, as the wizard runs it, in overlays of its own over
// the test's node, so that every case starts from the same node; before it, apt-get's own
// simulation of the same, whose plan goes to `plan`. The test's packages afterwards,
// "STATUS NAME" (NAME as apt names it), or "failed".
QString TestCPackageCheck::aptInstall(const QStringList &files, bool allowRemovals,
                                      AptPlan *plan) const
{
    // Downgrades and reinstalls are allowed because rows offer t-base 0.5 and 1.0 over the
    // installed 1.0. The two dpkg options settle questions about configuration files without
    // asking, as nobody is there to answer.
    const QString options = QStringLiteral(
        "--allow-downgrades --reinstall -o Dir::Etc::SourceList= -o Dir::Etc::SourceParts= "
        "-o APT::Install-Recommends=false -o Dpkg::Options::=--force-confdef "
        "-o Dpkg::Options::=--force-confold");
    // The simulation runs first and without --no-remove, so its log names removals even when the
    // real run is forbidden to make any. When the install fails, the script prints "failed" and
    // still exits with 0; a nonzero exit therefore means that the script could not run in its
    // overlays, not that apt-get said no.
    const QString script =
        QStringLiteral("apt-get install --simulate %1 \"$@\" >simulation.log 2>&1\n"
                       "apt-get install -y %2 %1 \"$@\" >apt.log 2>&1 || { echo failed; exit 0; }\n"
                       "dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture}\\n' 't-*'")
            .arg(options, allowRemovals ? QString() : QStringLiteral("--no-remove"));
    // Removed so that a run which writes no log cannot be judged by the plan of the case before
    // it.
    QFile::remove(scratch->file(QStringLiteral("simulation.log")));
    // The last "sh" fills $0 of the script, so the package paths start at $1 and "$@" holds them
    // all.
    QStringList arguments = {QStringLiteral(TESTS_DIR "/package/in_package_overlays.sh"),
                             QStringLiteral("sh"), QStringLiteral("-c"), script,
                             QStringLiteral("sh")};
    for (const QString &file : files)
        arguments << package(file);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable marks a process as already running inside overlays, as initTestCase() reads it.
    // The nested script is started without it, since it has to set up overlays of its own.
    environment.remove(QStringLiteral("IN_PACKAGE_OVERLAYS"));
    process.setProcessEnvironment(environment);
    // The script writes its logs under relative names, so they land in the scratch folder, where
    // they are read back below and in verdicts().
    process.setWorkingDirectory(scratch->path());
    process.start(QStringLiteral("bash"), arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning() << "no overlays for apt-get:" << process.readAllStandardError();
        return QStringLiteral("failed");
    }
    if (plan) {
        // "Inst NAME [OLD] (NEW ...)", "Remv NAME [OLD]", one action a line.
        const QString said = QString::fromUtf8(
            pagetest::readFile(scratch->file(QStringLiteral("simulation.log"))));
        // Of a line such as "Inst t-base [1.0] (2.0 ...)" the second word is taken. Lines starting
        // with another word are skipped, and a name announced twice is kept once, at its first
        // place.
        for (const QString &line : said.split(QLatin1Char('\n'))) {
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2) continue;
            QStringList *list = words.at(0) == QLatin1String("Inst")   ? &plan->order
                                : words.at(0) == QLatin1String("Remv") ? &plan->removes
                                                                       : nullptr;
            if (list && !list->contains(words.at(1))) *list << words.at(1);
        }
    }
    QStringList packages;
    for (const QString &row :
         QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // dpkg-query pads the status, so a row may read "ii  t-base amd64"; simplified() reduces
        // the gaps to single blanks and leaves three fields.
        const QStringList fields = row.simplified().split(QLatin1Char(' '));
        // A lone word can only be the script's "failed". An empty row also gives one field, but an
        // empty one, and is skipped by the next line, as is a row without an architecture.
        if (fields.size() == 1 && !fields.first().isEmpty()) return fields.first();
        if (fields.size() != 3) continue;
        // Names follow apt's habit: "t-ma" for the node's own architecture or for all, "t-ma:i386"
        // for a foreign one. The names in the checker's report are compared with these.
        const bool bare = fields.at(2) == QLatin1String("all") || fields.at(2) == nativeArch;
        packages << fields.at(0) + QLatin1Char(' ') + fields.at(1) +
                        (bare ? QString() : QLatin1Char(':') + fields.at(2));
    }
    return packages.join(QLatin1Char('\n'));
}

void TestCPackageCheck::debVerdicts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("verdicts");
    // apt-get takes all the files of a case where the checker is stricter than it is.
    QTest::addColumn<bool>("toolTakesAll");
    // The files in the order the transaction unpacks them, where a case is about it.
    QTest::addColumn<QStringList>("order");

    // Left out, the last two mean that the real tool must fail on the set if any file of it is
    // refused, and that the row makes no claim of its own about the order.
    auto row = [](const char *name, const QStringList &files, const QStringList &verdicts,
                  bool toolTakesAll = false, const QStringList &order = QStringList()) {
        QTest::newRow(name) << files << verdicts << toolTakesAll << order;
    };
    row("missing dependency", strings({"app.deb"}),
        strings({"app.deb: missing t-notthere (>= 2.0)"}));
    row("versioned dependency met and unmet", strings({"vmet.deb", "vunmet.deb"}),
        strings({"vmet.deb: ok", "vunmet.deb: missing t-base (>= 2.0)"}));
    // t-base meets the second choice of alt.deb. Where no choice can be met, the whole group is
    // reported as one need.
    row("alternatives", strings({"alt.deb", "altnone.deb"}),
        strings({"alt.deb: ok", "altnone.deb: missing t-nothere | t-neither (>= 1)"}));
    // t-mail is provided by the installed t-base, so nothing has to go first; t-mail2 comes from a
    // file of the same row, hence the "after".
    row("virtual package, installed and ticked", strings({"virt.deb", "virt2.deb", "mta2.deb"}),
        strings({"virt.deb: ok", "virt2.deb: after mta2.deb", "mta2.deb: ok"}));
    row("reverse order", strings({"usea.deb", "liba.deb"}),
        strings({"usea.deb: after liba.deb", "liba.deb: ok"}));
    // The refusal spreads: app.deb lacks a package that is nowhere, and needsapp.deb, whose own
    // need is among the ticked files, falls with it.
    row("needs a refused one", strings({"needsapp.deb", "app.deb"}),
        strings(
            {"needsapp.deb: refused-need app.deb t-app", "app.deb: missing t-notthere (>= 2.0)"}));
    row("circle of dependencies", strings({"cyc1.deb", "cyc2.deb"}),
        strings({"cyc1.deb: after cyc2.deb", "cyc2.deb: after cyc1.deb"}));
    // apt-get removes what a new package conflicts with or breaks, and what then lacks it.
    row("conflicts with an installed package", strings({"conf.deb"}),
        strings({"conf.deb: removes t-base optional; removes t-olduser optional"}));
    // The installed 1.0 lies in the range that brk.deb breaks, below 2. Ticking base2.deb as well
    // lifts t-base out of that range, but t-olduser still has to go because it needs the old one.
    row("breaks an installed package", strings({"brk.deb"}),
        strings({"brk.deb: removes t-base optional; removes t-olduser optional"}));
    // The upgrade that no longer breaks goes first.
    row("breaks relieved by an upgrade", strings({"brk.deb", "base2.deb"}),
        strings({"brk.deb: ok", "base2.deb: installed 1.0 newer; removes t-olduser optional"}),
        false, strings({"base2.deb", "brk.deb"}));
    row("reverse order unpacked dependency first", strings({"usea.deb", "liba.deb", "vmet.deb"}),
        strings({"usea.deb: after liba.deb", "liba.deb: ok", "vmet.deb: ok"}), false,
        strings({"liba.deb", "usea.deb", "vmet.deb"}));
    row("conflicts and replaces", strings({"rename.deb"}),
        strings({"rename.deb: removes t-olduser optional"}));
    row("an installed package's dependency broken", strings({"base2.deb"}),
        strings({"base2.deb: installed 1.0 newer; removes t-olduser optional"}));
    // The relation is declared by the installed t-hold and not by the new package, and works in
    // this direction too.
    row("an installed package conflicts with it", strings({"victim.deb"}),
        strings({"victim.deb: removes t-hold optional"}));
    // conf.deb alone would simply remove t-base. Here vmet.deb needs t-base, so the removal would
    // break a ticked file and becomes a conflict with it.
    row("removes what another ticked one needs", strings({"vmet.deb", "conf.deb"}),
        strings({"vmet.deb: ok", "conf.deb: conflict t-vmet"}));
    // The conflict is declared by c1.deb, yet the refusal falls on c2.deb, the later file of the
    // row.
    row("conflict between ticked files", strings({"c1.deb", "c2.deb"}),
        strings({"c1.deb: ok", "c2.deb: conflict t-c1"}));
    // What the node cannot do without is never removed: Essential, Protected, priority required
    // (which apt-get itself would remove).
    row("removes an essential package", strings({"killess.deb"}),
        strings({"killess.deb: removes t-ess essential"}));
    row("removes a protected package", strings({"killprot.deb"}),
        strings({"killprot.deb: removes t-prot essential"}));
    row("removes a required package", strings({"killreq.deb"}),
        strings({"killreq.deb: removes t-req essential"}), true);
    // dpkg moves a file to the package that replaces its owner; the owner goes when none is
    // left to it.
    row("takes over files", strings({"take.deb"}),
        strings({"take.deb: takes-over t-opt optional"}));
    // The only file of t-whole goes to the new package, so this is a removal and not a takeover;
    // t-opt above keeps files of its own.
    row("takes over every file", strings({"takeall.deb"}),
        strings({"takeall.deb: removes t-whole optional"}));
    row("takes over files of an essential package", strings({"takeess.deb"}),
        strings({"takeess.deb: takes-over t-ess essential"}), true);
    // The same path as in take.deb, but without "Replaces", so dpkg will not hand it over.
    row("a file of an installed package", strings({"clash.deb"}),
        strings({"clash.deb: file-conflict t-opt /opt/orvida-test/opt/a"}));
    row("a file of another ticked one", strings({"share1.deb", "share2.deb"}),
        strings(
            {"share1.deb: ok", "share2.deb: file-conflict t-share1 /opt/orvida-test/shared/x"}));
    // A file refused for its own conflict owns nothing the later ones unpack.
    row("a file of a refused one", strings({"clash.deb", "take.deb"}),
        strings({"clash.deb: file-conflict t-opt /opt/orvida-test/opt/a",
                 "take.deb: takes-over t-opt optional"}));
    // The first file of the row stands even though the second holds the newer version.
    row("same package twice", strings({"liba.deb", "liba3.deb"}),
        strings({"liba.deb: ok", "liba3.deb: same-package liba.deb"}), true);
    // Without "Multi-Arch: same" the two architectures of a package cannot be installed side by
    // side, so the second counts as the same package again.
    row("same package of two architectures", strings({"plain.deb", "plain-foreign.deb"}),
        strings({"plain.deb: ok", "plain-foreign.deb: same-package plain.deb"}));
    row("Multi-Arch: same of two architectures", strings({"ma.deb", "ma-foreign.deb"}),
        strings({"ma.deb: ok", "ma-foreign.deb: ok"}));
    // apt-get would configure it on the way; it was left unconfigured for a reason.
    row("needs an unpacked package", strings({"needunp.deb"}),
        strings({"needunp.deb: unconfigured t-unp"}), true);
    // A pre-dependency must be configured before pa.deb is even unpacked, but t-pb cannot be
    // configured without t-pa. The plain circle above can be solved by unpacking both first; this
    // one cannot.
    row("circle of pre-dependencies", strings({"pa.deb", "pb.deb"}),
        strings({"pa.deb: missing t-pb", "pb.deb: refused-need pa.deb t-pa"}));
    row("wrong architecture", strings({"stranger.deb"}),
        QStringList{QStringLiteral("stranger.deb: arch %1 %2").arg(strangerArch, nodeArchs)});
    // The ":any" is met because t-base is built with "Multi-Arch: allowed".
    row("any architecture", strings({"any.deb"}), strings({"any.deb: ok"}));
    // A downgrade is reported but not refused, so verdicts() goes on to have apt-get carry it out.
    // The next row does the same with a reinstall.
    row("older version", strings({"base05.deb"}), strings({"base05.deb: installed 1.0 older"}));
    row("same version", strings({"base10.deb"}), strings({"base10.deb: installed 1.0 same"}));
    // One unreadable file does not spoil the judgement of the others in the row.
    row("no package at all", strings({"junk.deb", "liba.deb"}),
        strings({"junk.deb: undecided-code not-deb", "liba.deb: ok"}));
    row("name apt-get would take for a package's", strings({"liba.pkg"}),
        strings({"liba.pkg: undecided-code not-deb-name"}));
    row("damaged data", strings({"damaged.deb"}), strings({"damaged.deb: corrupt"}));
}

void TestCPackageCheck::debVerdicts()
{
    verdicts(true);
}

void TestCPackageCheck::rpmVerdicts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<bool>("toolTakesAll");
    // Left empty by every rpm row, but the column must exist because verdicts() fetches it for
    // both kinds.
    QTest::addColumn<QStringList>("order");

    auto row = [](const char *name, const QStringList &files, const QStringList &verdicts,
                  bool toolTakesAll = false) {
        QTest::newRow(name) << files << verdicts << toolTakesAll << QStringList();
    };
    row("missing dependency", strings({"rapp.rpm"}),
        strings({"rapp.rpm: missing t-rnotthere >= 2.0"}));
    row("versioned dependency met and unmet", strings({"rvmet.rpm", "rvunmet.rpm"}),
        strings({"rvmet.rpm: ok", "rvunmet.rpm: missing t-rbase >= 2.0"}));
    row("virtual package, installed and ticked", strings({"rvirt.rpm", "rvirt2.rpm", "rmta2.rpm"}),
        strings({"rvirt.rpm: ok", "rvirt2.rpm: after rmta2.rpm", "rmta2.rpm: ok"}));
    // The first file needs a path, not a package name, and the package that holds the path comes
    // last in the row.
    row("file dependency and reverse order",
        strings({"rfile.rpm", "rusea.rpm", "rliba2.rpm", "rliba.rpm"}),
        strings({"rfile.rpm: after rliba.rpm", "rusea.rpm: after rliba2.rpm", "rliba2.rpm: ok",
                 "rliba.rpm: ok"}));
    row("needs a refused one", strings({"rneedsapp.rpm", "rapp.rpm"}),
        strings({"rneedsapp.rpm: refused-need rapp.rpm t-rapp",
                 "rapp.rpm: missing t-rnotthere >= 2.0"}));
    // Conflicts in both directions: rconf.rpm declares one against the installed t-rbase, and the
    // installed t-rhold declares one against t-rvictim. For rpm both are refusals, where the .deb
    // rows expect the installed package to be removed.
    row("conflicts", strings({"rconf.rpm", "rvictim.rpm"}),
        strings({"rconf.rpm: conflict t-rbase", "rvictim.rpm: conflict t-rhold"}));
    // rpm -U erases what a new package obsoletes.
    row("obsoletes an installed package", strings({"robs.rpm"}),
        strings({"robs.rpm: removes t-rbase optional"}));
    // rpm versions are shown with their release, so the installed 1.0 reads "1.0-1".
    row("upgrade", strings({"rbase2.rpm"}), strings({"rbase2.rpm: installed 1.0-1 newer"}));
    row("older version", strings({"rbase05.rpm"}), strings({"rbase05.rpm: installed 1.0-1 older"}));
    row("same version", strings({"rbase.rpm"}), strings({"rbase.rpm: installed 1.0-1 same"}));
    row("same package twice", strings({"rbase2.rpm", "rbase05.rpm"}),
        strings({"rbase2.rpm: installed 1.0-1 newer",
                 "rbase05.rpm: installed 1.0-1 older; same-package rbase2.rpm"}),
        true);
    row("a file of an installed package", strings({"rclash.rpm"}),
        strings({"rclash.rpm: file-conflict t-rowner /opt/t-rowner/file"}));
    row("a file of another ticked one", strings({"rshare1.rpm", "rshare2.rpm"}),
        strings({"rshare1.rpm: ok", "rshare2.rpm: file-conflict t-rshare1 /opt/t-rshared/file"}));
    // rclash.rpm also holds the one path of rextra.rpm. Being refused, it will not be installed,
    // so it must not count against the file after it.
    row("a file of a refused one", strings({"rclash.rpm", "rextra.rpm"}),
        strings({"rclash.rpm: file-conflict t-rowner /opt/t-rowner/file", "rextra.rpm: ok"}));
    row("damaged payload", strings({"rdamaged.rpm", "rliba2.rpm"}),
        strings({"rdamaged.rpm: corrupt", "rliba2.rpm: ok"}));
    row("damaged header", strings({"rbadheader.rpm"}), strings({"rbadheader.rpm: corrupt"}));
    row("wrong architecture", strings({"rforeign.rpm"}),
        QStringList{QStringLiteral("rforeign.rpm: arch aarch64 %1").arg(rpmNodeArch)});
    row("no package at all", strings({"junk.rpm"}), strings({"junk.rpm: undecided-code not-rpm"}));
    // rpm would read it as a list of packages to install, unchecked.
    row("a list of packages", strings({"manifest.rpm"}),
        strings({"manifest.rpm: undecided-code not-rpm"}), true);
}

void TestCPackageCheck::rpmVerdicts()
{
    verdicts(false);
}

void TestCPackageCheck::verdicts(bool deb)
{
    QFETCH(QStringList, files);
    QFETCH(bool, toolTakesAll);
    QFETCH(QStringList, order);
    QByteArray output;
    const CCheckReport report = check(deb, files, &output);
    // The raw output is the failure message, since a report with an error says little else.
    QVERIFY2(report.error.isEmpty() && report.errorCode.isEmpty(), output.constData());
    QTEST(summary(report, files), "verdicts");
    QStringList planned; // the checker's order of unpacking, by file and by package
    QStringList plannedNames;
    // The report gives indices into the row. They are turned into file names for the row's own
    // expectation and into package names for the comparison with apt-get's plan.
    for (const int i : report.order) {
        planned << files.at(i);
        plannedNames << report.files.at(i).name;
    }
    if (!order.isEmpty()) QCOMPARE(planned, order);

    // The real tool installs what the checker accepts, and fails on the whole set when the
    // checker refuses a file of it.
    QStringList accepted;
    QStringList removed;
    bool refused = false;
    for (int i = 0; i < files.size(); ++i) {
        const CCheckReport::File &f = report.files.at(i);
        // A file that could not be described counts as refused too. Removals are gathered from
        // accepted files only, as a refused one will not be installed and so removes nothing.
        if (!f.described || f.refused()) {
            refused = true;
            continue;
        }
        accepted << files.at(i);
        for (const auto &victim : f.removes)
            removed << victim.package;
    }
    if (!deb) {
        if (!accepted.isEmpty()) {
            // --oldpackage and --replacepkgs let rpm take an older or the same version, which the
            // checker reports without refusing.
            QStringList arguments = {QStringLiteral("-U"), QStringLiteral("--test"),
                                     QStringLiteral("--oldpackage"),
                                     QStringLiteral("--replacepkgs")};
            for (const QString &file : accepted)
                arguments << package(file);
            QString said;
            QVERIFY2(run(QStringLiteral("rpm"), arguments, &said), qPrintable(said));
        }
        if (refused) {
            // Here the whole row is offered, refused files included, and the result must match the
            // row's toolTakesAll: normally false, true where the checker is the stricter of the
            // two.
            QStringList arguments = {QStringLiteral("-U"), QStringLiteral("--test")};
            for (const QString &file : files)
                arguments << package(file);
            QCOMPARE(succeeds(QStringLiteral("rpm"), arguments), toolTakesAll);
        }
        // The comparison of plans, removals and package states below is made with apt-get only.
        return;
    }
    if (!accepted.isEmpty() && !report.transactionError.isEmpty()) {
        // Refused as a whole: apt-get takes none of it.
        QCOMPARE(aptInstall(accepted, true), QStringLiteral("failed"));
    } else if (!accepted.isEmpty()) {
        AptPlan plan;
        // Removals are allowed only if the checker announced one. Otherwise apt-get runs with
        // --no-remove, so a removal that was not announced makes the install fail and the row with
        // it.
        const QString after = aptInstall(accepted, !removed.isEmpty(), &plan);
        QVERIFY2(after != QLatin1String("failed"),
                 pagetest::readFile(scratch->file(QStringLiteral("apt.log"))).constData());
        QVERIFY2(report.transactionError.isEmpty(), qPrintable(report.transactionError));
        // The checker plans the transaction as apt-get's own simulation does: the same order,
        // and every removal named, for a file or for none.
        QCOMPARE(plannedNames, plan.order);
        // The two loops check both directions: apt-get removes nothing that the checker left
        // unnamed, and the removals reported for no particular file are in apt-get's plan too.
        for (const QString &gone : qAsConst(plan.removes))
            QVERIFY2(removed.contains(gone) || report.otherRemoves.contains(gone), qPrintable(gone));
        for (const QString &gone : report.otherRemoves)
            QVERIFY2(plan.removes.contains(gone), qPrintable(gone));
        const QStringList packages = after.split(QLatin1Char('\n'));
        // Splits "ii t-base" into its status and name. A package that is not listed gives an empty
        // status.
        auto state = [&packages](const QString &name) {
            for (const QString &p : packages) {
                if (p.section(QLatin1Char(' '), 1) == name) return p.left(2);
            }
            return QString();
        };
        // "ii" means wanted and fully installed, so a package left merely unpacked would fail
        // here. The file's place in the row leads back to its name in the report.
        for (const QString &file : accepted)
            QCOMPARE(state(report.files.at(files.indexOf(file)).name), QStringLiteral("ii"));
        // Exactly what it said goes, of what the node had.
        for (const char *installed : installedDebs) {
            const QString name = QStringLiteral("t-") + QLatin1String(installed);
            // An empty status does not begin with "i" either, so a package that has vanished from
            // the list counts as gone.
            const bool gone = !state(name).startsWith(QLatin1Char('i'));
            // Equality is asked for, so the check fails both when an announced package stays and
            // when another one disappears.
            QVERIFY2(gone == removed.contains(name), qPrintable(name));
        }
    }
    if (refused) {
        // Removals are allowed here, so that apt-get cannot fail merely because it was forbidden
        // to remove something.
        const bool tookAll = aptInstall(files, true) != QLatin1String("failed");
        QCOMPARE(tookAll, toolTakesAll);
    }
}

void TestCPackageCheck::namesAsAptHasThem()
{
    // A package of a foreign architecture goes by name:arch; one of the node's own, or of all,
    // by its bare name.
    const QStringList files = strings({"ma-foreign.deb", "ma.deb", "liba.deb"});
    const CCheckReport report = check(true, files);
    QCOMPARE(report.files.at(0).name, QStringLiteral("t-ma:") + foreignArch);
    QCOMPARE(report.files.at(0).architecture, foreignArch);
    QCOMPARE(report.files.at(1).name, QStringLiteral("t-ma"));
    QCOMPARE(report.files.at(2).name, QStringLiteral("t-liba"));
    QCOMPARE(report.files.at(2).architecture, QStringLiteral("all"));
}

QTEST_GUILESS_MAIN(TestCPackageCheck)
#include "tst_cpackagecheck.moc"
