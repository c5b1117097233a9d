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


def report_tune(path):
    """The curve of tune in a report page's data."""
    page = path.read_text(encoding="utf-8")
    start = page.index(">", page.index('<script type="application/json" id="report-data">')) + 1
    return json.loads(page[start:page.index("</script>", start)])["tune"]


def test_report_draws_tunes_frame_and_its_file_alike(planted, tmp_path):
    _, docs = planted
    docs = docs[:600]
    ids = tmp_path / "c.ids"
    ids.write_text("".join(" ".join(map(str, d)) + "\n" for d in docs))
    run(BTM_CLI, "tune", "--corpus", ids, "--topics", "6,2,4", "--iterations", 20, "--seed", 3, "--format", "json",
        "-o", tmp_path / "t.json", "--quiet")
    frame = btm.tune(docs, [6, 2, 4], n_iter=20, random_state=3)
    model = btm.BTM(n_topics=4, n_iter=10, random_state=1).fit(docs)
    model.report(tmp_path / "frame.html", tune=frame)
    model.report(tmp_path / "file.html", tune=tmp_path / "t.json")
    from_frame, from_file = report_tune(tmp_path / "frame.html"), report_tune(tmp_path / "file.html")
    want = json.loads((tmp_path / "t.json").read_text())
    assert from_file["points"] == want["rows"]
    assert [p["topics"] for p in from_frame["points"]] == [6, 2, 4]
    for name in ("heldout_perplexity", "npmi", "diversity", "seconds"):
        assert [p[name] for p in from_frame["points"]] == list(frame[name]), name
    for name in ("heldout_perplexity", "npmi", "diversity"):
        assert [p[name] for p in from_frame["points"]] == pytest.approx([r[name] for r in want["rows"]],
                                                                        rel=1e-12), name
    assert from_frame["pick"] == from_file["pick"] == frame.attrs["pick"]
    assert from_frame["reason"] == from_file["reason"] == frame.attrs["reason"]
    model.report(tmp_path / "none.html")
    assert report_tune(tmp_path / "none.html") is None

    # A file that is not tune's, or a frame without tune's pick: an error
    # naming what is wrong, the page written before left as it was.
    (tmp_path / "table.txt").write_text("topics  heldout_perplexity\n")
    (tmp_path / "r.html").write_text("earlier")
    bare = frame.copy()
    bare.attrs = {}
    for tune, error, message in [
            (tmp_path / "table.txt", ValueError, r"table\.txt: not valid JSON \(at byte 2\)"),
            (str(tmp_path / "missing.json"), ValueError, r"cannot open .*missing\.json"),
            (bare, ValueError, "tune lacks pick, reason"),
            (frame[frame["topics"] != frame.attrs["pick"]], ValueError,
             "tune's pick K=%d is none of its rows' topics" % frame.attrs["pick"]),
            ([6, 2, 4], TypeError, "tune must be the DataFrame of btm.tune"),
    ]:
        with pytest.raises(error, match=message):
            model.report(tmp_path / "r.html", tune=tune)
        assert (tmp_path / "r.html").read_text() == "earlier"
