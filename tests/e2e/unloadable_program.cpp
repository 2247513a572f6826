// An update that cannot start: it needs a shared library (unloadable_library.cpp) that is
// nowhere the dynamic loader looks, so the loader ends it before any of its code runs.

int unloadable_library_value();

int main() { return unloadable_library_value(); }
