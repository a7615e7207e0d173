"""What a push takes: ids or names from lists, tuples, generators and numpy
arrays; a bad push raises skarnel.Error with the line the engine gives and
takes nothing; a finished or closed miner says so."""

import random

import numpy
import pytest

import skarnel


def small_miner(**settings):
    values = dict(k=3, sizes=2, batch=20, window=2, num_items=12, threads=1)
    values.update(settings)
    return skarnel.StreamMiner(**values)


def baskets(seed, count, num_item=12):
    rnd = random.Random(seed)
    return [rnd.sample(range(num_item), rnd.randint(1, 5)) for _ in range(count)]


def test_numpy_arrays_lists_tuples_and_generators_give_the_same_snapshot():
    stream = baskets(1, 70)
    square = [t[:1] + [x for x in range(12) if x not in t][:2] for t in stream]  # three distinct ids each
    forms = {
        "lists": stream,
        "tuples": tuple(tuple(t) for t in stream),
        "generators": (iter(t) for t in stream),
        "numpy rows": [numpy.array(t, dtype=numpy.int64) for t in stream],
        "numpy uint8 rows": [numpy.array(t, dtype=numpy.uint8) for t in stream],
        "numpy ints in lists": [[numpy.int32(x) for x in t] for t in stream],
    }
    snaps = {}
    for name, form in forms.items():
        with small_miner() as miner:
            miner.push(form)
            snaps[name] = miner.snapshot()["sizes"]
    assert all(s == snaps["lists"] for s in snaps.values()), [n for n, s in snaps.items() if s != snaps["lists"]]
    with small_miner() as a, small_miner() as b:
        a.push(numpy.array(square))
        b.push(square)
        assert a.snapshot()["sizes"] == b.snapshot()["sizes"]


def test_names_in_names_out():
    # Names are numbered as they first appear; a name twice in a transaction counts once.
    words = ["bread", "milk", "eggs", "beer", "jam", "tea"]
    rnd = random.Random(3)
    named = [rnd.sample(words, rnd.randint(1, 4)) for _ in range(60)]
    order = list(dict.fromkeys(w for t in named for w in t))
    ids = [[order.index(w) for w in t] for t in named]
    with small_miner(num_items=None) as by_name, small_miner() as by_id:
        by_name.push([t + t[:1] for t in named])
        by_id.push(ids)
        snap_names, snap_ids = by_name.snapshot(), by_id.snapshot()
        for with_names, without in zip(snap_names["sizes"], snap_ids["sizes"], strict=True):
            assert [{k: e[k] for k in ("items", "count")} for e in with_names["top"]] == without["top"]
            assert all(e["names"] == [order[i] for i in e["items"]] for e in with_names["top"])
            assert all("names" not in e for e in without["top"])
        assert by_name.top(2) == [(tuple(e["names"]), e["count"]) for e in snap_names["sizes"][1]["top"]]
        assert by_id.top(1) == [(tuple(e["items"]), e["count"]) for e in snap_ids["sizes"][0]["top"]]
        final = by_name.finish()
        assert all("names" in e for e in final["sizes"][0]["stream"] + final["sizes"][0]["reference"])
        assert by_name.num_items == skarnel.DEFAULT_NUM_ITEMS


BAD_PUSHES = [
    # push, the message after "stream: "
    ([[3, 12]], "transaction 40: item 12 outside 0..11"),
    ([[0], [-1]], "transaction 41: item -1 outside 0..11"),
    ([[2 ** 70]], "transaction 40: item 1180591620717411303424 outside 0..11"),
    ([[1, 2, 1]], "transaction 40: item 1 repeated"),
    ([[]], "transaction 40: no items"),
    (7, "push takes an iterable of transactions, not 7"),
    ("abc", "push takes an iterable of transactions, not 'abc'"),
    ([[1], 5], "transaction 41: 5 is not a transaction: give an iterable of items (ints or strs) for each"),
    ([[1], "ab"], "transaction 41: 'ab' is not a transaction"),
    ([[1.5]], "transaction 40: item 1.5 is neither an int (an id) nor a str (a name)"),
    ([[True]], "transaction 40: item True is neither an int"),
    ([[1, "milk"]], "transaction 40: a name among ids: this stream's items are ids (int)"),
    ([list(range(12)) + [0]], "transaction 40: 13 items, but there are only num_items 12"),
    ([numpy.zeros((2, 2), dtype=int)], "transaction 40: a numpy array of 2 dimensions, not one"),
]


@pytest.mark.parametrize("push,message", BAD_PUSHES, ids=[m.split(":")[-1].strip()[:30] for _, m in BAD_PUSHES])
def test_a_bad_push_raises_the_engines_line_and_takes_nothing(push, message):
    stream = baskets(2, 40)
    with small_miner() as miner, small_miner() as untouched:
        miner.push(stream)
        untouched.push(stream)
        with pytest.raises(skarnel.Error) as raised:
            miner.push(push)
        assert str(raised.value).startswith("stream: " + message), str(raised.value)
        more = baskets(4, 30)
        miner.push(more)  # still answering, as if the bad push never came
        untouched.push(more)
        assert miner.snapshot()["sizes"] == untouched.snapshot()["sizes"]


def test_a_push_past_the_cap_of_names_keeps_none_of_its_names():
    with small_miner(num_items=4, k=2) as miner:
        miner.push([["a", "b"], ["c"]])
        with pytest.raises(skarnel.Error, match=r"^stream: transaction 3: item 'e' would be name number 5, past "
                                                r"num_items 4; give a larger num_items$"):
            miner.push([["d"], ["e", "f"]])
        with pytest.raises(skarnel.Error, match="an id among names"):
            miner.push([[1]])
        miner.push([["x"]] * 18)  # the failed push took no name: x is the fourth, id 3
        assert miner.top(1)[0] == (("x",), 18)
        assert miner.snapshot()["sizes"][0]["top"][0] == {"items": [3], "names": ["x"], "count": 18}


def test_the_first_item_decides_ids_or_names_only_once_taken():
    with small_miner(num_items=None) as miner:
        with pytest.raises(skarnel.Error):
            miner.push([["a"], [2 ** 40]])
        miner.push([[5, 6]])  # the failed push fixed nothing
        with pytest.raises(skarnel.Error, match="a name among ids"):
            miner.push([["a"]])


def test_an_error_raised_by_the_iteration_itself_travels_on():
    def broken():
        yield [1, 2]
        raise KeyError("source gone")

    with small_miner() as miner:
        with pytest.raises(KeyError):
            miner.push(broken())
        assert miner.snapshot()["batch"] == 0
        miner.push(baskets(5, 20))
        assert miner.snapshot()["transactions"] == 20


def test_a_finished_or_closed_miner_says_so():
    miner = small_miner()
    miner.push(baskets(6, 50))
    final = miner.finish(reference=False)
    assert final["reference"]["count"] == 0 and all(s["reference"] == [] for s in final["sizes"])
    with pytest.raises(skarnel.Error, match="^stream miner: the stream was finished; make a new miner for another$"):
        miner.push([[1]])
    assert miner.snapshot()["batch"] == 2  # snapshots still answer
    with pytest.raises(skarnel.Error, match="stream was finished"):
        miner.finish()
    with small_miner() as closed:
        pass
    for call in (lambda: closed.push([[1]]), closed.snapshot, closed.finish, lambda: closed.top(1)):
        with pytest.raises(skarnel.Error, match="^stream miner: it was closed; make a new miner for another stream$"):
            call()


@pytest.mark.parametrize(
    "settings,message",
    [({"k": 0}, "K must be at least 1"), ({"sigma": 2.5}, "sigma"), ({"k": 20}, "numItem"),
     ({"threads": -1}, "threads"), ({"window": 0}, "noOfBatch")],
)
def test_bad_settings_raise_the_engines_line(settings, message):
    with pytest.raises(skarnel.Error, match=message):
        small_miner(**settings)


def test_top_takes_a_size_of_the_miner():
    with small_miner() as miner:
        for size in (0, 3, "1", True):
            with pytest.raises(skarnel.Error, match="outside 1..2"):
                miner.top(size)
