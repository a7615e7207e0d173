"""The program's runs that the module is compared with: a data file and a
configuration written into a folder, `skarnel run --json` on them, and the
figures of a record that differ from run to run."""

import json
import pathlib
import subprocess

TIME_KEYS = ("cpu_user_s", "cpu_system_s", "wall_s", "transactions_per_s")


def write_data(folder, transactions):
    """The transactions in the program's format (length first), as data.txt in `folder`."""
    path = pathlib.Path(folder) / "data.txt"
    path.write_text("".join(f"{len(t)} {' '.join(map(str, t))}\n" for t in transactions))
    return path


def write_config(folder, *, K, sizes, num_item, num_trans, data_file, D, max_trans_size, read, sigma, R, window):
    """A configSample.txt with these values in `folder`."""
    path = pathlib.Path(folder) / "configSample.txt"
    path.write_text(
        f"{K} {sizes} 0.01 {num_item} {num_trans} 0.5\n{data_file} tree.txt out.txt\n"
        f"{D}\n{max_trans_size}\n{read}\n{sigma}\n{R}\n{window}\n"
    )
    return path


def run_json(binary, config, out_dir, *args):
    """`skarnel run -c CONFIG -o OUT_DIR --json OUT_DIR/record.json ARGS`: (record, stdout)."""
    out_dir = pathlib.Path(out_dir)
    out_dir.mkdir(parents=True, exist_ok=True)
    record = out_dir / "record.json"
    done = subprocess.run(
        [binary, "run", "-c", str(config), "-o", str(out_dir), "--json", str(record), "--no-progress", *args],
        capture_output=True,
        text=True,
        check=False,
    )
    assert done.returncode == 0, done.stdout + done.stderr
    return json.loads(record.read_text()), done.stdout


def timeless(record):
    """The record without the figures that change from run to run: times and memory."""
    record = json.loads(json.dumps(record))
    for part in ("stream", "reference"):
        for key in TIME_KEYS:
            record[part].pop(key, None)
    record.pop("peak_memory_bytes", None)
    return record


class FiniteRuns:
    """The program's runs over the first b batches of a stream, b = 1.. batches."""

    def __init__(self, binary, folder, transactions, *, K, sizes, num_item, D, sigma, R, window):
        self.binary = binary
        self.folder = pathlib.Path(folder)
        self.values = dict(K=K, sizes=sizes, num_item=num_item, D=D, sigma=sigma, R=R, window=window)
        self.count = len(transactions)
        self.data = write_data(self.folder, transactions)
        # What the miner takes: the longest transaction of the first batch.
        self.max_trans_size = max(len(t) for t in transactions[:R])

    def record(self, batches, *args):
        """The record of the run over the first `batches` batches."""
        folder = self.folder / f"run{batches}"
        folder.mkdir(exist_ok=True)
        v = self.values
        config = write_config(
            folder,
            K=v["K"],
            sizes=v["sizes"],
            num_item=v["num_item"],
            num_trans=self.count,
            data_file=self.data,
            D=v["D"],
            max_trans_size=self.max_trans_size,
            read=batches * v["R"],
            sigma=v["sigma"],
            R=v["R"],
            window=v["window"],
        )
        return run_json(self.binary, config, folder, "-j", "1", *args)[0]
