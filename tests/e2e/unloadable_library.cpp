// The library that unloadable_program.cpp needs and never finds.

int unloadable_library_value() { return 0; }
