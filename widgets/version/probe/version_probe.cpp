// A shared library of the build for the version tests: it has nothing but
// the version block every library gets.
extern "C" int kestrava_version_probe() {
    return 1;
}
