#!/usr/bin/env python3
"""Prints the sheets of an .xlsx as JSON for the tests: for each sheet its name, the frozen
pane's top-left cell, the autofilter range and every cell with its type ("text" or "number"),
its value and its number format code."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships"}
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 9: "0%", 10: "0.00%", 49: "@"}


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


def main(path):
    book = zipfile.ZipFile(path)
    names = set(book.namelist())
    shared = []
    if "xl/sharedStrings.xml" in names:
        for si in ET.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", NS):
            shared.append(text_of(si))
    formats = dict(BUILTIN_FORMATS)
    styles = ET.fromstring(book.read("xl/styles.xml"))
    for fmt in styles.iterfind("m:numFmts/m:numFmt", NS):
        formats[int(fmt.get("numFmtId"))] = fmt.get("formatCode")
    xf_formats = [formats.get(int(xf.get("numFmtId", "0")), "?")
                  for xf in styles.iterfind("m:cellXfs/m:xf", NS)]
    rels = {r.get("Id"): r.get("Target")
            for r in ET.fromstring(book.read("xl/_rels/workbook.xml.rels")).iter(REL + "Relationship")}
    sheets = []
    for sheet in ET.fromstring(book.read("xl/workbook.xml")).iterfind("m:sheets/m:sheet", NS):
        target = rels[sheet.get("{%s}id" % NS["r"])]
        root = ET.fromstring(book.read("xl/" + target.lstrip("/").removeprefix("xl/")))
        cells = {}
        for c in root.iterfind("m:sheetData/m:row/m:c", NS):
            kind = c.get("t", "n")
            v = c.find("m:v", NS)
            if kind == "s":
                value, typ = shared[int(v.text)], "text"
            elif kind in ("str", "inlineStr"):
                value, typ = (v.text if v is not None else text_of(c)), "text"
            else:
                value, typ = (float(v.text) if v is not None else None), "number"
            cells[c.get("r")] = {"type": typ, "value": value,
                                 "format": xf_formats[int(c.get("s", "0"))]}
        pane = root.find("m:sheetViews/m:sheetView/m:pane", NS)
        auto = root.find("m:autoFilter", NS)
        sheets.append({"name": sheet.get("name"), "cells": cells,
                       "frozen": pane.get("topLeftCell") if pane is not None and pane.get("state") == "frozen" else None,
                       "autofilter": auto.get("ref") if auto is not None else None})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
