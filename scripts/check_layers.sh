#!/usr/bin/env bash
# Fails when an include runs up a layer:
#   platform < core < settings < library < files < database, net, images < language < engine
# A lower layer that needs a service from above declares a hook that a higher one sets. Fails too
# when code below the language reaches for the run's hidden parts instead of taking them by hand,
# and when it tells a failure in a way other than the Errors it is handed (see the end).
set -uo pipefail
cd "$(dirname "$0")/.."

dirs=(platform core settings library files database net images language engine)
status=0
grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "${dirs[@]}" \
     --include='*.cpp' --include='*.h' --include='*.y' --include='*.tbl' 2>/dev/null |
  awk '
    BEGIN {
      split("platform core settings library files database net images language engine", names, " ")
      split("0 1 2 3 4 5 5 5 6 7", ranks, " ")
      for (i in names) rank[names[i]] = ranks[i]
    }
    # Includes allowed to run up, each with the reason it cannot be moved down.
    function allowed(file, target) {
      # The request clock that every date built-in reads takes its offset from time.conf, a
      # file only the path resolver can name.
      if (file == "library/clock_offset.cpp" && target == "files") return 1
      return 0
    }
    {
      file = $0; sub(/:.*/, "", file)
      own = file; sub(/\/.*/, "", own)
      target = $0; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
      if (!(target in rank)) next
      if (rank[target] > rank[own] && !allowed(file, target)) { print "include runs up a layer: " $0; bad = 1 }
    }
    END { exit bad }' || status=1
# registry.tbl names its headers with "include".
while IFS= read -r hit; do
  echo "the registry includes an engine header: $hit"
  status=1
done < <(grep -nE '^include "engine/' language/registry.tbl 2>/dev/null)
# setup/ (norvane) shares no code with the engine but the string helpers, the path folding, the
# version text and the platform layer.
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  echo "the setup program includes engine code: $hit"
  status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' setup --include='*.cpp' --include='*.h' 2>/dev/null |
         grep -vE '#[[:space:]]*include "(setup/|platform/|core/(mystring|path_fold|version)\.h")')
# Below the language a failure is worded into the Errors handed down. Only the fatal exit
# (core/errors.*, and the out-of-memory exit in core/memory.cpp) reaches the run's own.
while IFS= read -r hit; do
  echo "reaches the run's errors below the language: $hit"
  status=1
done < <(grep -rnE 'RunErrors\(\)|\b(SetErrmsg|ErrmsgPrintf)\("' platform core settings library files database net images \
           --include='*.cpp' --include='*.h' 2>/dev/null | grep -vE '^core/(errors\.(cpp|h)|memory\.cpp):')
# A part of the run is handed down, never fetched through a hook.
while IFS= read -r hit; do
  echo "a hook fetches the run's settings: $hit"
  status=1
done < <(grep -rnE 'database_hooks\.settings|clock_offset_settings|const Settings& \(\*' "${dirs[@]}" \
           --include='*.cpp' --include='*.h' 2>/dev/null)
# The run is handed down; the code that still reaches it without (scripts/current_run.allowed)
# may only shrink.
allowed_reach=scripts/current_run.allowed
if [ -f "$allowed_reach" ]; then
  while IFS= read -r hit; do
    echo "$hit"
    status=1
  done < <(grep -rnoE 'CurrentRun\(\)|RunErrors\(\)' "${dirs[@]}" setup spawn \
             --include='*.cpp' --include='*.h' --include='*.y' --include='*.tbl' 2>/dev/null |
           awk -F: '{ n[$1]++ } END { for (f in n) print f, n[f] }' |
           awk -v list="$allowed_reach" '
             BEGIN {
               while ((getline line < list) > 0) {
                 if (line ~ /^[[:space:]]*(#|$)/) continue
                 split(line, w, " ")
                 allowed[w[1]] = w[2] + 0
               }
             }
             { have[$1] = $2 + 0 }
             END {
               for (f in have) {
                 if (!(f in allowed)) print "reaches the run without being handed it (" have[f] "x): " f
                 else if (have[f] > allowed[f]) print "reaches the run more often than " list " allows (" have[f] " > " allowed[f] "): " f
               }
               for (f in allowed)
                 if (have[f] < allowed[f]) print list " allows " f " more than it has (" (have[f] + 0) " < " allowed[f] "): lower the line"
             }')
else
  echo "missing $allowed_reach"
  status=1
fi
# A session's file names come from SessionFileName (core/session.cpp) alone.
while IFS= read -r hit; do
  echo "a session file name built by hand: $hit"
  status=1
done < <(grep -rnE 'pathsys \+ "/" \+ ([a-z_.]*uid|std::to_string)' "${dirs[@]}" fuzz --include='*.cpp' --include='*.h' 2>/dev/null)
# The engine's modules (foo.h with foo.cpp) include each other one way. A cycle among them is a
# path that comes back up through includes: a failure unwinds to its entry instead, a lower module
# is handed what it needs, or the function moves to the module it belongs to.
python3 - engine <<'EOF' || status=1
import collections, os, re, sys

folder = sys.argv[1]
uses = collections.defaultdict(set)
for name in sorted(os.listdir(folder)):
    module, ext = os.path.splitext(name)
    if ext not in (".cpp", ".h"):
        continue
    uses[module]
    with open(os.path.join(folder, name)) as f:
        for line in f:
            m = re.match(r'\s*#\s*include "' + folder + r'/([^"/]+)\.h"', line)
            if m and m.group(1) != module:
                uses[module].add(m.group(1))

# Tarjan's strongly connected components, without recursion.
index, low, stack, on_stack, parts = {}, {}, [], set(), []
for root in sorted(uses):
    if root in index:
        continue
    work = [(root, iter(sorted(uses[root])))]
    index[root] = low[root] = len(index)
    stack.append(root)
    on_stack.add(root)
    while work:
        node, rest = work[-1]
        step = next(rest, None)
        if step is not None:
            if step not in index:
                index[step] = low[step] = len(index)
                stack.append(step)
                on_stack.add(step)
                work.append((step, iter(sorted(uses.get(step, ())))))
            elif step in on_stack:
                low[node] = min(low[node], index[step])
            continue
        work.pop()
        if work:
            low[work[-1][0]] = min(low[work[-1][0]], low[node])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                parts.append(sorted(part))

for part in parts:
    # One cycle through the first module, found breadth first within the component.
    first, inside = part[0], set(part)
    came_from, queue, path = {first: None}, [first], None
    while queue and path is None:
        node = queue.pop(0)
        for step in sorted(uses[node] & inside):
            if step == first:
                path = [step]
                while node is not None:
                    path.append(node)
                    node = came_from[node]
                break
            if step not in came_from:
                came_from[step] = node
                queue.append(step)
    print("include cycle among the %s modules %s: %s" % (folder, ", ".join(part), " -> ".join(reversed(path))))
sys.exit(1 if parts else 0)
EOF
# Below the language a failure is told one way: bool (or a small status enum) with the message
# worded into the Errors handed down. Two other ways are greppable and fail here:
# - a message out-parameter: a parameter `std::string& message` or `std::string* error` (or any
#   name holding message, msg, error, err, refusal, failure, fatal, reason, why or complaint) in the
#   declarations of the layers below the language. Texts that are a function's result rather than
#   its failure have other names (line, text, reply, ...).
while IFS= read -r hit; do
  echo "a message out-parameter below the language (word it into the Errors handed down): $hit"
  status=1
done < <(grep -rnE '(^|[(,])[[:space:]]*std::string[[:space:]]*[*&][[:space:]]*[a-z_]*(message|msg|error|err|refusal|failure|fatal|reason|why|complaint)[a-z_]*[[:space:]]*([,)=]|$)' \
           platform core settings library files database net images --include='*.cpp' --include='*.h' 2>/dev/null)
# - a number as the answer of success or failure (0/-1, 0/1, a count or -1) of a function whose
#   parameters carry the failure: a declaration in a header below the language that answers an
#   integer type and takes an Errors& (or a family's context, DbContext, FileContext, ..., that
#   holds one) or a results table (Data* returndata or table). The ones still written so are
#   listed in scripts/failures.allowed ("file function"), which only shrinks: a new one fails, and
#   so does a line whose function no longer answers that way.
allowed_failures=scripts/failures.allowed
numbered=$(find platform core settings library files database net images -name '*.h' 2>/dev/null | sort |
  xargs awk '
    FNR == 1 { text = "" }
    /^(int|long|std::int64_t|std::int32_t) [A-Za-z_][A-Za-z_0-9]*\(/ { text = $0 }
    text != "" && $0 != text { text = text " " $0 }
    text != "" && /[;{]/ {
      if (text ~ /Errors&|[A-Za-z]+Context&|Data\* (returndata|table)[,)]/) {
        name = text; sub(/^[^ ]+ /, "", name); sub(/\(.*/, "", name)
        print FILENAME " " name
      }
      text = ""
    }' | sort -u)
listed=$(grep -vE '^(#|$)' "$allowed_failures" 2>/dev/null | sort -u)
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  echo "a function below the language answers a number beside its failure's message (answer bool, or a small status enum): $hit"
  status=1
done < <(comm -23 <(printf '%s\n' "$numbered") <(printf '%s\n' "$listed"))
while IFS= read -r gone; do
  [ -n "$gone" ] || continue
  echo "$allowed_failures names a function that no longer answers a number (drop the line): $gone"
  status=1
done < <(comm -13 <(printf '%s\n' "$numbered") <(printf '%s\n' "$listed"))
# - a database core that makes its own failure table: a core answers false with the message worded
#   into the errors handed down, and the frame (database/db_frame.cpp) alone makes the FALSE
#   table from it, so DbFail and DbSetFalse are named nowhere else.
while IFS= read -r hit; do
  echo "a failure table made outside the database frame (answer false with the message worded into cx.errors, and let RunDatabaseFrame make the FALSE table; a refusal before the frame answers DbFalseTable): $hit"
  status=1
done < <(grep -rnwE 'DbFail|DbSetFalse' "${dirs[@]}" tests fuzz --include='*.cpp' --include='*.h' 2>/dev/null |
         grep -vE '^database/db_frame\.(cpp|h):')
# A session's cache directory comes from SessionDirectory (core/session.cpp) alone, or from
# BucketBeside for another bucket of the same cache.
while IFS= read -r hit; do
  echo "a session directory built by hand: $hit"
  status=1
done < <(grep -rnE 'pathsys[[:space:]]*\+=[[:space:]]*"/"|pathsys[[:space:]]*\+[[:space:]]*"/"[[:space:]]*\+[[:space:]]*[A-Za-z_.]*(cachesubdir|[Hh]ome|hostname)|pathsys\.(replace|append)\(' \
           "${dirs[@]}" fuzz --include='*.cpp' --include='*.h' 2>/dev/null)
exit $status
