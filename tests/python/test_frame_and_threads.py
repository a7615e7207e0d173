"""top_frame() on pandas, and on a Python without it; the GIL released while
batches are mined; a miner that failed while mining says so on the next call."""

import random
import subprocess
import sys
import textwrap
import threading
import time

import pandas
import pytest

import skarnel


def test_top_frame_lists_the_snapshot_row_by_row():
    rnd = random.Random(8)
    words = [f"w{i}" for i in range(9)]
    with skarnel.StreamMiner(k=3, sizes=3, batch=30, window=2, num_items=9, threads=1) as miner:
        empty = miner.top_frame()
        assert list(empty.columns) == ["size", "rank", "items", "names", "count", "support"] and len(empty) == 0
        miner.push([rnd.sample(words, rnd.randint(1, 4)) for _ in range(75)])
        frame, snap = miner.top_frame(), miner.snapshot()
    assert isinstance(frame, pandas.DataFrame)
    rows = [
        (part["size"], rank, tuple(e["items"]), tuple(e["names"]), e["count"], e["count"] / 60)
        for part in snap["sizes"]
        for rank, e in enumerate(part["top"], start=1)
    ]
    assert list(frame.itertuples(index=False, name=None)) == rows
    assert set(frame["size"]) <= {1, 2, 3} and frame["support"].between(0, 1).all()


def test_top_frame_of_ids_has_no_names():
    with skarnel.StreamMiner(k=2, sizes=1, batch=10, window=1, num_items=5, threads=1) as miner:
        miner.push([[1, 2], [2]] * 5)
        frame = miner.top_frame()
    assert frame["names"].isna().all()
    assert frame[["items", "count", "support"]].values.tolist() == [[(2,), 10, 1.0], [(1,), 5, 0.5]]


def test_top_frame_without_pandas_names_pandas(monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now raises ImportError
    with skarnel.StreamMiner(k=1, sizes=1, batch=5, num_items=3, threads=1) as miner:
        with pytest.raises(ImportError, match="needs pandas, which is not installed"):
            miner.top_frame()
        assert miner.snapshot()["batch"] == 0


def test_another_thread_runs_while_a_large_push_is_mined():
    rnd = random.Random(9)
    stream = [rnd.sample(range(500), 12) for _ in range(120_000)]
    with skarnel.StreamMiner(k=10, sizes=3, batch=20_000, window=3, num_items=500, threads=1) as miner:
        span = {}

        def push():
            span["start"] = time.monotonic()
            miner.push(stream)
            span["end"] = time.monotonic()

        pusher = threading.Thread(target=push)
        ticks = []
        pusher.start()
        while pusher.is_alive():
            ticks.append(time.monotonic())
        pusher.join()
    during = [t for t in ticks if span["start"] <= t <= span["end"]]
    length = span["end"] - span["start"]
    assert length > 0.3, "the push is too short to show anything"
    gaps = [b - a for a, b in zip([span["start"]] + during, during + [span["end"]])]
    # With the GIL held while mining, this thread would stand still for most of the push.
    assert max(gaps) < 0.5 * length, (max(gaps), length)
    assert len(during) > 1000


FAILURE_SCRIPT = textwrap.dedent(
    """
    import random, resource, sys, skarnel
    miner = skarnel.StreamMiner(k=10, sizes=3, batch=4000, window=2, num_items=100, threads=1)
    rnd = random.Random(1)
    stream = [rnd.sample(range(60), 30) for _ in range(4000)]
    status = [line for line in open("/proc/self/status") if line.startswith("VmSize")]
    used = int(status[0].split()[1]) * 1024
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (used + int(sys.argv[1]) * 2**20, hard))
    try:
        miner.push(stream)
        print("taken")
    except skarnel.Error as e:
        print("first:", e)
    resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    for call in (miner.snapshot, lambda: miner.push([[1]]), miner.finish):
        try:
            call()
            print("answered")
        except skarnel.Error as e:
            print("next:", e)
    """
)


def test_a_miner_that_failed_while_mining_says_so():
    # Out of memory, in processes of their own with a little more address space each: the push fails
    # before mining (and the miner answers on), while mining (and it says so from then on), or not at all.
    stopped = ["first: out of memory"] + ["next: stream miner: it stopped after a failure: out of memory"] * 3
    allowed = [stopped, ["first: out of memory"] + ["answered"] * 3, ["taken"] + ["answered"] * 3]
    seen = []
    for extra_mib in (1, 2, 4, 8, 16, 32):
        done = subprocess.run([sys.executable, "-c", FAILURE_SCRIPT, str(extra_mib)], capture_output=True, text=True,
                              timeout=300, env={"PYTHONPATH": ":".join(p for p in sys.path if p)})
        seen.append(done.stdout.splitlines())
        assert seen[-1] in allowed, done.stdout + done.stderr
    assert stopped in seen, seen
