#!/usr/bin/python3
"""Writes the seed inputs (seed-* files of testdata/fuzz/<target>/) of the
targets other than fuzz_qvd, fuzz_qvx and fuzz_clarion, whose seeds are
fixtures of the readers' tests; the results are committed. Inputs a target
once failed on (crash-*, oom-*, timeout-*) are kept beside them. The layout
of each target's input is in its entry (fuzz/entries/). Run it from anywhere:

    /usr/bin/python3 testdata/fuzz/make_seeds.py
"""

import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


# --- XML ---------------------------------------------------------------------

def make_xml():
    write("fuzz_xml", "orders.xml",
          '<?xml version="1.0" encoding="UTF-8"?>\n'
          '<orders xmlns:o="urn:o"><o:order id="1"><name>Zoë</name><qty>3</qty>'
          '<note><![CDATA[a <b> & c]]></note><!-- c --><?pi x?></o:order>'
          '<order id="2"><name/><qty>  </qty></order></orders>\n')
    write("fuzz_xml", "entities.xml",
          '<?xml version="1.0"?>\n<!DOCTYPE r [<!ENTITY e "one &amp; two">'
          '<!ELEMENT r ANY><!ATTLIST r a CDATA #IMPLIED>]>\n'
          '<r a="&e;">&e;&#233;&#x1F600;&lt;&gt;</r>\n')
    write("fuzz_xml", "latin1.xml",
          '<?xml version="1.0" encoding="ISO-8859-1"?><r><v>'.encode("ascii") +
          "Ångström".encode("latin-1") + b"</v></r>")
    write("fuzz_xml", "utf16.xml",
          "\ufeff<?xml version=\"1.0\"?><r><v>日本</v><v>x</v></r>".encode("utf-16-le"))
    write("fuzz_xml", "undeclared-ansi.xml", b"<r><v>caf\xe9</v></r>")
    write("fuzz_xml", "records.xml",
          "<Orders>batch<Order>own<Id>1</Id></Order>t<Order><Id>2</Id><Late>x</Late>"
          "<Order>in</Order></Order>tail</Orders>")
    # Values that repeat from record to record, go missing, come back under
    # a tag of another letter case, and hold characters of every width.
    write("fuzz_xml", "repeats.xml",
          "<Orders><Order><A>same</A><B>Stra\u00dfe 12, Z\u00fcrich \u20ac\U0001F600</B></Order>"
          "<Order><A>same</A></Order><Order><a>other</a><B>Stra\u00dfe 12, Z\u00fcrich "
          "\u20ac\U0001F600</B></Order><Order><A>same</A><B>x</B></Order></Orders>")


# --- workbooks -----------------------------------------------------------------

def make_xlsx():
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>',
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<workbookPr date1904="1"/>'
            '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets>'
            '<definedNames><definedName name="Block">Data!$A$1:$C$3</definedName>'
            '<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$B$2</definedName></definedNames>'
            '</workbook>',
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>'
            '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
            '<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
            '</Relationships>',
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/>'
            '<numFmt numFmtId="165" formatCode="[h]:mm;-[h]:mm;&quot;zero&quot;;@"/></numFmts>'
            '<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164" applyNumberFormat="1"/>'
            '<xf numFmtId="165" applyNumberFormat="1"/><xf numFmtId="10" applyNumberFormat="1"/></cellXfs>'
            '</styleSheet>',
        "xl/sharedStrings.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">'
            '<si><t>label</t></si><si><r><rPr><b/></rPr><t xml:space="preserve">rich </t></r><r><t>text</t></r></si></sst>',
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
            '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>42</v></c><c r="C1" s="1"><v>45000.5</v></c></row>'
            '<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" s="2"><v>1.5</v></c><c r="C2" t="b"><v>1</v></c></row>'
            '<row r="3"><c r="A3" t="e"><v>#DIV/0!</v></c><c r="B3" s="3"><f>B1/100</f><v>0.42</v></c>'
            '<c r="C3" t="inlineStr"><is><t>inline</t></is></c><c r="D3" t="d"><v>2024-03-01T12:00:00</v></c>'
            '<c r="E3" t="str"><f>"x"</f><v>x</v></c><c r="F3" s="1"/></row>'
            '</sheetData></worksheet>',
        "xl/worksheets/sheet2.xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
            '<row><c><v>1</v></c><c t="s"><v>0</v></c></row><row r="5"><c r="XFD5"><v>-2</v></c></row>'
            '</sheetData></worksheet>',
    }
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)
    write("fuzz_xlsx", "two-sheets.xlsx", out.getvalue())
    # The same parts stored, so that mutations of the XML reach the parser.
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
        for name, text in parts.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), text)
    write("fuzz_xlsx", "two-sheets-stored.xlsx", out.getvalue())
    # Empty and damaged values of every cell type.
    with open(os.path.join(HERE, "..", "platform", "workbook", "bad", "bad-values.xlsx"), "rb") as f:
        write("fuzz_xlsx", "bad-values.xlsx", f.read())


def record(rtype, payload=b""):
    return struct.pack("<HH", rtype, len(payload)) + payload


def short_unicode(text):
    return struct.pack("<BB", len(text), 0) + text.encode("latin-1")


def unicode16(text):
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def biff_stream():
    bof = lambda kind: record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x06))
    xf = lambda fmt: record(0x00E0, struct.pack("<HHH", 0, fmt, 0xFFF5 if fmt == 0 else 1) + b"\0" * 14)
    sst = record(0x00FC, struct.pack("<II", 2, 2) + unicode16("label") +
                 struct.pack("<HB", 3, 1) + "Zoë".encode("utf-16-le"))
    name = record(0x0018, struct.pack("<HBBHHHBBBB", 0, 0, 5, 11, 0, 0, 0, 0, 0, 0) + b"\0Block" +
                  struct.pack("<BHHHHH", 0x3B, 0, 0, 2, 0, 2))

    def sheet(cells):
        return bof(0x0010) + record(0x0200, struct.pack("<IIHHH", 0, 300, 0, 4, 0)) + cells + record(0x000A)

    cells1 = (record(0x00FD, struct.pack("<HHHI", 0, 0, 0, 0)) +
              record(0x0203, struct.pack("<HHHd", 0, 1, 0, 42.5)) +
              record(0x0203, struct.pack("<HHHd", 0, 2, 16, 45000.25)) +
              record(0x027E, struct.pack("<HHHI", 1, 0, 0, (100 << 2) | 2)) +
              record(0x0205, struct.pack("<HHHBB", 1, 1, 0, 1, 0)) +
              record(0x0205, struct.pack("<HHHBB", 1, 2, 0, 7, 1)) +
              record(0x00FD, struct.pack("<HHHI", 2, 0, 0, 1)) +
              record(0x00BD, struct.pack("<HHHIHIH", 2, 1, 0, (5 << 2) | 2, 17, 0x3FF00000, 2)) +
              record(0x0006, struct.pack("<HHHdHI", 3, 0, 0, 3.0, 0, 0) + struct.pack("<H", 3) + b"\x1e\x03\x00") +
              record(0x0201, struct.pack("<HHH", 3, 1, 16)))
    cells2 = b"".join(record(0x0203, struct.pack("<HHHd", i, 0, 0, i * 1.5)) for i in range(300))
    globals_head = (bof(0x0005) + record(0x0042, struct.pack("<H", 1200)) +
                    record(0x0022, struct.pack("<H", 0)) +
                    record(0x041E, struct.pack("<H", 164) + unicode16("yyyy-mm-dd hh:mm")) +
                    record(0x041E, struct.pack("<H", 165) + unicode16("[h]:mm;@")) +
                    b"".join(xf(0) for _ in range(16)) + xf(164) + xf(165))
    sheets = [("Data", cells1), ("Two", cells2)]
    bound_size = sum(len(record(0x0085, struct.pack("<IBB", 0, 0, 0) + short_unicode(n))) for n, _ in sheets)
    tail = name + sst + record(0x000A)
    at = len(globals_head) + bound_size + len(tail)
    bounds = b""
    bodies = b""
    for n, cells in sheets:
        bounds += record(0x0085, struct.pack("<IBB", at + len(bodies), 0, 0) + short_unicode(n))
        bodies += sheet(cells)
    return globals_head + bounds + tail + bodies


def compound_file(stream):
    """A version 3 compound file with one stream "Workbook" of at least
    4096 bytes (so it lies in the big sectors, not the mini stream)."""
    assert len(stream) >= 4096
    sector = 512
    stream_sectors = (len(stream) + sector - 1) // sector
    fat_entries = stream_sectors + 2  # the stream, one FAT sector, one directory sector
    assert fat_entries <= 128
    fat_sector = 0
    dir_sector = 1
    first = 2
    fat = [0xFFFFFFFD, 0xFFFFFFFE] + [first + i + 1 for i in range(stream_sectors - 1)] + [0xFFFFFFFE]
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, dir_sector, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0) +
              struct.pack("<I", fat_sector) + struct.pack("<I", 0xFFFFFFFF) * 108)

    def entry(name, kind, child, start, size):
        n = (name + "\0").encode("utf-16-le")
        return (n + b"\0" * (64 - len(n)) + struct.pack("<HBB", len(n), kind, 1) +
                struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + b"\0" * 16 + b"\0" * 4 +
                b"\0" * 16 + struct.pack("<III", start, size, 0))

    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry("Workbook", 2, 0xFFFFFFFF, first, len(stream))
    directory += (b"\0" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF) +
                  b"\0" * 48) * 2
    body = stream + b"\0" * (stream_sectors * sector - len(stream))
    return header + b"".join(struct.pack("<I", v) for v in fat) + directory + body


def make_xls():
    write("fuzz_xls", "two-sheets.xls", compound_file(biff_stream()))
    # Real files of other programs and the patched record kinds of the
    # workbook fixtures: BIFF2 to BIFF5 and FORMULA 0x0406.
    workbook = os.path.join(HERE, "..", "platform", "workbook")
    for seed, source in [("biff2-worksheet.xls", "corpus/CRLFX5_2.XLS"),
                         ("biff3-worksheet.xls", "corpus/CRLFX5_3.XLS"),
                         ("biff4-worksheet.xls", "corpus/biff4_no_format_no_window2.xls"),
                         ("biff5.xls", "corpus/biff5_write.xls"),
                         ("formula-0406.xls", "formula-0406.xls"),
                         ("short-format.xls", "bad/short-format.xls")]:
        with open(os.path.join(workbook, source), "rb") as f:
            write("fuzz_xls", seed, f.read())


# --- number formats, job scripts, text -------------------------------------

def make_number_formats():
    cases = [
        (0, 1234.5678, "#,##0.00;[Red]-#,##0.00;\"zero\";@"),
        (1, 45000.75, "yyyy-mm-dd hh:mm:ss.000 AM/PM"),
        (0, 1.5, "[h]:mm:ss;-[h]:mm"),
        (0, 0.3125, "# ?/?\" in\""),
        (0, 12345.678, "0.00E+00_);(0.00E+00)"),
        (0, -0.05, "[>=100]0;[<0]\\-0.0%;*-0,,"),
        (2, 0, "\"text: \"@_x"),
        (1, 400.25, "dddd, mmmm d, yyyy [$-409]"),
        (3, 0, "General"),
        (1, 45352.5, "[$-411]ggge\"\u5e74\"m\"\u6708\"d\"\u65e5\" s:m [ss].000"),
        (0, 1234567, "[<-10]#,.#,\" Wow\";,0;?,?????????"),
    ]
    for i, (kind, number, code) in enumerate(cases):
        write("fuzz_number_format", "%d" % i, bytes([kind]) + struct.pack("<d", number) + code.encode("utf-8"))


def make_job_scripts():
    example = os.path.join(HERE, "..", "..", "examples", "orders", "orders-to-sqlite.tjs")
    with open(example, "rb") as f:
        write("fuzz_job_script", "orders-to-sqlite.tjs", f.read())
    write("fuzz_job_script", "odbc-to-postgres.tjs",
          "Description=short blocks, connection lines and SQL\r\nDatasource\r\n\r\n"
          "DataSourceType=ODBC\r\nOdbcDsnName=DSN=orders;PWD=x\r\nUserName=u\r\nPassword=p\r\n"
          "Port=5432\r\nCompress=True\r\nTableName=Orders\r\nNoOfRecordsToRead=10\r\n"
          "ReadAllData=False\r\n\r\nSourceFields\r\n\r\n:[ID]=[1,5]\r\n:[NAME]\r\n\r\n"
          "DataTarget\r\n\r\nDataTargetType=POSTGRESQL\r\nServer=localhost\r\nDatabase=db\r\n"
          "TargetTable=orders\r\nTransformationType=UPDATE\r\nSQL_SEPARATOR=GO\r\n\r\n"
          "Field=ID\r\nMapping=Mapped To\r\nMappedTo=[ID]\r\n\r\n"
          "Field=NAME\r\nMapping=Calculated\r\nMappedTo=\r\nCalculated=Upper([NAME])\r\n"
          "Format=\r\nDefault=x\r\nIfNull=Set To Default\r\nIfError=Reject\r\nKey=True\r\n\r\n"
          "SqlBefore\r\n\r\ndelete from orders\r\nGO\r\n\r\nSqlAfter\r\n\r\nanalyze orders\r\n")


def make_expressions():
    # Field(0) to Field(3): ID, CITY, NOTE and CODE of a row of the load benchmark.
    for name, text in [
            ("filter", "Length(Field(3)) = 6"),
            ("upper-case", "UpperCase(Field(1))"),
            ("trim-and-join", "Trim(Field(2)) + ' ' + Field(3)"),
            ("nested-edits",
             "Trim(' <' + TrimRight(LowerCase(Field(1)) + '  ') + '> ') + Field(3)"),
            ("edits-in-turn", "Trim(Field(2)) + ' ' + UpperCase(Field(1)) + TrimLeft(Field(2))"),
            ("mixed", "IntToStr(Length(Field(2)) * 2) + Copy(Field(3), 2, 3) + Null"),
            ("failing-read", "Field(1) + Trim(Field(9))"),
            ("comparisons",
             "(Field(0) > 5) and not (Field(3) = 'X') or (Trim(Field(2)) <> '')"),
            ("program", "var s: string; begin s := UpperCase(Field(1)); "
                        "while True do s := s + Trim(Field(2)); Result := s end;"),
    ]:
        write("fuzz_expression", name, text)


def make_text():
    def settings(flags, delimiter, quote, eol, lines, fields):
        head = bytes([flags, delimiter, quote, eol, lines, len(fields) - 1])
        return head + b"".join(struct.pack("<bb", s, e) for s, e in fields)

    write("fuzz_text", "csv-utf8",
          settings(0x15, 0, 1, 0x01, 0x01, [(0, 0)] * 3) +
          'id,name,note\r\n1,"Zoë","a ""quoted"", value"\r\n2,x,"two\r\nlines"\r\n3,,\r\n'.encode("utf-8"))
    # Long lines ended by LF: quotes, doubled quotes, characters of two to
    # four bytes and delimiters at every offset.
    write("fuzz_text", "csv-utf8-blocks",
          settings(0x15, 0, 1, 0x02, 0x00, [(0, 0)] * 4) +
          "".join(f'{i},{"p" * (i * 7 % 70)}"a,""b""",\u00e9\u20ac\U0001F600{"q" * i},\t"t"\n'
                  for i in range(40)).encode("utf-8") + b'x,"open')
    # Malformed and cut sequences, a byte-order mark and non-characters in
    # values, characters beyond ASCII right after closing quotes, a value
    # longer than the room a field starts with.
    write("fuzz_text", "csv-utf8-bytes",
          settings(0x15, 0, 1, 0x02, 0x01, [(0, 0)] * 3) +
          b'h,"e",x\n1,bad \x80,"cut \xe2\x82"\n2,"q"\xc3\xa9,"r"\xf0\x9f\x98\x80\n'
          b'3,\xef\xbb\xbf,\xef\xbf\xbe\xed\xa0\x80\n4,"' + b"w" * 90 + b'\xc3\xa9""",\n5,"open')
    write("fuzz_text", "fixed-ansi",
          settings(0x12, 0, 0, 0x02, 0x10, [(1, 3), (4, 10), (11, 12)]) +
          b"001caf\xe9    AB\n002x         C\nfooter\n")
    write("fuzz_text", "tab-utf16",
          settings(0x17, 2, 2, 0x03, 0x00, [(0, 0)] * 2) +
          "\ufeffa\tb\r\n'c\td'\te\r".encode("utf-16-le"))
    write("fuzz_text", "long-delimiter",
          settings(0x11, 0x81, 0x80 | 1, 0x40, 0x00, [(0, 0)] * 4) + b"ab" +
          b"<>" + b"x::y::<>z::w<>\0a::b\0")


def make_text_split():
    def settings(quoted, fields, quote=b'"', delimiter=b",", after=0):
        return bytes([quoted | fields << 1]) + quote + delimiter + bytes([after])

    lines = [
        (1, 4, 16, 'a,"b ""q"" c",S\u00e3o,\U0001F69A'.encode("utf-8")),
        (1, 3, 0, b'x,"y"\xc3\xa9'),
        (1, 2, 40, b'p' * 17 + b',"' + b"\xe2\x82\xac" * 20 + b'"'),
        (0, 3, 5, b"a,b\x80c,\xef\xbb\xbf,\xed\xa0\x80"),
        (1, 2, 0, b'1,"open'),
        (0, 2, 63, b"a,b,\xe2\x82"),
        (1, 5, 8, b',,\t\x01"q",\r\n"\xce\xb1"x,'),
    ]
    for i, (quoted, fields, after, line) in enumerate(lines):
        write("fuzz_text_split", "line-%d" % i, settings(quoted, fields, after=after) + line)
    write("fuzz_text_split", "tab-single-quote",
          settings(1, 3, b"'", b"\t", 20) + "'\u00e9''x'\t\t\u65e5\t'".encode("utf-8"))


# --- listeners -----------------------------------------------------------------

def make_listeners():
    hl7 = (b"\x0bMSH|^~\\&|SEND|FAC|RECV|FAC|202401011200||ADT^A01|1|P|2.5|||||||8859/1\r"
           b"PID|1||123^^^H||Str\xf6m^Anna\r\x1c\r")
    write("fuzz_hl7_frames", "two-frames", b"\x06" + b"junk" + hl7 +
          b"\x0bMSH|^~\\&|A|B|C|D|||ORU^R01|2|P|2.5|||||||UNICODE UTF-8\rOBX|1|ST|x||\xc3\xa9\r\x1c\r")
    write("fuzz_hl7_frames", "one-piece", b"\xff" + hl7)
    write("fuzz_http_request", "get",
          b"GET /orders/list?id=7&name=Zo%C3%AB HTTP/1.1\r\nHost: localhost:8080\r\n\r\n")
    write("fuzz_http_request", "post-xml",
          b"POST /in HTTP/1.1\r\nHost: h\r\nContent-Type: text/xml; charset=ISO-8859-1\r\n"
          b"Content-Length: 16\r\n\r\n<r>caf\xe9 ok</r>  ")
    form = (b"--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\0x\r\n"
            b"--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename*=UTF-8''%C3%A9.txt\r\n"
            b"Content-Type: text/plain; charset=utf-8\r\n\r\nfile body\r\n--XyZ--\r\n")
    write("fuzz_http_request", "post-form",
          b"POST /upload HTTP/1.1\r\nHost: h\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n"
          b"Transfer-Encoding: chunked\r\n\r\n" + b"%x\r\n" % len(form) + form + b"\r\n0\r\n\r\n")
    write("fuzz_http_request", "other-method", b"DELETE /x HTTP/1.0\r\n\r\n")
    write("fuzz_multipart", "form",
          b"multipart/form-data; boundary=\"XyZ\"; charset=utf-8\n" + form)
    write("fuzz_multipart", "rfc2231",
          b"multipart/form-data; boundary*0=ab; boundary*1=cd; title*=iso-8859-1'en'%E9\n"
          b"preamble\r\n--abcd\r\nContent-Disposition: form-data; name=x\r\n\r\nv\r\n--abcd")


# --- OData -------------------------------------------------------------------

def make_odata():
    write("fuzz_odata", "v4-page",
          b"\0" + b'{"@odata.context":"$metadata#People","value":[{"ID":1,"Name":"Zo\\u00eb",'
          b'"value":1.50},{"ID":18446744073709551616,"Name":null,"value":[1,{"a":true}]},7],'
          b'"@odata.nextLink":"People?$skip=2"}')
    write("fuzz_odata", "v2-page",
          b"\0" + b'{"d":{"results":[{"ID":"1","Name":"x"}],"__next":"http://h/People?$skiptoken=1"}}')
    write("fuzz_odata", "metadata",
          b"\1" + b'<?xml version="1.0"?><edmx:Edmx Version="4.0" xmlns:edmx="http://docs.oasis-open.org/odata/ns/edmx">'
          b'<edmx:DataServices><Schema Namespace="Demo.Model" xmlns="http://docs.oasis-open.org/odata/ns/edm">'
          b'<EntityType Name="Person"><Key><PropertyRef Name="ID"/></Key><Property Name="ID" Type="Edm.Int32"/>'
          b'<Property Name="Name" Type="Edm.String"/></EntityType>'
          b'<EntityContainer Name="C"><EntitySet Name="People" EntityType="Demo.Model.Person"/>'
          b'<EntitySet Name="Other" EntityType="Demo.Model.None"/></EntityContainer></Schema>'
          b'</edmx:DataServices></edmx:Edmx>')


# --- ODBC values -------------------------------------------------------------

def make_odbc_values():
    texts = [b"plain ascii", "S\u00e3o Paulo, \u00d8ster \U0001f69a".encode("utf-8"),
             b"\xef\xbb\xbfbom", b"cut \xe2\x82", b"bad \x80\xff", b"\xed\xa0\x80"]
    for i, text in enumerate(texts):
        write("fuzz_odbc_values", "text-%d" % i, b"\0" + text)
    for i, number in enumerate([602202.17, -8.3786, 0.1 + 0.2, 1.5e20, 2.5e-7, 5e-324]):
        write("fuzz_odbc_values", "double-%d" % i, b"\1" + struct.pack("<d", number))


# --- Number checks of target columns ------------------------------------------

def make_field_values():
    # column kind, separator (odd: comma), value
    values = [
        (0, 0, "42"), (0, 0, "-007"), (0, 0, "2147483648"), (1, 0, "-9223372036854775808"),
        (2, 0, "18446744073709551615"), (3, 0, "-32769"), (4, 0, " 255 "), (5, 0, "1.50"),
        (5, 1, "1 234,5"), (6, 0, "0.1000000000000000055511151231257827"), (6, 0, "1e308"),
        (7, 0, "9999999999.99"), (7, 0, "-0.005"), (8, 0, "1.23456"), (9, 1, "-21474836,47"),
        (10, 0, "3276.7"), (5, 0, "1.5E300"), (5, 0, "+.5e-3"), (0, 0, "x1"), (5, 0, ""),
    ]
    for i, (column, separator, value) in enumerate(values):
        write("fuzz_field_values", "%d" % i, bytes([column, separator]) + value.encode("utf-8"))


if __name__ == "__main__":
    make_xml()
    make_xlsx()
    make_xls()
    make_number_formats()
    make_job_scripts()
    make_expressions()
    make_text()
    make_text_split()
    make_listeners()
    make_odata()
    make_odbc_values()
    make_field_values()
