// The driver manager's installer library keeps the odbc.ini entries it parses
// for drivers (the SQLite driver reads its settings through it) and never
// frees them; that is not ours to fix, and not a leak of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libodbcinst.so\n"; }
