// vmztool: developer subcommands (filled in as subsystems arrive).
#include <cstdio>
int main() { std::puts("usage: vmztool <command> ..."); return 2; }
