// fbclient keeps its character-set converters (iconv) for the life of the
// process; they are not this program's leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfbclient.so\n"; }
