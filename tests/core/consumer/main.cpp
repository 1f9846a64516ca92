// Uses the installed library through its one header; exits 0 when it behaves.
#include <cstdio>

#include <trecdef/trecdef.h>

// Only the folder above the library's own is on the include path, so its headers cannot hide a
// user's own "tsys.h" or "xml.h", and its private name index is not there at all.
#if __has_include(<trecdef.h>) || __has_include(<tsys.h>) || __has_include(<trecdef/fldindex.h>)
#error "the library's own folder is on the include path, or a private header was installed"
#endif

using namespace ORVIDA;

int main()
{
    TRecDef def("consumer");
    def.fldAdd(new TFld("ID", "Identifier", TFld::Integer, TFld::Selective | TFld::IntHex, "4", "",
                        "10;ff", "Sixteen;Max"));
    def.fldAdd(new TFld("NAME", "Name", TFld::String, TFld::TextArea, "20"), 0);

    TRecDef copy(def);
    XMLNode root("info");
    XMLNode *nd = copy.fldAt(copy.fldId("ID")).cntrCmdMake(&root, "/prm", -1, "root", "root", 0664);

    bool ok = copy.fldId("NAME") == 0 && nd && nd->attr("sel_id") == "16;255" &&
              copy.fldAt(1).selVl2Nm(255L) == "Max";
    try {
        copy.fldId("ABSENT");
        ok = false;
    } catch (TError &err) {
        ok = ok && err.cat == "Elem";
    }
    std::printf("%s\n", ok ? "trecdef works" : "trecdef misbehaves");
    return ok ? 0 : 1;
}
