"""A StreamMiner's snapshot after batch b equals the program's run over the same
first b batches: its stream lists, n0 and entries stored, size by size,
whether the transactions come one at a time, a batch at a time or many at a
time; and finish() equals the run record of the whole stream."""

import json
import random
import subprocess

import pytest

import skarnel
from runs import FiniteRuns, timeless


def random_stream(seed, count, num_item, longest):
    """Transactions of 1..longest distinct ids with a skew, so that some itemsets are frequent."""
    rnd = random.Random(seed)
    weights = [1.0 / (1 + i) for i in range(num_item)]
    stream = []
    for _ in range(count):
        length = rnd.randint(1, longest)
        items = set()
        while len(items) < length:
            items.add(rnd.choices(range(num_item), weights)[0])
        stream.append(rnd.sample(sorted(items), len(items)))
    return stream


def pushes(stream, mode, R, seed):
    """The stream cut into the pushes of `mode`."""
    if mode == "one transaction":
        return [[t] for t in stream]
    if mode == "one batch":
        return [stream[i : i + R] for i in range(0, len(stream), R)]
    # Many at a time: chunks across batch borders, each completing at most one batch.
    rnd = random.Random(seed)
    chunks, i = [], 0
    while i < len(stream):
        step = rnd.randint(1, R)
        chunks.append(stream[i : i + step])
        i += step
    return chunks


def snapshots_by_batch(miner, chunks):
    """The snapshot taken as each batch is applied: {batch: snapshot}."""
    taken = {}
    for chunk in chunks:
        miner.push(chunk)
        snap = miner.snapshot()
        taken[snap["batch"]] = snap
    return taken


def assert_same_as_runs(taken, runs, batches):
    assert sorted(taken) == list(range(0 if 0 in taken else 1, batches + 1))
    for b in range(1, batches + 1):
        record = runs[b]
        snap = taken[b]
        assert snap["transactions"] == b * record["parameters"]["R"]
        for mined, ran in zip(snap["sizes"], record["sizes"], strict=True):
            assert mined["top"] == ran["stream"], f"batch {b}, size {ran['size']}"
            assert (mined["n0"], mined["entries_stored"]) == (ran["n0"], ran["entries_stored"]), f"batch {b}"


RANDOM_CASES = [
    # seed, K, sizes, numItem, D, sigma, R, window, batches, longest, threads
    (1, 5, 3, 30, 5, 0.1, 60, 3, 7, 8, 1),
    (2, 3, 2, 15, 0, 0.5, 40, 2, 6, 6, 3),
    (3, 10, 4, 50, 5, 0.05, 100, 4, 6, 12, 0),
]


@pytest.fixture(scope="module", params=RANDOM_CASES, ids=lambda c: f"seed{c[0]}")
def random_case(request, binary, tmp_path_factory):
    seed, K, sizes, num_item, D, sigma, R, window, batches, longest, threads = request.param
    stream = random_stream(seed, batches * R + R // 2, num_item, longest)
    finite = FiniteRuns(binary, tmp_path_factory.mktemp(f"seed{seed}"), stream, K=K, sizes=sizes,
                        num_item=num_item, D=D, sigma=sigma, R=R, window=window)
    runs = {b: finite.record(b) for b in range(1, batches + 1)}
    settings = dict(k=K, sizes=sizes, batch=R, window=window, sigma=sigma, d=D, num_items=num_item, threads=threads)
    return stream, runs, settings, batches, finite


@pytest.mark.parametrize("mode", ["one transaction", "one batch", "many at a time"])
def test_random_stream_snapshots_equal_finite_runs(random_case, mode):
    stream, runs, settings, batches, _ = random_case
    with skarnel.StreamMiner(**settings) as miner:
        taken = snapshots_by_batch(miner, pushes(stream, mode, settings["batch"], seed=len(stream)))
    assert_same_as_runs(taken, runs, batches)


def test_finish_equals_the_run_record_of_the_whole_stream(random_case):
    stream, _, settings, batches, finite = random_case
    whole = finite.record(batches, "--exact")
    with skarnel.StreamMiner(**settings) as miner:
        miner.push(stream)
        last = miner.snapshot()
        final = miner.finish(reference=True, exact=True)
    assert [s["top"] for s in last["sizes"]] == [s["stream"] for s in whole["sizes"]]
    final, whole = timeless(final), timeless(whole)
    assert final["sizes"] == whole["sizes"]
    assert final["reference"] == whole["reference"]
    assert final["stream"] == whole["stream"]
    # The run was told numTrans; the miner counts what was pushed, the unfinished batch included.
    assert final["parameters"]["noOfTransRead"] == len(stream)
    expected = dict(whole["parameters"], numTrans=len(stream), noOfTransRead=len(stream), dataFile="",
                    treeFile="", outFile="", minSupport=0.0, decreaseRate=0.0)
    assert final["parameters"] == expected


@pytest.fixture(scope="module")
def mushroom(binary, source_dir, tmp_path_factory):
    lines = (source_dir / "examples" / "mushroom.txt").read_text().split("\n")
    stream = [[int(x) for x in line.split()[1:]] for line in lines if line.strip()]
    finite = FiniteRuns(binary, tmp_path_factory.mktemp("mushroom"), stream, K=10, sizes=4, num_item=119, D=5,
                        sigma=0.1, R=800, window=4)
    return stream, {b: finite.record(b) for b in range(1, 11)}


@pytest.mark.parametrize("mode,threads", [("one transaction", 1), ("one batch", 0), ("many at a time", 4)])
def test_mushroom_snapshots_equal_finite_runs(mushroom, mode, threads):
    stream, runs = mushroom
    stream = stream[: 10 * 800 + 100]
    with skarnel.StreamMiner(k=10, sizes=4, batch=800, window=4, sigma=0.1, d=5, num_items=119,
                             threads=threads) as miner:
        taken = snapshots_by_batch(miner, pushes(stream, mode, 800, seed=7))
    assert_same_as_runs(taken, runs, 10)


def stream_command_lines(binary, folder, stream, settings, fmt):
    """What `skarnel stream` writes for `stream` (given in `fmt`, own or csv) with the miner's settings."""
    if fmt == "own":
        text = "".join(f"{len(t)} " + " ".join(map(str, t)) + "\n" for t in stream)
    else:
        text = "".join(",".join(map(str, t)) + "\n" for t in stream)
    data = folder / f"stream.{fmt}"
    data.write_text(text)
    sets = {"K": settings["k"], "expectedK": settings["sizes"], "R": settings["batch"], "noOfBatch": settings["window"],
            "sigma": settings["sigma"], "D": settings["d"], "numItem": settings["num_items"]}
    args = [binary, "stream", "--data", str(data), "--format", fmt, "-j", str(settings["threads"])]
    for name, value in sets.items():
        args += ["--set", f"{name}={value}"]
    done = subprocess.run(args, capture_output=True, text=True, check=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


def without_rates(snapshot):
    return {k: v for k, v in snapshot.items() if k not in ("transactions_per_s", "peak_memory_bytes")}


@pytest.mark.parametrize("fmt", ["own", "csv"])
def test_random_stream_snapshots_equal_the_stream_command(random_case, binary, tmp_path, fmt):
    stream, _, settings, batches, _ = random_case
    if fmt == "csv":  # names: the words of the ids, in order of appearance
        stream = [[f"item {i}" for i in t] for t in stream]
    lines = stream_command_lines(binary, tmp_path, stream, settings, fmt)
    assert lines[-1] == {"end": "input", "batches": batches, "transactions": len(stream),
                         "dropped": len(stream) - batches * settings["batch"]}
    with skarnel.StreamMiner(**settings) as miner:
        taken = snapshots_by_batch(miner, pushes(stream, "many at a time", settings["batch"], seed=3))
    assert [without_rates(line) for line in lines[:-1]] == [without_rates(taken[b]) for b in range(1, batches + 1)]
