// A record definition driven by a random sequence of adds (anywhere and at the front), deletes,
// renames, moves, assignments, copies and clearings, with mirror containers attached that throw
// from their notifications when told to. After every step it equals a plain model: the names in
// order, every name's position (or none), the count; every mirror holds, field by field, what it
// was told when the field came (a rename tells nobody), and whatever the mirrors throw, a change
// is made whole and passes on the error of the first mirror that threw.
//
// Input: the number of mirrors, then steps of an operation byte and its argument bytes.
// Seeds: fuzz/seeds/trecdef_def

#include "fuzzsupport.h"

#include <trecdef/trecdef.h>

#include <algorithm>
#include <memory>

using namespace ORVIDA;

namespace
{

using Names = std::vector<std::string>;

const Names pool{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"};

// Keeps, per field, the name the field had when it was told of it; throws when told to.
class Mirror : public TValElem
{
public:
    explicit Mirror(int number) : mNumber(number) {}
    ~Mirror() override { detachAll(); }

    int number() const { return mNumber; }

    Names held;
    bool bad = false; // told something its copy cannot follow
    bool throwing = false;

protected:
    void defFldAdded(TRecDef *def, unsigned id) override
    {
        if (id > held.size() || def->fldSize() != held.size() + 1)
            bad = true;
        else
            held.insert(held.begin() + id, def->fldAt(id).name());
        fail();
    }
    void defFldRemoving(TRecDef *def, unsigned id) override
    {
        if (id >= held.size() || def->fldSize() != held.size())
            bad = true;
        else
            held.erase(held.begin() + id);
        fail();
    }

private:
    void fail()
    {
        if (throwing) throw TError("Fuzz", "mirror %d", mNumber);
    }

    int mNumber;
};

TFld *newFld(const std::string &name)
{
    return new TFld(name.c_str(), "", TFld::Integer, 0, "", "", "0;9");
}

// "cat: message" of the TError a call throws, "" when none.
template <class Call> std::string errorOf(Call call)
{
    try {
        call();
    } catch (TError &err) {
        return err.cat + ": " + err.mess;
    }
    return "";
}

struct Model {
    Names names; // the definition's fields
    Names held;  // what a mirror holds for each: the name the field had when it came

    size_t find(const std::string &name) const
    {
        return std::find(names.begin(), names.end(), name) - names.begin();
    }
    void insert(size_t at, const std::string &name)
    {
        names.insert(names.begin() + at, name);
        held.insert(held.begin() + at, name);
    }
    void erase(size_t at)
    {
        names.erase(names.begin() + at);
        held.erase(held.begin() + at);
    }
};

// The position an add at `pos` gives a new field in a list of `size`.
size_t addedAt(int pos, size_t size)
{
    return pos < 0 || size_t(pos) > size ? size : size_t(pos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int mirrorCount = 1 + input.byte() % 3;

    TRecDef def("def"), src("src");
    Model model, srcModel;
    std::vector<std::unique_ptr<Mirror>> mirrors;
    std::vector<Mirror *> order; // in the order of attachment
    for (int i = 0; i < mirrorCount; ++i) {
        mirrors.push_back(std::make_unique<Mirror>(i));
        def.valAtt(mirrors.back().get());
        order.push_back(mirrors.back().get());
    }
    // The error a step that tells the containers must pass on: the first thrower's.
    auto expectedError = [&]() -> std::string {
        for (Mirror *m : order)
            if (m->throwing) return "Fuzz: mirror " + std::to_string(m->number());
        return "";
    };

    for (int step = 0; step < 64 && !input.atEnd(); ++step) {
        const uint8_t op = input.byte() % 10;
        const std::string name = pool[input.byte() % pool.size()];
        const uint8_t arg = input.byte();
        const size_t n = model.names.size();
        switch (op) {
        case 0:   // add anywhere, a negative or too large position appends
        case 1: { // add at the front
            const int pos = op == 1 ? 0 : int(int8_t(arg)) % int(n + 3);
            const size_t present = model.find(name);
            const size_t at = present < n ? present : addedAt(pos, n);
            unsigned got = 0;
            const std::string err = errorOf([&] { got = def.fldAdd(newFld(name), pos); });
            FUZZ_CHECK(got == at || !err.empty());
            if (present < n) {
                FUZZ_CHECK(err.empty());
                break;
            }
            FUZZ_CHECK(err == expectedError());
            model.insert(at, name);
            break;
        }
        case 2: { // delete, the index one past the end included
            const size_t id = arg % (n + 1);
            const std::string err = errorOf([&] { def.fldDel(id); });
            if (id == n) {
                FUZZ_CHECK(err == "Elem: Error ID!");
                break;
            }
            FUZZ_CHECK(err == expectedError());
            model.erase(id);
            break;
        }
        case 3: { // rename in place: refused when another field has the name; nobody is told
            if (!n) break;
            const size_t id = arg % n;
            const size_t other = model.find(name);
            const std::string err =
                errorOf([&] { def.fldAt(id) = TFld(name.c_str(), "", TFld::String, 0); });
            if (other < n && other != id) {
                FUZZ_CHECK(err == "Elem: Element '" + name + "' is already present!");
                break;
            }
            FUZZ_CHECK(err.empty());
            model.names[id] = name;
            break;
        }
        case 4: { // move: a copy of the field added elsewhere after the field is deleted
            if (!n) break;
            const size_t id = arg % n;
            const int pos = int(input.byte() % (n + 1)) - 1;
            TFld *copy = new TFld(def.fldAt(id));
            const std::string moved = model.names[id];
            FUZZ_CHECK(errorOf([&] { def.fldDel(id); }) == expectedError());
            model.erase(id);
            const size_t at = addedAt(pos, n - 1);
            FUZZ_CHECK(errorOf([&] { def.fldAdd(copy, pos); }) == expectedError());
            model.insert(at, moved);
            break;
        }
        case 5: // the source of assignments grows or shrinks; nobody is attached to it
            if (arg & 1 && !srcModel.names.empty()) {
                const size_t id = arg / 2 % srcModel.names.size();
                src.fldDel(id);
                srcModel.erase(id);
            } else if (srcModel.find(name) == srcModel.names.size()) {
                const int pos = int(arg / 2 % (srcModel.names.size() + 2)) - 1;
                srcModel.insert(addedAt(pos, srcModel.names.size()), name);
                src.fldAdd(newFld(name), pos);
            }
            break;
        case 6: { // assignment, from the source or from the definition itself
            const bool self = arg & 1;
            const bool told = !self && (n || !srcModel.names.empty());
            const std::string err = errorOf([&] { def = self ? def : src; });
            FUZZ_CHECK(err == (told ? expectedError() : ""));
            if (!self) {
                model.names = srcModel.names;
                model.held = srcModel.names;
            }
            break;
        }
        case 7: // clear
            FUZZ_CHECK(errorOf([&] { def.fldClear(); }) == (n ? expectedError() : ""));
            model = Model();
            break;
        case 8: { // a mirror starts or stops throwing, or moves to the end of the order
            Mirror *m = mirrors[arg % mirrors.size()].get();
            if (arg & 0x80) {
                def.valDet(m);
                def.valAtt(m);
                order.erase(std::find(order.begin(), order.end(), m));
                order.push_back(m);
            } else
                m->throwing = !m->throwing;
            break;
        }
        default: { // a copy has the same fields and none of the containers
            TRecDef copy(def);
            Names listed;
            copy.fldList(listed);
            FUZZ_CHECK(listed == model.names);
            FUZZ_CHECK(errorOf([&] { copy.fldClear(); }).empty());
            break;
        }
        }

        Names listed;
        def.fldList(listed);
        FUZZ_CHECK(listed == model.names);
        FUZZ_CHECK(def.fldSize() == model.names.size());
        for (const std::string &p : pool) {
            const size_t at = model.find(p);
            FUZZ_CHECK(def.fldId(p, true) == at);
            FUZZ_CHECK(def.fldPresent(p) == (at < model.names.size()));
        }
        for (size_t i = 0; i < model.names.size(); ++i)
            FUZZ_CHECK(def.fldAt(i).name() == model.names[i]);
        for (const auto &m : mirrors) {
            FUZZ_CHECK(!m->bad);
            FUZZ_CHECK(m->held == model.held);
        }
    }
    return 0;
}
