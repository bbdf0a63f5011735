#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The library's export list is its API: compares the dynamic symbols a
shared library defines (nm -D --defined-only) with the functions and
variables its installed headers declare.

    check-exports.py LIB INCLUDE_DIR HEADER...

INCLUDE_DIR holds the installed headers (every *.h is parsed, with clang's
AST dump); HEADER... are the basenames of the headers whose names are the
library's own (the seam headers' names belong to the platform). A declared
name counts unless it is defined in the header (inline, constexpr, a body,
= default, = delete) or marked SNS_LOCAL. Both directions fail:
  - exported but declared in no installed header: an internal name leaks
    (hide it, or declare it in an installed header and document it);
  - declared but not exported: a host's call of it fails at link (export
    it with SNS_EXPORT and sensor/sensorcontroller.map, or stop declaring it
    in an installed header).
"""
import json
import os
import re
import subprocess
import sys
import tempfile

FUNCTION_KINDS = ("FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl")
SCOPE_KINDS = ("NamespaceDecl", "CXXRecordDecl", "LinkageSpecDecl")


def ast_of(include_dir, headers):
    with tempfile.TemporaryDirectory() as tmp:
        unit = os.path.join(tmp, "all-headers.cpp")
        with open(unit, "w") as f:
            for h in headers:
                f.write('#include "%s"\n' % h)
        cxx = os.environ.get("CLANGXX", "clang++")
        out = subprocess.run([cxx, "-std=c++17", "-fsyntax-only", "-I", include_dir, "-Xclang", "-ast-dump=json", unit],
                             check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


class Walker:
    """Walks the dump in its order: a location names its file only when it
    differs from the last one printed, so the current file is carried."""

    def __init__(self, include_dir, own):
        self.include_dir = os.path.realpath(include_dir)
        self.own = set(own)
        self.file = None
        self.declared = {}  # mangled name -> readable description
        self.lines = {}

    def see(self, loc):
        if not isinstance(loc, dict):
            return
        for part in ("spellingLoc", "expansionLoc"):
            if part in loc:
                self.see(loc[part])
        if "file" in loc:
            self.file = loc["file"]

    def own_file(self):
        if not self.file:
            return None
        path = os.path.realpath(self.file)
        if os.path.dirname(path) != self.include_dir or os.path.basename(path) not in self.own:
            return None
        return path

    def line_text(self, path, line):
        if path not in self.lines:
            with open(path, encoding="utf-8", errors="replace") as f:
                self.lines[path] = f.read().split("\n")
        lines = self.lines[path]
        return lines[line - 1] if 0 < line <= len(lines) else ""

    def decl_line(self, node):
        loc = node.get("loc", {})
        loc = loc.get("expansionLoc", loc)
        return loc.get("line")

    def walk(self, node, in_scope, line=None):
        kind = node.get("kind")
        self.see(node.get("loc"))
        rng = node.get("range", {})
        path = self.own_file()
        if "line" in node.get("loc", {}) or "expansionLoc" in node.get("loc", {}):
            line = self.decl_line(node) or line
        if in_scope and path and kind in FUNCTION_KINDS + ("VarDecl",):
            self.consider(node, kind, path, line)
        self.see(rng.get("begin"))
        self.see(rng.get("end"))
        # Templates and bodies declare nothing the library exports.
        descend = kind in SCOPE_KINDS or kind == "TranslationUnitDecl"
        if node.get("name") == "" and kind == "NamespaceDecl":
            descend = False
        for child in node.get("inner", []):
            self.walk(child, descend, line)

    def consider(self, node, kind, path, line):
        name = node.get("mangledName")
        if not name or node.get("isImplicit"):
            return
        inner = [c.get("kind") for c in node.get("inner", [])]
        if kind == "VarDecl":
            # An extern variable or a static data member is defined in the
            # library; an inline or constexpr one in the header.
            if node.get("constexpr") or node.get("inline") or "init" in node:
                return
            if node.get("storageClass") not in ("extern", "static"):
                return
        else:
            if node.get("inline") or node.get("constexpr") or "CompoundStmt" in inner:
                return
            if node.get("explicitlyDeleted") or node.get("explicitlyDefaulted") or node.get("pure"):
                return
            if node.get("storageClass") == "static" and kind == "FunctionDecl":
                return
        text = self.line_text(path, line) if line else ""
        if "SNS_LOCAL" in text or 'visibility("hidden")' in text:
            return
        self.declared[name] = "%s:%s" % (os.path.basename(path), line)


def exported(lib):
    nm = os.environ.get("NM", "nm")
    out = subprocess.run([nm, "-D", "--defined-only", lib], check=True, stdout=subprocess.PIPE, text=True).stdout
    names = set()
    for row in out.splitlines():
        parts = row.split()
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2].split("@")[0]
        if kind == "A":  # the version node itself
            continue
        names.add(name)
    return names


def normalise(name):
    # The complete and base forms of a constructor or destructor (C1/C2,
    # D1/D2) are one declaration, and so is D0, the deleting destructor of
    # a class with a virtual one.
    return re.sub(r"(C[12]|D[012])(E|B)", lambda m: m.group(1)[0] + "1" + m.group(2), name)


def demangle(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, stdout=subprocess.PIPE, text=True).stdout
    return out.splitlines()


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    lib, include_dir, own = argv[1], argv[2], [os.path.basename(h) for h in argv[3:]]
    headers = sorted(h for h in os.listdir(include_dir) if h.endswith(".h"))
    walker = Walker(include_dir, own)
    walker.walk(ast_of(include_dir, headers), True)
    declared = {normalise(n): where for n, where in walker.declared.items()}
    have = {normalise(n) for n in exported(lib)}

    extra = sorted(have - set(declared))
    # The vtable and type information of a class the headers declare
    # members of (GThread, sim::SimVideoStreamModule) go with it.
    special = [n for n in extra if n.startswith(("_ZTV", "_ZTI", "_ZTS"))]
    if special:
        owners = set()
        for text in demangle(sorted(declared)):
            scope = text.split("(")[0]
            if "::" in scope:
                owners.add(scope.rsplit("::", 1)[0])
        for n, text in zip(special, demangle(special)):
            for prefix in ("vtable for ", "typeinfo name for ", "typeinfo for "):
                if text.startswith(prefix) and text[len(prefix):] in owners:
                    extra.remove(n)
                    break
    missing = sorted(set(declared) - have)
    if not extra and not missing:
        print("exports: the %d names %s exports are those its installed headers declare" %
              (len(have), os.path.basename(lib)))
        return 0
    print("exports: %s's dynamic symbols differ from what its installed headers declare" % os.path.basename(lib))
    if extra:
        print("\nexported, but declared in no installed header (hide it: SNS_LOCAL on a member, no SNS_EXPORT,\n"
              "not in sensor/sensorcontroller.map; or declare and document it in an installed header):")
        for n in demangle(extra):
            print("  " + n)
    if missing:
        print("\ndeclared in an installed header, but not exported: a host's call fails at link (give it\n"
              "SNS_EXPORT and add it to sensor/sensorcontroller.map, or move it to an internal header):")
        for n, text in zip(missing, demangle(missing)):
            print("  %s   (%s)" % (text, declared[n]))
    print("\ndocs/contributing.md, \"Adding public API\", says what a new name needs.")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
