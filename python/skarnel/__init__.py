"""Mine the most frequent itemsets of a transaction stream under a sliding window.

The package binds the stream miner of the `skarnel` program:

- ``StreamMiner``: push transactions (lists of item ids or names) as they come;
  read the current top K of every itemset size at any time; finish with the
  final results, compared with a reference run on the final window.
- ``run(config, data, **settings)``: the program's configured run
  (``skarnel run``), returning its record (what ``skarnel run --json`` writes).
- ``read_record(path)``: a record written by ``skarnel run --json``.

Every failure raises ``skarnel.Error`` (a ``ValueError``) with the program's
one-line message.
"""

import json

from . import _core

__all__ = ["Error", "StreamMiner", "run", "read_record", "DEFAULT_NUM_ITEMS"]

Error = _core.Error
Error.__module__ = "skarnel"
Error.__doc__ = """A failure of the miner or of a run, with the program's one-line message.

A subclass of ValueError. A push of bad transactions leaves the miner as it
was; a failure while mining stops it, and every later call raises an Error
that says so."""

#: The cap on ids (ids below it) or on distinct names when num_items is None.
DEFAULT_NUM_ITEMS = _core.DEFAULT_NUM_ITEMS


class StreamMiner:
    """The stream miner: transactions pushed in, the current top K out.

    StreamMiner(k=10, sizes=3, batch=1000, window=4, sigma=0.1, d=5,
                num_items=None, threads=0)

    k          itemsets wanted per size (the K most frequent, ties at the K-th
               count included)
    sizes      itemset sizes kept: 1..sizes
    batch      transactions per batch (R); every complete batch is mined and
               applied to the window
    window     window length in batches
    sigma      confidence parameter of the error bounds, above 0 and below 2;
               held in single precision, as a configuration file holds it
    d          additional depth: k + d itemsets are tracked per size
    num_items  items are ids 0..num_items-1, or at most num_items distinct
               names. None: 1,000,000 (DEFAULT_NUM_ITEMS), checked on every
               push. Give the number the data holds: when a batch is too
               small for the error bounds to keep any size-1 itemset (e.g.
               batch 5 with sigma 0.1), every declared item becomes a
               candidate, and memory then follows num_items.
    threads    threads that mine batches ahead of the window; 0: one per
               core. The results are the same for every count.

    The error bounds assume the longest transaction of the first batch.

    A snapshot after b batches equals the stream result of the program's run
    (``skarnel run``) over the same b batches with the same values.

    Use one miner per stream; it is a context manager whose end closes it
    (stops its threads and frees its memory):

        with skarnel.StreamMiner(k=5, batch=500) as miner:
            miner.push(baskets)
            print(miner.top_frame())

    Every failure raises skarnel.Error with the engine's message.
    """

    def __init__(self, k=10, sizes=3, batch=1000, window=4, sigma=0.1, d=5, num_items=None, threads=0):
        """Makes the miner and starts its threads; raises Error naming the first value out of its range."""
        self._core = _core.Miner(k, sizes, batch, window, sigma, d, num_items, threads)

    def push(self, transactions):
        """Append transactions to the stream.

        `transactions` is an iterable of transactions (a list, a generator, a
        2-D numpy array of ints, ...); each transaction is an iterable of item
        ids (ints in 0..num_items-1, no id twice) or of item names (strs,
        numbered 0, 1, 2, ... in the order they first appear; a name given
        twice in a transaction is kept once). The first item pushed decides
        whether the stream holds ids or names. Every batch the push completes
        is mined; the GIL is released meanwhile, so other Python threads run.

        The push is checked whole first: a bad transaction raises
        skarnel.Error naming it ("stream: transaction 17: item 200 outside
        0..118"), and none of the push is taken, nor any name it brought.
        """
        self._core.push(transactions)

    def snapshot(self):
        """The stream result as of the last complete batch, as a dict.

        Waits for the batches pushed so far to be applied, then returns

            {"batch": batches applied, "transactions": their transactions,
             "window": {"first": stream index of the window's first
                        transaction, "count": transactions in the window},
             "transactions_per_s": applied transactions per wall second
                                   since the miner was made,
             "peak_memory_bytes": of the process,
             "sizes": [{"size": s, "n0": entries the size holds before it is
                        pruned, "entries_stored": entries stored,
                        "top": [{"items": [ids ascending],
                                 "names": [...] (a stream of names only),
                                 "count": count over the window}, ...]}, ...]}

        the shape of a line of `skarnel stream`. "top" holds the K largest
        counts with ties, in the order the program prints its stream result.
        """
        return self._core.snapshot()

    def top(self, size):
        """The current top K of itemsets of `size` items: a list of (items, count).

        items is a tuple of names for a stream of names, of ids ascending
        otherwise; count is over the window. In snapshot order.
        """
        sizes = self.snapshot()["sizes"]
        if isinstance(size, bool) or not isinstance(size, int) or not 1 <= size <= len(sizes):
            raise Error(f"stream miner: size {size!r} outside 1..{len(sizes)}")
        key = "names" if self._core.item_kind == "names" else "items"
        return [(tuple(entry[key]), entry["count"]) for entry in sizes[size - 1]["top"]]

    def top_frame(self):
        """The current top K of every size as a pandas DataFrame.

        One row per itemset, in snapshot order; columns: size, rank (1 for the
        first itemset of its size, in snapshot order), items (a tuple of ids),
        names (a tuple of names, or None for a stream of ids), count (over the
        window) and support (count / transactions in the window; NaN before
        the first batch). Raises ImportError when pandas is not installed.
        """
        try:
            import pandas
        except ImportError as missing:
            raise ImportError(
                "StreamMiner.top_frame needs pandas, which is not installed "
                "(Debian: apt-get install python3-pandas); snapshot() gives the same as a dict"
            ) from missing
        snap = self.snapshot()
        window = snap["window"]["count"]
        rows = []
        for part in snap["sizes"]:
            for rank, entry in enumerate(part["top"], start=1):
                names = tuple(entry["names"]) if "names" in entry else None
                support = entry["count"] / window if window > 0 else float("nan")
                rows.append((part["size"], rank, tuple(entry["items"]), names, entry["count"], support))
        return pandas.DataFrame(rows, columns=["size", "rank", "items", "names", "count", "support"])

    def finish(self, reference=True, exact=False):
        """End the stream and return the final results as a dict of the run record's shape.

        The batches pushed are applied; the unfinished batch is dropped
        (``record["parameters"]["noOfTransRead"]`` counts every pushed
        transaction, ``record["stream"]["transactions"]`` the applied ones).
        With `reference`, the miner is run with K on the final window and
        every size reports its false positives and negatives against it; with
        `exact`, every size also gets the true top K of the final window
        ("exact"), as ``skarnel run --json --exact`` gives. "parameters"
        shows the miner's values (numTrans and noOfTransRead: the
        transactions pushed; maxTransSize: the longest transaction of the
        first batch); "data" names no file. After it pushing raises
        skarnel.Error; snapshot() still answers.
        """
        return self._core.finish(bool(reference), bool(exact))

    def close(self):
        """Stop the miner's threads and free its memory; every later call raises skarnel.Error."""
        self._core.close()

    @property
    def num_items(self):
        """The cap on ids or names: num_items as given, or DEFAULT_NUM_ITEMS."""
        return self._core.num_items

    def __enter__(self):
        """The miner itself."""
        return self

    def __exit__(self, *exc_info):
        """Closes the miner; an exception raised inside the block travels on."""
        self.close()
        return False


def _setting_text(name, value):
    """The --set text NAME=VALUE of one keyword of run(); raises Error for a value of another kind."""
    if isinstance(value, bool) or not isinstance(value, (int, float, str)):
        raise Error(f"skarnel.run: {name}={value!r}: a value is an int, a float or a str")
    return f"{name}={value}"


def run(config=None, data=None, *, out_dir=None, items=None, no_items=False, exact=False, threads=0, log=None,
        **settings):
    """The program's configured run; returns its record as a dict.

    The same as ``skarnel run -c CONFIG --data DATA --set NAME=VALUE ...
    --json FILE``, with the record (what FILE would hold) returned:

    config     the configuration file; None: configSample.txt in the working
               directory. Relative file names in it are read from its folder.
    data       the transaction file in place of the configuration's dataFile,
               taken as given; "-" reads standard input
    out_dir    the folder for debug.txt, time.txt and outFile, which the run
               writes as the program does; None: the working directory
    items      the item names' file (default: items.txt beside config, when
               present); no_items=True runs without names
    exact      also find the true top K of the final window (``--exact``)
    threads    threads that mine batches ahead; 0: one per core
    log        a file for what the program prints; None: nothing is printed
    settings   NAME=VALUE for any configuration token (N, expectedK, numItem,
               numTrans, D, maxTransSize, noOfTransRead, sigma, R,
               noOfBatch, ...), as ``--set`` takes them

        record = skarnel.run("examples/configSample.txt", sigma=0.05, noOfBatch=2)
        record["sizes"][0]["stream"]

    A failure raises skarnel.Error with the program's line (also written to
    `log`); no record is returned.
    """
    texts = [_setting_text(name, value) for name, value in settings.items()]
    return _core.run_record(config, data, texts, out_dir, items, bool(no_items), bool(exact), threads, log)


def read_record(path):
    """A run record written by ``skarnel run --json``, as the dict run() returns.

    Raises skarnel.Error naming `path` when it cannot be read or is not a run
    record.
    """
    try:
        with open(path, encoding="utf-8") as source:
            text = source.read()
    except (OSError, UnicodeDecodeError) as fault:
        reason = fault.strerror if isinstance(fault, OSError) and fault.strerror else str(fault)
        raise Error(f"{path}: cannot be read: {reason}") from None
    try:
        record = json.loads(text)
    except ValueError as fault:
        raise Error(f"{path}: is not a run record: not JSON ({fault})") from None
    if not isinstance(record, dict) or "parameters" not in record or "sizes" not in record:
        raise Error(f"{path}: is not a run record: it has no 'parameters' and 'sizes'")
    return record
