"""scikit-learn's conventions: check_estimator, pipelines, grid search,
pickling, pandas output and count matrices."""
import copy
import math
import pickle
import warnings

import numpy as np
import pytest

import btm

sklearn = pytest.importorskip("sklearn")
from sklearn.base import clone  # noqa: E402
from sklearn.feature_extraction.text import CountVectorizer  # noqa: E402
from sklearn.linear_model import LogisticRegression  # noqa: E402
from sklearn.model_selection import GridSearchCV  # noqa: E402
from sklearn.pipeline import Pipeline  # noqa: E402
from sklearn.utils.estimator_checks import check_estimator  # noqa: E402

# The checks that cannot apply to a topic model, with why.
NOT_APPLICABLE = {
    # The check hands X.tolist(), a list of lists of floats, as if it were
    # a matrix; to BTM a list of lists is a list of documents (word ids or
    # tokens), and floats are neither: refused with a TypeError naming the
    # document and the position.
    "check_transformer_data_not_an_array":
        "a list of lists is a list of documents to BTM, not the rows of a matrix",
}


def checks():
    for est, check in check_estimator(btm.BTM(n_topics=3, n_iter=20), generate_only=True):
        name = getattr(check, "func", check).__name__
        yield pytest.param(est, check, id=name,
                           marks=[pytest.mark.skip(reason=NOT_APPLICABLE[name])] if name in NOT_APPLICABLE else [])


@pytest.mark.parametrize("est, check", checks())
def test_scikit_learns_estimator_checks(est, check):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        check(est)


def labelled(sample_text, themes):
    """The sample texts with the theme of most of their words as the label."""
    _, texts = sample_text
    names = sorted(themes)
    labels = []
    for t in texts:
        words = set(t.lower().replace(",", " ").replace(".", " ").replace("?", " ").split())
        labels.append(max(range(len(names)), key=lambda i: (len(words & themes[names[i]]), -i)))
    return texts, np.array(labels)


def small():
    return btm.BTM(n_topics=7, n_iter=30, random_state=3, min_count=3, n_threads=2)


@pytest.fixture(scope="module")
def fitted(sample_text):
    _, texts = sample_text
    return small().fit(texts[:800])


def test_round_trips_give_the_same_answers(fitted, sample_text, tmp_path):
    joblib = pytest.importorskip("joblib")
    _, texts = sample_text
    new = texts[800:900] + ["", "qqq zzz"]
    theta = fitted.transform(new)
    path = tmp_path / "m.joblib"
    joblib.dump(fitted, path)
    copies = [pickle.loads(pickle.dumps(fitted)), copy.deepcopy(fitted), joblib.load(path)]
    for c in copies:
        assert c.get_params() == fitted.get_params()
        assert np.array_equal(c.transform(new), theta)
        assert np.array_equal(c.topic_word_, fitted.topic_word_)
        assert c.vocabulary_ == fitted.vocabulary_ and c.seed_ == fitted.seed_
        assert c.log_likelihood_ == fitted.log_likelihood_
        assert c.perplexity(new) == fitted.perplexity(new)
        assert c.top_words(5, probabilities=True) == fitted.top_words(5, probabilities=True)
    # The copy saves as the original does.
    fitted.save(tmp_path / "a")
    copies[0].save(tmp_path / "b")
    for name in ("k7.pz", "k7.pw_z", "vocab.txt"):
        assert (tmp_path / "a" / name).read_bytes() == (tmp_path / "b" / name).read_bytes()
    # An unfitted model pickles too, and stays unfitted.
    u = pickle.loads(pickle.dumps(btm.BTM(n_topics=4, max_df=0.5)))
    assert u.get_params()["max_df"] == 0.5
    with pytest.raises(ValueError, match="not fitted"):
        u.transform(new)


def test_a_pipeline_with_a_classifier_scores_and_survives_pickling(sample_text, themes):
    texts, labels = labelled(sample_text, themes)
    # Lines of unknown words only have p(z) rows, never NaN.
    texts = list(texts[:1000]) + [w for i in range(5) for w in ("zzz%d qqq%d" % (i, i), "")]
    labels = np.concatenate([labels[:1000], np.zeros(10, dtype=int)])
    pipe = Pipeline([("btm", small()), ("clf", LogisticRegression(max_iter=500))]).fit(texts, labels)
    assert pipe.score(texts, labels) > 0.6
    again = pickle.loads(pickle.dumps(pipe))
    assert np.array_equal(again.predict_proba(texts), pipe.predict_proba(texts))
    model = pipe.named_steps["btm"]
    assert set(range(1000, 1010)) <= set(model.empty_docs_.tolist())
    theta = model.transform(texts)
    assert (theta[model.empty_docs_] == model.topic_prior_).all()
    assert (model.known_words(texts)[model.empty_docs_] == 0).all()


def test_grid_search_on_btm_alone(sample_text):
    _, texts = sample_text
    search = GridSearchCV(small(), {"max_df": [0.05, 1.0], "n_topics": [2, 7]}, cv=2).fit(texts[:600])
    scores = search.cv_results_["mean_test_score"]
    assert np.isfinite(scores).all()
    # Seven themes: seven topics predict held-out words better than two.
    assert search.best_params_["n_topics"] == 7
    # The vocabulary settings are parameters: clone keeps them, and they act.
    c = clone(btm.BTM(max_df=0.05, min_df=2, stopwords=["harvest"]))
    assert c.get_params()["max_df"] == 0.05 and c.get_params()["stopwords"] == ["harvest"]


def test_score_is_minus_the_log_of_the_held_out_perplexity(fitted, sample_text):
    _, texts = sample_text
    new = texts[900:1000]
    assert fitted.score(new) == pytest.approx(-math.log(fitted.perplexity(new)), rel=1e-12)
    # A model that has seen the themes predicts them better than one that has not.
    blind = btm.BTM(n_topics=7, n_iter=0, random_state=3, min_count=3).fit(texts[:800])
    assert fitted.score(new) > blind.score(new)


def test_min_df_and_max_df_take_a_count_or_a_share():
    docs = ["a1 b1 c1", "a1 b1", "a1 d1", "a1 b1 e1"]
    cases = [
        ({"min_df": 2}, ["a1", "b1"]),
        ({"min_df": 0.5}, ["a1", "b1"]),      # 2 of 4 documents
        ({"min_df": 0.75}, ["a1", "b1"]),     # 3 of 4
        ({"min_df": 0.76}, ["a1"]),           # more than 3 of 4
        ({"max_df": 3}, ["b1", "c1", "d1", "e1"]),
        ({"max_df": 0.75}, ["b1", "c1", "d1", "e1"]),
        ({"max_df": 0.5}, ["c1", "d1", "e1"]),
    ]
    for params, words in cases:
        m = btm.BTM(n_topics=2, n_iter=2, random_state=1, **params).fit(docs)
        assert sorted(m.vocabulary_) == words, params
    with pytest.raises(ValueError, match="min_df must be a count .* or a share"):
        btm.BTM(min_df=1.5).fit(docs)


def test_random_state_is_the_seed():
    docs = [[0, 1, 2, 3], [1, 2, 3, 4], [0, 2, 4, 1]] * 10
    a = btm.BTM(n_topics=3, n_iter=10, random_state=7, n_threads=1).fit(docs)
    b = btm.BTM(n_topics=3, n_iter=10, seed=7, n_threads=1).fit(docs)
    assert a.seed_ == 7 and np.array_equal(a.topic_word_, b.topic_word_)
    rs = btm.BTM(n_topics=3, n_iter=10, random_state=np.random.RandomState(0), n_threads=1).fit(docs)
    assert rs.seed_ == np.random.RandomState(0).randint(0, 2**32, dtype=np.uint64)
    with pytest.raises(ValueError, match="random_state 7 and seed 8 differ"):
        btm.BTM(random_state=7, seed=8).fit(docs)
    with pytest.raises(TypeError, match="random_state must be"):
        btm.BTM(random_state="7").fit(docs)


def test_pandas_in_and_out(fitted, sample_text):
    pd = pytest.importorskip("pandas")
    _, texts = sample_text
    df = pd.DataFrame({"text": texts[:50]}, index=["d%d" % i for i in range(50)])
    theta = fitted.transform(df["text"])
    frame = clone(fitted).set_output(transform="pandas").fit(texts[:800]).transform(df["text"])
    assert list(frame.columns) == ["btm%d" % k for k in range(7)] == list(fitted.get_feature_names_out())
    assert list(frame.index) == list(df.index)
    assert np.array_equal(frame.to_numpy(), theta)
    # A DataFrame of one text column is its documents.
    assert np.array_equal(fitted.transform(df[["text"]]), theta)
    words = fitted.topic_word_frame()
    assert list(words.columns) == fitted.vocabulary_ and list(words.index) == list(frame.columns)
    assert np.array_equal(words.to_numpy(), fitted.topic_word_)


def test_a_count_matrix_is_its_words_in_column_order(sample_text):
    pd = pytest.importorskip("pandas")
    _, texts = sample_text
    cv = CountVectorizer(min_df=3)
    counts = cv.fit_transform(texts[:400])
    names = cv.get_feature_names_out()
    ids = [np.repeat(np.arange(counts.shape[1]), row) for row in counts.toarray()]
    by_ids = btm.BTM(n_topics=5, n_iter=10, random_state=2, n_threads=1).fit(ids, vocab_size=counts.shape[1])
    for x in (counts, counts.toarray(), pd.DataFrame(counts.toarray(), columns=names)):
        m = btm.BTM(n_topics=5, n_iter=10, random_state=2, n_threads=1).fit(x)
        assert m.n_features_in_ == len(names)
        assert np.array_equal(m.topic_word_, by_ids.topic_word_)
        assert np.array_equal(m.transform(x), by_ids.transform(ids))
    # Named columns name the words.
    assert m.feature_names_in_.tolist() == names.tolist()
    assert m.top_words(3) == [[names[i] for i in t] for t in by_ids.top_words(3)]
    with pytest.raises(ValueError, match="X has 3 features, but BTM is expecting %d" % len(names)):
        m.transform(np.ones((2, 3)))


def test_top_words_with_their_probabilities(fitted):
    pairs = fitted.top_words(6, probabilities=True)
    assert [[w for w, _ in t] for t in pairs] == fitted.top_words(6)
    for k, t in enumerate(pairs):
        ps = [p for _, p in t]
        assert ps == sorted(ps, reverse=True)
        assert ps == [fitted.topic_word_[k, fitted.vocabulary_.index(w)] for w, _ in t]
        assert ps[0] == fitted.topic_word_[k].max()


@pytest.mark.parametrize("min_words", [None, 1, 3, 6])
def test_top_documents_rank_long_documents_first_by_p_z_d(fitted, sample_text, min_words):
    _, texts = sample_text
    # Short documents of known words among the long ones: the first words
    # of 40 texts.
    docs = texts[:200] + [" ".join(t.split()[:2]) for t in texts[200:240]] + ["", "zzz"]
    theta = fitted.transform(docs)
    known = fitted.known_words(docs)
    floor = 3 if min_words is None else min_words
    assert (known[200:240] < 3).any() and (known[:200] >= 6).any()
    kwargs = {} if min_words is None else {"min_words": min_words}
    top = fitted.top_documents(docs, n=15, **kwargs)
    assert len(top) == 7
    for k, listed in enumerate(top):
        assert len(listed) == 15
        assert all(known[d] > 0 for d, _ in listed)  # never the documents without words
        want = sorted((d for d in range(len(docs)) if known[d] > 0),
                      key=lambda d: (known[d] < floor, -theta[d, k], d))[:15]
        assert [d for d, _ in listed] == want
        assert all(theta[d, k] == p for d, p in listed)


def test_progress_reaches_python_streams_and_a_callback(planted, capsys):
    _, docs = planted
    seen = []
    btm.BTM(n_topics=6, n_iter=40, random_state=1, verbose=True, callback=seen.append).fit(docs)
    err = capsys.readouterr().err
    lines = err.splitlines()
    assert lines[0].startswith("iter 1/40  elapsed ") and lines[-1].startswith("iter 40/40  elapsed ")
    assert all("left" in line and "terms/s" in line for line in lines[1:])
    assert seen and seen[-1]["iteration"] == 40 and seen[-1]["n_iter"] == 40
    assert seen[-1]["seconds_left"] == 0 and seen[-1]["terms_per_second"] > 0
    its = [s["iteration"] for s in seen]
    assert its == sorted(set(its))
    # A callback that raises stops the fit, and the estimator keeps its state.
    m = btm.BTM(n_topics=6, n_iter=10**6, random_state=1)

    def stop(info):
        raise RuntimeError("enough at %d" % info["iteration"])

    m.set_params(callback=stop)
    with pytest.raises(RuntimeError, match="enough at"):
        m.fit(docs)
    assert not hasattr(m, "topic_word_")
