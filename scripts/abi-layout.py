#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Layout of the installed headers, flattened to lines, and its comparison
with a baseline (scripts/abi.sh).

    abi-layout.py dump ABI_XML HEADERS_DIR [KEYMAP]   # the lines, to standard output
    abi-layout.py compare BASELINE CURRENT            # 0 compatible, 1 not (each change named)

ABI_XML is abidw's view (--load-all-types) of a probe built from every
installed header with -femit-class-debug-always, so that every class the
headers define is complete, the polymorphic seam classes with their
virtual functions. KEYMAP holds "name number" lines of the key-command map
in its order (the preprocessed SensorKeys.def). The lines:

    size     RECORD BYTES
    base     RECORD BASE @OFFSET
    member   RECORD PATH @OFFSET SIZE TYPE     (PATH through by-value members)
    vslot    RECORD SLOT SIGNATURE             (the virtual functions in slot order)
    enum     ENUM BYTES
    value    ENUM ENUMERATOR NUMBER
    key      POSITION NAME NUMBER              (the key-command map)

fields separated by tabs (names hold spaces). Exit status 3: no verdict.

What compare accepts: lines added (a new record, enumerator or key at the
end of the map, a count enumerator "..._COUNT" grown with them), and a record's new members inside the room its reserved
block (a member named m_apReserved*) had in the baseline, when the block
still ends where it ended. Everything else that differs is a break.
"""
import sys
import xml.etree.ElementTree as ET

RESERVED_PREFIX = "m_apReserved"


class Types:
    def __init__(self, root):
        self.by_id = {}
        self.parent = {}
        self.defs = {}  # qualified name -> complete class-decl
        for parent in root.iter():
            for child in parent:
                self.parent[child] = parent
                tid = child.get("id")
                # An id may stand for a declaration in one unit and the
                # definition in another: the definition wins.
                if tid is not None and (tid not in self.by_id or (self.by_id[tid].get("is-declaration-only") == "yes" or
                                                                  not self.by_id[tid].get("size-in-bits")) and
                                        child.get("size-in-bits")):
                    self.by_id[tid] = child
        for el in root.iter("class-decl"):
            if el.get("is-declaration-only") != "yes":
                self.defs.setdefault(self.qualified(el), el)
        for el in root.iter("union-decl"):
            if el.get("is-declaration-only") != "yes":
                self.defs.setdefault(self.qualified(el), el)

    def qualified(self, el):
        parts = [el.get("name", "")]
        p = self.parent.get(el)
        while p is not None:
            if p.tag in ("namespace-decl", "class-decl", "union-decl") and p.get("name"):
                parts.append(p.get("name"))
            p = self.parent.get(p)
        return "::".join(reversed(parts))

    def complete(self, el):
        if el is not None and el.tag in ("class-decl", "union-decl") and el.get("is-declaration-only") == "yes":
            return self.defs.get(self.qualified(el), el)
        return el

    def resolve(self, tid):
        """The element behind typedefs and cv-qualifiers (for recursion)."""
        el = self.by_id.get(tid)
        while el is not None and el.tag in ("typedef-decl", "qualified-type-def"):
            el = self.by_id.get(el.get("type-id"))
        return self.complete(el)

    def name(self, tid, depth=0):
        el = self.by_id.get(tid)
        if el is None or depth > 20:
            return "?"
        tag = el.tag
        if tag in ("type-decl", "typedef-decl"):
            return el.get("name")
        if tag in ("class-decl", "union-decl", "enum-decl"):
            return self.qualified(el)
        if tag == "pointer-type-def":
            return self.name(el.get("type-id"), depth + 1) + "*"
        if tag == "reference-type-def":
            return self.name(el.get("type-id"), depth + 1) + ("&" if el.get("kind") == "lvalue" else "&&")
        if tag == "qualified-type-def":
            quals = [q for q in ("const", "volatile") if el.get(q) == "yes"]
            return " ".join(quals + [self.name(el.get("type-id"), depth + 1)])
        if tag == "array-type-def":
            dims = "".join("[%s]" % (s.get("length") or "") for s in el.findall("subrange"))
            return self.name(el.get("type-id"), depth + 1) + dims
        if tag == "function-type":
            return "fn(%s)->%s" % (self.params(el), self.ret(el))
        return tag

    def size_bits(self, tid):
        el = self.by_id.get(tid)
        seen = 0
        while el is not None and seen < 20:
            seen += 1
            if el.get("size-in-bits"):
                return int(el.get("size-in-bits"))
            if el.tag in ("typedef-decl", "qualified-type-def"):
                el = self.complete(self.by_id.get(el.get("type-id")))
                continue
            if el.tag == "enum-decl":
                under = el.find("underlying-type")
                el = self.by_id.get(under.get("type-id")) if under is not None else None
                continue
            el = self.complete(el)
            if el is not None and el.get("size-in-bits"):
                return int(el.get("size-in-bits"))
            break
        return 0

    def params(self, fn):
        return ", ".join(self.name(p.get("type-id")) for p in fn.findall("parameter")
                         if p.get("is-artificial") != "yes" and p.get("type-id"))

    def ret(self, fn):
        r = fn.find("return")
        return self.name(r.get("type-id")) if r is not None else "void"


def offset(bits):
    return "@%d" % (bits // 8) if bits % 8 == 0 else "@%d.%d" % (bits // 8, bits % 8)


def dump(abi_path, headers_dir, keymap=None):
    import os
    root = ET.parse(abi_path).getroot()
    types = Types(root)
    own = set(os.listdir(headers_dir))
    out = []

    def own_file(el):
        return el is not None and os.path.basename(el.get("filepath") or "") in own

    def members(rec, prefix, base_bits, top, depth):
        for dm in rec.findall("data-member"):
            if dm.get("static") == "yes":
                continue
            var = dm.find("var-decl")
            if var is None:
                continue
            off = base_bits + int(dm.get("layout-offset-in-bits", "0"))
            path = prefix + var.get("name")
            tid = var.get("type-id")
            out.append("member\t%s\t%s\t%s\t%d\t%s" % (top, path, offset(off), types.size_bits(tid) // 8, types.name(tid)))
            inner = types.resolve(tid)
            if depth < 8 and inner is not None and inner.tag in ("class-decl", "union-decl") and own_file(inner):
                for b in inner.findall("base-class"):
                    bel = types.resolve(b.get("type-id"))
                    if bel is not None and own_file(bel):
                        members(bel, path + ".", off + int(b.get("layout-offset-in-bits", "0")), top, depth + 1)
                members(inner, path + ".", off, top, depth + 1)

    seen = set()
    for rec in list(root.iter("class-decl")) + list(root.iter("union-decl")):
        if rec.get("is-declaration-only") == "yes" or not own_file(rec):
            continue
        name = types.qualified(rec)
        if name in seen:
            continue
        seen.add(name)
        out.append("size\t%s\t%d" % (name, int(rec.get("size-in-bits", "0")) // 8))
        for b in rec.findall("base-class"):
            out.append("base\t%s\t%s\t%s" % (name, types.name(b.get("type-id")), offset(int(b.get("layout-offset-in-bits", "0")))))
        members(rec, "", 0, name, 0)
        slots = []
        for mf in rec.findall("member-function"):
            vo = mf.get("vtable-offset")
            fn = mf.find("function-decl")
            if vo is None or fn is None:
                continue
            if mf.get("destructor") == "yes":
                sig = "~%s() (virtual destructor)" % rec.get("name")
                if ("dtor", sig) not in slots:
                    slots.append(("dtor", sig))
                continue
            sig = "%s(%s)%s" % (fn.get("name"), types.params(fn), " const" if mf.get("const") == "yes" else "")
            slots.append((int(vo), sig))
        for slot, sig in slots:
            out.append("vslot\t%s\t%s\t%s" % (name, slot, sig))
    for en in root.iter("enum-decl"):
        if en.get("is-declaration-only") == "yes" or not own_file(en):
            continue
        name = types.qualified(en)
        first = en.find("enumerator")
        if "__anonymous_enum__" in name or not en.get("name"):
            # abidw numbers anonymous enums in the order it meets them: name
            # one by its first enumerator instead.
            if first is None:
                continue
            name = name.rsplit("::", 1)[0] + "::" if "::" in name else ""
            name += "enum{%s}" % first.get("name")
        if name in seen:
            continue
        seen.add(name)
        under = en.find("underlying-type")
        out.append("enum\t%s\t%d" % (name, types.size_bits(under.get("type-id")) // 8 if under is not None else 0))
        for v in en.findall("enumerator"):
            out.append("value\t%s\t%s\t%s" % (name, v.get("name"), v.get("value")))
    lines = sorted(set(out))
    if keymap:
        pos = 0
        with open(keymap) as f:
            for row in f:
                parts = row.split()
                if len(parts) == 2:
                    lines.append("key\t%d\t%s\t%s" % (pos, parts[0], parts[1]))
                    pos += 1
    return lines


def parse(path):
    recs = {"size": {}, "base": {}, "member": {}, "vslot": {}, "enum": {}, "value": {}, "key": {}}
    with open(path) as f:
        for row in f:
            f = row.rstrip("\n").split("\t")
            kind = f[0]
            if kind == "size":
                recs["size"][f[1]] = int(f[2])
            elif kind == "base":
                recs["base"][(f[1], f[2])] = f[3]
            elif kind == "member":
                recs["member"][(f[1], f[2])] = (f[3], int(f[4]), f[5])
            elif kind == "vslot":
                recs["vslot"].setdefault(f[1], []).append((f[2], f[3]))
            elif kind == "enum":
                recs["enum"][f[1]] = int(f[2])
            elif kind == "value":
                recs["value"][(f[1], f[2])] = f[3]
            elif kind == "key":
                recs["key"][int(f[1])] = (f[2], f[3])
    return recs


def byte_of(off):
    whole, _, bits = off[1:].partition(".")
    return int(whole) * 8 + (int(bits) if bits else 0)


def compare(old_path, new_path):
    old, new = parse(old_path), parse(new_path)
    breaks = []
    for rec, n in sorted(old["size"].items()):
        if rec not in new["size"]:
            breaks.append("%s: withdrawn (the baseline has it, %d bytes)" % (rec, n))
        elif new["size"][rec] != n:
            breaks.append("%s: %d bytes in the baseline, %d now" % (rec, n, new["size"][rec]))
    for (rec, base), off in sorted(old["base"].items()):
        if rec in new["size"] and new["base"].get((rec, base)) != off:
            breaks.append("%s: base %s at %s in the baseline, %s now" % (rec, base, off, new["base"].get((rec, base), "gone")))
    # The room each record's reserved block had in the baseline.
    room = {}
    for (rec, path), (off, size, _) in old["member"].items():
        if path.rsplit(".", 1)[-1].startswith(RESERVED_PREFIX):
            start = byte_of(off)
            room[(rec, path.rsplit(".", 1)[0] if "." in path else "")] = (start, start + size * 8)
    for (rec, path), (off, size, typ) in sorted(old["member"].items()):
        if rec not in new["size"]:
            continue
        leaf = path.rsplit(".", 1)[-1]
        scope = path.rsplit(".", 1)[0] if "." in path else ""
        if leaf.startswith(RESERVED_PREFIX):
            # Either still there or ending where it ended (members taken from its front).
            cur = [(p, v) for (r, p), v in new["member"].items()
                   if r == rec and (p.rsplit(".", 1)[0] if "." in p else "") == scope
                   and p.rsplit(".", 1)[-1].startswith(RESERVED_PREFIX)]
            start, end = room[(rec, scope)]
            ok = any(byte_of(v[0]) >= start and byte_of(v[0]) + v[1] * 8 == end for _, v in cur)
            if not ok:
                now = ", ".join("%s %s %d bytes" % (p, v[0], v[1]) for p, v in cur) or "gone"
                breaks.append("%s::%s: the reserved block ends at byte %d in the baseline, now: %s" %
                              (rec, path, end // 8, now))
            continue
        cur = new["member"].get((rec, path))
        if cur is None:
            breaks.append("%s::%s: withdrawn or renamed (%s %s in the baseline)" % (rec, path, typ, off))
        elif cur[0] != off:
            breaks.append("%s::%s: at byte %s in the baseline, %s now" % (rec, path, off[1:], cur[0][1:]))
        elif cur[2] != typ or cur[1] != size:
            breaks.append("%s::%s: %s (%d bytes) in the baseline, %s (%d bytes) now" % (rec, path, typ, size, cur[2], cur[1]))
    for (rec, path), (off, size, typ) in sorted(new["member"].items()):
        if rec not in old["size"] or (rec, path) in old["member"]:
            continue
        if path.rsplit(".", 1)[-1].startswith(RESERVED_PREFIX):
            continue
        # A new member: only inside the room of a reserved block of its scope (or an outer one).
        scope = path
        inside = False
        while "." in scope or scope:
            scope = scope.rsplit(".", 1)[0] if "." in scope else ""
            if (rec, scope) in room:
                start, end = room[(rec, scope)]
                inside = start <= byte_of(off) and byte_of(off) + size * 8 <= end
                break
            if not scope:
                break
        if not inside:
            breaks.append("%s::%s: a new member at byte %s outside the reserved block (%s)" % (rec, path, off[1:], typ))
    for rec, slots in sorted(old["vslot"].items()):
        if rec not in new["size"]:
            continue
        cur = new["vslot"].get(rec, [])
        if cur != slots:
            was, now = dict(slots), dict(cur)
            for slot in sorted(set(was) | set(now), key=lambda k: (not k.isdigit(), int(k) if k.isdigit() else 0)):
                if slot not in now:
                    breaks.append("%s: virtual slot %s withdrawn (%s in the baseline)" % (rec, slot, was[slot]))
                elif slot not in was:
                    breaks.append("%s: virtual slot %s added (%s): tables built against the baseline are shorter" %
                                  (rec, slot, now[slot]))
                elif was[slot] != now[slot]:
                    breaks.append("%s: virtual slot %s is %s in the baseline, %s now" % (rec, slot, was[slot], now[slot]))
    for rec, slots in sorted(new["vslot"].items()):
        if rec in old["size"] and rec not in old["vslot"]:
            breaks.append("%s: virtual functions where the baseline has none: %s" % (rec, "; ".join("%s %s" % s for s in slots)))
    for en, n in sorted(old["enum"].items()):
        if en in new["enum"] and new["enum"][en] != n:
            breaks.append("enum %s: %d bytes in the baseline, %d now" % (en, n, new["enum"][en]))
    for (en, name), n in sorted(old["value"].items()):
        if en not in new["enum"]:
            breaks.append("enum %s: withdrawn" % en)
            continue
        cur = new["value"].get((en, name))
        if cur is None:
            breaks.append("%s::%s: withdrawn (%s in the baseline)" % (en, name, n))
        elif cur != n and not (name.endswith("_COUNT") and int(cur) > int(n)):
            # A count (SENSOR_KEY_COUNT) grows with what it counts.
            breaks.append("%s::%s: %s in the baseline, %s now" % (en, name, n, cur))
    for pos, (name, n) in sorted(old["key"].items()):
        cur = new["key"].get(pos)
        if cur is None:
            breaks.append("key map: entry %d (%s = %s) withdrawn" % (pos, name, n))
        elif cur != (name, n):
            breaks.append("key map: entry %d is %s = %s in the baseline, %s = %s now" % (pos, name, n, cur[0], cur[1]))
    added = (len(new["size"]) - len([r for r in old["size"] if r in new["size"]]) +
             len([k for k in new["value"] if k not in old["value"]]) + max(0, len(new["key"]) - len(old["key"])))
    for b in dict.fromkeys(breaks):
        print("  " + b)
    if not breaks and added:
        print("  (adds %d records, enumerators or keys the baseline does not hold yet)" % added)
    return 1 if breaks else 0


def main(argv):
    try:
        return run(argv)
    except Exception as e:  # a malformed input is no verdict
        sys.stderr.write("abi-layout.py: %s: %s\n" % (type(e).__name__, e))
        return 3


def run(argv):
    if len(argv) >= 4 and argv[1] == "dump":
        for line in dump(argv[2], argv[3], argv[4] if len(argv) > 4 else None):
            print(line)
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
