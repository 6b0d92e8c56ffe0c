#!/usr/bin/python3
"""Reads documents with independent tools and prints what they found as JSON.

usage:
  inspect_docs.py pydocx FILE.docx...   python-docx: paragraphs with styles, tables, styles, header
  inspect_docs.py odf FILE.fodt...      LibreOffice's flat ODF output: paragraphs, cells, comments, notes
  inspect_docs.py fonts FILE.docx       embedded fonts, de-obfuscated: SHA-256 per face
  inspect_docs.py embed SRC.docx TTF OUT.docx FAMILY GUID
                                        adds TTF as an obfuscated regular face of FAMILY
"""
import hashlib
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"


def pydocx(path):
    import docx
    d = docx.Document(path)
    out = {"paragraphs": [{"text": p.text, "style": p.style.name if p.style is not None else None}
                          for p in d.paragraphs]}

    def table(t):
        return [[{"text": c.text, "tables": [table(x) for x in c.tables]} for c in row.cells] for row in t.rows]

    out["tables"] = [table(t) for t in d.tables]
    out["styles"] = sorted(s.name for s in d.styles if s.name)
    out["header"] = [p.text for p in d.sections[0].header.paragraphs]
    out["footer"] = [p.text for p in d.sections[0].footer.paragraphs]
    return out


def odf_text(el):
    parts = []
    if el.text:
        parts.append(el.text)
    for child in el:
        tag = child.tag
        if tag in (OFFICE + "annotation", TEXT + "note", TEXT + "tracked-changes", OFFICE + "binary-data"):
            pass
        elif tag == TEXT + "s":
            parts.append(" " * int(child.get(TEXT + "c", "1")))
        elif tag == TEXT + "tab":
            parts.append("\t")
        elif tag == TEXT + "line-break":
            parts.append("\n")
        else:
            parts.append(odf_text(child))
        if child.tail:
            parts.append(child.tail)
    return "".join(parts)


def odf(path):
    root = ET.parse(path).getroot()
    body = root.find(OFFICE + "body")
    out = {"paragraphs": [], "cells": [], "comments": [], "notes": []}

    def walk(el, where):
        for child in el:
            tag = child.tag
            if tag == OFFICE + "annotation":
                out["comments"].append("\n".join(odf_text(p) for p in child.iter(TEXT + "p")))
                continue
            if tag == TEXT + "note":
                body = child.find(TEXT + "note-body")
                if body is not None:
                    out["notes"].append("\n".join(odf_text(p) for p in body.iter(TEXT + "p")))
                continue
            if tag == TEXT + "tracked-changes":
                continue
            if tag == TABLE + "table-cell":
                out["cells"].append("\n".join(odf_text(p) for p in child.findall(TEXT + "p")))
            if tag in (TEXT + "p", TEXT + "h"):
                out["paragraphs"].append(odf_text(child))
            walk(child, where)

    walk(body, "body")
    return out


def key_bytes(guid):
    return bytes.fromhex(re.sub("[{}-]", "", guid))[::-1]


def xor32(data, key):
    head = bytes(b ^ key[i % 16] for i, b in enumerate(data[:32]))
    return head + data[32:]


def fonts(path):
    z = zipfile.ZipFile(path)
    table = ET.fromstring(z.read("word/fontTable.xml"))
    rels = ET.fromstring(z.read("word/_rels/fontTable.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    out = []
    for font in table.iter(W + "font"):
        for kind in ("embedRegular", "embedBold", "embedItalic", "embedBoldItalic"):
            e = font.find(W + kind)
            if e is None:
                continue
            target = targets[e.get(R + "id")]
            name = "word/" + target if not target.startswith("/") else target[1:]
            data = xor32(z.read(name), key_bytes(e.get(W + "fontKey")))
            out.append({"family": font.get(W + "name"), "kind": kind,
                        "sha256": hashlib.sha256(data).hexdigest(), "size": len(data)})
    return out


def embed(src, ttf, dst, family, guid):
    zin = zipfile.ZipFile(src)
    data = open(ttf, "rb").read()
    items = {n: zin.read(n) for n in zin.namelist()}
    items["word/fonts/font1.odttf"] = xor32(data, key_bytes(guid))
    ct = items["[Content_Types].xml"].decode()
    ct = ct.replace("</Types>", '<Default Extension="odttf" '
                    'ContentType="application/vnd.openxmlformats-officedocument.obfuscatedFont"/></Types>')
    items["[Content_Types].xml"] = ct.encode()
    items["word/_rels/fontTable.xml.rels"] = (
        '<?xml version="1.0" encoding="UTF-8"?><Relationships '
        'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
        'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/font" '
        'Target="fonts/font1.odttf"/></Relationships>').encode()
    table = items["word/fontTable.xml"].decode()
    entry = (f'<w:font w:name="{family}"><w:altName w:val="{family} Alt"/><w:family w:val="swiss"/>'
             f'<w:embedRegular r:id="rId1" w:fontKey="{guid}"/></w:font>')
    table = table.replace("</w:fonts>", entry + "</w:fonts>")
    if "xmlns:r=" not in table:
        table = table.replace("<w:fonts ", '<w:fonts xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ', 1)
    items["word/fontTable.xml"] = table.encode()
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
        for name, content in items.items():
            zout.writestr(name, content)


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "pydocx":
        print(json.dumps({p: pydocx(p) for p in args}, ensure_ascii=False))
    elif mode == "odf":
        print(json.dumps({p: odf(p) for p in args}, ensure_ascii=False))
    elif mode == "fonts":
        print(json.dumps(fonts(args[0])))
    elif mode == "embed":
        embed(*args)


if __name__ == "__main__":
    main()
