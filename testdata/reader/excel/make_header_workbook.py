#!/usr/bin/python3
"""Makes header.xlsx of the Excel source tests; the result is committed.

Sheet "Header": a header row a, b, c over the row 1, 2, 3; below it the
range "Shifted" (B4:C5) whose header row is p, q, with q also in A4, left
of the range. Plain zip and XML, no library needed:

    /usr/bin/python3 testdata/reader/excel/make_header_workbook.py
"""

import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

CELLS = {
    1: {"A": "a", "B": "b", "C": "c"},
    2: {"A": "1", "B": "2", "C": "3"},
    4: {"A": "q", "B": "p", "C": "q"},
    5: {"B": "1", "C": "2"},
}


def sheet():
    rows = []
    for r, cells in CELLS.items():
        cs = "".join(
            f'<c r="{col}{r}" t="inlineStr"><is><t>{text}</t></is></c>'
            for col, text in cells.items())
        rows.append(f'<row r="{r}">{cs}</row>')
    return f'<worksheet xmlns="{MAIN}"><sheetData>{"".join(rows)}</sheetData></worksheet>'


def main():
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/'
            'sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
            'spreadsheetml.worksheet+xml"/></Types>',
        "_rels/.rels":
            f'<Relationships xmlns="{PKG}"><Relationship Type="{REL}/officeDocument" '
            'Target="xl/workbook.xml" Id="rId1"/></Relationships>',
        "xl/workbook.xml":
            f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets><sheet name="Header" '
            'sheetId="1" r:id="rId1"/></sheets><definedNames><definedName name="Shifted">'
            'Header!$B$4:$C$5</definedName></definedNames></workbook>',
        "xl/_rels/workbook.xml.rels":
            f'<Relationships xmlns="{PKG}"><Relationship Type="{REL}/worksheet" '
            'Target="/xl/worksheets/sheet1.xml" Id="rId1"/></Relationships>',
        "xl/worksheets/sheet1.xml": sheet(),
    }
    with zipfile.ZipFile(os.path.join(HERE, "header.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


if __name__ == "__main__":
    main()
