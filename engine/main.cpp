// Vellamordaine: program entry. The start-up sequence lives in
// protocol/startup.cpp; this file only hands over to it.
#include "protocol/startup.h"

int main(int argc, char **argv) { return run_engine(argc, argv); }
