#!/usr/bin/env python3
"""Prints the sheets of an .xlsx as JSON for the tests: for each sheet its name, the frozen
pane's top-left cell, the autofilter range, every cell with its type ("text" or "number"),
its value and its number format code, how it prints (orientation, fit to pages, page header
and footer, the repeated rows and columns) and its charts (kind, title, the ranges of each
series' categories and values)."""
import posixpath
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "c": "http://schemas.openxmlformats.org/drawingml/2006/chart",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main"}
REL = "{http://schemas.openxmlformats.org/package/2006/relationships}"
BUILTIN_FORMATS = {0: "General", 1: "0", 2: "0.00", 9: "0%", 10: "0.00%", 49: "@"}


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


def relations(book, part):
    """The targets of a part's relationships, as paths inside the zip."""
    folder, name = posixpath.split(part)
    rels = posixpath.join(folder, "_rels", name + ".rels")
    if rels not in book.namelist():
        return []
    return [posixpath.normpath(posixpath.join(folder, r.get("Target")))
            for r in ET.fromstring(book.read(rels)).iter(REL + "Relationship")]


def charts_of(book, sheet_part):
    charts = []
    for drawing in relations(book, sheet_part):
        if "/drawings/" not in drawing:
            continue
        for chart in relations(book, drawing):
            root = ET.fromstring(book.read(chart))
            title = "".join(t.text or "" for t in root.iterfind("c:chart/c:title//a:t", NS))
            bar_dir = root.find(".//c:barDir", NS)
            series = []
            for ser in root.iter("{%s}ser" % NS["c"]):
                cat = ser.find("c:cat//c:f", NS)
                val = ser.find("c:val//c:f", NS)
                series.append({"categories": cat.text if cat is not None else "",
                               "values": val.text if val is not None else ""})
            charts.append({"kind": bar_dir.get("val") if bar_dir is not None else "",
                           "title": title, "series": series})
    return charts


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
    workbook = ET.fromstring(book.read("xl/workbook.xml"))
    titles = {}
    for name in workbook.iterfind("m:definedNames/m:definedName", NS):
        if name.get("name") == "_xlnm.Print_Titles":
            titles[int(name.get("localSheetId"))] = name.text
    for index, sheet in enumerate(workbook.iterfind("m:sheets/m:sheet", NS)):
        target = rels[sheet.get("{%s}id" % NS["r"])]
        part = "xl/" + target.lstrip("/").removeprefix("xl/")
        root = ET.fromstring(book.read(part))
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
        setup = root.find("m:pageSetup", NS)
        fit = root.find("m:sheetPr/m:pageSetUpPr", NS)
        header = root.find("m:headerFooter/m:oddHeader", NS)
        footer = root.find("m:headerFooter/m:oddFooter", NS)
        printing = {
            "orientation": setup.get("orientation", "portrait") if setup is not None else "portrait",
            "fitToPage": fit is not None and fit.get("fitToPage") == "1",
            "fitToWidth": int(setup.get("fitToWidth", "1")) if setup is not None else 1,
            "fitToHeight": int(setup.get("fitToHeight", "1")) if setup is not None else 1,
            "header": header.text if header is not None else "",
            "footer": footer.text if footer is not None else "",
            "titles": titles.get(index, ""),
        }
        sheets.append({"name": sheet.get("name"), "cells": cells, "print": printing,
                       "charts": charts_of(book, part),
                       "frozen": pane.get("topLeftCell") if pane is not None and pane.get("state") == "frozen" else None,
                       "autofilter": auto.get("ref") if auto is not None else None})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
