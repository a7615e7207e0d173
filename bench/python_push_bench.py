#!/usr/bin/env python3
"""Pushing a data set into skarnel.StreamMiner from a list of lists, against
the program's run on the same file: whole wall times and their ratio.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_push_bench.py [--build build] [--data-set T10I4D100K]
        [--runs 3] [--threads 0]

The data set comes from the build's data folder (SKARNEL_DATA_DIR) and its
configuration from bench/configs. Timed on each side: the stream (every batch
mined and applied) and the reference run on the final window. Reading the
file into lists is not timed: the program's reading is part of its time.
The miner takes the configuration's values; the error bounds assume the
longest transaction of its first batch where the program assumes maxTransSize.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time


def config_values(path):
    tokens = pathlib.Path(path).read_text().split()
    return {"K": int(tokens[0]), "sizes": int(tokens[1]), "numItem": int(tokens[3]), "D": int(tokens[9]),
            "read": int(tokens[11]), "sigma": float(tokens[12]), "R": int(tokens[13]), "window": int(tokens[14])}


def read_transactions(path, count):
    numbers = list(map(int, pathlib.Path(path).read_text().split()))
    stream, i = [], 0
    while i < len(numbers) and len(stream) < count:
        length = numbers[i]
        stream.append(numbers[i + 1 : i + 1 + length])
        i += 1 + length
    return stream


def time_program(binary, config, data, threads):
    with tempfile.TemporaryDirectory() as out:
        start = time.monotonic()
        subprocess.run([binary, "run", "-c", str(config), "--data", str(data), "-o", out, "--no-progress",
                        "-j", str(threads)], check=True, stdout=subprocess.DEVNULL)
        return time.monotonic() - start


def time_module(skarnel, stream, v, threads, num_items):
    start = time.monotonic()
    with skarnel.StreamMiner(k=v["K"], sizes=v["sizes"], batch=v["R"], window=v["window"], sigma=v["sigma"], d=v["D"],
                             num_items=num_items, threads=threads) as miner:
        miner.push(stream)
        miner.finish(reference=True)
    return time.monotonic() - start


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(here.parent / "build"), help="the build folder (default: build)")
    parser.add_argument("--data-set", default="T10I4D100K", help="a data set of bench/configs (default: T10I4D100K)")
    parser.add_argument("--runs", type=int, default=3, help="runs per side; the median counts (default: 3)")
    parser.add_argument("--threads", type=int, default=0, help="threads on both sides; 0: one per core")
    args = parser.parse_args()

    info = json.loads((pathlib.Path(args.build) / "python" / "build_info.json").read_text())
    sys.path.insert(0, str(pathlib.Path(args.build) / "python"))
    import skarnel

    config = here / "configs" / f"{args.data_set}.txt"
    data = pathlib.Path(info["data_dir"]) / f"{args.data_set}.txt"
    v = config_values(config)
    stream = read_transactions(data, v["read"])
    print(f"{args.data_set}: {len(stream)} transactions, R {v['R']}, window {v['window']}, K {v['K']}, "
          f"sizes {v['sizes']}; threads {args.threads or os.cpu_count()} ({os.cpu_count()} cores)")
    program = statistics.median(time_program(info["binary"], config, data, args.threads) for _ in range(args.runs))
    print(f"skarnel run:                          {program:8.3f} s")
    for label, num_items in (("numItem of the configuration", v["numItem"]), ("num_items=None", None)):
        module = statistics.median(time_module(skarnel, stream, v, args.threads, num_items) for _ in range(args.runs))
        print(f"StreamMiner push + finish ({label}): {module:8.3f} s   ratio {module / program:.3f}")


if __name__ == "__main__":
    main()
