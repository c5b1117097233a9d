"""Fitting, transforming and the estimator protocol, on every kind of input."""
import subprocess

import numpy as np
import pytest

import btm
from conftest import BTM_CLI


def as_kind(kind, texts, ids):
    """The same small corpus as strings, token lists, id lists or id arrays."""
    if kind == "strings":
        return texts
    if kind == "tokens":
        return [t.lower().split() for t in texts]
    if kind == "ids":
        return ids
    return [np.array(d, dtype=np.int32) for d in ids]


TEXTS = ["apple banana cherry apple", "banana cherry date", "cherry date apple banana",
         "", "date apple"]
IDS = [[0, 1, 2, 0], [1, 2, 3], [2, 3, 0, 1], [], [3, 0]]


@pytest.mark.parametrize("kind", ["strings", "tokens", "ids", "arrays"])
def test_every_input_kind_fits_and_transforms(kind):
    docs = as_kind(kind, TEXTS, IDS)
    m = btm.BTM(n_topics=3, n_iter=10, seed=5, n_threads=2)
    assert m.fit(docs, no_default_stopwords=True) is m if kind in ("strings", "tokens") else \
        m.fit(docs, vocab_size=6) is m
    W = 4 if kind in ("strings", "tokens") else 6
    assert m.topic_word_.shape == (3, W) and m.topic_word_.dtype == np.float64
    assert m.topic_prior_.shape == (3,)
    np.testing.assert_allclose(m.topic_word_.sum(axis=1), 1.0, rtol=1e-12)
    np.testing.assert_allclose(m.topic_prior_.sum(), 1.0, rtol=1e-12)
    if kind in ("strings", "tokens"):
        # ids by descending count, equal counts in byte order
        assert m.vocabulary_ == ["apple", "banana", "cherry", "date"]
    else:
        assert m.vocabulary_ is None
        assert all(type(w) is int for row in m.top_words(2) for w in row)
    theta = m.transform(docs)
    assert theta.shape == (5, 3) and theta.dtype == np.float64
    full = [0, 1, 2, 4]
    np.testing.assert_allclose(theta[full].sum(axis=1), 1.0, rtol=1e-12)
    # An empty document's row is p(z), as in btm-cli infer, and it is told apart.
    assert theta[3].tolist() == m.topic_prior_.tolist()
    assert m.empty_docs_.tolist() == [3]
    assert m.known_words(docs).tolist() == [len(d) for d in IDS]
    assert len(m.top_words(2)) == 3 and all(len(t) == 2 for t in m.top_words(2))
    assert m.n_iter_ == 10 and len(m.log_likelihood_) == 1


def test_strings_and_tokens_of_the_same_words_give_the_same_model():
    a = btm.BTM(n_topics=3, n_iter=15, seed=9, n_threads=1).fit(TEXTS, no_default_stopwords=True)
    b = btm.BTM(n_topics=3, n_iter=15, seed=9, n_threads=1).fit(as_kind("tokens", TEXTS, IDS),
                                                             no_default_stopwords=True)
    # The words' ids by count are apple 0, banana 1, cherry 2, date 3: IDS.
    c = btm.BTM(n_topics=3, n_iter=15, seed=9, n_threads=1).fit(IDS, vocab_size=4)
    assert np.array_equal(a.topic_word_, b.topic_word_)
    assert np.array_equal(a.topic_word_, c.topic_word_)
    np.testing.assert_array_equal(a.transform(TEXTS), c.transform(IDS))


def test_text_goes_through_the_tokenizer_and_the_stop_words(tmp_path):
    docs = ["The C++ compiler, and the Node.js server!", "a compiler for C++ and x86_64",
            "The server of the compiler"]
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs)
    assert set(m.vocabulary_) == {"c++", "compiler", "node.js", "server", "x86_64"}
    stop = tmp_path / "stop.txt"
    stop.write_text("Server\nnode.js\n")
    for stopwords in (str(stop), stop, ["SERVER", "node.js"]):
        m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs, stopwords=stopwords)
        assert set(m.vocabulary_) == {"c++", "compiler", "x86_64"}
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs, stopwords=["server"],
                                                   no_default_stopwords=True)
    assert "the" in m.vocabulary_ and "server" not in m.vocabulary_
    assert btm.BTM(n_topics=2, n_iter=3).fit(docs, min_df=2).vocabulary_ == \
        ["compiler", "c++", "server"]
    assert btm.BTM(n_topics=2, n_iter=3).fit(docs, max_df=2).vocabulary_ == \
        ["c++", "server", "node.js", "x86_64"]
    assert btm.BTM(n_topics=2, n_iter=3).fit(docs, max_df=0.67, max_vocab=1).vocabulary_ == ["c++"]
    assert btm.BTM(n_topics=2, n_iter=3).fit(docs, min_length=4).vocabulary_ == \
        ["compiler", "server", "node.js", "x86_64"]
    # Unknown words are dropped in transform; text of known words only is used.
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs)
    np.testing.assert_array_equal(m.transform(["compiler zebra server"]),
                                  m.transform([["compiler", "server"]]))


def test_the_tokenizer_rule_and_phrases_are_kept_for_new_text(tmp_path):
    docs = ["CAF\u00c9 \u201cMoscow\u201d", "caf\u00e9 Moscow 3.14"]
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs)
    assert sorted(m.vocabulary_) == ["3.14", "caf\u00e9", "moscow"]
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs, numbers=False)
    assert sorted(m.vocabulary_) == ["caf\u00e9", "moscow"]
    m1 = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(docs, tokenizer=1)
    assert sorted(m1.vocabulary_) == ["3.14", "caf\u00c9", "caf\u00e9", "moscow", "\u201cmoscow\u201d"]
    # New text is split by the model's own rule.
    np.testing.assert_array_equal(m1.transform(["CAF\u00c9"]), m1.transform([["caf\u00c9"]]))
    texts = ["real time strategy game", "wheat harvest in the field", "real time stock market"] * 6
    p = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(texts, phrases=True)
    assert "real_time" in p.vocabulary_ and "real" not in p.vocabulary_
    np.testing.assert_array_equal(p.transform(["Real time market"]), p.transform([["real_time", "market"]]))
    # A saved model keeps them (its p(w|z) is written to 6 digits).
    p.save(tmp_path / "m")
    loaded = btm.BTM.load(tmp_path / "m")
    np.testing.assert_allclose(loaded.transform(["Real time market"]), loaded.transform([["real_time", "market"]]))
    np.testing.assert_allclose(loaded.transform(["Real time market"]), p.transform(["Real time market"]), rtol=1e-5)
    with pytest.raises(ValueError, match="tokenizer must be a rule this build has: 1 and 2, not 3"):
        btm.BTM(n_topics=2, n_iter=3).fit(docs, tokenizer=3)


def test_track_likelihood_records_every_iteration_and_rises(planted):
    _, docs = planted
    m = btm.BTM(n_topics=6, alpha=1.0, beta=0.05, n_iter=40, seed=3)
    m.fit(docs, track_likelihood=True)
    ll = m.log_likelihood_
    assert len(ll) == 40
    assert ll[-1] > ll[0] + 0.05 * abs(ll[0])
    plain = btm.BTM(n_topics=6, alpha=1.0, beta=0.05, n_iter=40, seed=3).fit(docs)
    assert plain.log_likelihood_ == [ll[-1]]
    assert np.array_equal(plain.topic_word_, m.topic_word_)  # tracking changes nothing


def test_fit_transform_is_fit_then_transform(planted):
    _, docs = planted
    a = btm.BTM(n_topics=6, n_iter=10, seed=2).fit_transform(docs, vocab_size=300)
    m = btm.BTM(n_topics=6, n_iter=10, seed=2).fit(docs, vocab_size=300)
    np.testing.assert_array_equal(a, m.transform(docs))
    assert btm.DEFAULT_MODE == "sub_w"
    np.testing.assert_array_equal(a, m.transform(docs, mode="sub_w"))
    for mode in ("sum_b", "mix", "em"):
        t = m.transform(docs, mode=mode)
        assert t.shape == (len(docs), 6) and not np.array_equal(t, a)


def test_fit_transform_of_an_iterator_transforms_the_documents_it_fitted(planted):
    _, docs = planted
    a = btm.BTM(n_topics=6, n_iter=5, seed=2).fit_transform((d for d in docs), vocab_size=300)
    b = btm.BTM(n_topics=6, n_iter=5, seed=2).fit_transform(docs, vocab_size=300)
    np.testing.assert_array_equal(a, b)


def test_editing_vocabulary_changes_nothing_the_model_computes():
    texts = ["apple banana cherry", "banana cherry date", "apple date"]
    m = btm.BTM(n_topics=2, n_iter=3, seed=1).fit(texts)
    before = m.top_words(2)
    m.vocabulary_[0] = "edited"
    assert m.top_words(2) == before


def test_params_round_trip_as_scikit_learns_clone_does():
    m = btm.BTM(n_topics=7, alpha=2.0, seed=4, verbose=True)
    params = m.get_params()
    assert params == {"n_topics": 7, "alpha": 2.0, "beta": 0.1, "window": 15, "n_iter": 500,
                      "random_state": None, "seed": 4, "n_threads": 0, "verbose": True, "callback": None,
                      "sampler": "exact", "mh_steps": 4, "optimize_priors": 0, "optimize_burn_in": 50,
                      "background": False, "background_share": 0.35, "min_count": 1, "min_df": 1, "max_df": None,
                      "max_vocab": 0, "min_length": 2, "stopwords": None, "no_default_stopwords": False,
                      "tokenizer": 2, "numbers": True, "emoji": True, "phrases": False, "phrase_words": 2,
                      "phrase_min_count": 5, "phrase_threshold": 0.5}
    clone = type(m)(**params)
    assert clone.get_params() == params and not hasattr(clone, "topic_word_")
    assert m.set_params(n_topics=3, beta=0.2) is m
    assert m.n_topics == 3 and m.beta == 0.2
    assert repr(m) == "BTM(n_topics=3, alpha=2.0, beta=0.2, seed=4, verbose=True)"
    with pytest.raises(ValueError, match="invalid parameter 'topics'"):
        m.set_params(topics=3)


def test_the_arrays_are_the_models_own_read_only_values(planted):
    _, docs = planted
    m = btm.BTM(n_topics=6, n_iter=2, seed=1).fit(docs)
    assert not m.topic_word_.flags.writeable
    assert m.topic_word_.base is not None  # a view, not a copy
    with pytest.raises(ValueError):
        m.topic_word_[0, 0] = 1.0


def test_the_version_is_btm_clis():
    out = subprocess.run([BTM_CLI, "--version"], capture_output=True, text=True).stdout
    assert out.split() == ["btm-cli", btm.__version__]
