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
    m = btm.BTM(n_topics=7, n_iter=100, seed=2).fit(texts, min_count=3)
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
