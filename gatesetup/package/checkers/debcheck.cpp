// gatesetup-debcheck FILE...
//
// Says, before anything is installed, whether each .deb file can be installed on this node with
// dpkg alone, and in which order: a package cache is built over the node's dpkg database
// ($DPKG_ROOT/var/lib/dpkg/status, as dpkg itself reads it) and the given files, with no
// repositories, and libapt-pkg judges dependencies, conflicts, versions and architectures. Prints
// the report described in checkreport.h. Reads only; never locks or writes the database.

#include "checkreport.h"

#include <apt-pkg/aptconfiguration.h>
#include <apt-pkg/cachefile.h>
#include <apt-pkg/configuration.h>
#include <apt-pkg/debfile.h>
#include <apt-pkg/depcache.h>
#include <apt-pkg/error.h>
#include <apt-pkg/fileutl.h>
#include <apt-pkg/init.h>
#include <apt-pkg/pkgcache.h>
#include <apt-pkg/pkgsystem.h>
#include <apt-pkg/sourcelist.h>
#include <apt-pkg/tagfile.h>
#include <apt-pkg/version.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using checkreport::line;

namespace
{

struct Ticked {
    std::string file;
    std::string aptFile;   // the name libapt-pkg reads it by: it takes only names ending in .deb
    std::string cacheName; // the name its cache gives it: links resolved
    std::string name;
    std::string arch;
    bool readable = false;
    bool archOk = false;
    bool refused = false;
    pkgCache::VerIterator ver;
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

// Whether `ver` replaces `other` (its Replaces field names that version).
bool replaces(pkgCache::VerIterator ver, const pkgCache::Version *other)
{
    for (pkgCache::DepIterator d = ver.DependsList(); !d.end(); ++d) {
        if (d->Type != pkgCache::Dep::Replaces) continue;
        std::unique_ptr<pkgCache::Version *[]> targets(d.AllTargets());
        for (pkgCache::Version **v = targets.get(); *v != nullptr; ++v) {
            if (*v == other) return true;
        }
    }
    return false;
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

class Checker
{
public:
    explicit Checker(std::vector<Ticked> &ticked) : files(ticked) {}

    bool run();

private:
    pkgDepCache &deps() { return *cache.GetDepCache(); }
    int tickedIndexOf(const pkgCache::Version *ver) const;
    bool isTicked(pkgCache::PkgIterator pkg) const;
    void markAccepted();
    bool findProblems();
    void problemsOf(int i, std::set<int> &refuseNow);
    void problemsOfInstalled(std::set<int> &refuseNow);
    void reportOrder();

    std::vector<Ticked> &files;
    pkgCacheFile cache;
    std::map<int, std::vector<std::string>> reasons; // printed lines of each refused file
};

int Checker::tickedIndexOf(const pkgCache::Version *ver) const
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].ver.end() && files[i].ver == ver) return int(i);
    }
    return -1;
}

bool Checker::isTicked(pkgCache::PkgIterator pkg) const
{
    for (const Ticked &t : files) {
        if (!t.ver.end() && t.ver.ParentPkg() == pkg) return true;
    }
    return false;
}

bool Checker::run()
{
    pkgSourceList *sources = cache.GetSourceList();
    if (sources == nullptr) return false;
    for (const Ticked &t : files) {
        if (t.readable && t.archOk && !sources->AddVolatileFile(t.aptFile)) return false;
    }
    if (cache.GetDepCache() == nullptr) return false;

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
        const Ticked &t = files[i];
        if (t.ver.end()) continue;
        line(
            {"package", std::to_string(i), t.ver.ParentPkg().Name(), t.ver.VerStr(), t.ver.Arch()});
        pkgCache::VerIterator current = t.ver.ParentPkg().CurrentVer();
        if (!current.end()) {
            const int cmp = _system->VS->CmpVersion(t.ver.VerStr(), current.VerStr());
            line({"installed", std::to_string(i), current.VerStr(), checkreport::comparison(cmp)});
        }
    }

    checkreport::refuseUntilSettled([this] { return findProblems(); }, reasons);
    reportOrder();
    return true;
}

void Checker::markAccepted()
{
    pkgDepCache::ActionGroup group(deps());
    for (const Ticked &t : files) {
        if (!t.ver.end()) deps().MarkKeep(t.ver.ParentPkg(), false, false);
    }
    for (const Ticked &t : files) {
        if (t.ver.end() || t.refused) continue;
        deps().SetCandidateVersion(t.ver);
        deps().MarkInstall(t.ver.ParentPkg(), false, 0, true);
    }
}

bool Checker::findProblems()
{
    markAccepted();
    std::set<int> refuseNow;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].ver.end() && !files[i].refused) problemsOf(int(i), refuseNow);
    }
    problemsOfInstalled(refuseNow);
    for (const int i : refuseNow)
        files[size_t(i)].refused = true;
    return !refuseNow.empty();
}

void Checker::problemsOf(int i, std::set<int> &refuseNow)
{
    const std::string index = std::to_string(i);
    std::vector<std::string> found;
    pkgDepCache &dc = deps();
    for (pkgCache::DepIterator d = files[size_t(i)].ver.DependsList(); !d.end();) {
        pkgCache::DepIterator start, end;
        d.GlobOr(start, end); // moves d past the group
        if (!dc.IsImportantDep(start)) continue;
        if (start->Type == pkgCache::Dep::Depends || start->Type == pkgCache::Dep::PreDepends) {
            if ((dc[end] & pkgDepCache::DepGInstall) == pkgDepCache::DepGInstall) continue;
            // Unmet: by a refused ticked file, or by nothing at all.
            int refusedTicked = -1;
            for (pkgCache::DepIterator m = start;; ++m) {
                std::unique_ptr<pkgCache::Version *[]> targets(m.AllTargets());
                for (pkgCache::Version **v = targets.get(); *v != nullptr; ++v) {
                    const int j = tickedIndexOf(*v);
                    if (j >= 0 && j != i && files[size_t(j)].refused) refusedTicked = j;
                }
                if (m == end) break;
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
                found.push_back(checkreport::text(
                    {"refused-need", index, std::to_string(refusedTicked), groupText(start, end)}));
            else
                found.push_back(checkreport::text({"missing", index, groupText(start, end)}));
            continue;
        }
        // Conflicts, Breaks: each member on its own.
        for (pkgCache::DepIterator m = start;; ++m) {
            if (m.IsNegative() && (dc[m] & pkgDepCache::DepGInstall) != pkgDepCache::DepGInstall) {
                std::unique_ptr<pkgCache::Version *[]> targets(m.AllTargets());
                for (pkgCache::Version **v = targets.get(); *v != nullptr; ++v) {
                    pkgCache::VerIterator other(*cache, *v);
                    pkgCache::PkgIterator otherPkg = other.ParentPkg();
                    if (otherPkg == files[size_t(i)].ver.ParentPkg()) continue;
                    if (dc[otherPkg].InstallVer != *v) continue;
                    const int j = tickedIndexOf(*v);
                    // dpkg removes an installed package that the new one conflicts with and
                    // replaces.
                    if (j < 0 && m->Type == pkgCache::Dep::Conflicts &&
                        replaces(files[size_t(i)].ver, *v))
                        continue;
                    // Between two ticked files the later one gives way.
                    if (j > i) {
                        if (refuseNow.insert(j).second) {
                            reasons[j].push_back(checkreport::text(
                                {"conflict", std::to_string(j), files[size_t(i)].name}));
                        }
                        continue;
                    }
                    found.push_back(checkreport::text({"conflict", index, otherPkg.Name()}));
                }
            }
            if (m == end) break;
        }
    }
    if (!found.empty()) {
        refuseNow.insert(i);
        for (std::string &f : found)
            reasons[i].push_back(std::move(f));
    }
}

void Checker::problemsOfInstalled(std::set<int> &refuseNow)
{
    // An installed package that stays, and that the ticked files would leave broken: a dependency
    // of it no longer met, or a conflict of it now hit.
    pkgDepCache &dc = deps();
    for (pkgCache::PkgIterator pkg = cache->PkgBegin(); !pkg.end(); ++pkg) {
        if (pkg->CurrentVer == 0 || !dc[pkg].Keep() || !dc[pkg].InstBroken() ||
            dc[pkg].NowBroken() || isTicked(pkg))
            continue;
        for (pkgCache::DepIterator d = pkg.CurrentVer().DependsList(); !d.end();) {
            pkgCache::DepIterator start, end;
            d.GlobOr(start, end);
            if (!dc.IsImportantDep(start)) continue;
            if ((dc[end] & pkgDepCache::DepGInstall) == pkgDepCache::DepGInstall) continue;
            const bool negative = start.IsNegative();
            for (pkgCache::DepIterator m = start;; ++m) {
                if (!negative || (dc[m] & pkgDepCache::DepGInstall) != pkgDepCache::DepGInstall) {
                    // The ticked file that the dependency names: a conflict hits its version;
                    // a dependency names its package, which it replaces by another version.
                    std::unique_ptr<pkgCache::Version *[]> targets(m.AllTargets());
                    std::set<const pkgCache::Version *> hit;
                    for (pkgCache::Version **v = targets.get(); *v != nullptr; ++v)
                        hit.insert(*v);
                    for (size_t j = 0; j < files.size(); ++j) {
                        const Ticked &t = files[j];
                        if (t.ver.end() || t.refused || refuseNow.count(int(j))) continue;
                        const bool named =
                            negative ? hit.count(t.ver) > 0
                                     : std::string(m.TargetPkg().Group().Name()) == t.name;
                        if (!named) continue;
                        // dpkg removes the conflicting package that the new one replaces.
                        if (m->Type == pkgCache::Dep::Conflicts &&
                            replaces(t.ver, pkg.CurrentVer()))
                            continue;
                        refuseNow.insert(int(j));
                        reasons[int(j)].push_back(
                            negative
                                ? checkreport::text({"conflict", std::to_string(j), pkg.Name()})
                                : checkreport::text({"breaks", std::to_string(j), pkg.Name(),
                                                     groupText(start, end)}));
                    }
                }
                if (m == end) break;
            }
        }
    }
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
                std::unique_ptr<pkgCache::Version *[]> targets(m.AllTargets());
                for (pkgCache::Version **v = targets.get(); *v != nullptr; ++v) {
                    const int j = tickedIndexOf(*v);
                    if (j >= 0 && size_t(j) != i && !files[size_t(j)].refused) meets.insert(j);
                }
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
        *why = lastError();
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
    // The node's database as dpkg sees it, and nothing else: no repositories, no pins, no cache
    // left on disk, no state of apt's own.
    const char *root = std::getenv("DPKG_ROOT");
    const std::string dpkgRoot = root != nullptr ? root : "";
    _config->Set("Dir::State::status", dpkgRoot + "/var/lib/dpkg/status");
    _config->Set("Dir::State::extended_states", "/nonexistent/extended_states");
    _config->Set("Dir::State::lists", "/nonexistent/lists/");
    _config->Set("Dir::Etc::sourcelist", "/nonexistent/sources.list");
    _config->Set("Dir::Etc::sourceparts", "/nonexistent/sources.list.d/");
    _config->Set("Dir::Etc::preferences", "/nonexistent/preferences");
    _config->Set("Dir::Etc::preferencesparts", "/nonexistent/preferences.d/");
    _config->Set("Dir::Cache::pkgcache", "");
    _config->Set("Dir::Cache::srcpkgcache", "");
    // dpkg enforces only these; recommendations are not its business.
    _config->Set("APT::Install-Recommends", false);
    _config->Set("APT::Install-Suggests", false);
}

// A folder of this run's own for links named "N.deb" to files whose names end otherwise; removed
// when the run ends.
class LinkFolder
{
public:
    ~LinkFolder()
    {
        for (const std::string &link : links)
            ::unlink(link.c_str());
        if (!dir.empty()) ::rmdir(dir.c_str());
    }

    std::string nameFor(const std::string &file, size_t index)
    {
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".deb") == 0) return file;
        if (dir.empty()) {
            const char *tmp = std::getenv("TMPDIR");
            std::string pattern =
                std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/gatesetup-debcheck.XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) return file;
            dir = pattern;
        }
        const std::string link = dir + "/" + std::to_string(index) + ".deb";
        if (::symlink(file.c_str(), link.c_str()) != 0) return file;
        links.push_back(link);
        return link;
    }

private:
    std::string dir;
    std::vector<std::string> links;
};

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
    LinkFolder links;
    for (size_t i = 0; i < files.size(); ++i) {
        Ticked &t = files[i];
        t.aptFile = links.nameFor(t.file, i);
        if (char *resolved = ::realpath(t.aptFile.c_str(), nullptr)) {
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
        if (!t.archOk) line({"arch", std::to_string(i), t.arch, archs});
    }

    Checker checker(files);
    if (!checker.run()) checkreport::error(lastError());
    return 0;
}
