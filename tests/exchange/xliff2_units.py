#!/usr/bin/env python3
"""Reads an XLIFF 2.0 file with Python's own XML parser (expat), checks it
against the rules of the XLIFF 2.0 core that a schema states, and prints
its units as JSON, one object per line: file, id, name, source, target
(null when absent). Exits 1 with the reason when a rule is broken.

Python standard library only, so that the check is independent of the
tool's own reader."""
import json
import re
import sys
import xml.dom.minidom

NS = "urn:oasis:names:tc:xliff:document:2.0"
NMTOKEN = re.compile(r"^[\w.\-:\u00B7\u0300-\u036F\u203F-\u2040]+$")
STATES = {"initial", "translated", "reviewed", "final"}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def children(node, name=None):
    return [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE and (name is None or c.localName == name)]


def units_of(node, ids):
    """The units of a file or group, those in groups included, in document
    order; a group's id is unique among the file's groups and units, and its
    type, if any, is "prefix:value"."""
    for child in children(node):
        if child.localName == "unit":
            yield child
        elif child.localName == "group":
            group_id = child.getAttribute("id")
            if not NMTOKEN.match(group_id) or group_id in ids:
                fail("group id %r is not a unique NMTOKEN" % group_id)
            ids.add(group_id)
            kind = child.getAttribute("type")
            if kind and (":" not in kind or kind.startswith("xlf:")):
                fail("group %r: type %r is not prefix:value" % (group_id, kind))
            for unit in units_of(child, ids):
                yield unit
        elif child.localName not in ("notes", "skeleton"):
            fail("<%s> in <%s>" % (child.localName, node.localName))


def text_of(element):
    out = []
    for child in element.childNodes:
        if child.nodeType in (child.TEXT_NODE, child.CDATA_SECTION_NODE):
            out.append(child.data)
        elif child.nodeType == child.ELEMENT_NODE:
            if child.localName != "cp" or child.namespaceURI != NS:
                fail("unexpected inline element <%s>" % child.tagName)
            hexvalue = child.getAttribute("hex")
            if not re.match(r"^[0-9A-Fa-f]+$", hexvalue):
                fail("<cp> without a hex value")
            out.append(chr(int(hexvalue, 16)))
    return "".join(out)


def main(path):
    document = xml.dom.minidom.parse(path)
    root = document.documentElement
    if root.namespaceURI != NS or root.localName != "xliff":
        fail("the root is not an XLIFF 2.0 <xliff>")
    if root.getAttribute("version") != "2.0":
        fail("version is not 2.0")
    if not root.getAttribute("srcLang"):
        fail("srcLang is missing")
    file_ids = set()
    for file in children(root):
        if file.localName != "file":
            fail("<%s> in <xliff>" % file.localName)
        file_id = file.getAttribute("id")
        if not NMTOKEN.match(file_id) or file_id in file_ids:
            fail("file id %r is not a unique NMTOKEN" % file_id)
        file_ids.add(file_id)
        unit_ids = set()
        for unit in units_of(file, unit_ids):
            unit_id = unit.getAttribute("id")
            if not NMTOKEN.match(unit_id) or unit_id in unit_ids:
                fail("unit id %r is not a unique NMTOKEN" % unit_id)
            unit_ids.add(unit_id)
            names = [c.localName for c in children(unit)]
            if names[:1] == ["notes"]:
                names = names[1:]
            if not names or any(n not in ("segment", "ignorable") for n in names):
                fail("unit %r: children %r" % (unit_id, names))
            source, target = "", ""
            has_target = True
            for segment in children(unit):
                if segment.localName == "notes":
                    for note in children(segment):
                        if note.localName != "note":
                            fail("<%s> in <notes>" % note.localName)
                    continue
                state = segment.getAttribute("state") or "initial"
                if state not in STATES:
                    fail("unit %r: state %r" % (unit_id, state))
                parts = [c.localName for c in children(segment)]
                if parts not in (["source"], ["source", "target"]):
                    fail("unit %r: segment children %r" % (unit_id, parts))
                if state != "initial" and parts != ["source", "target"]:
                    fail("unit %r: state %r without a target" % (unit_id, state))
                source += text_of(children(segment, "source")[0])
                if len(parts) == 2:
                    target += text_of(children(segment, "target")[0])
                else:
                    has_target = False
            print(json.dumps({"file": file.getAttribute("original"), "id": unit_id,
                              "name": unit.getAttribute("name"), "source": source,
                              "target": target if has_target else None}, ensure_ascii=True))


if __name__ == "__main__":
    main(sys.argv[1])
