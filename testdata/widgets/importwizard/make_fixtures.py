#!/usr/bin/python3
"""Makes the workbooks of the dataset import wizard's tests; the results are
committed. Needs Debian's python3-openpyxl and python3-xlwt:

    /usr/bin/python3 testdata/widgets/importwizard/make_fixtures.py

Files:
  people.xlsx  openpyxl: a first sheet of other rows, then the sheet
               "People" of id, name, born, score, with an empty cell and a
               text in the date column
"""

import datetime
import os

import openpyxl

here = os.path.dirname(os.path.abspath(__file__))

other = [["x", 1], ["y", 2]]
people = [
    [1, "Ann", datetime.datetime(1990, 5, 17), 1.5],
    [2, None, datetime.datetime(1985, 1, 2), None],
    [3, "Bob", "abc", 2.25],
    [4, "Cy", datetime.datetime(2001, 12, 31), 4],
]

wb = openpyxl.Workbook()
first = wb.active
first.title = "Other"
for row in other:
    first.append(row)
sheet = wb.create_sheet("People")
for row in people:
    sheet.append(row)
for cell in sheet["C"]:
    if isinstance(cell.value, datetime.datetime):
        cell.number_format = "mm/dd/yyyy"
wb.save(os.path.join(here, "people.xlsx"))
