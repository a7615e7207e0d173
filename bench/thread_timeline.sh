#!/usr/bin/env bash
# Where the wall time of one whole run goes, thread by thread, without
# changing the run: the run (default `run -j 0`) is made in a copy of a run
# folder under `perf sched record`, and every thread of the program is
# printed as a strip of columns of STEP_MS milliseconds (default 5), each
# column the tenths of it that the thread ran (a blank: not at all, #: all
# of it), with the thread's CPU milliseconds and the milliseconds it stood
# ready but waited for a core (the load of the machine). The threads come in
# the order they started: the applying thread, the checking workers, the
# mining workers, the reference run. A second run under
# `perf record -e sched:sched_switch` (with DWARF call stacks) then counts
# why the threads left their cores: the wait (the allocator's lock in
# malloc or free, a mutex, a condition variable) and the program's frame
# nearest to it, the most frequent first.
# Needs perf (Debian's linux-perf) and the right to trace the scheduler
# (root, or kernel.perf_event_paranoid at -1).
# Usage: bench/thread_timeline.sh BINARY FOLDER [STEP_MS] [RUN_ARGS ...]
set -euo pipefail

binary=$(realpath "$1")
folder=$(realpath "$2")
step=${3:-5}
shift $(($# < 3 ? $# : 3))
args=("$@")
[ ${#args[@]} -eq 0 ] && args=(run -j 0)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in "$folder"/*; do
  case "$(basename "$f")" in debug.txt | time.txt | out.txt) ;; *) ln -s "$f" "$work/" ;; esac
done
name=$(basename "$binary" | cut -c1-15)

(cd "$work" && perf sched record -q -o "$work/sched.data" "$binary" "${args[@]}" > /dev/null 2> "$work/perf.err")
perf sched timehist -i "$work/sched.data" 2> /dev/null | python3 -c '
import collections, re, sys
name, step = sys.argv[1], float(sys.argv[2]) / 1000
runs, ready = collections.defaultdict(list), collections.defaultdict(float)
for line in sys.stdin:
    p = line.split()
    if len(p) < 6 or not p[0][0].isdigit() or not p[2].startswith(name + "["):
        continue
    try:
        end, delay, ran = float(p[0]), float(p[-2]), float(p[-1])
    except ValueError:
        continue
    tid = int(re.findall(r"\[(\d+)(?:/\d+)?\]", p[2])[0])
    runs[tid].append((end - ran / 1000, end))
    ready[tid] += delay
if not runs:
    sys.exit("no thread of the program was recorded")
t0 = min(a for v in runs.values() for a, _ in v)
t1 = max(b for v in runs.values() for _, b in v)
n = int((t1 - t0) / step) + 1
print(f"{1000 * (t1 - t0):.0f} ms from the first thread scheduled to the last; one column {1000 * step:.0f} ms")
print("    tid   ran ms  ready ms")
for tid in sorted(runs):
    busy = [0.0] * n
    for a, b in runs[tid]:
        i = int((a - t0) / step)
        while a < b and i < n:
            e = min(b, t0 + (i + 1) * step)
            busy[i] += max(e - a, 0)
            a, i = e, i + 1
    strip = "".join(" " if x == 0 else "#" if x >= 0.95 * step else str(int(10 * x / step)) for x in busy)
    total = sum(b - a for a, b in runs[tid])
    print(f"{tid:>7} {1000 * total:8.0f} {ready[tid]:9.0f} |{strip}|")
' "$name" "$step"

(cd "$work" && perf record -q -e sched:sched_switch --call-graph dwarf,16384 -o "$work/switch.data" \
  "$binary" "${args[@]}" > /dev/null 2>> "$work/perf.err")
echo
echo "why the threads left their cores (count, the wait <- the program's frame nearest to it):"
perf script -i "$work/switch.data" -F comm,ip,sym 2> /dev/null | python3 -c '
import collections, sys
name = sys.argv[1]
skip = ("schedule", "__schedule", "futex_wait", "__futex_wait", "do_futex", "__se_sys_futex", "do_syscall_64",
        "entry_SYSCALL_64_after_hwframe", "[unknown]", "x64_sys_call", "futex_wait_queue")
reasons = collections.Counter()
for event in sys.stdin.read().split("\n\n"):
    lines = event.strip().split("\n")
    if not lines or not lines[0].strip().startswith(name):
        continue
    frames = [l.split(None, 1)[1].strip() for l in lines[1:] if len(l.split(None, 1)) == 2]
    frames = [f.split("+")[0] for f in frames if f.split("+")[0] not in skip]
    if not frames:
        reasons["(preempted)"] += 1
        continue
    wait = next((f for f in frames if "malloc" in f or "_int_free" in f or "libc_free" in f), None)
    wait = wait or next((f for f in frames if "lll_lock" in f or "cond_wait" in f), frames[0])
    own = next((f for f in frames if "skarnel::" in f), "")
    reasons[f"{wait[:50]} <- {own[:110]}"] += 1
for reason, count in reasons.most_common(12):
    print(f"{count:7} {reason}")
' "$name"
