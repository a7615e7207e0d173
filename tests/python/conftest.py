"""Finds the build: the package in <build>/python and what build_info.json says
of the program and the data sets. The build is SKARNEL_BUILD_DIR, or build/ in
the repository."""

import json
import os
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("SKARNEL_BUILD_DIR", ROOT / "build"))
INFO_FILE = BUILD / "python" / "build_info.json"
if not INFO_FILE.is_file():
    raise pytest.UsageError(
        f"{INFO_FILE} is missing: build the project with pybind11 installed first, "
        "or set SKARNEL_BUILD_DIR to the build folder"
    )
INFO = json.loads(INFO_FILE.read_text())
sys.path.insert(0, str(BUILD / "python"))


@pytest.fixture(scope="session")
def binary():
    """The skarnel program of this build."""
    return INFO["binary"]


@pytest.fixture(scope="session")
def source_dir():
    """The repository the build was made from."""
    return pathlib.Path(INFO["source_dir"])
