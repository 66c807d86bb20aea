-- The table of the JDBC tests on H2, run on each connection (the URL's INIT):
-- both statements leave the table as it is when it is already there.
CREATE TABLE IF NOT EXISTS KINDS (
  ID INTEGER NOT NULL PRIMARY KEY,
  NAME VARCHAR(20),
  AMOUNT DECIMAL(10, 2),
  NOTE VARCHAR(40) NOT NULL
);
MERGE INTO KINDS KEY (ID) VALUES
  (1, 'one', 12.50, 'first'),
  (2, NULL, NULL, ''),
  (3, U&'Gr\00fc\00dfe \+01F600', -0.01, 'x');
