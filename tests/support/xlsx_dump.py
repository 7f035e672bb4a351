#!/usr/bin/env python3
"""Prints a workbook as JSON, read by openpyxl (a reader that is not the
writer): sheet names, frozen cell, column widths, properties and every cell
with its type and boldness; a date-time cell ("t": "d") with its value to
the microsecond and its number format."""
import datetime
import json
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        if c.value is None:
            cells.append(None)
        elif isinstance(c.value, datetime.datetime):
            cells.append({"v": c.value.isoformat(sep=" "), "t": "d", "f": c.number_format,
                          "b": bool(c.font and c.font.b)})
        else:
            kind = "n" if isinstance(c.value, (int, float)) else "s"
            cells.append({"v": c.value, "t": kind, "b": bool(c.font and c.font.b)})
    while cells and cells[-1] is None:
        cells.pop()
    rows.append(cells)
widths = {k: v.width for k, v in ws.column_dimensions.items() if v.width}
props = wb.properties
json.dump({
    "sheets": wb.sheetnames,
    "freeze": ws.freeze_panes,
    "widths": widths,
    "creator": props.creator,
    "created": props.created.strftime("%Y-%m-%d %H:%M") if props.created else "",
    "rows": rows,
}, sys.stdout, ensure_ascii=False)
