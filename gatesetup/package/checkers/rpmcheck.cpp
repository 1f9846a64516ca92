// gatesetup-rpmcheck FILE...
//
// Says, before anything is installed, whether the given .rpm files can be installed on this node
// by one "rpm -U FILE...", and in which order: librpm checks the files together, as upgrades,
// against the node's rpm database (wherever the rpm macros put it, ~/.rpmmacros included) for
// dependencies, conflicts, obsoletes and architectures, and then runs the transaction in test
// mode, as "rpm -U --test" does, for file conflicts and the files' own digests and signatures.
// Prints the report described in checkreport.h. Opens the database read-only.

#include "checkreport.h"

#include <rpm/header.h>
#include <rpm/rpmdb.h>
#include <rpm/rpmds.h>
#include <rpm/rpmfiles.h>
#include <rpm/rpmio.h>
#include <rpm/rpmlib.h>
#include <rpm/rpmlog.h>
#include <rpm/rpmmacro.h>
#include <rpm/rpmps.h>
#include <rpm/rpmte.h>
#include <rpm/rpmts.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using checkreport::line;

namespace
{

struct Ticked {
    std::string file;
    Header header = nullptr;
    std::string name;
    bool refused = false;
};

// What librpm last logged as a warning or an error: the reason a file could not be read.
std::string &lastLogged()
{
    static std::string text;
    return text;
}

int keepMessage(rpmlogRec rec, rpmlogCallbackData)
{
    std::string text = rpmlogRecMessage(rec);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    lastLogged() = text;
    return 0; // not printed
}

std::string headerText(Header h, rpmTagVal tag)
{
    char *text = headerGetAsString(h, tag);
    std::string result = text != nullptr ? text : "";
    std::free(text);
    return result;
}

// A dependency as rpm shows it, without its kind: "libfoo >= 1.2", "/usr/bin/sh".
std::string depText(rpmds ds)
{
    std::string text = rpmdsN(ds);
    const char *evr = rpmdsEVR(ds);
    const rpmsenseFlags flags = rpmdsFlags(ds);
    if (evr != nullptr && *evr != '\0') {
        std::string op;
        if (flags & RPMSENSE_LESS) op += '<';
        if (flags & RPMSENSE_GREATER) op += '>';
        if (flags & RPMSENSE_EQUAL) op += '=';
        text += " " + op + " " + evr;
    }
    return text;
}

// Reads the header of a ticked file. False when there is none: the file cannot be checked, or
// it fails its header's digest or signature check (`corrupt`).
bool readHeader(rpmts ts, Ticked &t, checkreport::Reason *why, bool *corrupt)
{
    FD_t fd = Fopen(t.file.c_str(), "r.ufdio");
    if (fd == nullptr || Ferror(fd)) {
        why->text = fd != nullptr ? Fstrerror(fd) : std::strerror(errno);
        if (fd != nullptr) Fclose(fd);
        return false;
    }
    lastLogged().clear();
    const rpmRC rc = rpmReadPackageFile(ts, fd, t.file.c_str(), &t.header);
    Fclose(fd);
    // A signature without its key is rpm's business when it installs, by its verify level; the
    // test run below asks it.
    if (rc != RPMRC_OK && rc != RPMRC_NOTTRUSTED && rc != RPMRC_NOKEY) {
        *corrupt = rc == RPMRC_FAIL && !lastLogged().empty();
        *why = {lastLogged(),
                rc == RPMRC_NOTFOUND ? checkreport::code::NotRpm : checkreport::code::Unreadable};
        return false;
    }
    if (headerIsSource(t.header)) {
        *why = {std::string(), checkreport::code::SourcePackage};
        return false;
    }
    t.name = headerText(t.header, RPMTAG_NAME);
    return true;
}

// Whether the ticked package `h` meets the dependency at the current place of `req`: by what it
// provides (its name-version included) or by a file it holds.
bool meets(Header h, rpmds req)
{
    if (rpmdsAnyMatchesDep(h, req, 1)) return true;
    const char *name = rpmdsN(req);
    if (name == nullptr || name[0] != '/') return false;
    rpmfiles files = rpmfilesNew(nullptr, h, RPMTAG_BASENAMES, RPMFI_KEEPHEADER);
    const bool found = files != nullptr && rpmfilesFindFN(files, name) >= 0;
    rpmfilesFree(files);
    return found;
}

// Whether a package installed on the node meets the dependency at the current place of `req`.
bool installedMeets(rpmts ts, rpmds req)
{
    const char *name = rpmdsN(req);
    const bool isFile = name[0] == '/';
    rpmdbMatchIterator mi =
        rpmtsInitIterator(ts, isFile ? RPMDBI_INSTFILENAMES : RPMDBI_PROVIDENAME, name, 0);
    bool found = false;
    while (Header h = rpmdbNextIterator(mi)) {
        if (isFile || rpmdsAnyMatchesDep(h, req, 1)) {
            found = true;
            break;
        }
    }
    rpmdbFreeIterator(mi);
    return found;
}

// Opens a ticked file for librpm when the test run reads it, as "rpm -U" does.
void *openTicked(const void *, const rpmCallbackType what, const rpm_loff_t, const rpm_loff_t,
                 fnpyKey key, rpmCallbackData data)
{
    FD_t &fd = *static_cast<FD_t *>(data);
    const auto *t = static_cast<const Ticked *>(key);
    switch (what) {
    case RPMCALLBACK_INST_OPEN_FILE:
        if (t == nullptr) return nullptr;
        fd = Fopen(t->file.c_str(), "r.ufdio");
        if (fd != nullptr && Ferror(fd)) {
            Fclose(fd);
            fd = nullptr;
        }
        return fd;
    case RPMCALLBACK_INST_CLOSE_FILE:
        if (fd != nullptr) Fclose(fd);
        fd = nullptr;
        return nullptr;
    default:
        return nullptr;
    }
}

class Checker
{
public:
    Checker(rpmts transaction, std::vector<Ticked> &ticked) : ts(transaction), files(ticked) {}

    void reportVersions();
    void refuseSamePackages();
    void check();
    void reportOrder();

private:
    bool findProblems();
    void problem(rpmProblem p);
    void noteRemovals();
    int indexOf(const void *key) const;
    int tickedMeeting(int i, rpmTagVal tag, const std::string &text, bool refused) const;
    int tickedNamed(const char *nevr) const;
    void refuse(int i, std::string reason);
    void refuseLater(int i, int j, std::string reason);

    rpmts ts;
    std::vector<Ticked> &files;
    FD_t opened = nullptr;
    std::set<int> refuseNow;
    std::map<int, std::vector<std::pair<int, std::string>>> refuseUnlessRefused;
    std::map<int, std::vector<std::string>> reasons;
    std::map<int, std::vector<std::string>> notes; // lines of accepted files that refuse nothing
};

void Checker::reportVersions()
{
    for (size_t i = 0; i < files.size(); ++i) {
        const Ticked &t = files[i];
        if (t.header == nullptr) continue;
        line({"package", std::to_string(i), t.name, headerText(t.header, RPMTAG_EVR),
              headerText(t.header, RPMTAG_ARCH)});
        // Of several installed versions (rpm -i installs beside), the newest is compared.
        Header newest = nullptr;
        rpmdbMatchIterator mi = rpmtsInitIterator(ts, RPMDBI_NAME, t.name.c_str(), 0);
        while (Header h = rpmdbNextIterator(mi)) {
            if (newest == nullptr || rpmVersionCompare(h, newest) > 0) {
                headerFree(newest);
                newest = headerLink(h);
            }
        }
        rpmdbFreeIterator(mi);
        if (newest != nullptr) {
            const int cmp = rpmVersionCompare(t.header, newest);
            line({"installed", std::to_string(i), headerText(newest, RPMTAG_EVR),
                  checkreport::comparison(cmp)});
            headerFree(newest);
        }
    }
}

int Checker::tickedNamed(const char *nevr) const
{
    // librpm names the other package of a problem by its name-version-release.arch.
    if (nevr == nullptr) return -1;
    for (size_t j = 0; j < files.size(); ++j) {
        if (files[j].header != nullptr && !files[j].refused &&
            headerText(files[j].header, RPMTAG_NEVRA) == nevr)
            return int(j);
    }
    return -1;
}

int Checker::indexOf(const void *key) const
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (&files[i] == key) return int(i);
    }
    return -1;
}

void Checker::refuse(int i, std::string reason)
{
    refuseNow.insert(i);
    reasons[i].push_back(std::move(reason));
}

// Refuses the later i of two ticked files that cannot go together, once the round is over, and
// only if the earlier j is not refused in it for a reason of its own: the next round judges i
// again without it.
void Checker::refuseLater(int i, int j, std::string reason)
{
    refuseUnlessRefused[j].emplace_back(i, std::move(reason));
}

void Checker::refuseSamePackages()
{
    // Two files of one package (of one architecture): rpm would take one of them only, by its
    // own choice; the later is refused.
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].header == nullptr || files[i].refused) continue;
        const std::string arch = headerText(files[i].header, RPMTAG_ARCH);
        for (size_t j = 0; j < i; ++j) {
            if (files[j].header == nullptr || files[j].name != files[i].name) continue;
            const std::string otherArch = headerText(files[j].header, RPMTAG_ARCH);
            if (arch != otherArch && arch != "noarch" && otherArch != "noarch") continue;
            files[i].refused = true;
            reasons[int(i)].push_back(
                checkreport::text({"same-package", std::to_string(i), std::to_string(j)}));
            break;
        }
    }
}

int Checker::tickedMeeting(int i, rpmTagVal tag, const std::string &text, bool refused) const
{
    // The problem names the dependency as text: find it among the package's own, and the ticked
    // package (other than i) that meets it.
    rpmds ds = rpmdsNew(files[size_t(i)].header, tag, 0);
    int found = -1;
    rpmdsInit(ds);
    while (found < 0 && rpmdsNext(ds) >= 0) {
        if (depText(ds) != text) continue;
        for (size_t j = 0; found < 0 && j < files.size(); ++j) {
            if (int(j) != i && files[j].header != nullptr && files[j].refused == refused &&
                meets(files[j].header, ds))
                found = int(j);
        }
    }
    rpmdsFree(ds);
    return found;
}

bool Checker::findProblems()
{
    refuseNow.clear();
    refuseUnlessRefused.clear();
    notes.clear();
    rpmtsEmpty(ts);
    for (Ticked &t : files) {
        // As "rpm -U": an installed older version, and what the file obsoletes, are erased.
        if (t.header != nullptr && !t.refused) rpmtsAddInstallElement(ts, t.header, &t, 1, nullptr);
    }
    // The dependencies first, as rpm checks them; then the test run, for what only a run finds.
    // Each problem is taken as often as it is found.
    rpmtsCheck(ts);
    rpmps ps = rpmtsProblems(ts);
    rpmpsi psi = rpmpsInitIterator(ps);
    while (rpmProblem p = rpmpsiNext(psi))
        problem(p);
    rpmpsFreeIterator(psi);
    rpmpsFree(ps);
    rpmtsOrder(ts);
    rpmtsSetFlags(ts, RPMTRANS_FLAG_TEST);
    rpmtsSetNotifyCallback(ts, openTicked, &opened);
    rpmtsRun(ts, nullptr, RPMPROB_FILTER_NONE);
    ps = rpmtsProblems(ts);
    psi = rpmpsInitIterator(ps);
    while (rpmProblem p = rpmpsiNext(psi))
        problem(p);
    rpmpsFreeIterator(psi);
    rpmpsFree(ps);
    noteRemovals();
    for (auto &byEarlier : refuseUnlessRefused) {
        if (refuseNow.count(byEarlier.first)) continue;
        for (auto &later : byEarlier.second)
            refuse(later.first, std::move(later.second));
    }
    for (const int i : refuseNow)
        files[size_t(i)].refused = true;
    return !refuseNow.empty();
}

// The name of a package from the name-[epoch:]version-release.arch that librpm gives.
std::string nameOfNevra(std::string name)
{
    for (int part = 0; part < 2 && name.rfind('-') != std::string::npos; ++part)
        name.erase(name.rfind('-'));
    return name;
}

void Checker::problem(rpmProblem p)
{
    // A problem belongs to the ticked file it was found for, names the other package of a
    // conflict (itself when the conflict is its own) and the dependency or the path.
    // The dependency problems come without the file's key: by its name then.
    int i = indexOf(rpmProblemGetKey(p));
    if (i < 0) i = tickedNamed(rpmProblemGetPkgNEVR(p));
    if (i < 0) return;
    const std::string index = std::to_string(i);
    const char *str = rpmProblemGetStr(p);
    const std::string dep = str != nullptr ? str : "";
    const char *alt = rpmProblemGetAltNEVR(p);
    const std::string other = alt != nullptr ? alt : "";
    switch (rpmProblemGetType(p)) {
    case RPMPROB_REQUIRES: {
        const int j = tickedMeeting(i, RPMTAG_REQUIRENAME, dep, true);
        refuse(i, j >= 0 ? checkreport::text({"refused-need", index, std::to_string(j), dep})
                         : checkreport::text({"missing", index, dep}));
        break;
    }
    case RPMPROB_CONFLICT:
    case RPMPROB_OBSOLETES: {
        const bool own = other == rpmProblemGetPkgNEVR(p);
        const int j =
            own ? tickedMeeting(i,
                                rpmProblemGetType(p) == RPMPROB_CONFLICT ? RPMTAG_CONFLICTNAME
                                                                         : RPMTAG_OBSOLETENAME,
                                dep, false)
                : tickedNamed(alt);
        if (j >= 0) {
            // Between two ticked files the later one gives way.
            const int later = std::max(i, j), earlier = std::min(i, j);
            refuseLater(later, earlier,
                        checkreport::text(
                            {"conflict", std::to_string(later), files[size_t(earlier)].name}));
        } else {
            // An installed package: by the dependency's name, or by its own.
            refuse(i, checkreport::text({"conflict", index,
                                         own ? dep.substr(0, dep.find(' ')) : nameOfNevra(other)}));
        }
        break;
    }
    case RPMPROB_FILE_CONFLICT:
        refuse(i, checkreport::text({"file-conflict", index, nameOfNevra(other), dep}));
        break;
    case RPMPROB_NEW_FILE_CONFLICT: {
        // Between two ticked files the later one gives way, naming the earlier.
        const int j = tickedNamed(alt);
        if (j < 0) {
            refuse(i, checkreport::text({"file-conflict", index, nameOfNevra(other), dep}));
        } else {
            const int later = std::max(i, j), earlier = std::min(i, j);
            refuseLater(later, earlier,
                        checkreport::text({"file-conflict", std::to_string(later),
                                           files[size_t(earlier)].name, dep}));
        }
        break;
    }
    case RPMPROB_VERIFY:
        refuse(i, checkreport::text({"corrupt", index, dep}));
        break;
    default:
        // An older or the same version than the installed one is told by the "installed" line;
        // room on the disk is the run's business.
        break;
    }
}

void Checker::noteRemovals()
{
    // The erasures that rpm adds for a ticked file besides its own older versions: installed
    // packages that it obsoletes.
    rpmtsi pi = rpmtsiInit(ts);
    while (rpmte te = rpmtsiNext(pi, TR_REMOVED)) {
        rpmte by = rpmteDependsOn(te);
        const int i = by != nullptr ? indexOf(rpmteKey(by)) : -1;
        if (i < 0 || files[size_t(i)].name == rpmteN(te)) continue;
        notes[i].push_back(
            checkreport::text({"removes", std::to_string(i), rpmteN(te), "optional"}));
    }
    rpmtsiFree(pi);
}

void Checker::check()
{
    checkreport::refuseUntilSettled([this] { return findProblems(); }, reasons);
    for (const auto &lines : notes) {
        if (files[size_t(lines.first)].refused) continue;
        std::set<std::string> printed;
        for (const std::string &text : lines.second) {
            if (printed.insert(text).second) std::fputs(text.c_str(), stdout);
        }
    }
}

void Checker::reportOrder()
{
    for (size_t i = 0; i < files.size(); ++i) {
        const Ticked &t = files[i];
        if (t.header == nullptr || t.refused) continue;
        std::set<int> after;
        rpmds req = rpmdsNew(t.header, RPMTAG_REQUIRENAME, 0);
        rpmdsInit(req);
        while (rpmdsNext(req) >= 0) {
            if (std::strncmp(rpmdsN(req), "rpmlib(", 7) == 0) continue;
            std::set<int> meeting;
            for (size_t j = 0; j < files.size(); ++j) {
                if (j != i && files[j].header != nullptr && !files[j].refused &&
                    meets(files[j].header, req))
                    meeting.insert(int(j));
            }
            if (meeting.empty()) continue;
            after.insert(meeting.begin(), meeting.end());
            if (!installedMeets(ts, req)) {
                checkreport::needs(int(i), meeting);
            }
        }
        rpmdsFree(req);
        for (const int j : after)
            line({"after", std::to_string(i), std::to_string(j)});
    }
}

} // namespace

int main(int argc, char **argv)
{
    rpmlogSetCallback(keepMessage, nullptr);
    if (rpmReadConfigFiles(nullptr, nullptr) != 0) {
        checkreport::error({lastLogged(), checkreport::code::NoConfiguration});
        return 0;
    }
    rpmts ts = rpmtsCreate();
    if (rpmtsOpenDB(ts, O_RDONLY) != 0) {
        checkreport::error({lastLogged(), checkreport::code::NoDatabase});
        rpmtsFree(ts);
        return 0;
    }

    std::vector<Ticked> files(size_t(argc > 1 ? argc - 1 : 0));
    for (size_t i = 0; i < files.size(); ++i)
        files[i].file = argv[i + 1];
    const char *nodeArch = nullptr;
    rpmGetArchInfo(&nodeArch, nullptr);
    for (size_t i = 0; i < files.size(); ++i) {
        Ticked &t = files[i];
        checkreport::Reason why;
        bool corrupt = false;
        if (!readHeader(ts, t, &why, &corrupt)) {
            headerFree(t.header);
            t.header = nullptr;
            if (corrupt)
                line({"corrupt", std::to_string(i), why.text});
            else
                checkreport::undecided(i, why);
        }
    }
    Checker checker(ts, files);
    checker.reportVersions();
    for (size_t i = 0; i < files.size(); ++i) {
        Ticked &t = files[i];
        if (t.header == nullptr) continue;
        const std::string arch = headerText(t.header, RPMTAG_ARCH);
        if (rpmMachineScore(RPM_MACHTABLE_INSTARCH, arch.c_str()) == 0) {
            line({"arch", std::to_string(i), arch, nodeArch != nullptr ? nodeArch : ""});
            t.refused = true;
        }
    }
    checker.refuseSamePackages();
    checker.check();
    checker.reportOrder();

    for (Ticked &t : files)
        headerFree(t.header);
    rpmtsFree(ts);
    rpmFreeMacros(nullptr);
    return 0;
}
