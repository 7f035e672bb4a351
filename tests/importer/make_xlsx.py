#!/usr/bin/env python3
"""Writes the workbooks the import readers are tested on into a folder:
    make_xlsx.py FOLDER KIND...
KIND is cells, archives and entities (after cells), date1904, isodates, big, bigvariants
(after big), wide, bomb, lying or notbook (see below).

openpyxl writes every text as an inline string; "cells" moves the texts of
all columns but C into a shared strings part afterwards, as Excel keeps them,
and writes by hand what openpyxl cannot: rich text with phonetic runs,
escaped characters and formulas with their cached results."""
import datetime
import os
import re
import struct
import sys
import zipfile

import openpyxl


def rewrite(path, change):
    """Rewrites the parts of a zip archive: change(name, bytes) -> bytes;
    it may return extra parts as a dict under the name None."""
    with zipfile.ZipFile(path) as z:
        parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    out = {}
    for name, data in parts:
        out[name] = change(name, data)
    extra = change(None, None) or {}
    out.update(extra)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in out.items():
            z.writestr(name, data)


def cells(folder):
    path = os.path.join(folder, "cells.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "表1"
    ws.append(["时间", "物品", "数量", "备注"])
    ws["A2"] = datetime.datetime(2024, 5, 1, 10, 30)
    ws["B2"] = "苹果"
    ws["C2"] = 10
    ws["D2"] = "RICH"
    ws["A3"] = "2024-05-02 08:00"
    ws["B3"] = "香蕉"
    ws["C3"] = 10.25
    ws["D3"] = "ESCAPED"
    # Row 4 is missing; row 5 holds its first and last cell only.
    ws["A5"] = datetime.date(2024, 5, 3)
    ws["A5"].number_format = "mm-dd-yy"  # built-in 14
    ws["D5"] = "只有首尾"
    ws["A6"] = datetime.datetime(2024, 5, 4, 23, 59, 59, 600000)
    ws["A6"].number_format = 'yyyy"年"m"月"d"日"'
    ws["B6"] = True
    ws["C6"] = -2.8
    ws["D6"] = "#DIV/0!"
    for ref, serial in (("A7", 60), ("B7", 61), ("C7", 59)):
        ws[ref] = serial
        ws[ref].number_format = "yyyy-mm-dd"
    ws["D7"] = 0.1 + 0.2
    ws["A8"] = "FORMULA_TEXT"
    ws["B8"] = "FORMULA_NUMBER"
    ws["C8"] = "=C2*2"  # openpyxl stores no result
    ws["D8"] = 1e21
    ws["D8"].number_format = "[Red]#,##0.00"
    ws["A9"] = 3.5
    ws["A9"].number_format = '0.00" days"'
    ws["B9"] = datetime.time(12, 0)
    ws["B9"].number_format = "h:mm"
    ws["C9"] = 1e-8
    ws["D9"] = "  前后空格  "
    # Formatted cells without values: beyond the last column and a last row.
    ws["F2"].number_format = "0.00"
    ws["A10"].number_format = "0.00"
    ws["B11"].number_format = "yyyy-mm-dd"
    wb.save(path)

    shared = []

    def to_shared(m):
        ref, attrs, text = m.group(1), m.group(2), m.group(3)
        if ref.startswith("C"):
            return m.group(0)
        shared.append(text)
        return '<c r="%s"%s t="s"><v>%d</v></c>' % (ref, attrs, len(shared) - 1)

    def change(name, data):
        if name is None:
            items = []
            for t in shared:
                if t == "RICH":
                    items.append('<si><r><rPr><b/></rPr><t>粗体</t></r><r><t xml:space="preserve"> 普通</t></r>'
                                 '<rPh sb="0" eb="2"><t>ふりがな</t></rPh><phoneticPr fontId="1"/></si>')
                elif t == "ESCAPED":
                    items.append('<si><t>第一行_x000D_\n第二行_x005F_x0041_</t></si>')
                else:
                    items.append('<si><t xml:space="preserve">%s</t></si>' % t)
            sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" '
                   'uniqueCount="%d">%s</sst>' % (len(items), len(items), "".join(items)))
            return {"xl/sharedStrings.xml": sst.encode()}
        if name == "xl/worksheets/sheet1.xml":
            s = data.decode()
            s = re.sub(r'<c r="([A-Z]+\d+)"((?: s="\d+")?) t="inlineStr"><is><t[^>]*>(.*?)</t></is></c>',
                       to_shared, s)
            s = re.sub(r'<c r="A8"((?: s="\d+")?) t="s"><v>\d+</v></c>',
                       r'<c r="A8"\1 t="str"><f>B2&amp;"x"</f><v>苹果x</v></c>', s)
            s = re.sub(r'<c r="B8"((?: s="\d+")?) t="s"><v>\d+</v></c>',
                       r'<c r="B8"\1><f>1+1</f><v>2</v></c>', s)
            # openpyxl writes 16 digits; a spreadsheet writes what reads back.
            s = s.replace('<c r="D7" t="n"><v>0.3</v></c>', '<c r="D7" t="n"><v>0.30000000000000004</v></c>')
            return s.encode()
        if name == "xl/_rels/workbook.xml.rels":
            return data.replace(b"</Relationships>",
                                b'<Relationship Id="rIdShared" Type="http://schemas.openxmlformats.org/'
                                b'officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
                                b"</Relationships>")
        if name == "[Content_Types].xml":
            return data.replace(b"</Types>",
                                b'<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
                                b'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        return data

    rewrite(path, change)


class Unseekable:
    """A file zipfile cannot seek in: it then writes each part's sizes
    after its data, in a data descriptor, as streaming writers do."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def archives(folder):
    """cells.xlsx packed three other ways: parts stored without compression,
    a zip64 archive, and parts with data descriptors."""
    src = os.path.join(folder, "cells.xlsx")
    with zipfile.ZipFile(src) as z:
        parts = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(os.path.join(folder, "stored.xlsx"), "w", zipfile.ZIP_STORED) as z:
        for name, data in parts:
            z.writestr(name, data)
    limits = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 0, 0
    try:
        with zipfile.ZipFile(os.path.join(folder, "zip64.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in parts:
                z.writestr(name, data)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = limits
    with open(os.path.join(folder, "streamed.xlsx"), "wb") as f:
        with zipfile.ZipFile(Unseekable(f), "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in parts:
                with z.open(name, "w") as part:
                    part.write(data)


def date1904(folder):
    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws["A1"] = datetime.datetime(2024, 5, 1, 10, 30)
    ws["A2"] = 0
    ws["A2"].number_format = "yyyy-mm-dd"
    ws["A3"] = 1.5
    ws["A3"].number_format = "yyyy-mm-dd hh:mm"
    wb.save(os.path.join(folder, "date1904.xlsx"))


def isodates(folder):
    wb = openpyxl.Workbook()
    wb.iso_dates = True
    ws = wb.active
    ws["A1"] = datetime.datetime(2024, 5, 1, 10, 30, 15)
    ws["A2"] = datetime.date(2024, 5, 2)
    wb.save(os.path.join(folder, "isodates.xlsx"))


def big(folder):
    """100,000 rows of a time, an item, a quantity and a remark."""
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("大表")
    ws.append(["时间", "物品", "数量", "备注"])
    start = datetime.datetime(2024, 1, 1, 8, 0)
    for i in range(100000):
        ws.append([start + datetime.timedelta(minutes=i), "物品%d" % (i % 500), (i % 97) - 40.25,
                   "备注%d" % i])
    wb.save(os.path.join(folder, "big.xlsx"))


def bigvariants(folder):
    """big.xlsx again, once with every tag of the sheet under a prefix (as
    the .NET SDK writes "x:c"), once without the numbers of rows and cells."""
    src = os.path.join(folder, "big.xlsx")

    def prefixed(name, data):
        if name != "xl/worksheets/sheet1.xml":
            return data
        s = data.decode()
        s = re.sub(r"<(/?)([A-Za-z]+)", r"<\1x:\2", s)
        return s.replace("<x:worksheet xmlns=", "<x:worksheet xmlns:x=", 1).encode()

    def unnumbered(name, data):
        if name != "xl/worksheets/sheet1.xml":
            return data
        return re.sub(rb'<(row|c) r="[A-Z]*\d+"', rb"<\1", data)

    for kind, change in (("bigprefixed", prefixed), ("bigunnumbered", unnumbered)):
        path = os.path.join(folder, kind + ".xlsx")
        with open(src, "rb") as f, open(path, "wb") as g:
            g.write(f.read())
        rewrite(path, lambda n, d, c=change: c(n, d) if n is not None else None)


def wide(folder):
    """1,300 rows, and a cell in the last column: 21 million cells once every
    row is as wide as the widest."""
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("宽")
    ws.append(["一"] + [None] * 16382 + ["末"])
    for i in range(1300):
        ws.append([i])
    wb.save(os.path.join(folder, "wide.xlsx"))


def small_book(z):
    """The parts of a workbook of one cell, into an open zip archive."""
    wb_path = z.filename + ".src"
    wb = openpyxl.Workbook()
    wb.active["A1"] = "一"
    wb.save(wb_path)
    with zipfile.ZipFile(wb_path) as src:
        for i in src.infolist():
            z.writestr(i.filename, src.read(i.filename))
    os.remove(wb_path)


def bomb(folder):
    """A workbook with a part of 201 MB of one byte repeated."""
    with zipfile.ZipFile(os.path.join(folder, "bomb.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        small_book(z)
        with z.open("xl/media/image1.bin", "w") as part:
            block = b"0" * (1 << 20)
            for _ in range(201):
                part.write(block)


def lying(folder):
    """cells.xlsx with its sheet stated at half its unpacked size, in the
    local header and in the central directory alike."""
    cells(folder)
    src = os.path.join(folder, "cells.xlsx")
    path = os.path.join(folder, "lying.xlsx")
    data = bytearray(open(src, "rb").read())
    with zipfile.ZipFile(src) as z:
        info = z.getinfo("xl/worksheets/sheet1.xml")
    half = info.file_size // 2
    local = info.header_offset
    assert data[local:local + 4] == b"PK\x03\x04"
    struct.pack_into("<I", data, local + 22, half)
    name = info.filename.encode()
    central = data.find(b"PK\x01\x02")
    while central >= 0:
        n = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46:central + 46 + n] == name:
            struct.pack_into("<I", data, central + 24, half)
            break
        central = data.find(b"PK\x01\x02", central + 4)
    assert central >= 0
    open(path, "wb").write(bytes(data))


def entities(folder):
    """cells.xlsx with a document type declaring entities in its sheet, the
    first step of an entity bomb."""
    path = os.path.join(folder, "entities.xlsx")
    with open(os.path.join(folder, "cells.xlsx"), "rb") as f, open(path, "wb") as g:
        g.write(f.read())

    def change(name, data):
        if name != "xl/worksheets/sheet1.xml":
            return None if name is None else data
        s = data.decode()
        decl = '<!DOCTYPE worksheet [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'
        s = s.replace("<worksheet ", decl + "<worksheet ", 1).replace("<v>10.25</v>", "<v>&b;</v>")
        return s.encode()

    rewrite(path, change)


def notbook(folder):
    """A zip archive that holds no workbook."""
    with zipfile.ZipFile(os.path.join(folder, "notbook.zip"), "w") as z:
        z.writestr("readme.txt", "不是工作簿")


if __name__ == "__main__":
    out = sys.argv[1]
    for kind in sys.argv[2:]:
        globals()[kind](out)
