#!/usr/bin/env python3
"""Writes the text-source fixtures with Python's csv module, and the rows they
hold as JSON for the tests to compare with.

With KESTRAVA_PG_* set (scripts/services.d/10-postgresql), also loads the
rows into PostgreSQL and writes psql_comma.csv and psql_tab.csv with
`psql \\copy ... csv`."""
import csv
import json
import os
import subprocess

ROWS = [
    ["1", "Zoë Ångström", 'said "hi", then left', "12.50", ""],
    ["2", "  leading and trailing  ", "line one\nline two", "", ""],
    ["3", "日本語テキスト", "comma, inside; semicolon", "-3", ""],
    ["4", "emoji 😀 pair", "tab\tinside", "0", ""],
    ["5", "", '""', "x", ""],
    ["6", 'quote at end"', "crlf\r\ninside", "", ""],
    ["7", "last", "multi\n\nblank line inside", "", "z"],
    # A line break right after a doubled quote, and one that opens a value.
    ["8", 'He said "stop"\r\nand left', 'ends in ""\n', "", "x"],
    ["9", "\nstarts with a break", '"', "", "y"],
]
HEADER = ["id", "name", "note", "amount", "tail"]
here = os.path.dirname(os.path.abspath(__file__))


def write(name, **fmt):
    with open(os.path.join(here, name), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, **fmt)
        w.writerow(HEADER)
        w.writerows(ROWS)


write("python_comma.csv")  # QUOTE_MINIMAL, CR LF lines
write("python_tab.tsv", delimiter="\t", lineterminator="\n")
write("python_all.csv", quoting=csv.QUOTE_ALL, lineterminator="\n")
with open(os.path.join(here, "python_rows.json"), "w", encoding="utf-8") as f:
    json.dump({"header": HEADER, "rows": ROWS}, f, ensure_ascii=False, indent=1)

if os.environ.get("KESTRAVA_PG_HOST"):
    env = dict(os.environ, PGPASSWORD=os.environ["KESTRAVA_PG_PASSWORD"])
    base = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", env["KESTRAVA_PG_HOST"],
            "-p", env["KESTRAVA_PG_PORT"], "-U", env["KESTRAVA_PG_USER"],
            "-d", env["KESTRAVA_PG_DB"]]
    sql = ["drop table if exists text_fixture;",
           "create table text_fixture (id int, name text, note text, amount text, tail text);"]
    for r in ROWS:
        vals = ",".join("'" + v.replace("'", "''") + "'" if i != 0 else v
                        for i, v in enumerate(r))
        sql.append(f"insert into text_fixture values ({vals});")
    # One SQL null, which psql writes as an unquoted empty value.
    sql.append("update text_fixture set amount = null where id = 2;")
    subprocess.run(base, input="\n".join(sql), text=True, check=True, env=env)
    for name, opts in (("psql_comma.csv", "csv header"),
                       ("psql_tab.csv", "csv header delimiter E'\\t'")):
        path = os.path.join(here, name)
        subprocess.run(base + ["-c", f"\\copy (select * from text_fixture order by id) "
                               f"to '{path}' {opts}"], check=True, env=env)
