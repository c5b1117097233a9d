"""The GIL is released while fitting, and Ctrl-C stops a long fit."""
import os
import signal
import subprocess
import sys
import threading
import time

import btm
from conftest import BTM_SYNTH, run


def test_python_code_runs_while_another_thread_fits(planted):
    _, docs = planted
    count = [0]
    seen = {}

    def work():
        seen["before"] = count[0]
        seen["model"] = btm.BTM(n_topics=6, n_iter=60, seed=1, n_threads=1).fit(docs)
        seen["after"] = count[0]

    t = threading.Thread(target=work)
    t.start()
    # The main thread counts while the other one fits. Were the GIL held
    # through the fit, the count could only move in the moments the input is
    # read (a few thread switches of 5 ms); the fit takes a second or so.
    while t.is_alive():
        count[0] += 1
    t.join()
    assert seen["model"].n_iter_ == 60
    assert seen["after"] - seen["before"] > 1000000


# The child turns Ctrl-C into KeyboardInterrupt whatever it inherited: a
# run started in the background of a shell has SIGINT ignored, and Python
# then leaves it so.
LONG_FIT = r"""
import signal, sys, btm
signal.signal(signal.SIGINT, signal.default_int_handler)
docs = [[int(t) for t in line.split()] for line in open(sys.argv[1])]
print("fitting", flush=True)
try:
    btm.BTM(n_topics=50, n_iter=100000, seed=1, n_threads=int(sys.argv[2])).fit(docs)
except KeyboardInterrupt:
    print("interrupted", flush=True)
    raise
print("finished", flush=True)
"""


def test_ctrl_c_stops_a_long_fit(tmp_path):
    # Long documents: a single sweep takes a good part of a second, so the
    # fit has to stop inside one.
    corpus = tmp_path / "long.ids"
    run(BTM_SYNTH, "--docs", 20000, "--vocab", 2000, "--topics", 20, "--min-len", 30,
        "--max-len", 40, "--seed", 3, "--output", corpus)
    for threads in (1, 3):
        p = subprocess.Popen([sys.executable, "-c", LONG_FIT, str(corpus), str(threads)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             env=dict(os.environ))
        assert p.stdout.readline() == "fitting\n"
        time.sleep(1.5)  # well into the sweeps
        assert p.poll() is None
        sent = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=30)
        waited = time.monotonic() - sent
        assert "interrupted" in out and "finished" not in out
        assert "KeyboardInterrupt" in err
        assert p.returncode != 0
        assert waited < 5, "the fit went on for %.1f s after the interrupt" % waited
        print("threads %d: stopped %.2f s after the interrupt" % (threads, waited))


def test_the_default_thread_count_is_the_cpu_set(tmp_path):
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 3:
        import pytest
        pytest.skip("fewer than three CPUs: no smaller set to run on")
    code = ("import os, btm; os.sched_setaffinity(0, %r); "
            "m = btm.BTM(n_topics=2, n_iter=2, seed=1).fit([[0, 1, 2], [1, 2, 0]]); "
            "m.save(%r); print(btm.BTM.load(%r).n_threads)") % (set(cpus[:2]), str(tmp_path / "m"),
                                                                 str(tmp_path / "m"))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ)
    assert out.returncode == 0, out.stderr
    assert out.stdout.split() == ["2"]
