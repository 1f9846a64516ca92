// gatesetup-rpmcheck FILE...
//
// Says, before anything is installed, whether each .rpm file can be installed on this node with
// "rpm -i" alone, and in which order: librpm checks the files together against the node's rpm
// database (wherever the rpm macros put it, ~/.rpmmacros included) for dependencies, conflicts,
// obsoletes and architectures. Prints the report described in checkreport.h. Opens the database
// read-only.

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
#include <rpm/rpmts.h>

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

bool readHeader(rpmts ts, Ticked &t, checkreport::Reason *why)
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
    // Signatures are rpm's own business when it installs; here only the content counts.
    if (rc != RPMRC_OK && rc != RPMRC_NOTTRUSTED && rc != RPMRC_NOKEY) {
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

class Checker
{
public:
    Checker(rpmts transaction, std::vector<Ticked> &ticked) : ts(transaction), files(ticked) {}

    void reportVersions();
    void check();
    void reportOrder();

private:
    bool findProblems();
    int tickedMeeting(int i, rpmTagVal tag, const std::string &text, bool refused) const;
    int tickedNamed(const char *nevr) const;
    void refuse(std::set<int> &refuseNow, int i, std::string reason);

    rpmts ts;
    std::vector<Ticked> &files;
    std::map<int, std::vector<std::string>> reasons;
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
    // librpm names the other package of a conflict by its name-version-release.arch.
    if (nevr == nullptr) return -1;
    for (size_t j = 0; j < files.size(); ++j) {
        if (files[j].header != nullptr && !files[j].refused &&
            headerText(files[j].header, RPMTAG_NEVRA) == nevr)
            return int(j);
    }
    return -1;
}

void Checker::refuse(std::set<int> &refuseNow, int i, std::string reason)
{
    refuseNow.insert(i);
    reasons[i].push_back(std::move(reason));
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
    rpmtsEmpty(ts);
    for (const Ticked &t : files) {
        // Installed as "rpm -i" does: beside what is there, nothing erased.
        if (t.header != nullptr && !t.refused)
            rpmtsAddInstallElement(ts, t.header, nullptr, 0, nullptr);
    }
    rpmtsCheck(ts);
    std::set<int> refuseNow;
    rpmps ps = rpmtsProblems(ts);
    rpmpsi psi = rpmpsInitIterator(ps);
    while (rpmProblem p = rpmpsiNext(psi)) {
        // A problem names the ticked package it belongs to, the other package of a conflict
        // (itself when the conflict is its own) and the dependency.
        const int i = tickedNamed(rpmProblemGetPkgNEVR(p));
        if (i < 0) continue;
        const std::string index = std::to_string(i);
        const char *str = rpmProblemGetStr(p);
        const std::string dep = str != nullptr ? str : "";
        const char *alt = rpmProblemGetAltNEVR(p);
        const std::string other = alt != nullptr ? alt : "";
        switch (rpmProblemGetType(p)) {
        case RPMPROB_REQUIRES: {
            const int j = tickedMeeting(i, RPMTAG_REQUIRENAME, dep, true);
            refuse(refuseNow, i,
                   j >= 0 ? checkreport::text({"refused-need", index, std::to_string(j), dep})
                          : checkreport::text({"missing", index, dep}));
            break;
        }
        case RPMPROB_CONFLICT:
        case RPMPROB_OBSOLETES: {
            const bool own = other == rpmProblemGetPkgNEVR(p);
            int j =
                own ? tickedMeeting(i,
                                    rpmProblemGetType(p) == RPMPROB_CONFLICT ? RPMTAG_CONFLICTNAME
                                                                             : RPMTAG_OBSOLETENAME,
                                    dep, false)
                    : tickedNamed(alt);
            // Between two ticked files the later one gives way.
            if (j > i) {
                refuse(refuseNow, j,
                       checkreport::text({"conflict", std::to_string(j), files[size_t(i)].name}));
            } else if (j >= 0) {
                refuse(refuseNow, i, checkreport::text({"conflict", index, files[size_t(j)].name}));
            } else {
                // An installed package: by the dependency's name, or by its own, the
                // name-[epoch:]version-release.arch that librpm gives less the last two parts.
                std::string name = dep.substr(0, dep.find(' '));
                if (!own) {
                    name = other;
                    for (int part = 0; part < 2 && name.rfind('-') != std::string::npos; ++part)
                        name.erase(name.rfind('-'));
                }
                refuse(refuseNow, i, checkreport::text({"conflict", index, name}));
            }
            break;
        }
        default:
            break;
        }
    }
    rpmpsFreeIterator(psi);
    rpmpsFree(ps);
    for (const int i : refuseNow)
        files[size_t(i)].refused = true;
    return !refuseNow.empty();
}

void Checker::check()
{
    checkreport::refuseUntilSettled([this] { return findProblems(); }, reasons);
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
        if (!readHeader(ts, t, &why)) {
            headerFree(t.header);
            t.header = nullptr;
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
    checker.check();
    checker.reportOrder();

    for (Ticked &t : files)
        headerFree(t.header);
    rpmtsFree(ts);
    rpmFreeMacros(nullptr);
    return 0;
}
