"""The README's notebook-style example runs as written and prints what the
README shows."""

import re
import subprocess
import sys


def test_the_readme_example_prints_what_the_readme_shows(source_dir, tmp_path):
    text = (source_dir / "README.md").read_text()
    part = text[text.index("A notebook-style example") :]
    csv, code, shown = re.findall(r"```(?:csv|python|)\n(.*?)```", part, flags=re.S)[:3]
    (tmp_path / "baskets.csv").write_text(csv)
    done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                          env={"PYTHONPATH": ":".join(p for p in sys.path if p)}, check=False)
    assert done.returncode == 0, done.stderr
    assert done.stdout == shown
