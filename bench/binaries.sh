# Sourced by the bench shell scripts: `program NAME` prints the path of a
# built program, or ends the script with the way to build it. The programs
# live in build/bin (or VMZ_BIN_DIR); see binaries.py.
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin_dir="${VMZ_BIN_DIR:-$bench_root/build/bin}"

program() {
    local path="$bin_dir/$1"
    if [[ ! -x "$path" ]]; then
        echo "$(basename "$0"): no $path (build it with: cmake -S . -B build" \
             "-DCMAKE_BUILD_TYPE=Release && cmake --build build -j2; or set VMZ_BIN_DIR)" >&2
        exit 1
    fi
    echo "$path"
}
