#pragma once

// File names from VMZ.cfg and the command line may be written with either
// '/' or '\' between directories (configurations move between systems);
// this turns them into the form the file system here expects, in place.
void use_native_separators(char *path);
