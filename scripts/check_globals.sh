#!/usr/bin/env bash
# Fails when a changeable variable at file level, or a changeable function-local static, appears
# in the program's own code without a line in scripts/globals.allowed ("file name"), and when a
# line there names one that is gone, so the list only shrinks.
#   check_globals.sh BUILD_DIR          compares the build's objects with the list
#   check_globals.sh BUILD_DIR --list   prints what the objects hold, in the list's form
# The objects' symbol tables say what lives in writable data (.data, .bss, thread-local), which
# is more reliable than reading C++; their debug information gives the declaring file and line.
# An object that lands there only because its constructor runs at start-up (a const std::string)
# is a constant: its declaration line says const.
set -uo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
allowed=$root/scripts/globals.allowed
[ -d "$build" ] || { echo "usage: $0 BUILD_DIR [--list]"; exit 2; }
build=$(cd "$build" && pwd)
# An optimised build drops and folds variables, and without debug information nothing says
# where a variable is declared.
if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Debug$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "skipped: $build is not a Debug build"
  exit 77
fi

dirs='core|platform|settings|library|files|database|net|images|language|engine|setup|spawn|generated'
# The objects the build makes now (an object of a removed source stays behind in the tree).
mapfile -t objects < <(grep -oE ' -o CMakeFiles/[^ ]+\.o ' "$build/compile_commands.json" 2>/dev/null |
                       sed -E 's/^ -o (.*) $/\1/' | grep -E "\.dir/($dirs)/" | sort -u)
[ "${#objects[@]}" -gt 0 ] || { echo "no compile commands in $build/compile_commands.json"; exit 2; }
for obj in "${objects[@]}"; do
  [ -f "$build/$obj" ] || { echo "$build/$obj is missing: build it first"; exit 2; }
done

# Prints "file<TAB>line<TAB>name" for every writable data object of one object file.
writable_objects() {
  nm -lC -f sysv "$1" 2>/dev/null | awk -F'|' '
    NF >= 7 && ($4 ~ /OBJECT|TLS/) {
      name = $1; sub(/[ \t]+$/, "", name)
      split($7, where, "\t"); section = where[1]; gsub(/ /, "", section)
      if (section !~ /^\.(data|bss|tdata|tbss)/ || section ~ /^\.data\.rel\.ro/) next
      # What the compiler and the sanitizers add.
      if (name ~ /^(guard variable|vtable|VTT|construction vtable|typeinfo|reference temporary)/) next
      if (name ~ /^(__odr_asan|__asan|__ubsan|__sancov|__gcov|_GLOBAL_|DW\.ref|\.L)/ || name == "std::__ioinit") next
      gsub(/\[abi:cxx11\]/, "", name)
      file = where[2]; line = file
      sub(/:[0-9]+$/, "", file); sub(/^.*:/, "", line)
      print file "\t" line "\t" name
    }'
}

# True when the declaration of `name` on line `line` of `file` makes the object itself const:
# "const std::string k", "const char* const k", "constexpr ...", but not "const char* p".
declared_const() {
  local file=$1 line=$2 name=$3 prefix
  [ -f "$file" ] && [[ $line =~ ^[0-9]+$ && $name =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || return 1
  # What the line holds before the first whole-word use of the name.
  prefix=$(sed -nE "${line}{s/(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|\$)/\1\n/;T;P}" "$file")
  [ -n "$prefix" ] || return 1
  [[ $prefix =~ (^|[^A-Za-z0-9_])constexpr[[:space:]] ]] && return 0
  [[ $prefix =~ (^|[^A-Za-z0-9_])const([^A-Za-z0-9_]|$) ]] || return 1
  prefix=${prefix%"${prefix##*[![:space:]]}"}
  [[ $prefix != *'*' && $prefix != *'&' ]]
}

list_globals() {
  local obj source file line name local_name
  for obj in "${objects[@]}"; do
    source=${obj#*.dir/}
    source=${source%.o}
    while IFS=$'\t' read -r file line name; do
      case $file in
        "$build"/*) file=${file#"$build"/} ;;
        "$root"/*) file=${file#"$root"/} ;;
        "") file=$source ;;
        *) continue ;;  # a system header's own
      esac
      [[ $file =~ ^($dirs)/ ]] || continue
      name=$(sed -E -e 's/\(anonymous namespace\):://g' -e 's/\.[0-9]+$//' \
                 -e 's/std::basic_string_view<char, std::char_traits<char> >/std::string_view/g' \
                 -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' <<<"$name")
      local_name=${name##*::}
      if [[ $file == generated/* ]]; then
        declared_const "$build/$file" "$line" "$local_name" && continue
      else
        declared_const "$root/$file" "$line" "$local_name" && continue
      fi
      echo "$file $name"
    done < <(writable_objects "$build/$obj")
  done | sort -u
}

current=$(list_globals)
if [ "${2:-}" = --list ]; then
  echo "$current"
  exit 0
fi
[ -f "$allowed" ] || { echo "missing $allowed"; exit 2; }
known=$(grep -vE '^[[:space:]]*(#|$)' "$allowed" | sort -u)

status=0
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  echo "a changeable variable not in scripts/globals.allowed: $entry"
  status=1
done < <(comm -23 <(echo "$current") <(echo "$known"))
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  echo "scripts/globals.allowed names a variable that no longer exists (drop the line): $entry"
  status=1
done < <(comm -13 <(echo "$current") <(echo "$known"))
exit $status
