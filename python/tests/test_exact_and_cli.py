"""Exactness against btm-cli train, and models moving between Python and btm-cli."""
import json
import math
import pathlib

import numpy as np
import pytest

import btm
from conftest import BTM_CLI, read_ids, run


def g(v):
    """A value as the model files write it (printf's %g, which shows a nan's sign)."""
    if math.isnan(v):
        return "-nan" if math.copysign(1.0, v) < 0 else "nan"
    return "%g" % v


def pz_text(model):
    return "".join(g(v) + " " for v in model.topic_prior_)


def pw_z_text(model):
    return "".join("".join(g(v) + " " for v in row) + "\n" for row in model.topic_word_)


def parse_rows(path):
    with open(path) as f:
        return [[float(t) for t in line.split()] for line in f]


@pytest.mark.parametrize("sampler,threads", [("exact", 1), ("exact", 3), ("mh", 1), ("mh", 3)])
def test_fit_on_ids_is_btm_cli_train_exactly(planted, tmp_path, sampler, threads):
    path, docs = planted
    K, n_iter, seed = 6, 25, 4242
    run(BTM_CLI, "train", "--corpus", path, "--model-dir", tmp_path / "cli", "--topics", K,
        "--vocab-size", 300, "--alpha", 1, "--beta", 0.05, "--iterations", n_iter, "--seed", seed,
        "--threads", threads, "--sampler", sampler, "--mh-steps", 3, "--quiet")
    m = btm.BTM(n_topics=K, alpha=1.0, beta=0.05, n_iter=n_iter, seed=seed, n_threads=threads,
                sampler=sampler, mh_steps=3)
    m.fit(docs, vocab_size=300)
    cli_pz = (tmp_path / "cli" / "k6.pz").read_text()
    cli_pw_z = (tmp_path / "cli" / "k6.pw_z").read_text()
    # The arrays, formatted as the files are, are the files' text...
    assert pz_text(m) == cli_pz
    assert pw_z_text(m) == cli_pw_z
    # ...and saved, the same bytes.
    m.save(tmp_path / "py")
    assert (tmp_path / "py" / "k6.pz").read_text() == cli_pz
    assert (tmp_path / "py" / "k6.pw_z").read_text() == cli_pw_z
    meta = json.loads((tmp_path / "cli" / "model.json").read_text())
    assert m.log_likelihood_[-1] == pytest.approx(meta["log_likelihood_per_term"], abs=1e-12)
    assert m.seed_ == seed and m.n_iter_ == n_iter
    # The sampler goes with the model, both ways.
    saved = json.loads((tmp_path / "py" / "model.json").read_text())
    assert saved["sampler"] == sampler and meta["sampler"] == sampler
    loaded = btm.BTM.load(tmp_path / "cli")
    assert loaded.sampler == sampler and (sampler == "exact" or loaded.mh_steps == 3)


def test_a_different_seed_gives_another_model(planted):
    _, docs = planted
    a = btm.BTM(n_topics=6, n_iter=5, seed=1, n_threads=1).fit(docs, vocab_size=300)
    b = btm.BTM(n_topics=6, n_iter=5, seed=2, n_threads=1).fit(docs, vocab_size=300)
    c = btm.BTM(n_topics=6, n_iter=5, seed=1, n_threads=1).fit(docs, vocab_size=300)
    assert not np.array_equal(a.topic_word_, b.topic_word_)
    assert np.array_equal(a.topic_word_, c.topic_word_)


def test_text_fit_is_btm_cli_index_and_train_exactly(sample_text, tmp_path):
    """Strings go through index's tokenizer, stop words and vocabulary rules."""
    path, texts = sample_text
    opts = dict(min_count=3, min_df=2, max_df=0.5, max_vocab=200)
    run(BTM_CLI, "index", "--input", path, "--corpus", tmp_path / "c.ids", "--vocab-out",
        tmp_path / "c.vocab", "--min-count", 3, "--min-df", 2, "--max-df", "0.5", "--max-vocab", 200,
        "--quiet")
    run(BTM_CLI, "train", "--corpus", tmp_path / "c.ids", "--vocab", tmp_path / "c.vocab",
        "--model-dir", tmp_path / "cli", "--topics", 7, "--iterations", 20, "--seed", 3,
        "--threads", 1, "--quiet")
    m = btm.BTM(n_topics=7, n_iter=20, seed=3, n_threads=1).fit(texts, **opts)
    m.save(tmp_path / "py")
    for name in ("vocab.txt", "k7.pz", "k7.pw_z"):
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), name
    words = [line.split("\t")[1] for line in (tmp_path / "c.vocab").read_text().splitlines()]
    assert m.vocabulary_ == words
    # Token lists of the kept words build the same vocabulary and model.
    ids = read_ids(tmp_path / "c.ids")
    tokens = [[words[i] for i in doc] for doc in ids]
    t = btm.BTM(n_topics=7, n_iter=20, seed=3, n_threads=1).fit(tokens, no_default_stopwords=True)
    assert t.vocabulary_ == words
    assert np.array_equal(t.topic_word_, m.topic_word_)
    # The tokenizer's settings are recorded for text, not for token lists.
    assert json.loads((tmp_path / "py" / "model.json").read_text())["tokenizer"]["min_df"] == 2


def test_a_python_model_opens_in_btm_cli(sample_text, tmp_path):
    path, texts = sample_text
    m = btm.BTM(n_topics=7, n_iter=30, seed=11).fit(texts, min_count=3)
    m.save(tmp_path / "model")
    out = json.loads(run(BTM_CLI, "topics", "--model-dir", tmp_path / "model", "--top", 5,
                         "--format", "json"))
    top = m.top_words(5)
    assert len(out["topics"]) == 7
    for t in out["topics"]:
        assert [w["word"] for w in t["words"]] == top[t["topic"]]
        assert g(t["p_z"]) == g(m.topic_prior_[t["topic"]])
    # infer on the ids that index makes of the same text with the model's
    # vocabulary: its lines are the rows of transform by the model as the
    # files hold it.
    run(BTM_CLI, "index", "--input", path, "--corpus", tmp_path / "c.ids", "--vocab",
        tmp_path / "model" / "vocab.txt", "--quiet")
    run(BTM_CLI, "infer", "--model-dir", tmp_path / "model", "--corpus", tmp_path / "c.ids",
        "--output", tmp_path / "pz_d")
    theta = btm.BTM.load(tmp_path / "model").transform(texts)
    lines = (tmp_path / "pz_d").read_text().splitlines()
    assert len(lines) == len(texts)
    assert all(line == "".join(g(v) + " " for v in row) for line, row in zip(lines, theta))


def test_a_btm_cli_model_loads_in_python(sample_text, tmp_path):
    path, texts = sample_text
    run(BTM_CLI, "index", "--input", path, "--corpus", tmp_path / "c.ids", "--vocab-out",
        tmp_path / "c.vocab", "--min-count", 3, "--quiet")
    run(BTM_CLI, "train", "--corpus", tmp_path / "c.ids", "--vocab", tmp_path / "c.vocab",
        "--model-dir", tmp_path / "model", "--topics", 7, "--iterations", 30, "--seed", 8,
        "--window", 12, "--quiet")
    m = btm.BTM.load(tmp_path / "model")
    assert m.get_params()["n_topics"] == 7 and m.window == 12 and m.seed_ == 8 and m.n_iter_ == 30
    assert m.topic_prior_.tolist() == parse_rows(tmp_path / "model" / "k7.pz")[0]
    assert m.topic_word_.tolist() == parse_rows(tmp_path / "model" / "k7.pw_z")
    assert m.vocabulary_ == [l.split("\t")[1] for l in (tmp_path / "c.vocab").read_text().splitlines()]
    meta = json.loads((tmp_path / "model" / "model.json").read_text())
    assert m.log_likelihood_ == [meta["log_likelihood_per_term"]]
    # Its perplexities are evaluate's: per term, and held out per word.
    out = json.loads(run(BTM_CLI, "evaluate", "--model-dir", tmp_path / "model", "--corpus",
                         tmp_path / "c.ids", "--heldout", tmp_path / "c.ids", "--format", "json"))
    assert m.term_perplexity(texts) == pytest.approx(out["perplexity"], rel=1e-12)
    assert m.perplexity(texts) == pytest.approx(out["heldout"]["perplexity"], rel=1e-12)
    assert m.score(texts) == pytest.approx(-math.log(out["heldout"]["perplexity"]), rel=1e-12)
    assert m.coherence(texts, "npmi") == pytest.approx(out["mean_npmi"], rel=1e-12)
    assert m.coherence(texts, "umass") == pytest.approx(out["mean_umass"], rel=1e-12)
    # Saved again from Python, the model files are unchanged.
    m.save(tmp_path / "again")
    for name in ("k7.pz", "k7.pw_z", "vocab.txt"):
        assert (tmp_path / "again" / name).read_bytes() == (tmp_path / "model" / name).read_bytes()


def report_json(path):
    """The data embedded in a report page."""
    page = pathlib.Path(path).read_text(encoding="utf-8")
    start = page.index('<script type="application/json" id="report-data">')
    start = page.index(">", start) + 1
    return json.loads(page[start:page.index("</script>", start)])


def test_the_report_is_btm_clis(sample_text, tmp_path):
    path, texts = sample_text
    btm.BTM(n_topics=7, n_iter=30, random_state=4, min_count=3).fit(texts).save(tmp_path / "model")
    m = btm.BTM.load(tmp_path / "model")
    run(BTM_CLI, "index", "--input", path, "--corpus", tmp_path / "c.ids", "--vocab",
        tmp_path / "model" / "vocab.txt", "--quiet")
    run(BTM_CLI, "report", "--model-dir", tmp_path / "model", "--corpus", tmp_path / "c.ids", "--texts", path,
        "--top", 12, "--docs", 4, "-o", tmp_path / "cli.html")
    m.report(tmp_path / "py.html", texts, top=12, n_docs=4)
    cli, py = report_json(tmp_path / "cli.html"), report_json(tmp_path / "py.html")
    assert py.pop("model") == repr(m) and cli.pop("model") == str(tmp_path / "model")
    assert py == cli
    # The page around the data is the same too.
    strip = lambda p: p.read_text(encoding="utf-8").split('id="report-data">')[0]
    assert strip(tmp_path / "py.html") == strip(tmp_path / "cli.html")
    # Without documents: the words alone.
    m.report(tmp_path / "words.html")
    data = report_json(tmp_path / "words.html")
    assert data["coherence_top"] is None and data["docs_per_topic"] is None
    assert all("docs" not in t and "npmi" not in t for t in data["topics"])


def test_top_documents_are_those_of_topics_docs(sample_text, tmp_path):
    path, texts = sample_text
    btm.BTM(n_topics=7, n_iter=30, random_state=6, min_count=3).fit(texts).save(tmp_path / "model")
    m = btm.BTM.load(tmp_path / "model")
    run(BTM_CLI, "index", "--input", path, "--corpus", tmp_path / "c.ids", "--vocab",
        tmp_path / "model" / "vocab.txt", "--quiet")
    # Texts cut to their first words, so that the floor on known words matters.
    cut = [" ".join(t.split()[:1 + i % 4]) for i, t in enumerate(texts)]
    (tmp_path / "cut.txt").write_text("\n".join(cut) + "\n", encoding="utf-8")
    cases = ((texts, ["--corpus", tmp_path / "c.ids"], None), (cut, ["--input", tmp_path / "cut.txt"], None),
             (cut, ["--input", tmp_path / "cut.txt"], 1), (cut, ["--input", tmp_path / "cut.txt"], 4))
    for docs, source, min_words in cases:
        option = [] if min_words is None else ["--min-words", min_words]
        out = json.loads(run(BTM_CLI, "topics", "--model-dir", tmp_path / "model", "--docs", 5, *source,
                             "--format", "json", *option))
        top = m.top_documents(docs, n=5, **({} if min_words is None else {"min_words": min_words}))
        for t in out["topics"]:
            assert [d["doc"] for d in t["docs"]] == [d for d, _ in top[t["topic"]]]
            assert [d["p"] for d in t["docs"]] == pytest.approx([p for _, p in top[t["topic"]]], rel=1e-5)
