"""btm.tune: the figures, pick and split of btm-cli tune, as a DataFrame."""
import json

import pandas as pd
import pytest

import btm
from conftest import BTM_CLI, run


def test_tune_gives_the_rows_and_pick_of_btm_cli_tune(planted):
    path, docs = planted
    out = json.loads(run(BTM_CLI, "tune", "--corpus", path, "--topics", "3,6,12", "--iterations", 30, "--seed", 4,
                         "--threads", 2, "--heldout-share", 0.2, "--restarts", 2, "--format", "json", "--quiet"))
    frame = btm.tune(docs, [3, 6, 12], heldout_share=0.2, restarts=2, n_iter=30, random_state=4, n_threads=2)
    assert isinstance(frame, pd.DataFrame)
    assert tuple(frame.columns) == btm.TUNE_COLUMNS
    assert list(frame["topics"]) == [r["topics"] for r in out["rows"]]
    for name in ("heldout_perplexity", "npmi", "diversity"):
        assert list(frame[name]) == pytest.approx([r[name] for r in out["rows"]], rel=1e-12), name
    assert (frame["seconds"] > 0).all()
    assert frame.attrs["pick"] == out["pick"]
    assert frame.attrs["reason"] == out["reason"]
    assert frame.attrs["seed"] == 4
    assert (frame.attrs["train_documents"], frame.attrs["heldout_documents"]) == (
        out["train_documents"], out["heldout_documents"]) == (1600, 400)
    # Too few topics predict the held-out words of 6 planted ones clearly worse.
    assert frame["heldout_perplexity"][0] > 1.2 * frame["heldout_perplexity"][1]


def test_tune_reads_text_with_the_vocabulary_parameters(sample_text):
    _, texts = sample_text
    frame = btm.tune(texts, (4, 7), n_iter=20, seed=3, min_count=3, max_df=0.2)
    assert list(frame["topics"]) == [4, 7]
    assert frame.attrs["pick"] in (4, 7)
    assert frame["heldout_perplexity"].notna().all()
    assert ((frame["diversity"] > 0) & (frame["diversity"] <= 1)).all()


@pytest.mark.parametrize("call, error, message", [
    (lambda d: btm.tune(d, [4, 4], n_iter=2), ValueError, "topics names 4 twice"),
    (lambda d: btm.tune(d, [], n_iter=2), ValueError, "topics holds no number of topics"),
    (lambda d: btm.tune(d, [4], heldout_share=1.0, n_iter=2), ValueError, "heldout_share"),
    (lambda d: btm.tune(d, [4], restarts=0, n_iter=2), ValueError, "restarts must be 1 or more"),
    (lambda d: btm.tune(d, [4], n_topics=4), TypeError, "n_topics"),
    (lambda d: btm.tune(d, [4], n_iterations=4), TypeError, "n_iterations"),
])
def test_tune_names_a_bad_setting(planted, call, error, message):
    _, docs = planted
    with pytest.raises(error, match=message):
        call(docs[:50])
