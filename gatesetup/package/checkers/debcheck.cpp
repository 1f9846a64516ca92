// gatesetup-debcheck FILE...
//
// Says, before anything is installed, whether the given .deb files can be installed on this node
// by one "apt-get install FILE..." and its runs of dpkg, and in which order. A package cache is
// built over the node's dpkg database, read where apt-get reads it, and the given files, with no
// repositories; libapt-pkg marks the set as apt-get marks its command line, its problem resolver
// included, which judges dependencies, conflicts, versions, architectures and the installed
// packages that the run removes. Then the files are judged as dpkg unpacks them: a file that
// another package owns, files taken over from an installed package, a circle of pre-dependencies,
// a dependency that is only unpacked. Prints the report described in checkreport.h. Reads only;
// never locks or writes the database.

#include "checkreport.h"

#include <apt-pkg/algorithms.h>
#include <apt-pkg/aptconfiguration.h>
#include <apt-pkg/cachefile.h>
#include <apt-pkg/configuration.h>
#include <apt-pkg/debfile.h>
#include <apt-pkg/depcache.h>
#include <apt-pkg/dirstream.h>
#include <apt-pkg/error.h>
#include <apt-pkg/fileutl.h>
#include <apt-pkg/init.h>
#include <apt-pkg/install-progress.h>
#include <apt-pkg/packagemanager.h>
#include <apt-pkg/pkgcache.h>
#include <apt-pkg/pkgsystem.h>
#include <apt-pkg/sourcelist.h>
#include <apt-pkg/tagfile.h>
#include <apt-pkg/version.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using checkreport::line;

namespace
{

using Pkg = pkgCache::Package *;
using Ver = pkgCache::Version *;

// What a package or version is kept by in maps and sets.
Pkg key(pkgCache::PkgIterator pkg)
{
    return pkg;
}
Ver key(pkgCache::VerIterator ver)
{
    return ver;
}

struct Ticked {
    std::string file;
    std::string cacheName; // the name its cache gives it: links resolved
    std::string name;
    std::string arch;
    bool readable = false;
    bool archOk = false;
    bool refused = false;
    std::string damaged; // why its data could not be read
    pkgCache::VerIterator ver;
    // What its data holds, as dpkg names the paths ("/usr/bin/x"): files (all that are no
    // folders, sorted), folders, and both.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::unordered_set<std::string_view> paths;
};

// The errors libapt-pkg has gathered; its warnings (such as the missing source lists that the
// configuration below asks for) are left out.
checkreport::Reason lastError()
{
    std::string message;
    while (!_error->empty()) {
        std::string text;
        if (!_error->PopMessage(text)) continue;
        if (!message.empty()) message += "; ";
        message += text;
    }
    return {message, checkreport::code::UnknownError};
}

// A dependency as a control file writes it: "libfoo (>= 1.2)", "libc6:any".
std::string depText(pkgCache::DepIterator dep)
{
    std::string text = dep.TargetPkg().FullName(true);
    if (dep.TargetVer() != nullptr)
        text +=
            std::string(" (") + pkgCache::CompTypeDeb(dep->CompareOp) + " " + dep.TargetVer() + ")";
    return text;
}

// An or-group "a | b (>= 2)" from its first member.
std::string groupText(pkgCache::DepIterator start, pkgCache::DepIterator end)
{
    std::string text;
    for (pkgCache::DepIterator d = start;; ++d) {
        if (!text.empty()) text += " | ";
        text += depText(d);
        if (d == end) break;
    }
    return text;
}

// Each version that meets a member of a dependency (the package's own, or one providing it).
template <class Visit> void forTargets(pkgCache::DepIterator member, Visit visit)
{
    std::unique_ptr<Ver[]> targets(member.AllTargets());
    for (Ver *v = targets.get(); *v != nullptr; ++v)
        visit(*v);
}

// Whether `ver` replaces the version `other` as dpkg sees it: its Replaces name that package
// itself (a provided name does not count) and that version.
bool replaces(pkgCache::VerIterator ver, pkgCache::VerIterator other)
{
    if (ver.end() || other.end()) return false;
    for (pkgCache::DepIterator d = ver.DependsList(); !d.end(); ++d) {
        if (d->Type == pkgCache::Dep::Replaces && d.TargetPkg() == other.ParentPkg() &&
            d.IsSatisfied(other))
            return true;
    }
    return false;
}

// Whether the node cannot do without an installed package: apt-get refuses to remove it with
// -y (Essential, Protected), or its priority is required.
bool essential(pkgCache::PkgIterator pkg)
{
    if ((pkg->Flags & (pkgCache::Flag::Essential | pkgCache::Flag::Important)) != 0) return true;
    const pkgCache::VerIterator current = pkg.CurrentVer();
    return !current.end() && current->Priority == pkgCache::State::Required;
}

const char *essentialWord(pkgCache::PkgIterator pkg)
{
    return essential(pkg) ? "essential" : "optional";
}

// The path of an archive member as dpkg records it: "./usr/bin/x" and "usr/bin/x/" become
// "/usr/bin/x"; the root itself is left out.
std::string dpkgPath(std::string_view name)
{
    while (name.substr(0, 2) == "./")
        name.remove_prefix(2);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == '/')
        name.remove_suffix(1);
    return name.empty() || name == "." ? std::string() : "/" + std::string(name);
}

// Lists the members of a .deb's data archive without writing anything.
class PathLister : public pkgDirStream
{
public:
    explicit PathLister(Ticked &ticked) : t(ticked) {}

    bool DoItem(Item &item, int &fd) override
    {
        fd = -1;
        std::string path = dpkgPath(item.Name);
        if (!path.empty())
            (item.Type == Item::Directory ? t.folders : t.files).push_back(std::move(path));
        return true;
    }
    bool FinishedFile(Item &, int) override { return true; }
    bool Fail(Item &, int) override { return false; }

private:
    Ticked &t;
};

// The control fields of a .deb file, read by libapt-pkg itself; false for a file that is no
// Debian package.
bool readControl(Ticked &t, checkreport::Reason *why)
{
    FileFd fd(t.file, FileFd::ReadOnly);
    if (!fd.IsOpen() || _error->PendingError()) {
        *why = lastError();
        return false;
    }
    debDebFile deb(fd);
    if (_error->PendingError()) {
        // No archive of a package at all (apt-get would refuse the whole transaction for it).
        _error->Discard();
        *why = {std::string(), checkreport::code::NotDeb};
        return false;
    }
    debDebFile::MemControlExtract control("control");
    if (!control.Read(deb)) {
        *why = lastError();
        return false;
    }
    t.name = control.Section.FindS("Package");
    t.arch = control.Section.FindS("Architecture");
    if (t.name.empty()) {
        *why = {std::string(), checkreport::code::NoName};
        return false;
    }
    return true;
}

// The paths of a .deb's data; a file whose data cannot be read is damaged, as dpkg would fail
// on it halfway.
void readContent(Ticked &t)
{
    FileFd fd(t.file, FileFd::ReadOnly);
    debDebFile deb(fd);
    PathLister lister(t);
    if (!fd.IsOpen() || _error->PendingError() || !deb.ExtractArchive(lister)) {
        t.damaged = lastError().text;
        if (t.damaged.empty()) t.damaged = "unreadable data";
    }
    // Sorted, to be searched for a folder of another file; the views below point into them.
    std::sort(t.files.begin(), t.files.end());
    for (const std::string &path : t.files)
        t.paths.insert(path);
    for (const std::string &path : t.folders)
        t.paths.insert(path);
}

// The candidates of the cache as apt-get has them for its command line: a ticked package's the
// file's version, once the file is accepted; every other package's the installed version, as
// there are no repositories.
class TickedPolicy : public pkgDepCache::Policy
{
public:
    explicit TickedPolicy(pkgCache &packageCache) : cache(packageCache) {}

    void choose(const std::vector<Ticked> &files)
    {
        chosen.clear();
        for (const Ticked &t : files) {
            if (!t.ver.end() && !t.refused) chosen.emplace(key(t.ver.ParentPkg()), key(t.ver));
        }
    }

    pkgCache::VerIterator GetCandidateVer(pkgCache::PkgIterator const &pkg) override
    {
        const auto found = chosen.find(pkg);
        if (found != chosen.end()) return pkgCache::VerIterator(cache, found->second);
        return pkg.CurrentVer();
    }

private:
    pkgCache &cache;
    std::map<const pkgCache::Package *, Ver> chosen;
};

// The node's dpkg database beside the status file: which installed package owns a path, and
// which paths are diverted by whom.
class NodeFiles
{
public:
    NodeFiles(pkgCache &packageCache, std::string adminDir)
        : cache(packageCache), admin(std::move(adminDir))
    {
        readDiversions();
    }

    // The paths in the list of an installed package, "/." included.
    std::vector<std::string> listOf(pkgCache::PkgIterator pkg)
    {
        std::vector<std::string> paths;
        readList(pkg, [&paths](std::string_view path) { paths.emplace_back(path); });
        return paths;
    }

    // For each of `paths`, the installed packages whose lists name it; every list read once.
    std::unordered_map<std::string_view, std::vector<Pkg>>
    ownersOf(const std::unordered_set<std::string_view> &paths)
    {
        std::unordered_map<std::string_view, std::vector<Pkg>> owners;
        if (paths.empty()) return owners;
        for (pkgCache::PkgIterator pkg = cache.PkgBegin(); !pkg.end(); ++pkg) {
            if (pkg->CurrentVer == 0) continue;
            readList(pkg, [&](std::string_view path) {
                const auto found = paths.find(path);
                if (found != paths.end()) owners[*found].push_back(pkg);
            });
        }
        return owners;
    }

    // The package that diverts `path` ("" for a diversion of the administrator's own), or null.
    const std::string *diverter(std::string_view path) const
    {
        const auto found = diversions.find(std::string(path));
        return found == diversions.end() ? nullptr : &found->second;
    }

private:
    template <class Visit> void readList(pkgCache::PkgIterator pkg, Visit visit)
    {
        // dpkg names the list by name:arch for a package of Multi-Arch: same.
        const std::string info = admin + "/info/" + pkg.Name();
        const std::string qualified = info + ":" + pkg.Arch() + ".list";
        const bool same = (pkg.CurrentVer()->MultiArch & pkgCache::Version::Same) != 0;
        std::string text;
        if (!readFile(same ? qualified : info + ".list", text))
            readFile(same ? info + ".list" : qualified, text);
        std::string_view rest(text);
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            const std::string_view path = rest.substr(0, end);
            if (!path.empty()) visit(path);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }

    static bool readFile(const std::string &path, std::string &text)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        text.clear();
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
        ::close(fd);
        return got == 0;
    }

    void readDiversions()
    {
        // Records of three lines: the path, where it goes instead, the diverting package (":"
        // for the administrator).
        std::string text;
        if (!readFile(admin + "/diversions", text)) return;
        std::vector<std::string> lines;
        std::string_view rest(text);
        while (!rest.empty()) {
            const size_t end = rest.find('\n');
            lines.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
        for (size_t n = 0; n + 2 < lines.size(); n += 3)
            diversions[lines[n]] = lines[n + 2] == ":" ? std::string() : lines[n + 2];
    }

    pkgCache &cache;
    std::string admin;
    std::unordered_map<std::string, std::string> diversions;
};

class Checker
{
public:
    explicit Checker(std::vector<Ticked> &ticked) : files(ticked) {}

    bool run();

private:
    pkgDepCache &deps() { return *depCache; }
    std::string nameOf(int i) const { return files[size_t(i)].ver.ParentPkg().FullName(true); }
    bool accepted(size_t i) const { return !files[i].ver.end() && !files[i].refused; }
    int acceptedIndexOf(const pkgCache::Version *ver) const;
    int refusedIndexOf(const pkgCache::Version *ver, int besides) const;
    int changedBy(pkgCache::PkgIterator pkg);
    void refuse(int i, std::string text);
    void refuseLater(int i, int j, std::string text);
    void note(int i, std::string text);

    void refuseSamePackages();
    void mark();
    bool findProblems();
    void findRemovalCauses();
    void problemsOf(int i);
    void problemsOfInstalled();
    void reportRemovals();
    void unconfiguredNeeds(int i);
    void preDependsCircles();
    void fileProblems();
    void takeOvers(const std::map<Pkg, std::set<int>> &takers);
    bool neededByOthers(pkgCache::PkgIterator pkg);
    void reportOrder();
    void simulateRun();

    std::vector<Ticked> &files;
    pkgCacheFile cacheFile;
    pkgCache *cache = nullptr;
    std::unique_ptr<TickedPolicy> policy;
    std::unique_ptr<pkgDepCache> depCache;
    std::unique_ptr<NodeFiles> node;
    // The installed owners of the ticked files' paths, read once when first needed.
    bool ownersRead = false;
    std::unordered_map<std::string_view, std::vector<Pkg>> owners;

    // Of the round in hand: the ticked files each installed package is removed for, the files
    // refused by it, and the lines of the accepted files that refuse nothing.
    std::map<Pkg, std::set<int>> removalCauses;
    std::map<const pkgCache::Version *, int> acceptedVersions;
    std::set<int> refuseNow;
    std::map<int, std::vector<std::pair<int, std::string>>> refuseUnlessRefused;
    std::map<int, std::vector<std::string>> notes;
    std::map<int, std::vector<std::string>> reasons; // printed lines of each refused file
    std::string resolverError; // the problem resolver's words when it gave up, this round
};

int Checker::acceptedIndexOf(const pkgCache::Version *ver) const
{
    const auto found = acceptedVersions.find(ver);
    return found == acceptedVersions.end() ? -1 : found->second;
}

int Checker::refusedIndexOf(const pkgCache::Version *ver, int besides) const
{
    for (size_t j = 0; j < files.size(); ++j) {
        if (int(j) != besides && !files[j].ver.end() && files[j].refused && files[j].ver == ver)
            return int(j);
    }
    return -1;
}

// The accepted ticked file that installs another version of `pkg` in this round, or -1.
int Checker::changedBy(pkgCache::PkgIterator pkg)
{
    const pkgDepCache::StateCache &state = deps()[pkg];
    if (state.InstallVer == nullptr || state.InstallVer == pkg.CurrentVer()) return -1;
    return acceptedIndexOf(state.InstallVer);
}

void Checker::refuse(int i, std::string text)
{
    refuseNow.insert(i);
    reasons[i].push_back(std::move(text));
}

// Refuses the later i of two ticked files that cannot go together, once the round is over, and
// only if the earlier j is not refused in it for a reason of its own: the next round judges i
// again without it.
void Checker::refuseLater(int i, int j, std::string text)
{
    refuseUnlessRefused[j].emplace_back(i, std::move(text));
}

void Checker::note(int i, std::string text)
{
    notes[i].push_back(std::move(text));
}

bool Checker::run()
{
    pkgSourceList *sources = cacheFile.GetSourceList();
    if (sources == nullptr) return false;
    for (const Ticked &t : files) {
        if (t.readable && t.archOk && !sources->AddVolatileFile(t.file)) return false;
    }
    cache = cacheFile.GetPkgCache();
    if (cache == nullptr || _error->PendingError()) return false;
    policy = std::make_unique<TickedPolicy>(*cache);
    depCache = std::make_unique<pkgDepCache>(cache, policy.get());
    std::string admin = flNotFile(_config->FindFile("Dir::State::status"));
    while (admin.size() > 1 && admin.back() == '/')
        admin.pop_back();
    node = std::make_unique<NodeFiles>(*cache, admin);

    // Each file's version in the cache is the one whose file list names it.
    for (Ticked &t : files) {
        if (!t.readable || !t.archOk) continue;
        pkgCache::GrpIterator group = cache->FindGrp(t.name);
        for (pkgCache::PkgIterator pkg = group.PackageList(); !group.end() && !pkg.end();
             pkg = group.NextPkg(pkg)) {
            for (pkgCache::VerIterator ver = pkg.VersionList(); !ver.end(); ++ver) {
                for (pkgCache::VerFileIterator vf = ver.FileList(); !vf.end(); ++vf) {
                    const char *name = vf.File().FileName();
                    if (name != nullptr && t.cacheName == name) t.ver = ver;
                }
            }
        }
        if (t.ver.end()) {
            checkreport::undecided(size_t(&t - files.data()),
                                   {std::string(), checkreport::code::NotInCache});
            t.readable = false;
        }
    }

    for (size_t i = 0; i < files.size(); ++i) {
        Ticked &t = files[i];
        if (t.ver.end()) continue;
        line({"package", std::to_string(i), nameOf(int(i)), t.ver.VerStr(), t.ver.Arch()});
        pkgCache::VerIterator current = t.ver.ParentPkg().CurrentVer();
        if (!current.end()) {
            const int cmp = _system->VS->CmpVersion(t.ver.VerStr(), current.VerStr());
            line({"installed", std::to_string(i), current.VerStr(), checkreport::comparison(cmp)});
        }
        if (!t.damaged.empty()) {
            t.refused = true;
            reasons[int(i)].push_back(checkreport::text({"corrupt", std::to_string(i), t.damaged}));
        }
    }
    refuseSamePackages();

    checkreport::refuseUntilSettled([this] { return findProblems(); }, reasons);
    for (const auto &lines : notes) {
        if (files[size_t(lines.first)].refused) continue;
        std::set<std::string> printed;
        for (const std::string &text : lines.second) {
            if (printed.insert(text).second) std::fputs(text.c_str(), stdout);
        }
    }
    reportOrder();
    simulateRun();
    return true;
}

void Checker::refuseSamePackages()
{
    // Two files of one package (of one architecture, for Multi-Arch: same): apt-get would take
    // one of them only; the later is refused.
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].ver.end()) continue;
        const pkgCache::VerIterator a = files[i].ver;
        for (size_t j = 0; j < i; ++j) {
            if (files[j].ver.end()) continue;
            const pkgCache::VerIterator b = files[j].ver;
            const bool bothSame = (a->MultiArch & pkgCache::Version::Same) != 0 &&
                                  (b->MultiArch & pkgCache::Version::Same) != 0;
            if (files[i].name != files[j].name || (bothSame && a.ParentPkg() != b.ParentPkg()))
                continue;
            files[i].refused = true;
            reasons[int(i)].push_back(
                checkreport::text({"same-package", std::to_string(i), std::to_string(j)}));
            break;
        }
    }
}

void Checker::mark()
{
    // As apt-get marks the files of its command line: each one first alone, then with what it
    // needs, the problem resolver last; the files themselves are kept by the resolver.
    acceptedVersions.clear();
    for (size_t i = 0; i < files.size(); ++i) {
        if (accepted(i)) acceptedVersions.emplace(files[i].ver, int(i));
    }
    policy->choose(files);
    pkgDepCache &dc = deps();
    dc.Init(nullptr);
    pkgProblemResolver fix(&dc);
    {
        pkgDepCache::ActionGroup group(dc);
        for (size_t i = 0; i < files.size(); ++i) {
            if (!accepted(i)) continue;
            const pkgCache::PkgIterator pkg = files[i].ver.ParentPkg();
            dc.SetCandidateVersion(files[i].ver);
            dc.MarkInstall(pkg, false);
            fix.Clear(pkg);
            fix.Protect(pkg);
        }
        for (size_t i = 0; i < files.size(); ++i) {
            if (!accepted(i)) continue;
            const pkgCache::PkgIterator pkg = files[i].ver.ParentPkg();
            if (dc[pkg].InstBroken() || dc[pkg].InstPolicyBroken()) dc.MarkInstall(pkg, true);
        }
    }
    // What the resolver could not mend is found below, file by file; its words are kept for a
    // run that stays broken with no file to blame.
    resolverError.clear();
    if (!fix.Resolve(true)) resolverError = lastError().text;
    _error->Discard();
}

bool Checker::findProblems()
{
    refuseNow.clear();
    refuseUnlessRefused.clear();
    notes.clear();
    mark();
    findRemovalCauses();
    if (deps().BrokenCount() > 0) {
        // apt-get would give up on the whole run: the files to blame are refused.
        for (size_t i = 0; i < files.size(); ++i) {
            if (accepted(i) && deps()[files[i].ver.ParentPkg()].InstBroken()) problemsOf(int(i));
        }
        problemsOfInstalled();
    }
    if (refuseNow.empty()) {
        reportRemovals();
        for (size_t i = 0; i < files.size(); ++i) {
            if (accepted(i)) unconfiguredNeeds(int(i));
        }
        preDependsCircles();
        fileProblems();
    }
    for (auto &byEarlier : refuseUnlessRefused) {
        if (refuseNow.count(byEarlier.first)) continue;
        for (auto &later : byEarlier.second)
            refuse(later.first, std::move(later.second));
    }
    for (const int i : refuseNow)
        files[size_t(i)].refused = true;
    return !refuseNow.empty();
}

void Checker::findRemovalCauses()
{
    // An installed package that the marking removes is removed for the ticked files that
    // conflict with it (or that it conflicts with), for those that change what it needs, and
    // for those of the removed packages that it needs.
    removalCauses.clear();
    pkgDepCache &dc = deps();
    std::map<Pkg, std::set<Pkg>> needsRemoved;
    for (pkgCache::PkgIterator pkg = cache->PkgBegin(); !pkg.end(); ++pkg) {
        if (pkg->CurrentVer == 0 || !dc[pkg].Delete()) continue;
        std::set<int> &causes = removalCauses[pkg];
        for (pkgCache::DepIterator d = pkg.CurrentVer().DependsList(); !d.end();) {
            pkgCache::DepIterator start, end;
            d.GlobOr(start, end);
            if (!dc.IsImportantDep(start)) continue;
            const bool negative = start.IsNegative();
            if (!negative && (dc[end] & pkgDepCache::DepGInstall) == pkgDepCache::DepGInstall)
                continue;
            for (pkgCache::DepIterator m = start;; ++m) {
                forTargets(m, [&](Ver v) {
                    pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                    if (other == pkg) return;
                    if (negative) {
                        const int j = acceptedIndexOf(v);
                        if (j >= 0 && dc[other].InstallVer == v) causes.insert(j);
                    } else if (dc[other].Delete()) {
                        needsRemoved[pkg].insert(other);
                    } else if (const int j = changedBy(other); j >= 0) {
                        causes.insert(j);
                    }
                });
                if (m == end) break;
            }
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!accepted(i)) continue;
        for (pkgCache::DepIterator m = files[i].ver.DependsList(); !m.end(); ++m) {
            if (!m.IsNegative()) continue;
            forTargets(m, [&](Ver v) {
                pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                if (dc[other].Delete() && other.CurrentVer() == v)
                    removalCauses[other].insert(int(i));
            });
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &needs : needsRemoved) {
            std::set<int> &causes = removalCauses[needs.first];
            for (const Pkg other : needs.second) {
                for (const int j : removalCauses[other])
                    grew = causes.insert(j).second || grew;
            }
        }
    }
    // A removal with no cause found is the run's as a whole: it goes with every file.
    for (auto &removal : removalCauses) {
        if (!removal.second.empty()) continue;
        for (size_t i = 0; i < files.size(); ++i) {
            if (accepted(i) && changedBy(files[i].ver.ParentPkg()) == int(i))
                removal.second.insert(int(i));
        }
    }
}

void Checker::problemsOf(int i)
{
    const std::string index = std::to_string(i);
    pkgDepCache &dc = deps();
    for (pkgCache::DepIterator d = files[size_t(i)].ver.DependsList(); !d.end();) {
        pkgCache::DepIterator start, end;
        d.GlobOr(start, end); // moves d past the group
        if (!dc.IsImportantDep(start)) continue;
        if (start->Type == pkgCache::Dep::Depends || start->Type == pkgCache::Dep::PreDepends) {
            if ((dc[end] & pkgDepCache::DepGInstall) == pkgDepCache::DepGInstall) continue;
            // Unmet: by an installed package that another ticked file removes, by a refused
            // ticked file, or by nothing at all.
            std::set<int> removers;
            int refusedTicked = -1;
            for (pkgCache::DepIterator m = start;; ++m) {
                forTargets(m, [&](Ver v) {
                    pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                    if (dc[other].Delete() && other.CurrentVer() == v) {
                        for (const int j : removalCauses[other])
                            removers.insert(j);
                    }
                    const int j = refusedIndexOf(v, i);
                    if (j >= 0) refusedTicked = j;
                });
                if (m == end) break;
            }
            removers.erase(i);
            if (!removers.empty()) {
                // The two cannot go together: the later one gives way.
                for (const int j : removers) {
                    const int later = std::max(i, j), earlier = std::min(i, j);
                    refuseLater(
                        later, earlier,
                        checkreport::text({"conflict", std::to_string(later), nameOf(earlier)}));
                }
                continue;
            }
            // A ticked file refused for its architecture never entered the cache: found by name.
            for (size_t j = 0; refusedTicked < 0 && j < files.size(); ++j) {
                if (files[j].readable && !files[j].archOk) {
                    for (pkgCache::DepIterator m = start;; ++m) {
                        if (files[j].name == m.TargetPkg().Name()) refusedTicked = int(j);
                        if (m == end) break;
                    }
                }
            }
            if (refusedTicked >= 0)
                refuse(i, checkreport::text({"refused-need", index, std::to_string(refusedTicked),
                                             groupText(start, end)}));
            else
                refuse(i, checkreport::text({"missing", index, groupText(start, end)}));
            continue;
        }
        // Conflicts, Breaks: each member on its own.
        for (pkgCache::DepIterator m = start;; ++m) {
            if ((dc[m] & pkgDepCache::DepInstall) != pkgDepCache::DepInstall) {
                forTargets(m, [&](Ver v) {
                    pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                    if (other == files[size_t(i)].ver.ParentPkg() || dc[other].InstallVer != v)
                        return;
                    const int j = acceptedIndexOf(v);
                    if (j >= 0) {
                        // Between two ticked files the later one gives way.
                        const int later = std::max(i, j), earlier = std::min(i, j);
                        refuseLater(later, earlier,
                                    checkreport::text(
                                        {"conflict", std::to_string(later), nameOf(earlier)}));
                    } else if (essential(other)) {
                        // apt-get would have to remove it, which it refuses.
                        refuse(i, checkreport::text(
                                      {"removes", index, other.FullName(true), "essential"}));
                    } else {
                        refuse(i, checkreport::text({"conflict", index, other.FullName(true)}));
                    }
                });
            }
            if (m == end) break;
        }
    }
}

void Checker::problemsOfInstalled()
{
    // An installed package that stays, and that the ticked files would leave broken: a dependency
    // of it no longer met, or a conflict of it now hit. apt-get removes such a package where it
    // can; one that stays is one it may not remove.
    pkgDepCache &dc = deps();
    for (pkgCache::PkgIterator pkg = cache->PkgBegin(); !pkg.end(); ++pkg) {
        if (pkg->CurrentVer == 0 || !dc[pkg].Keep() || !dc[pkg].InstBroken() || dc[pkg].NowBroken())
            continue;
        for (pkgCache::DepIterator d = pkg.CurrentVer().DependsList(); !d.end();) {
            pkgCache::DepIterator start, end;
            d.GlobOr(start, end);
            if (!dc.IsImportantDep(start)) continue;
            if ((dc[end] & pkgDepCache::DepGInstall) == pkgDepCache::DepGInstall) continue;
            const bool negative = start.IsNegative();
            for (pkgCache::DepIterator m = start;; ++m) {
                if (negative && (dc[m] & pkgDepCache::DepInstall) == pkgDepCache::DepInstall) {
                    if (m == end) break;
                    continue;
                }
                // The ticked files to blame: one whose version a conflict hits; one that
                // installs another version of a package the dependency names, or that removes
                // one meeting it.
                std::set<int> blamed;
                forTargets(m, [&](Ver v) {
                    pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                    if (negative) {
                        const int j = acceptedIndexOf(v);
                        if (j >= 0 && dc[other].InstallVer == v) blamed.insert(j);
                    } else if (dc[other].Delete()) {
                        blamed.insert(removalCauses[other].begin(), removalCauses[other].end());
                    } else if (const int j = changedBy(other); j >= 0) {
                        blamed.insert(j);
                    }
                });
                if (!negative) {
                    const int j = changedBy(m.TargetPkg());
                    if (j >= 0) blamed.insert(j);
                }
                for (const int j : blamed) {
                    const std::string index = std::to_string(j);
                    if (!negative)
                        refuse(j, checkreport::text({"breaks", index, pkg.FullName(true),
                                                     groupText(start, end)}));
                    else if (essential(pkg))
                        refuse(j, checkreport::text(
                                      {"removes", index, pkg.FullName(true), "essential"}));
                    else
                        refuse(j, checkreport::text({"conflict", index, pkg.FullName(true)}));
                }
                if (m == end) break;
            }
        }
    }
}

void Checker::reportRemovals()
{
    for (const auto &removal : removalCauses) {
        const pkgCache::PkgIterator pkg(*cache, removal.first);
        for (const int i : removal.second) {
            std::string text = checkreport::text(
                {"removes", std::to_string(i), pkg.FullName(true), essentialWord(pkg)});
            if (essential(pkg))
                refuse(i, std::move(text));
            else
                note(i, std::move(text));
        }
    }
}

void Checker::unconfiguredNeeds(int i)
{
    // dpkg configures a package only once what it needs is configured; a dependency met only by
    // a package left unpacked (or halfway) on the node is taken as unmet.
    pkgDepCache &dc = deps();
    for (pkgCache::DepIterator d = files[size_t(i)].ver.DependsList(); !d.end();) {
        pkgCache::DepIterator start, end;
        d.GlobOr(start, end);
        if (start->Type != pkgCache::Dep::Depends && start->Type != pkgCache::Dep::PreDepends)
            continue;
        bool configured = false;
        std::string unconfigured;
        for (pkgCache::DepIterator m = start; !configured; ++m) {
            forTargets(m, [&](Ver v) {
                pkgCache::PkgIterator other = pkgCache::VerIterator(*cache, v).ParentPkg();
                if (dc[other].InstallVer != v) return;
                const unsigned char state = other->CurrentState;
                if (other.CurrentVer() != v || state == pkgCache::State::Installed ||
                    state == pkgCache::State::TriggersPending)
                    configured = true;
                else if (unconfigured.empty())
                    unconfigured = other.FullName(true);
            });
            if (m == end) break;
        }
        if (!configured && !unconfigured.empty())
            refuse(i, checkreport::text({"unconfigured", std::to_string(i), unconfigured}));
    }
}

void Checker::preDependsCircles()
{
    // dpkg unpacks a package only once what it pre-depends on is configured: a circle of ticked
    // files that need each other (nothing installed meeting the need), with a pre-dependency in
    // it, has no first one. Each file whose pre-dependency is in the circle is refused; the
    // others then need a refused file.
    struct Edge {
        int to;
        bool pre;
        std::string dep;
    };
    std::map<int, std::vector<Edge>> edges;
    pkgDepCache &dc = deps();
    for (size_t i = 0; i < files.size(); ++i) {
        if (!accepted(i)) continue;
        for (pkgCache::DepIterator d = files[i].ver.DependsList(); !d.end();) {
            pkgCache::DepIterator start, end;
            d.GlobOr(start, end);
            if (start->Type != pkgCache::Dep::Depends && start->Type != pkgCache::Dep::PreDepends)
                continue;
            if ((dc[end] & pkgDepCache::DepGNow) == pkgDepCache::DepGNow) continue;
            std::set<int> meeting;
            for (pkgCache::DepIterator m = start;; ++m) {
                forTargets(m, [&](Ver v) {
                    const int j = acceptedIndexOf(v);
                    if (j >= 0 && size_t(j) != i) meeting.insert(j);
                });
                if (m == end) break;
            }
            for (const int j : meeting)
                edges[int(i)].push_back(
                    {j, start->Type == pkgCache::Dep::PreDepends, groupText(start, end)});
        }
    }
    // The circles: strongly connected parts (Tarjan).
    std::map<int, int> order, low;
    std::vector<int> stack;
    std::set<int> onStack;
    int counter = 0;
    std::function<void(int)> visit = [&](int v) {
        order[v] = low[v] = counter++;
        stack.push_back(v);
        onStack.insert(v);
        for (const Edge &e : edges[v]) {
            if (!order.count(e.to)) {
                visit(e.to);
                low[v] = std::min(low[v], low[e.to]);
            } else if (onStack.count(e.to)) {
                low[v] = std::min(low[v], order[e.to]);
            }
        }
        if (low[v] != order[v]) return;
        std::set<int> part;
        int w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            part.insert(w);
        } while (w != v);
        for (const int i : part) {
            for (const Edge &e : edges[i]) {
                if (e.pre && part.count(e.to))
                    refuse(i, checkreport::text({"missing", std::to_string(i), e.dep}));
            }
        }
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (accepted(i) && !order.count(int(i))) visit(int(i));
    }
}

void Checker::fileProblems()
{
    // dpkg lets a package unpack a file that another installed package owns only when it
    // replaces that package (or a diversion of either one's sets them apart); a folder may be
    // shared. Between two ticked files the order of unpacking is apt-get's, so they may share a
    // file only when each replaces the other.
    if (!ownersRead) {
        std::unordered_set<std::string_view> paths;
        for (const Ticked &t : files) {
            if (t.ver.end()) continue;
            for (const std::string &path : t.files)
                paths.insert(path);
        }
        owners = node->ownersOf(paths);
        ownersRead = true;
    }
    pkgDepCache &dc = deps();
    std::map<Pkg, std::set<int>> takers;
    std::unordered_map<std::string_view, std::vector<int>> tickedOwners;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!accepted(i)) continue;
        const Ticked &t = files[i];
        const pkgCache::VerIterator ver = t.ver;
        std::set<std::string> named; // one line for each owner
        auto conflict = [&](const std::string &owner, const std::string &path, int j) {
            if (!named.insert(owner).second) return;
            std::string text = checkreport::text({"file-conflict", std::to_string(i), owner, path});
            if (j >= 0)
                refuseLater(int(i), j, std::move(text));
            else
                refuse(int(i), std::move(text));
        };
        auto divertedApart = [&](std::string_view path, const std::string &other) {
            const std::string *by = node->diverter(path);
            return by != nullptr && (*by == t.name || *by == other);
        };
        for (const std::string &path : t.files) {
            const auto found = owners.find(path);
            if (found == owners.end()) continue;
            for (const Pkg p : found->second) {
                pkgCache::PkgIterator owner(*cache, p);
                if (owner.Group() == ver.ParentPkg().Group() || dc[owner].Delete() ||
                    divertedApart(path, owner.Name()))
                    continue;
                // Against the installed version: the file may be unpacked before the ticked
                // file that upgrades the owner.
                if (!replaces(ver, owner.CurrentVer()))
                    conflict(owner.FullName(true), path, -1);
                else if (changedBy(owner) < 0)
                    takers[p].insert(int(i));
            }
        }
        auto shared = [&](const std::string &path, bool folder) {
            const auto found = tickedOwners.find(path);
            if (found == tickedOwners.end()) return;
            for (const int j : found->second) {
                const Ticked &other = files[size_t(j)];
                if (folder && !std::binary_search(other.files.begin(), other.files.end(), path))
                    continue;
                if (other.name == t.name || divertedApart(path, other.name) ||
                    (replaces(ver, other.ver) && replaces(other.ver, ver)))
                    continue;
                conflict(nameOf(j), path, j);
            }
        };
        for (const std::string &path : t.files)
            shared(path, false);
        for (const std::string &path : t.folders)
            shared(path, true);
        // A file refused in this round is not unpacked: its paths are no one's.
        if (refuseNow.count(int(i))) continue;
        for (const std::string_view path : t.paths)
            tickedOwners[path].push_back(int(i));
    }
    takeOvers(takers);
}

void Checker::takeOvers(const std::map<Pkg, std::set<int>> &takers)
{
    // An installed package whose files are taken over stays, unless no file of it is left to
    // it: then dpkg makes it disappear, a removal, when nothing installed needs it. A file is
    // left to it when no taker unpacks it and no third package owns it, or when a diversion of
    // the package or a taker sets it apart.
    std::map<Pkg, std::set<int>> taking;
    for (const auto &taken : takers) {
        for (const int i : taken.second) {
            if (!refuseNow.count(i)) taking[taken.first].insert(i);
        }
    }
    if (taking.empty()) return;
    std::map<Pkg, std::vector<std::string>> kept;
    std::unordered_set<std::string_view> unsure;
    std::set<Pkg> saved;
    for (const auto &taken : taking) {
        const pkgCache::PkgIterator pkg(*cache, taken.first);
        std::vector<std::string> &left = kept[taken.first];
        bool listed = false;
        for (std::string &path : node->listOf(pkg)) {
            if (path == "/.") continue;
            listed = true;
            const std::string *by = node->diverter(path);
            bool inTaker = false;
            for (const int i : taken.second) {
                if (by != nullptr && *by == files[size_t(i)].name) saved.insert(taken.first);
                inTaker = inTaker || files[size_t(i)].paths.count(path) > 0;
            }
            if (by != nullptr && *by == pkg.Name()) saved.insert(taken.first);
            if (!inTaker) left.push_back(std::move(path));
        }
        if (!listed) saved.insert(taken.first); // dpkg keeps a package that lists only the root
        for (const std::string &path : left)
            unsure.insert(path);
    }
    const auto thirdOwners = node->ownersOf(unsure);
    for (const auto &taken : taking) {
        const pkgCache::PkgIterator pkg(*cache, taken.first);
        bool stays = saved.count(taken.first) > 0 || neededByOthers(pkg);
        for (size_t n = 0; !stays && n < kept[taken.first].size(); ++n) {
            const auto found = thirdOwners.find(kept[taken.first][n]);
            bool third = false;
            if (found != thirdOwners.end()) {
                for (const Pkg p : found->second) {
                    pkgCache::PkgIterator other(*cache, p);
                    bool taker = false;
                    for (const int i : taken.second)
                        taker = taker || other.Group() == files[size_t(i)].ver.ParentPkg().Group();
                    const bool sameSet =
                        other.Group() == pkg.Group() &&
                        (pkg.CurrentVer()->MultiArch & pkgCache::Version::Same) != 0;
                    if (other != pkg && !taker && !sameSet && !deps()[other].Delete()) third = true;
                }
            }
            stays = !third;
        }
        for (const int i : taken.second) {
            std::string text =
                checkreport::text({stays ? "takes-over" : "removes", std::to_string(i),
                                   pkg.FullName(true), essentialWord(pkg)});
            if (essential(pkg))
                refuse(i, std::move(text));
            else
                note(i, std::move(text));
        }
    }
}

// Whether an installed package that stays needs `pkg`, by its name or by one it provides: dpkg
// does not make such a package disappear. Whether another one would meet the need is not asked.
bool Checker::neededByOthers(pkgCache::PkgIterator pkg)
{
    pkgDepCache &dc = deps();
    auto needing = [&](pkgCache::DepIterator d) {
        const pkgCache::PkgIterator user = d.ParentPkg();
        return (d->Type == pkgCache::Dep::Depends || d->Type == pkgCache::Dep::PreDepends ||
                d->Type == pkgCache::Dep::Recommends) &&
               user != pkg && user->CurrentVer != 0 && d.ParentVer() == user.CurrentVer() &&
               !dc[user].Delete();
    };
    for (pkgCache::DepIterator d = pkg.RevDependsList(); !d.end(); ++d) {
        if (needing(d) && d.IsSatisfied(pkg.CurrentVer())) return true;
    }
    for (pkgCache::PrvIterator p = pkg.CurrentVer().ProvidesList(); !p.end(); ++p) {
        for (pkgCache::DepIterator d = p.ParentPkg().RevDependsList(); !d.end(); ++d) {
            if (needing(d) && d.IsSatisfied(p)) return true;
        }
    }
    return false;
}

void Checker::reportOrder()
{
    pkgDepCache &dc = deps();
    for (size_t i = 0; i < files.size(); ++i) {
        const Ticked &t = files[i];
        if (t.ver.end() || t.refused) continue;
        std::set<int> after;
        for (pkgCache::DepIterator d = t.ver.DependsList(); !d.end();) {
            pkgCache::DepIterator start, end;
            d.GlobOr(start, end);
            if (start->Type != pkgCache::Dep::Depends && start->Type != pkgCache::Dep::PreDepends)
                continue;
            std::set<int> meets;
            for (pkgCache::DepIterator m = start;; ++m) {
                forTargets(m, [&](Ver v) {
                    const int j = acceptedIndexOf(v);
                    if (j >= 0 && size_t(j) != i) meets.insert(j);
                });
                if (m == end) break;
            }
            after.insert(meets.begin(), meets.end());
            // Met by nothing the node has now: only the ticked files can meet it.
            if (!meets.empty() && (dc[end] & pkgDepCache::DepGNow) != pkgDepCache::DepGNow) {
                checkreport::needs(int(i), meets);
            }
        }
        for (const int j : after)
            line({"after", std::to_string(i), std::to_string(j)});
    }
}

// libapt-pkg's own simulating package manager, as "apt-get install --simulate" runs it: it orders
// the marked changes as dpkg will be driven through them. What it unpacks and removes is kept;
// its printed account is not wanted.
class Simulation : public pkgSimulate
{
public:
    explicit Simulation(pkgDepCache *cache) : pkgSimulate(cache) {}

    std::vector<Pkg> installs;
    std::vector<Pkg> removals;

protected:
    bool Install(PkgIterator pkg, std::string file) override
    {
        installs.push_back(pkg);
        return pkgSimulate::Install(pkg, std::move(file));
    }
    bool Remove(PkgIterator pkg, bool purge) override
    {
        removals.push_back(pkg);
        return pkgSimulate::Remove(pkg, purge);
    }
};

// Sends std::cout nowhere while it lives: pkgSimulate writes its account there, and the report
// goes to the same standard output.
class QuietCout
{
public:
    QuietCout() : saved(std::cout.rdbuf(nullptr)) {}
    ~QuietCout()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
    QuietCout(const QuietCout &) = delete;
    QuietCout &operator=(const QuietCout &) = delete;

private:
    std::streambuf *saved;
};

void Checker::simulateRun()
{
    // The transaction as it will run: the accepted files, marked as above; a file of the
    // installed version is reinstalled, as the transaction asks then. What libapt-pkg refuses
    // of the set as a whole refuses it all.
    pkgDepCache &dc = deps();
    std::map<Pkg, int> fileOf;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!accepted(i)) continue;
        const pkgCache::PkgIterator pkg = files[i].ver.ParentPkg();
        fileOf.emplace(key(pkg), int(i));
        if (!dc[pkg].Install() && pkg.CurrentVer() == files[i].ver) dc.SetReInstall(pkg, true);
    }
    if (fileOf.empty()) return;
    if (dc.BrokenCount() > 0) {
        line({"transaction-error",
              resolverError.empty() ? "Unable to correct problems, you have held broken packages."
                                    : resolverError});
        return;
    }
    _error->Discard();
    Simulation simulation(&dc);
    pkgPackageManager::OrderResult result;
    {
        QuietCout quiet;
        APT::Progress::PackageManager progress;
        result = simulation.DoInstall(&progress);
    }
    if (result != pkgPackageManager::Completed) {
        std::string why = lastError().text;
        if (why.empty())
            why = result == pkgPackageManager::Failed ? "Ordering failed"
                                                      : "Internal error, Ordering didn't finish";
        line({"transaction-error", why});
        return;
    }
    std::set<Pkg> ordered;
    for (const Pkg p : simulation.installs) {
        const auto found = fileOf.find(p);
        if (found != fileOf.end() && ordered.insert(p).second)
            line({"order", std::to_string(found->second)});
    }
    // A removal no file was named for: the last round's causes are all accepted files.
    std::set<Pkg> named;
    for (const auto &removal : removalCauses) {
        if (!removal.second.empty()) named.insert(removal.first);
    }
    std::set<Pkg> printed;
    for (const Pkg p : simulation.removals) {
        if (!named.count(p) && printed.insert(p).second)
            line({"removes-other", pkgCache::PkgIterator(*cache, p).FullName(true)});
    }
}

std::string nodeArchitectures()
{
    std::string text;
    for (const std::string &arch : APT::Configuration::getArchitectures()) {
        if (!text.empty()) text += ", ";
        text += arch;
    }
    return text;
}

void configure()
{
    // The node's database where apt-get reads it, and nothing else: no repositories, no cache
    // left on disk. Pins do not matter: the candidates are chosen as apt-get chooses them for
    // files on its command line.
    _config->Set("Dir::State::lists", "/nonexistent/lists/");
    _config->Set("Dir::Etc::sourcelist", "/nonexistent/sources.list");
    _config->Set("Dir::Etc::sourceparts", "/nonexistent/sources.list.d/");
    _config->Set("Dir::Etc::preferences", "/nonexistent/preferences");
    _config->Set("Dir::Etc::preferencesparts", "/nonexistent/preferences.d/");
    _config->Set("Dir::Cache::pkgcache", "");
    _config->Set("Dir::Cache::srcpkgcache", "");
    // Recommendations cannot change the run: with no repositories only the ticked files, all of
    // them asked for, could meet them.
    _config->Set("APT::Install-Recommends", false);
    _config->Set("APT::Install-Suggests", false);
}

} // namespace

int main(int argc, char **argv)
{
    if (!pkgInitConfig(*_config)) {
        checkreport::error(lastError());
        return 0;
    }
    configure();
    if (!pkgInitSystem(*_config, _system)) {
        checkreport::error(lastError());
        return 0;
    }

    std::vector<Ticked> files(size_t(argc > 1 ? argc - 1 : 0));
    for (size_t i = 0; i < files.size(); ++i)
        files[i].file = argv[i + 1];
    const std::string archs = nodeArchitectures();
    for (size_t i = 0; i < files.size(); ++i) {
        Ticked &t = files[i];
        // apt-get takes an argument for a package file only when its name ends in ".deb"; the
        // program names its copies so.
        if (t.file.size() <= 4 || t.file.compare(t.file.size() - 4, 4, ".deb") != 0) {
            checkreport::undecided(i, {std::string(), checkreport::code::NotDebName});
            continue;
        }
        if (char *resolved = ::realpath(t.file.c_str(), nullptr)) {
            t.cacheName = resolved;
            std::free(resolved);
        }
        checkreport::Reason why;
        t.readable = readControl(t, &why);
        if (!t.readable) {
            checkreport::undecided(i, why);
            continue;
        }
        t.archOk = APT::Configuration::checkArchitecture(t.arch);
        if (!t.archOk) {
            line({"arch", std::to_string(i), t.arch, archs});
            continue;
        }
        readContent(t);
    }

    Checker checker(files);
    if (!checker.run()) checkreport::error(lastError());
    return 0;
}
