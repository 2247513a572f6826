/*
 * Hands the process's arguments to run, which does everything else.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { vantorel::run(argc, argv); }
