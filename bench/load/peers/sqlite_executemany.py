#!/usr/bin/env python3
"""The load a user would write by hand: Python's csv module feeding
executemany into an existing SQLite table, all in one transaction.

    sqlite_executemany.py CSV DATABASE TABLE
"""
import csv
import sqlite3
import sys


def main():
    source, database, table = sys.argv[1:4]
    con = sqlite3.connect(database)
    with open(source, newline="", encoding="utf-8") as f:
        rows = csv.reader(f)
        header = next(rows)
        marks = ",".join("?" * len(header))
        with con:
            con.executemany(f'INSERT INTO "{table}" VALUES ({marks})', rows)
    con.close()


if __name__ == "__main__":
    main()
