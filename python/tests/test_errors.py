"""Bad input raises TypeError or ValueError with a message that says what is wrong."""
import numpy as np
import pytest

import btm

TEXTS = ["apple banana cherry", "banana cherry date"]
IDS = [[0, 1, 2], [1, 2, 3]]


def fitted_on_ids():
    return btm.BTM(n_topics=2, n_iter=2, seed=1).fit(IDS, vocab_size=4)


def fitted_on_text():
    return btm.BTM(n_topics=2, n_iter=2, seed=1).fit(TEXTS)


def fit(docs, **kw):
    return lambda: btm.BTM(n_topics=2, n_iter=2, seed=1).fit(docs, **kw)


def with_params(**params):
    return lambda: btm.BTM(**params).fit(IDS)


CASES = [
    # the documents
    ("a single string", fit("apple banana"), TypeError, "not a single str"),
    ("not iterable", fit(42), TypeError, "iterable of documents"),
    ("a number as a document", fit([[0, 1], 7]), TypeError, "document 1 is int"),
    ("bytes", fit([b"apple banana"]), TypeError, "document 0 is bytes"),
    ("a float id", fit([[0, 1.5]]), TypeError, "position 1: expected a word id"),
    ("a bool id", fit([[0, True]]), TypeError, "not.*bool|got bool"),
    ("ids and tokens in one document", fit([[0, "apple"]]), TypeError, "position 1"),
    ("tokens and ids in one document", fit([["apple", 0]]), TypeError, "expected a token"),
    ("kinds mixed between documents", fit(["apple banana", [0, 1]]), TypeError,
     "document 1 holds word ids, the documents before it text"),
    ("a negative id", fit([[0, 1], [2, -1]]), ValueError, "document 1, position 1: .* -1 is negative"),
    ("a negative id in an array", fit([np.array([0, -4])]), ValueError, "-4 is negative"),
    ("a huge id", fit([[0, 2**40]]), ValueError, "too large"),
    ("a 2-d array as a document", fit([np.zeros((2, 2), dtype=int)]), ValueError, "2 dimensions"),
    ("an id at vocab_size", fit(IDS, vocab_size=3), ValueError, "word id 3 is outside .* 0..2"),
    ("no documents", fit([]), ValueError, "no document"),
    ("only empty documents", fit(["", [], ""]), ValueError, "every document is empty"),
    ("only stop words", fit(["the and of", "a an"]), ValueError, "vocabulary is empty"),
    ("vocab_size with text", fit(TEXTS, vocab_size=10), ValueError, "vocab_size is for"),
    # the parameters
    ("n_topics 0", with_params(n_topics=0), ValueError, "n_topics must be 1 or more"),
    ("n_topics a float", with_params(n_topics=2.5), TypeError, "n_topics must be an integer"),
    ("alpha 0", with_params(alpha=0.0), ValueError, "alpha must be a positive"),
    ("beta negative", with_params(beta=-1.0), ValueError, "beta must be a positive"),
    ("beta a string", with_params(beta="0.1"), TypeError, "beta must be a number"),
    ("window 1", with_params(window=1), ValueError, "window must be 2 or more"),
    ("n_iter negative", with_params(n_iter=-1), ValueError, "n_iter must be 0 or more"),
    ("seed negative", with_params(seed=-1), ValueError, "seed must be None or an integer"),
    ("seed too large", with_params(seed=2**32), ValueError, "seed must be None or an integer"),
    ("n_threads negative", with_params(n_threads=-2), ValueError, "n_threads must be 0"),
    ("n_threads too many", with_params(n_threads=5000), ValueError, "n_threads must be 0 .* to 4096"),
    ("an unknown sampler", with_params(sampler="gibbs"), ValueError, 'sampler must be "exact" or "mh"'),
    ("mh_steps 0", with_params(sampler="mh", mh_steps=0), ValueError, "mh_steps must be 1 or more"),
    # the vocabulary's options
    ("max_df 0", fit(TEXTS, max_df=0.0), ValueError, "max_df must be a count .* or a share"),
    ("max_df above 1", fit(TEXTS, max_df=1.5), ValueError, "max_df must be"),
    ("max_df a string", fit(TEXTS, max_df="0.5"), TypeError, "max_df must be an int"),
    ("min_df 0", fit(TEXTS, min_df=0), ValueError, "min_df must be 1 or more"),
    ("min_count 0", fit(TEXTS, min_count=0), ValueError, "min_count must be 1 or more"),
    ("min_length 0", fit(TEXTS, min_length=0), ValueError, "min_length must be 1 or more"),
    ("stop word file missing", fit(TEXTS, stopwords="/nonexistent/stop.txt"), ValueError,
     "stopwords: .*nonexistent/stop.txt"),
    ("stop words not strings", fit(TEXTS, stopwords=[1, 2]), TypeError, "stopwords must be"),
    ("an array of bools", fit([np.array([True, False])]), TypeError, "document 0 is an array of bools"),
    ("a masked array", fit([np.ma.masked_array([0, 1, 2], mask=[0, 1, 0])]), TypeError,
     "document 0 is a masked array"),
    ("an id of 2**63 + 5", fit([np.array([2**63 + 5], dtype=np.uint64)]), ValueError,
     "9223372036854775813 is too large"),
    # text that UTF-8 cannot encode, named instead of a binding error
    ("a lone surrogate in a text", fit(["apple", "ban\ud800ana"]), ValueError,
     "^document 1 is not valid text"),
    ("a lone surrogate in a token", fit([["apple"], ["x", "\udc00"]]), ValueError,
     "^document 1, position 1 is not valid text"),
    ("a lone surrogate in a stop word", fit(TEXTS, stopwords=["a", "\ud800"]), ValueError,
     "^stop word 1 is not valid text"),
    ("a lone surrogate in a path", lambda: fitted_on_text().save("/tmp/\ud800"), ValueError,
     "^the path is not valid text"),
    # after fit
    ("transform before fit", lambda: btm.BTM().transform(TEXTS), ValueError, "not fitted yet"),
    ("top_words before fit", lambda: btm.BTM().top_words(), ValueError, "not fitted yet"),
    ("save before fit", lambda: btm.BTM().save("/tmp/never"), ValueError, "not fitted yet"),
    ("an unknown mode", lambda: fitted_on_ids().transform(IDS, mode="sum"), ValueError,
     'mode must be "sum_b", "sub_w", "mix" or "em", not "sum"'),
    ("a mode not a string", lambda: fitted_on_ids().transform(IDS, mode=1), TypeError, "mode must be"),
    ("an id outside the model", lambda: fitted_on_ids().transform([[0, 4]]), ValueError,
     "word id 4 is outside the model's vocabulary: ids lie in 0..3"),
    ("text for a model of ids", lambda: fitted_on_ids().transform(TEXTS), ValueError,
     "has no vocabulary .* not text"),
    ("an unknown measure", lambda: fitted_on_text().coherence(TEXTS, measure="pmi"), ValueError,
     'measure must be "npmi" or "umass"'),
    ("coherence of 1 word", lambda: fitted_on_text().coherence(TEXTS, top=1), ValueError,
     "top must be 2 or more"),
    ("perplexity of no term", lambda: fitted_on_text().term_perplexity(["apple", "zebra"]), ValueError,
     "no term"),
    ("held-out perplexity of no word", lambda: fitted_on_text().perplexity(["apple", "zebra"]), ValueError,
     "no held-out word"),
    ("top_words 0", lambda: fitted_on_text().top_words(0), ValueError, "n must be 1 or more"),
    ("load of no model", lambda: btm.BTM.load("/nonexistent/model"), ValueError,
     "model directory written by btm-cli train"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_raises_a_clear_error(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_failed_fit_keeps_the_earlier_model():
    m = fitted_on_ids()
    before = m.topic_word_
    with pytest.raises(ValueError):
        m.fit([[0, -1]])
    assert m.topic_word_ is before
    assert m.transform(IDS).shape == (2, 2)


def test_a_damaged_model_file_is_refused(tmp_path):
    m = fitted_on_text()
    m.save(tmp_path / "model")
    (tmp_path / "model" / "k2.pz").write_text("0.5 0.4 ")
    with pytest.raises(ValueError, match="k2.pz does not belong to the model.json beside it"):
        btm.BTM.load(tmp_path / "model")


def test_a_fit_that_cannot_fit_in_memory_raises_memory_error_with_the_figure():
    """Refused before anything is allocated, as btm-cli train refuses it:
    1 x 2,000,000,000 counts under a 1 GiB address space."""
    import subprocess
    import sys
    code = (
        "import resource, btm\n"
        "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
        "try:\n"
        "    btm.BTM(n_topics=1, n_iter=1, seed=1, n_threads=1).fit([[0, 1999999999]])\n"
        "except MemoryError as e:\n"
        "    print('MemoryError:', e)\n"
    )
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert r.stdout == ("MemoryError: fitting needs about 59.6 GiB of memory for 1 topics x 2000000000 words "
                        "on 1 thread, more than the 1.0 GiB available\n")


@pytest.mark.parametrize("call, message", [
    ("save", "the path holds a NUL byte"),
    ("load", "the path holds a NUL byte"),
    ("stopwords", "the stop word file's path holds a NUL byte"),
    ("sampler", "sampler is not valid text"),
    ("measure", "measure is not valid text"),
])
def test_a_nul_byte_or_a_lone_surrogate_is_a_value_error_before_any_file_is_touched(tmp_path, call, message):
    """A path is never cut at a NUL byte (save once created the directory before it)."""
    model = fitted_on_text()
    target = str(tmp_path / "m\0x")
    actions = {
        "save": lambda: model.save(target),
        "load": lambda: btm.BTM.load(target),
        "stopwords": lambda: btm.BTM(n_topics=2, n_iter=1, stopwords=str(tmp_path / "sw\0zz")).fit(TEXTS),
        "sampler": lambda: btm.BTM(n_topics=2, n_iter=1, sampler="mh\udc80").fit(TEXTS),
        "measure": lambda: model.coherence(TEXTS, measure="npmi\udc00"),
    }
    with pytest.raises(ValueError, match=message):
        actions[call]()
    assert list(tmp_path.iterdir()) == []


def test_text_is_refused_by_a_model_whose_words_were_split_by_another_rule(tmp_path):
    """As infer --input refuses it; token lists still work."""
    import json
    fitted_on_text().save(str(tmp_path / "m"))
    meta_path = tmp_path / "m" / "model.json"
    meta = json.loads(meta_path.read_text())
    meta["tokenizer"]["rule_version"] = 99
    meta_path.write_text(json.dumps(meta))
    model = btm.BTM.load(str(tmp_path / "m"))
    with pytest.raises(ValueError, match="split by tokenizer rule 99"):
        model.transform(TEXTS)
    assert model.transform([["apple", "banana"]]).shape == (1, 2)
