"""Shared fixtures: the built programs and generated corpora.

The programs come from the environment (CTest sets BTM_CLI, BTM_SYNTH and
BTM_SAMPLE_TEXT), else from the build folder beside the sources.
"""
import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(__file__).resolve().parents[2] / "build"


def program(env_name, name):
    return os.environ.get(env_name) or str(BUILD / name)


BTM_CLI = program("BTM_CLI", "btm-cli")
BTM_SYNTH = program("BTM_SYNTH", "btm-synth")
BTM_SAMPLE_TEXT = program("BTM_SAMPLE_TEXT", "btm-sample-text")


def run(*args, **kwargs):
    """Runs a program; its standard output, or a failure showing standard error."""
    r = subprocess.run([str(a) for a in args], capture_output=True, text=True, **kwargs)
    assert r.returncode == 0, "%s failed (%d): %s" % (args[0], r.returncode, r.stderr)
    return r.stdout


def read_ids(path):
    """A corpus of word ids, one list per line."""
    with open(path) as f:
        return [[int(t) for t in line.split()] for line in f]


@pytest.fixture(scope="session")
def sample_text(tmp_path_factory):
    """1500 generated short texts on seven themes, one per line, and their path."""
    path = tmp_path_factory.mktemp("text") / "sample.txt"
    run(BTM_SAMPLE_TEXT, "--docs", 1500, "--seed", 5, "--output", path)
    with open(path, encoding="utf-8") as f:
        return path, f.read().splitlines()


@pytest.fixture(scope="session")
def themes():
    """The sample texts' themes: name -> their words."""
    out = run(BTM_SAMPLE_TEXT, "--list-themes")
    return {name: set(words.split()) for name, words in
            (line.split("\t") for line in out.splitlines())}


@pytest.fixture(scope="session")
def planted(tmp_path_factory):
    """A corpus of ids planted from 6 topics over 300 words (topic t owns the
    words t, t + 6, t + 12, ...), and its path."""
    path = tmp_path_factory.mktemp("planted") / "planted.ids"
    run(BTM_SYNTH, "--docs", 2000, "--vocab", 300, "--topics", 6, "--min-len", 3,
        "--max-len", 14, "--noise", 0.05, "--seed", 9, "--output", path)
    return path, read_ids(path)
