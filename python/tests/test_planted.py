"""Planted topics are recovered, from word ids and from text."""
import numpy as np
import pytest

import btm

PLANTED_TOPICS = 6  # conftest's planted corpus: word w belongs to topic w % 6


def planted_match(top_words):
    """For each learned topic, the planted topic most of its top words belong to
    and the share of them that do."""
    out = []
    for words in top_words:
        owners = np.bincount([w % PLANTED_TOPICS for w in words], minlength=PLANTED_TOPICS)
        out.append((int(owners.argmax()), owners.max() / len(words)))
    return out


@pytest.mark.parametrize("threads", [1, 4])
def test_planted_topics_are_recovered_from_ids(planted, threads):
    _, docs = planted
    # A Gibbs chain can settle with two planted topics merged into one; of a
    # few restarts, the one of the highest likelihood has them all apart.
    runs = [btm.BTM(n_topics=6, alpha=1.0, beta=0.05, n_iter=80, seed=seed, n_threads=threads)
            .fit(docs, vocab_size=300) for seed in (1, 2, 3, 4)]
    m = max(runs, key=lambda r: r.log_likelihood_[-1])
    match = planted_match(m.top_words(10))
    # every learned topic is pure, and together they cover all planted ones
    assert all(share >= 0.9 for _, share in match), match
    assert sorted(t for t, _ in match) == list(range(PLANTED_TOPICS)), match
    # each document's most likely topic is the one most of its words come from
    theta = m.transform(docs)
    learned_to_planted = np.array([t for t, _ in match])
    agree = [learned_to_planted[theta[d].argmax()] ==
             np.bincount([w % PLANTED_TOPICS for w in doc], minlength=6).argmax()
             for d, doc in enumerate(docs) if len(doc) >= 6]
    assert np.mean(agree) > 0.9


def test_untrained_topics_are_not_the_planted_ones(planted):
    """The control of the test above: without sweeps the topics are random."""
    _, docs = planted
    m = btm.BTM(n_topics=6, alpha=1.0, beta=0.05, n_iter=0, seed=21).fit(docs, vocab_size=300)
    match = planted_match(m.top_words(10))
    assert sum(share >= 0.9 for _, share in match) <= 1


def test_the_themes_of_sample_text_are_recovered(sample_text, themes):
    _, texts = sample_text
    # The threads are fixed as the seed is: a chain of another seed or
    # number of threads can settle with two themes in one topic (about a
    # third of them do here), and the default number of threads is the
    # machine's.
    m = btm.BTM(n_topics=7, n_iter=100, seed=2, n_threads=2).fit(texts, min_count=3)
    found = set()
    for words in m.top_words(8):
        best = max(themes, key=lambda name: len(themes[name] & set(words)))
        assert len(themes[best] & set(words)) >= 7, (best, words)
        found.add(best)
    assert found == set(themes)
    # A trained model explains its corpus better than an untrained one, by
    # perplexity and by coherence.
    untrained = btm.BTM(n_topics=7, n_iter=0, seed=2).fit(texts, min_count=3)
    assert m.perplexity(texts) < 0.8 * untrained.perplexity(texts)
    assert m.coherence(texts) > untrained.coherence(texts) + 0.2
    assert m.coherence(texts, "umass") > untrained.coherence(texts, "umass")
    per_topic = m.coherence(texts, per_topic=True, top=5)
    assert per_topic.shape == (7,) and np.nanmean(per_topic) == pytest.approx(m.coherence(texts, top=5))


def dirichlet_corpus(beta, n_docs, vocab, topics, rng):
    """Documents of 2 to 4 words, each of one topic drawn from Dirichlet(beta)."""
    phi = rng.dirichlet([beta] * vocab, size=topics)
    docs = []
    for _ in range(n_docs):
        t = rng.integers(topics)
        docs.append([int(w) for w in rng.choice(vocab, size=rng.integers(2, 5), p=phi[t])])
    return docs


def test_optimize_priors_learns_a_beta_near_the_planted_one():
    # As btm-cli train --optimize-priors (tests/prior_fit_test.cpp): the
    # terms count each word once per term that holds it, so the learned beta
    # lies somewhat below the planted one (measured 0.7-0.8 of it).
    rng = np.random.default_rng(7)
    docs = dirichlet_corpus(0.05, 6000, 400, 8, rng)
    kw = dict(n_topics=8, beta=0.5, n_iter=150, seed=2, n_threads=4)
    m = btm.BTM(optimize_priors=10, optimize_burn_in=40, **kw).fit(docs, vocab_size=400)
    assert 0.6 <= m.beta_learned_ / 0.05 <= 1.15, m.beta_learned_
    assert m.get_params()["optimize_priors"] == 10 and m.get_params()["optimize_burn_in"] == 40
    # p(w|z) follows from the learned beta: a word no document of a topic
    # holds gets beta / (its words + W beta), far below what 0.5 gives.
    assert m.topic_word_.min() < 0.5 / (len(docs) * 4 + 400 * 0.5)
    off = btm.BTM(**kw).fit(docs, vocab_size=400)
    assert off.beta_learned_ is None and off.background_topic_ is None
    # 0 is off: the same model bit for bit.
    zero = btm.BTM(optimize_priors=0, **kw).fit(docs, vocab_size=400)
    assert np.array_equal(zero.topic_word_, off.topic_word_)


def test_background_topic_is_the_corpus_word_frequencies(tmp_path):
    rng = np.random.default_rng(3)
    docs = dirichlet_corpus(0.1, 500, 50, 3, rng)
    m = btm.BTM(n_topics=4, background=True, background_share=0.3, n_iter=20, seed=1).fit(docs, vocab_size=50)
    assert m.background_topic_ == 0
    tokens = np.bincount([w for d in docs for w in d], minlength=50)
    expected = (tokens + m.beta) / (tokens.sum() + 50 * m.beta)
    assert np.allclose(m.topic_word_[0], expected, rtol=1e-12)
    m.save(tmp_path / "m")
    loaded = btm.BTM.load(tmp_path / "m")
    assert loaded.background and loaded.background_topic_ == 0 and loaded.background_share == 0.3
    assert np.allclose(loaded.topic_word_[0], expected, rtol=1e-5)
