#!/usr/bin/python3
"""Makes the workbook fixtures of this folder; the results are committed.

Needs Debian's python3-openpyxl, python3-xlsxwriter, python3-xlwt and
libreoffice-calc-nogui (soffice). Run it from anywhere:

    /usr/bin/python3 testdata/platform/workbook/make_fixtures.py

formats.csv is LibreOffice's CSV export of formats.xlsx with "save cell
contents as shown", in an en-US locale:

    LANG=en_US.UTF-8 soffice --headless --convert-to \
      'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false' \
      formats.xlsx

Files:
  kinds.xlsx        openpyxl: every cell kind, several sheets, named ranges;
                    one ISO date cell (t="d") written into the sheet part
  kinds.xlsm        kinds.xlsx as a macro-enabled workbook with a VBA project part
  dates1904.xlsx    openpyxl: the 1904 date system
  xlsxwriter.xlsx   xlsxwriter: rich strings, formulas with cached results
  inline.xlsx       xlsxwriter in constant-memory mode: inline strings
  calc.xlsx/.xls    LibreOffice: recalculated formulas, long and many strings
  xlwt.xls          xlwt: BIFF8 as xlwt writes it, 1904 dates
  formats.xlsx/.csv/.xls  the (value, format) pairs and LibreOffice's texts
  formula-0406.xls  xlwt, its FORMULA records patched to 0x0406 with results
  book-stream.xls   xlwt's BIFF8 stream under the name Book
  bad/*             damaged, hostile and unsupported files
  corpus/*          real files of other programs, from public test corpora of
                    other spreadsheet readers (see corpus/README)
"""

import datetime
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

import openpyxl
import xlsxwriter
import xlwt
from openpyxl.workbook.defined_name import DefinedName
from xlwt.CompoundDoc import XlsDoc

HERE = os.path.dirname(os.path.abspath(__file__))
BAD = os.path.join(HERE, "bad")
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false"


def soffice(target_filter, source, outdir):
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    env = dict(os.environ, LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", HOME=profile)
    subprocess.run(
        ["soffice", "-env:UserInstallation=file://" + profile, "--headless",
         "--convert-to", target_filter, "--outdir", outdir, source],
        check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(profile, ignore_errors=True)


def converted(source, extension, target_filter, name):
    """Converts `source` with LibreOffice into HERE/`name`."""
    out = tempfile.mkdtemp()
    soffice(target_filter, source, out)
    produced = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + extension)
    shutil.move(produced, os.path.join(HERE, name))
    shutil.rmtree(out)


# --- openpyxl ---------------------------------------------------------------

def make_kinds():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Values"
    ws["A1"] = "text"
    ws["B1"] = 12.5
    ws["C1"] = True
    ws["D1"] = "#DIV/0!"  # openpyxl writes the error codes as errors
    ws["E1"] = datetime.datetime(2024, 1, 15, 10, 30)
    ws["E1"].number_format = "yyyy-mm-dd hh:mm"
    ws["F1"] = -3
    ws["G1"] = "two\nlines"
    ws["H1"] = "Grüße €"
    ws["I1"] = False
    ws["A2"] = "text"  # the same shared string again
    ws["B2"] = 1234.5
    ws["B2"].number_format = "#,##0.00"
    ws["C2"].number_format = "0.00"  # formatted, no value
    ws["A4"] = 1e20
    ws["XFD4"] = "last column"
    ws["A10"] = "far below"
    for row, serial in enumerate([1, 59, 60, 61], start=6):
        ws.cell(row=row, column=1, value=serial).number_format = "yyyy-mm-dd"
    ws["B6"] = 0.75
    ws["B6"].number_format = "h:mm"

    second = wb.create_sheet("Second")
    second["A1"] = "second sheet"
    second["B2"] = 2
    dot = wb.create_sheet("Dot.Sheet")
    dot["A1"] = "dotted"
    wb.create_sheet("Empty")

    names = [
        DefinedName("Range1", attr_text="Values!$B$3:$D$10"),
        DefinedName("Cell1", attr_text="Second!$A$1"),
        DefinedName("Local", localSheetId=1, attr_text="Second!$B$2:$C$3"),
        DefinedName("Cols", attr_text="Values!$B:$C"),
        DefinedName("Rows", attr_text="Values!$2:$3"),
        DefinedName("DotRange", attr_text="'Dot.Sheet'!$A$1:$B$2"),
        DefinedName("Const", attr_text="5"),
        DefinedName("Multi", attr_text="Values!$A$1,Values!$B$2"),
        DefinedName("Broken", attr_text="#REF!"),
    ]
    for n in names:
        wb.defined_names.append(n)
    ws.print_area = "A1:D10"  # a built-in _xlnm. name
    source = os.path.join(tempfile.mkdtemp(), "kinds.xlsx")
    wb.save(source)
    # openpyxl writes either every date as ISO text or none, so the one ISO
    # date cell goes into the sheet part by hand.
    with zipfile.ZipFile(source) as z:
        sheet = z.read("xl/worksheets/sheet1.xml")
    iso = b'<c r="I1" t="b"><v>0</v></c>'
    rezip(source, os.path.join(HERE, "kinds.xlsx"), {"xl/worksheets/sheet1.xml": replaced(
        sheet, iso, iso + b'<c r="J1" t="d"><v>2024-02-29T06:15:30</v></c>')})


MACRO_BOOK = b"application/vnd.ms-excel.sheet.macroEnabled.main+xml"
VBA_PROJECT = b"application/vnd.ms-office.vbaProject"
VBA_RELATIONSHIP = b"http://schemas.microsoft.com/office/2006/relationships/vbaProject"


def make_xlsm():
    """kinds.xlsx saved as a macro-enabled workbook; the VBA part is a placeholder."""
    kinds = os.path.join(HERE, "kinds.xlsx")
    with zipfile.ZipFile(kinds) as z:
        types = z.read("[Content_Types].xml")
        rels = z.read("xl/_rels/workbook.xml.rels")
    types = replaced(types, b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                     MACRO_BOOK)
    types = replaced(types, b"</Types>",
                     b'<Default Extension="bin" ContentType="' + VBA_PROJECT + b'"/></Types>')
    rels = replaced(rels, b"</Relationships>",
                    b'<Relationship Id="rIdVba" Type="' + VBA_RELATIONSHIP +
                    b'" Target="vbaProject.bin"/></Relationships>')
    rezip(kinds, os.path.join(HERE, "kinds.xlsm"),
          {"[Content_Types].xml": types, "xl/_rels/workbook.xml.rels": rels},
          {"xl/vbaProject.bin": b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504)})


def make_dates1904():
    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Dates"
    ws["A1"] = datetime.datetime(2024, 1, 15, 6, 0)
    ws["A1"].number_format = "yyyy-mm-dd hh:mm"
    ws["A2"] = 0
    ws["A2"].number_format = "yyyy-mm-dd"
    ws["A3"] = 0
    wb.save(os.path.join(HERE, "dates1904.xlsx"))


# --- xlsxwriter -------------------------------------------------------------

def make_xlsxwriter():
    wb = xlsxwriter.Workbook(os.path.join(HERE, "xlsxwriter.xlsx"))
    ws = wb.add_worksheet("Data")
    bold = wb.add_format({"bold": True})
    money = wb.add_format({"num_format": "#,##0.00"})
    date = wb.add_format({"num_format": "dd/mm/yyyy"})
    ws.write_rich_string("A1", "plain ", bold, "bold", " tail")
    ws.write_formula("B1", "=2*3", None, 6)
    ws.write_formula("C1", '="a"&"b"', None, "ab")
    ws.write_formula("D1", "=1>0", None, True)
    ws.write_formula("E1", "=1/0", None, "#DIV/0!")
    ws.write_formula("F1", "=B1*1000", money, 6000)
    ws.write_boolean("A2", False)
    ws.write_datetime("B2", datetime.datetime(2023, 12, 31), date)
    ws.write_string("C2", "under_x005F_score _x000D_")
    ws.write_number("D2", -0.5)
    hidden = wb.add_worksheet("Hidden & <more>")  # entities in an attribute
    hidden.write("A1", "hidden")
    hidden.hide()
    wb.define_name("Block", "=Data!$A$1:$F$2")
    wb.close()


def make_inline():
    wb = xlsxwriter.Workbook(os.path.join(HERE, "inline.xlsx"), {"constant_memory": True})
    ws = wb.add_worksheet("Inline")
    ws.write_string(0, 0, "inline one")
    ws.write_number(0, 1, 7)
    ws.write_string(1, 0, "inline two")
    ws.write_string(1, 1, "")
    wb.close()


# --- LibreOffice: recalculated formulas and .xls ----------------------------

LONG_TEXT = ("abc€" * 2500) + "end"  # wide characters, longer than one record


def make_calc():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Calc"
    ws["A1"] = 21
    ws["B1"] = "=A1*2"
    ws["C1"] = '=CONCATENATE("x";"y")'.replace(";", ",")
    ws["D1"] = "=1>0"
    ws["E1"] = "=1/0"
    ws["F1"] = '=""'
    ws["G1"] = "=A1/8"
    for col in range(1, 6):  # a row of small integers and decimals
        ws.cell(row=2, column=col, value=col * 1.5 if col % 2 else col)
    ws["A3"] = LONG_TEXT
    ws["A4"] = datetime.datetime(2020, 2, 29, 12, 0)
    ws["A4"].number_format = "yyyy-mm-dd hh:mm"
    ws["A5"] = 123456789.123
    ws["B5"] = -1e-9
    ws["C5"] = True
    # Enough distinct strings for the shared string table to need CONTINUE.
    for i in range(1, 1201):
        ws.cell(row=5 + i, column=1, value=f"string number {i:04d}")
    other = wb.create_sheet("Other")
    other["B3"] = "other"
    wb.defined_names.append(DefinedName("Block", attr_text="Other!$B$3:$C$4"))
    source = os.path.join(tempfile.mkdtemp(), "calc.xlsx")
    wb.save(source)
    converted(source, "xlsx", "xlsx:Calc MS Excel 2007 XML", "calc.xlsx")
    converted(source, "xls", "xls:MS Excel 97", "calc.xls")


# --- xlwt -------------------------------------------------------------------

def xlwt_book():
    wb = xlwt.Workbook()
    wb.dates_1904 = True
    ws = wb.add_sheet("Sheet A")
    ws.write(0, 0, "label")
    ws.write(0, 1, 42)
    ws.write(0, 2, 3.25)
    ws.write(0, 3, True)
    ws.write(0, 4, xlwt.Formula("1/0"))
    date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    ws.write(1, 0, datetime.date(2024, 3, 1), date)
    ws.write(1, 1, "Ünïcödé ☺")
    ws.write(2, 0, "x" * 20000)  # splits the shared string table mid-string
    for i in range(400):
        ws.write(3 + i, 0, f"row text {i}")
    wb.add_sheet("Sheet B").write(0, 0, "b")
    return wb


def compound_file(stream, name="Workbook"):
    """The compound file of xlwt holding `stream`, renamed to `name`."""
    out = io.BytesIO()
    XlsDoc().save(out, stream)
    data = bytearray(out.getvalue())
    old = "Workbook\0".encode("utf-16-le")
    at = data.rindex(old)
    new = (name + "\0").encode("utf-16-le")
    data[at:at + 64] = new + b"\0" * (64 - len(new))
    data[at + 64:at + 66] = struct.pack("<H", len(new))
    return bytes(data)


def records(stream):
    """(offset, type, length) of every record of a BIFF stream."""
    at = 0
    while at + 4 <= len(stream):
        rtype, length = struct.unpack_from("<HH", stream, at)
        if rtype == 0 and length == 0:
            break
        yield at, rtype, length
        at += 4 + length


def make_xlwt():
    xlwt_book().save(os.path.join(HERE, "xlwt.xls"))


# --- the number-format corpus -----------------------------------------------

FORMAT_CASES = [
    # General and the plain number formats
    (0, "General"), (1234.5, "General"), (-0.25, "General"), (0.1 + 0.2, "General"),
    (1 / 3, "General"), (123456789012, "General"), (1e15, "General"), (1e20, "General"),
    (1.5e-6, "General"), (12345678901234567, "General"),
    (1234.567, "0"), (1234.5, "0"), (2.5, "0"), (-2.5, "0"), (0.4, "0"), (-0.4, "0"),
    (1234.567, "0.00"), (2.675, "0.00"), (1.005, "0.00"), (-0.001, "0.00"), (0.005, "0.00"),
    (1234567.891, "#,##0"), (1234567.891, "#,##0.00"), (-1234567.891, "#,##0.00"),
    (0, "#,##0"), (0, "#,###"), (5, "0,000"), (1234, "0,000"), (12345678901234567, "0"),
    (5, "#.##"), (0.5, "#.##"), (1.5, "0.###"), (1.25, "???.???"), (12.5, ".00"),
    (0.5, "0.0#"), (7, "00000"), (1234567890, "(000) 000-0000"), (123456789, "000-00-0000"),
    # percent, scaling commas, exponents
    (0.1234, "0%"), (0.1234, "0.00%"), (-0.05, "0.0%"), (12, "0%"),
    (1234567, "#,##0,"), (1234567, "0.0,,"), (1234567, '#,##0,"K"'), (999, "0,"),
    (12345.678, "0.00E+00"), (0.000123, "0.00E+00"), (-12345.678, "0.00E+00"),
    (12345.678, "##0.0E+0"), (0.000123, "##0.0E+0"), (1, "0E+0"), (123456, "0.0E-00"),
    (0.000123, "0.0E-00"), (0, "0.00E+00"), (9.999, "0.00E+00"), (1e100, "0.00E+00"),
    # fractions
    (0.5, "# ?/?"), (1.25, "# ?/?"), (3.14159, "# ??/??"), (2.75, "?/?"), (0.3333, "# ???/???"),
    (1.3, "# ?/8"), (0.1, "# ?/4"), (5, "# ?/?"), (0, "# ?/?"), (-1.5, "# ?/?"),
    (7.5, "??/??"), (0.99, "# ?/?"),
    # literals and escapes
    (5, '"$"#,##0'), (-5, '"$"#,##0'), (1234.5, "\\€#,##0.00"), (3, '0 "units"'),
    (3, '0" kg"'), (42, "\\#0"), (42, '"<"0">"'), (12, "0_)"), (-12, "0_);(0)"),
    (1234.5, "$#,##0.00"), (1234.5, "[$€-407] #,##0.00"), (1234.5, "#,##0.00 [$EUR]"),
    (42, "*-0"), (42, "0*x"),
    # sections and conditions
    (5, "0;-0"), (-5, "0;-0"), (-5, "0;(0)"), (-5, "0;[Red](0)"), (0, "0;-0;\"zero\""),
    (-0.001, "0.00;-0.00"), (-0.001, "0.00;(0.00);\"z\""), (5, "0;;"), (-5, "0;;"),
    (0, "0;;"), (5, ";;;"), (150, '[>100]"big";"small"'), (50, '[>100]"big";"small"'),
    (-50, '[>100]"big";"small"'), (1500, '[>=1000]#,##0,"K";0'), (999, '[>=1000]#,##0,"K";0'),
    (-5, '[<0]"neg" 0;"pos" 0'), (5, '[<0]"neg" 0;"pos" 0'),
    (-5, '[<-10]"low";[<0]"mid";"high"'), (-50, '[<-10]"low";[<0]"mid";"high"'),
    (50, '[<-10]"low";[<0]"mid";"high"'), (5, "[Blue]0;[Red]-0"), (-5, "[Color10]0;[Red]-0"),
    (5, "0;-0;0;@"), (0, '0.0;-0.0;"-"'),
    # text values
    ("abc", "General"), ("abc", "@"), ("abc", '"pre "@'), ("abc", '@" post"'),
    ("abc", "0.00"), ("abc", '0;-0;0;"text:"@'), ("abc", "0;-0;0;"), ("abc", '"fixed"'),
    ("12", "0.00"),
    # Booleans and errors
    (True, "General"), (False, "0.00"), (True, '"yes";"no"'), ("#N/A", "General"),
    # dates and times (serials of the 1900 system)
    (45306.4375, "m/d/yyyy"), (45306.4375, "mm/dd/yy"), (45306.4375, "d-mmm-yy"),
    (45306.4375, "dd mmmm yyyy"), (45306.4375, "mmmm d, yyyy"), (45306.4375, "dddd"),
    (45306.4375, "ddd d mmm"), (45306.4375, "mmmmm"), (45306.4375, "yyyy-mm-dd hh:mm:ss"),
    (45306.4375, "yy"), (45306.4375, "y"), (45306.4375, "yyy"),
    (45306.4375, "h:mm AM/PM"), (45306.9375, "h:mm AM/PM"), (45306.9375, "h:mm:ss am/pm"),
    (45306.9375, "h A/P"), (45306.9375, "hh:mm a/p"), (45306.0, "h:mm AM/PM"),
    (45306.5, "h:mm AM/PM"), (45306.4375, "hh:mm"), (45306.4375, "h"), (45306.4375, "m"),
    (45306.4375, "h:m"), (45306.4375, "mm:ss"), (45306.4375, "[h]:mm:ss"),
    (1.5, "[h]:mm:ss"), (1.5, "[mm]:ss"), (1.5, "[ss]"), (0.0001, "[s]"),
    (0.5 + 1.5 / 86400, "hh:mm:ss"), (0.5 + 1.5 / 86400, "hh:mm:ss.0"),
    (0.5 + 1.5 / 86400, "hh:mm:ss.000"), (0.5 + 1.5 / 86400, "mm:ss.00"),
    (0.999999, "hh:mm:ss"), (0.999999, "hh:mm"), (0.4999999, "h:mm"), (10.75, "h:mm"),
    (1, "yyyy-mm-dd"), (59, "yyyy-mm-dd"), (61, "yyyy-mm-dd"), (0, "yyyy-mm-dd"),
    (2958465, "yyyy-mm-dd"), (45306.4375, "[$-409]mmmm d, yyyy"),
    (45306.4375, '"Day "d" of "mmmm'), (45306.4375, "d\\/m\\/yyyy"),
    (45306.4375, "dd.mm.yyyy"), (45306.4375, "[Red]yyyy"), (45306.4375, "General"),
    (45306.4375, "0.00"),
    # the built-in formats as openpyxl knows them (stored without their text)
    (1234.5678, "0"), (1234.5678, "0.00"), (1234.5678, "#,##0"), (1234.5678, "#,##0.00"),
    (-1234.5678, '"$"#,##0_);("$"#,##0)'), (-1234.5678, '"$"#,##0_);[Red]("$"#,##0)'),
    (1234.5678, '"$"#,##0.00_);("$"#,##0.00)'), (-1234.5678, '"$"#,##0.00_);[Red]("$"#,##0.00)'),
    (0.1234, "0%"), (0.1234, "0.00%"), (1234.5678, "0.00E+00"), (1.25, "# ?/?"),
    (3.14159, "# ??/??"), (45306.4375, "mm-dd-yy"), (45306.4375, "d-mmm-yy"),
    (45306.4375, "d-mmm"), (45306.4375, "mmm-yy"), (45306.4375, "h:mm AM/PM"),
    (45306.4375, "h:mm:ss AM/PM"), (45306.4375, "h:mm"), (45306.4375, "h:mm:ss"),
    (45306.4375, "m/d/yy h:mm"), (-1234.5678, "#,##0_);(#,##0)"),
    (-1234.5678, "#,##0_);[Red](#,##0)"), (-1234.5678, "#,##0.00_);(#,##0.00)"),
    (-1234.5678, "#,##0.00_);[Red](#,##0.00)"),
    (-1234.5678, '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)'),
    (0, '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)'),
    (1234.5678, '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)'),
    (0.0625, "mm:ss"), (1.0625, "[h]:mm:ss"), (0.0625 + 0.05 / 86400, "mmss.0"),
    (12345.678, "##0.0E+0"), ("text", "@"),
]


def make_formats():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Formats"
    for row, (value, fmt) in enumerate(FORMAT_CASES, start=1):
        cell = ws.cell(row=row, column=1, value=value)
        cell.number_format = fmt
        ws.cell(row=row, column=2, value=fmt)
    path = os.path.join(HERE, "formats.xlsx")
    wb.save(path)
    converted(path, "csv", CSV_FILTER, "formats.csv")
    converted(path, "xls", "xls:MS Excel 97", "formats.xls")


# --- bad files ----------------------------------------------------------------

def rezip(source, target, replace=None, add=None):
    """Copies the package `source` to `target`, parts replaced or added."""
    replace = replace or {}
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = replace.get(item.filename, zin.read(item.filename))
            zout.writestr(item.filename, data)
        for name, data in (add or {}).items():
            zout.writestr(name, data)


def replaced(data, old, new):
    assert old in data, old
    return data.replace(old, new, 1)


def make_bad():
    os.makedirs(BAD, exist_ok=True)
    kinds = os.path.join(HERE, "kinds.xlsx")
    with open(os.path.join(BAD, "plain-text.xlsx"), "w") as f:
        f.write("name,value\nnot,a workbook\n")
    open(os.path.join(BAD, "empty.xls"), "wb").close()
    with open(kinds, "rb") as f:
        package = f.read()
    with open(os.path.join(BAD, "truncated.xlsx"), "wb") as f:
        f.write(package[: len(package) // 2])
    with zipfile.ZipFile(os.path.join(BAD, "no-workbook.xlsx"), "w") as z:
        z.writestr("readme.txt", "a ZIP file, not a workbook")

    with zipfile.ZipFile(kinds) as z:
        sheet = z.read("xl/worksheets/sheet1.xml")
        book = z.read("xl/workbook.xml")
    rezip(kinds, os.path.join(BAD, "sheet-not-well-formed.xlsx"),
          {"xl/worksheets/sheet1.xml": sheet[: len(sheet) // 2] + b"<c></row>"})
    entity = book.replace(
        b"<workbook ",
        b'<!DOCTYPE workbook [<!ENTITY x SYSTEM "file:///etc/passwd">]><workbook ', 1)
    entity = entity.replace(b'name="Values"', b'name="&x;"', 1)
    rezip(kinds, os.path.join(BAD, "external-entity.xlsx"), {"xl/workbook.xml": entity})
    rezip(kinds, os.path.join(BAD, "missing-shared-string.xlsx"),
          {"xl/worksheets/sheet1.xml": replaced(sheet, b'<c r="A1" t="inlineStr"><is><t>text</t></is>',
                                                b'<c r="A1" t="s"><v>99999</v>')})
    # 40 MB of white space in a sheet: a thousand times its packed size, and
    # still a part that loads.
    head, tail = sheet.split(b"<sheetData>", 1)
    spaced = head + b"<sheetData>" + b" " * (40 << 20) + tail.split(b"</sheetData>", 1)[0] + \
        b"</sheetData>" + tail.split(b"</sheetData>", 1)[1]
    rezip(kinds, os.path.join(HERE, "high-ratio.xlsx"), {"xl/worksheets/sheet1.xml": spaced})

    # A central directory that understates a part's size.
    data = bytearray(package)
    name = b"xl/worksheets/sheet1.xml"
    at = data.index(name, data.index(b"PK\x01\x02"))
    entry = at - 46
    real = struct.unpack_from("<I", data, entry + 24)[0]
    struct.pack_into("<I", data, entry + 24, real // 2)
    with open(os.path.join(BAD, "size-understated.xlsx"), "wb") as f:
        f.write(bytes(data))

    with open(os.path.join(HERE, "calc.xls"), "rb") as f:
        compound = f.read()
    with open(os.path.join(BAD, "truncated.xls"), "wb") as f:
        f.write(compound[:700])
    # The LABELSST of Calc!A3 names a shared string that does not exist; the
    # record lies inside one sector, so the compound file stays sound.
    label = struct.pack("<HHHHH", 0x00FD, 10, 2, 0, 0)[:8]
    at = compound.index(label) + 10
    assert compound.count(label) == 1 and at // 512 == (at + 3) // 512
    damaged = bytearray(compound)
    struct.pack_into("<I", damaged, at, 99999)
    with open(os.path.join(BAD, "missing-shared-string.xls"), "wb") as f:
        f.write(bytes(damaged))

    stream = xlwt_book().get_biff_data()
    with open(os.path.join(BAD, "encrypted.xlsx"), "wb") as f:
        f.write(compound_file(stream, "EncryptedPackage"))
    with open(os.path.join(BAD, "no-workbook-stream.xls"), "wb") as f:
        f.write(compound_file(stream, "Other"))
    bof_end = 4 + struct.unpack_from("<H", stream, 2)[0]
    filepass = struct.pack("<HH", 0x002F, 6) + struct.pack("<HHH", 0, 0, 0)
    with open(os.path.join(BAD, "encrypted.xls"), "wb") as f:
        f.write(compound_file(stream[:bof_end] + filepass + stream[bof_end:]))
    sst = next(at for at, rtype, _ in records(stream) if rtype == 0x00FC)
    cont = next(at for at, rtype, _ in records(stream) if rtype == 0x003C and at > sst)
    broken = bytearray(stream)
    struct.pack_into("<H", broken, cont, 0x0001)  # the CONTINUE no longer continues
    with open(os.path.join(BAD, "broken-continue.xls"), "wb") as f:
        f.write(compound_file(bytes(broken)))
    broken = bytearray(stream)
    struct.pack_into("<H", broken, sst + 4 + 8, 0xFFFF)  # first string claims 65535 characters
    with open(os.path.join(BAD, "broken-sst.xls"), "wb") as f:
        f.write(compound_file(bytes(broken)))

    # Some writers put BIFF8 records into the stream name of Excel 5 and 95.
    with open(os.path.join(HERE, "book-stream.xls"), "wb") as f:
        f.write(compound_file(stream, "Book"))


def minimal_package(path, sheets):
    """A package of the parts a workbook needs, with the sheetData of each
    (name, rows) sheet written as given."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                   + "".join(f'<Override PartName="/xl/worksheets/sheet{i}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                             for i in range(1, len(sheets) + 1)) + "</Types>")
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                   'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
                   + "".join(f'<sheet name="{name}" sheetId="{i}" r:id="rId{i}"/>'
                             for i, (name, _) in enumerate(sheets, start=1)) + "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   + "".join(f'<Relationship Id="rId{i}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet{i}.xml"/>'
                             for i in range(1, len(sheets) + 1)) + "</Relationships>")
        for i, (_, rows) in enumerate(sheets, start=1):
            z.writestr(f"xl/worksheets/sheet{i}.xml",
                       '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                       "<sheetData>" + rows + "</sheetData></worksheet>")


def make_record_kinds():
    """Real-world record kinds that xlwt does not write, patched into its stream."""
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Formulas")
    ws.write(0, 0, "before")
    for col, formula in enumerate(["1+1", "2*3", "10/4"], start=1):
        ws.write(0, col, xlwt.Formula(formula))
    ws.write(1, 0, "after")
    stream = bytearray(wb.get_biff_data())
    # The FORMULA record of BIFF4 (0x0406), as some writers still put it into
    # BIFF8 books, each with its cached result.
    results = iter([2.0, 6.0, 2.5])
    for at, rtype, _ in list(records(bytes(stream))):
        if rtype == 0x0006:
            struct.pack_into("<H", stream, at, 0x0406)
            struct.pack_into("<d", stream, at + 4 + 6, next(results))
    with open(os.path.join(HERE, "formula-0406.xls"), "wb") as f:
        f.write(compound_file(bytes(stream)))

    # A number-format record one byte short: its string claims one character
    # more than the record holds.
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Dates")
    ws.write(0, 0, "due")
    ws.write(0, 1, datetime.date(2024, 3, 1), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
    ws.write(1, 0, 0.5, xlwt.easyxf(num_format_str="h:mm"))
    stream = bytearray(wb.get_biff_data())
    fmt = next(at for at, rtype, length in records(bytes(stream))
               if rtype == 0x041E and b"yyyy-mm-dd" in stream[at:at + 4 + length])
    count = struct.unpack_from("<H", stream, fmt + 6)[0]
    struct.pack_into("<H", stream, fmt + 6, count + 1)
    with open(os.path.join(BAD, "short-format.xls"), "wb") as f:
        f.write(compound_file(bytes(stream)))

    # A Boolean that is none, and an empty v of every cell type.
    minimal_package(os.path.join(BAD, "bad-values.xlsx"), [
        ("Values", '<row r="1"><c r="A1" t="inlineStr"><is><t>ok</t></is></c></row>'
                   '<row r="2"><c r="A2" t="b"><v>yes</v></c></row>'),
        ("Empty", '<row r="1"><c r="A1" t="s"><v/></c><c r="B1" t="b"><v/></c>'
                  '<c r="C1" t="str"><f>""</f><v/></c><c r="D1"><v/></c><c r="E1" t="e"><v/></c>'
                  '<c r="F1" t="d"><v/></c><c r="G1"><v>7</v></c></row>'),
    ])


def main():
    make_kinds()
    make_xlsm()
    make_dates1904()
    make_xlsxwriter()
    make_inline()
    make_calc()
    make_xlwt()
    make_formats()
    make_bad()
    make_record_kinds()


if __name__ == "__main__":
    main()
