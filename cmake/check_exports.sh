#!/bin/sh
# [NM=nm] check_exports.sh LIBRARY LIST [--update]
# Compares the names LIBRARY exports with the committed LIST of its interface, so that an
# accidental export or a lost one fails. --update rewrites LIST from the library instead.
#
# What counts: every defined symbol of the dynamic table, demangled, without its address or kind
# (compilers differ in whether a vtable is weak). Left out, since they are no part of what the
# library offers and vary with the compiler and its optimiser:
# - weak functions: inline functions and template instances that every user compiles for
#   itself; the library holds one copy only where the optimiser did not inline it;
# - instances of the standard library's templates (std::, __gnu_cxx::) over the library's types;
# - what the sanitizers add to an instrumented build (__asan_*, __ubsan_*, __odr_asan_*, the
#   __start_/__stop_ bounds of the coverage sections, ...),
#   among them the type information of function types that UBSan's function check compares;
# - construction vtables, which only the class's own VTT points at: GCC keeps them local, clang
#   exports them.
# int64_t is long on 64-bit hosts and long long on the 32-bit device; names read long for both.
# Weak data stays in: the vtables and type information of exported classes, which dynamic_cast
# and exceptions across libraries rely on.
#
# Lines of LIST starting with # are comments. A line "? NAME" marks a name the library may or may not hold: the type information of
# an exported class without an out-of-line virtual function is emitted only where a compiler
# needs it (clang's UBSan does, GCC's optimised build does not). --update keeps those lines.
set -eu
library=$1
list=$2
mode=${3:-check}

exports() {
    # The filters work on the mangled names, where the standard library's names begin alike
    # (St, Sa, Ss, ... or 9__gnu_cxx after the prefix of a name, vtable, typeinfo or guard).
    "${NM:-nm}" -D --defined-only "$library" | awk 'NF >= 3 && $2 != "W" && $2 != "w" { print $3 }' \
        | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' \
        | grep -v -E '^_Z(T[VISCHW]|GV|GR)?Z?N?[VKR]*(S[tabsiod]|9__gnu_cxx)' \
        | grep -v -E '^_*((start|stop)___)?(asan|ubsan|odr_asan|sancov|tsan|lsan|msan)[._]' \
        | grep -v -E '^_ZT[IS][PKRV]*F|^_ZTC' \
        | c++filt | sed 's/long long/long/g' | LC_ALL=C sort -u
}

optional=$(mktemp)
required=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$optional" "$required" "$actual"' EXIT
if [ -f "$list" ]; then
    sed -n 's/^? //p' "$list" | LC_ALL=C sort -u > "$optional"
    grep -v -e '^? ' -e '^#' "$list" | LC_ALL=C sort -u > "$required"
fi
exports > "$actual"

if [ "$mode" = "--update" ]; then
    {
        echo "# What $(basename "$library" | sed 's/\.so.*//').so exports, checked by cmake/check_exports.sh (read there"
        echo "# what is left out); \"? NAME\" may be absent. Rewrite with its --update."
        LC_ALL=C comm -23 "$actual" "$optional"
        sed 's/^/? /' "$optional"
    } > "$list"
    echo "updated $list: $(grep -vc "^#" "$list") names"
    exit 0
fi

# Every required name is exported, and nothing beyond the required and optional names.
missing=$(LC_ALL=C comm -23 "$required" "$actual")
extra=$(LC_ALL=C comm -13 "$required" "$actual" | LC_ALL=C comm -23 - "$optional")
if [ -n "$missing" ] || [ -n "$extra" ]; then
    echo "$(basename "$library") exports differ from $list:"
    [ -z "$missing" ] || printf '%s\n' "$missing" | sed 's/^/- lost: /'
    [ -z "$extra" ] || printf '%s\n' "$extra" | sed 's/^/+ unlisted: /'
    echo "If the interface changed on purpose: sh $0 $library $list --update"
    exit 1
fi
echo "$(basename "$library"): $(wc -l < "$actual") exported names, as listed"
