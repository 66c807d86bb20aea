// The Java virtual machine is never destroyed: what it and the drivers'
// native libraries allocated stays until the process ends, and is no leak of
// this program.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjvm.so\nleak:libjli.so\nleak:libjava.so\nleak:libzip.so\n"
           "leak:libnio.so\nleak:libnet.so\nleak:libsqlitejdbc.so\n";
}
