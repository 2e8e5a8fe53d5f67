"""Where the bench scripts find the project's programs: in the bin folder of
the one build folder, build/, whose every configuration builds the
benchmark programs (bench/CMakeLists.txt) beside the engine and vmztool:

    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2

VMZ_BIN_DIR names another bin folder instead (say, an older build's, to
compare). The tests find the programs the same way."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN_DIR = os.path.abspath(os.environ.get("VMZ_BIN_DIR") or os.path.join(ROOT, "build", "bin"))
BUILD = "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j2"


def program(name):
    """The path of a built program; ends the script with the way to build it
    when it is missing."""
    path = os.path.join(BIN_DIR, name)
    if not os.access(path, os.X_OK):
        sys.exit("%s: no %s (build it with: %s; or set VMZ_BIN_DIR)"
                 % (os.path.basename(sys.argv[0]), path, BUILD))
    return path
