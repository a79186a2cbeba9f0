// A library for the library-loading tests to find.
extern "C" int cdkit_probe_entry() {
    return 42;
}
