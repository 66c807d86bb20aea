#!/usr/bin/python3
"""Makes the workbook of the Excel source tests; the result is committed.

Needs Debian's python3-xlsxwriter. Run it from anywhere:

    /usr/bin/python3 testdata/reader/excel/make_fixtures.py

sheets.xlsx:
  Sheet1   one cell
  Sheet2   a header row (Id, Name, Amount) and 10 rows; row 6 has no cells
  Big      100 rows numbered 1 to 100 in column A
  Wide     cells up to column F
  Shown    1234.5 as #,##0.00, a formula without a format, 0.25 as 0%
"""

import os

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    wb = xlsxwriter.Workbook(os.path.join(HERE, "sheets.xlsx"))
    wb.add_worksheet("Sheet1").write("A1", "first sheet")

    s2 = wb.add_worksheet("Sheet2")
    s2.write_row(0, 0, ["Id", "Name", "Amount"])
    for i in range(1, 11):
        if i == 5:
            continue
        s2.write_row(i, 0, [i, f"name {i}", i * 1.5])

    big = wb.add_worksheet("Big")
    for i in range(1, 101):
        big.write_number(i - 1, 0, i)

    wide = wb.add_worksheet("Wide")
    wide.write("B2", "b")
    wide.write("F4", "f")

    shown = wb.add_worksheet("Shown")
    shown.write_number("A1", 1234.5, wb.add_format({"num_format": "#,##0.00"}))
    shown.write_formula("B1", "=20+22", None, 42)
    shown.write_number("C1", 0.25, wb.add_format({"num_format": "0%"}))
    wb.close()


if __name__ == "__main__":
    main()
