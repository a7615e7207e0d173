"""skarnel.run is `skarnel run --json`: the same record (times and memory
aside), nothing printed unless a log is asked for, the program's line on a
failure; read_record reads what --json wrote."""

import json
import re
import shutil

import pytest

import skarnel
from runs import run_json, timeless


@pytest.fixture()
def example(source_dir, tmp_path):
    """The shipped example (mushroom), copied into a folder of its own."""
    for name in ("configSample.txt", "mushroom.txt"):
        shutil.copy(source_dir / "examples" / name, tmp_path / name)
    return tmp_path / "configSample.txt"


def masked_times(text):
    return re.sub(r"(User|System) time : \S+", r"\1 time : X", text)


@pytest.mark.parametrize(
    "settings,args",
    [
        ({}, []),
        ({"sigma": 0.05, "noOfBatch": 2}, ["--set", "sigma=0.05", "--set", "noOfBatch=2"]),
        ({"exact": True, "R": 1000, "noOfTransRead": 6000}, ["--exact", "--set", "R=1000", "--set", "noOfTransRead=6000"]),
    ],
    ids=["as configured", "settings", "exact"],
)
def test_run_returns_the_record_of_skarnel_run_json(binary, example, tmp_path, capfd, settings, args):
    out = tmp_path / "out"
    expected, printed = run_json(binary, example, out, *args)
    written = {name: masked_times((out / name).read_text()) for name in ("debug.txt", "time.txt")}
    capfd.readouterr()
    record = skarnel.run(str(example), out_dir=str(out), log=str(tmp_path / "log.txt"), **settings)
    assert capfd.readouterr() == ("", "")
    assert timeless(record) == timeless(expected)
    assert list(record) == list(expected)  # the keys in the same order
    assert masked_times((tmp_path / "log.txt").read_text()) == masked_times(printed)
    for name, text in written.items():
        assert masked_times((out / name).read_text()) == text, name


def test_run_prints_nothing_without_a_log(example, tmp_path, capfd):
    record = skarnel.run(str(example), data=str(example.parent / "mushroom.txt"), out_dir=str(tmp_path / "o"), threads=1)
    assert record["data"]["file"].endswith("mushroom.txt")
    assert capfd.readouterr() == ("", "")


@pytest.mark.parametrize(
    "call,message",
    [
        (lambda d: skarnel.run(str(d / "none.txt")), "Can't open config. file, {d}/none.txt."),
        (lambda d: skarnel.run(str(d / "configSample.txt"), R=0, out_dir=str(d)),
         "--set: R must be at least 1, got 0"),
        (lambda d: skarnel.run(str(d / "configSample.txt"), sigm=0.1), "skarnel.run: unknown name 'sigm'"),
        (lambda d: skarnel.run(str(d / "configSample.txt"), R=[1]), "skarnel.run: R=[1]: a value is"),
        (lambda d: skarnel.run(str(d / "configSample.txt"), data=str(d / "missing.txt"), out_dir=str(d)),
         "File {d}/missing.txt cannot be opened!"),
    ],
    ids=["no config", "bad value", "unknown name", "not a value", "no data"],
)
def test_a_failed_run_raises_the_programs_line(example, call, message):
    with pytest.raises(skarnel.Error) as raised:
        call(example.parent)
    assert str(raised.value).startswith(message.format(d=example.parent))
    assert "\n" not in str(raised.value)
    assert isinstance(raised.value, ValueError)


def test_a_failed_run_writes_its_line_to_the_log(example, tmp_path):
    log = tmp_path / "log.txt"
    with pytest.raises(skarnel.Error):
        skarnel.run(str(example), N=200, log=str(log))
    assert log.read_text() == "Reading the config...\nN > numItem\n"


def test_read_record_reads_what_json_wrote(binary, example, tmp_path):
    expected, _ = run_json(binary, example, tmp_path)
    assert skarnel.read_record(str(tmp_path / "record.json")) == expected


@pytest.mark.parametrize(
    "text,message",
    [(None, "cannot be read: No such file or directory"), ("{", "is not a run record: not JSON"),
     ('{"sizes": []}', "is not a run record: it has no 'parameters'"), ("[1]", "is not a run record")],
    ids=["missing", "not json", "no parameters", "a list"],
)
def test_read_record_names_the_file_and_the_fault(tmp_path, text, message):
    path = tmp_path / "r.json"
    if text is not None:
        path.write_text(text)
    with pytest.raises(skarnel.Error, match=re.escape(f"{path}: {message}")):
        skarnel.read_record(str(path))
